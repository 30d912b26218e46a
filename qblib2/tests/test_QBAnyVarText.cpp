// Variant text forms: quoted text, key paths and the option-driven dumps.
#include "QBAnyVarTestUtil.h"

#include <gtest/gtest.h>

using namespace qbtest;

namespace {
std::string quoteA(const CQBAnyVar &v, bool dq) { return CQBAnyVarExt<char>(v).FormatString(dq); }
std::wstring quoteW(const CQBAnyVar &v, bool dq) {
  return CQBAnyVarExt<wchar_t>(v).FormatString(dq);
}
std::string dumpA(const CQBAnyVar &v, const CQBAnyVar &options = CQBAnyVar()) {
  return v.dumpA(options);
}
// level is the number of tabs put before the output, so level 2 starts the line with two.
std::string dumpNamed(const CQBAnyVar &v, const char *name, int level = 0) {
  return CQBAnyVarExt<char>(v).dump2(level, TQBString<char>(name), CQBAnyVar(), CQBAnyVar());
}
} // namespace

TEST(QBAnyVarText, FormatString) {
  // Single quotes are the default and leave double quotes and backslashes as they are. A single
  // quote or a control character in the text, or dq, switches to double quotes, where escapes
  // apply. Narrow output writes U+00E4 as one byte, but U+20AC does not fit into one and becomes
  // UTF-8 bytes inside the UTF8() marker.
  const struct {
    CQBAnyVar v;
    bool dq;
    std::string text;
  } cases[] = {
      {S("abc"), false, "'abc'"},
      {S(""), false, "''"},
      {S(""), true, "\"\""},
      {S("it's"), false, "\"it's\""},
      {S("a\tb"), false, "\"a\\tb\""},
      {S("abc"), true, "\"abc\""},
      {S("q\"b\\s"), false, "'q\"b\\s'"},
      {S("q\"b\\s"), true, "\"q\\\"b\\\\s\""},
      {S("l\nc\r"), false, "\"l\\nc\\r\""},
      {S("\x01"), false, "\"\\x01\""},
      {S("\x1F"), false, "\"\\x1F\""},
      {S(std::string("\0", 1)), false, "\"\\x00\""},
      {I32(5), false, "'5'"},
      {U(), false, "'undef'"},
      {W(L"\u00E4"), false, "'\xE4'"},
      {S("\xE4"), false, "'\xE4'"},
      {W(L"\u20AC"), false, "UTF8('\xE2\x82\xAC')"},
      {W(L"\u20AC\t"), false, "UTF8(\"\xE2\x82\xAC\\t\")"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(quoteA(c.v, c.dq), c.text) << Show(c.v);

  // Wide output can hold the character directly, so it needs no UTF8() marker.
  EXPECT_EQ(quoteW(W(L"\u20AC"), false), L"'\u20AC'");
  EXPECT_EQ(quoteW(S("a'b"), false), L"\"a'b\"");
  // Where wchar_t is a signed 32-bit type this value is negative. A plain test for codes below
  // 0x20 would take it for a control character, yet it has to come out unescaped.
  EXPECT_EQ(quoteW(W(std::wstring(1, wchar_t(0x80000000u))), false),
            std::wstring(L"'") + wchar_t(0x80000000u) + L"'");
}

TEST(QBAnyVarText, FormatKeyPath) {
  EXPECT_EQ(std::string(Vec({I32(2), S("b")}).formatKeyPathA()), "[2]['b']");
  EXPECT_EQ(std::string(Vec({I32(0), S("a")}).formatKeyPathA()), "[0]['a']");
  // Values that name no path give empty text, so an empty result does not tell which of these
  // kinds was passed.
  EXPECT_EQ(std::string(U().formatKeyPathA()), "");
  EXPECT_EQ(std::string(F(1.0).formatKeyPathA()), "");
  EXPECT_EQ(std::string(H({{"a", U()}}).formatKeyPathA()), "");
  EXPECT_EQ(std::string(I64(5).formatKeyPathA()), "[5]");
  EXPECT_EQ(std::string(S("it's").formatKeyPathA()), "[\"it's\"]");
  // A path nested in a path is flattened: [[1],'x'] prints like [1,'x'].
  EXPECT_EQ(std::string(Vec({Vec({I32(1)}), W(L"x")}).formatKeyPathA()), "[1]['x']");
  EXPECT_EQ(std::wstring(Vec({I32(2), W(L"\u20AC")}).formatKeyPathW()), L"[2]['\u20AC']");
  EXPECT_EQ(std::string(CQBAnyVarExt<char>(S("k")).formatKeyPath()), "['k']");
}

TEST(QBAnyVarText, DumpExamplesWithDefaults) {
  // Without options the layout is chosen from the contents. At the top level without a name the
  // entries stand alone, with no braces and no indentation around them.
  EXPECT_EQ(dumpA(H({{"a", I32(1)}, {"b", S("x")}})), "['a'] = 1;\n['b'] = 'x';\n");
  EXPECT_EQ(dumpA(H({{"a", H({{"b", I32(1)}, {"c", I32(2)}})}})),
            "['a'] = {\n\t['b'] = 1;\n\t['c'] = 2;\n};\n");
  EXPECT_EQ(dumpA(H({{"a", I32(5)}})), "['a'] = 5;\n");
  // Three plain elements fit the one-line form, while the seven in the next check are printed one
  // per line with their index.
  EXPECT_EQ(dumpA(Vec({I32(1), I32(2), I32(3)})), "vector(1, 2, 3)");
  EXPECT_EQ(dumpA(Vec({I32(1), I32(2), I32(3), I32(4), I32(5), I32(6), I32(7)})),
            "[0] = 1;\n[1] = 2;\n[2] = 3;\n[3] = 4;\n[4] = 5;\n[5] = 6;\n[6] = 7;\n");
  EXPECT_EQ(dumpA(H({{"p", B(true)}, {"q", B(true)}, {"r", B(true)}})), "set('p', 'q', 'r')");

  // Scalars at the top.
  EXPECT_EQ(dumpA(U()), "undef");
  EXPECT_EQ(dumpA(F(12.5)), "12.500000");
  EXPECT_EQ(dumpA(I64(-3)), "-3");
  EXPECT_EQ(dumpA(B(false)), "false");
  EXPECT_EQ(dumpA(P(reinterpret_cast<void *>(0x1234ab))), "ptr(0x1234ab)");
  EXPECT_EQ(dumpA(P(nullptr)), "ptr(0)");

  // Empty containers.
  EXPECT_EQ(dumpA(H({})), "");
  // Without a name an empty Hash prints nothing at all; with one, the braces show that it is
  // there. An empty Vector prints vector() in both cases.
  EXPECT_EQ(dumpNamed(H({}), "x"), "x = {\n};\n");
  EXPECT_EQ(dumpNamed(Vec({}), "x"), "x = vector();\n");
  EXPECT_EQ(dumpA(Vec({})), "vector()");

  // A single container element is flattened; a set needs 2 to 5 true values.
  EXPECT_EQ(dumpA(Vec({H({{"a", I32(1)}, {"b", I32(2)}})})),
            "[0] = {\n\t['a'] = 1;\n\t['b'] = 2;\n};\n");
  // One false value is enough to rule out the set form, since a set prints only keys and the false
  // would be lost.
  EXPECT_EQ(dumpA(H({{"p", B(true)}, {"q", B(false)}})), "['p'] = true;\n['q'] = false;\n");
  EXPECT_EQ(dumpA(H({{"p", B(true)}})), "['p'] = true;\n");
  EXPECT_EQ(dumpNamed(Vec({I32(1), S("s")}), "v", 2), "\t\tv = vector(1, 's');\n");
  // The nested Vector forces the outer one into the form with one element per line, while the
  // inner one still uses the short form.
  EXPECT_EQ(dumpA(Vec({Vec({I32(1)}), I32(2)})), "[0] = vector(1);\n[1] = 2;\n");

  // Undefined entries are skipped unless asked for.
  EXPECT_EQ(dumpA(H({{"a", I32(1)}, {"b", U()}})), "['a'] = 1;\n");
  // An undefined Vector element is printed, because leaving it out would shift the positions of
  // those behind it.
  EXPECT_EQ(dumpA(Vec({U(), I32(1)})), "vector(undef, 1)");

  // Wide dump: same layout, wide plain text; narrow dump marks UTF-8.
  CQBAnyVar euro = H({{"a", W(L"\u20AC")}, {"b", I32(1)}});
  EXPECT_EQ(std::wstring(euro.dumpW(CQBAnyVar())), L"['a'] = '\u20AC';\n['b'] = 1;\n");
  EXPECT_EQ(dumpA(euro), "['a'] = UTF8('\xE2\x82\xAC');\n['b'] = 1;\n");
}

TEST(QBAnyVarText, HashOptions) {
  CQBAnyVar abc = H({{"a", I32(1)}, {"b", I32(2)}, {"c", I32(3)}});
  // In "Order" a text names the key to print next and a number asks for blank lines. Entries not
  // listed follow at the end in their own order, here 'c'.
  EXPECT_EQ(dumpA(abc, H({{"Hash", H({{"Order", Vec({S("b"), I32(2), S("a")})}})}})),
            "['b'] = 2;\n\n\n['a'] = 1;\n['c'] = 3;\n");
  // Counts before the first printed key are dropped; the largest count since
  // the previous printed key is used; unknown keys print nothing.
  EXPECT_EQ(
      dumpA(abc, H({{"Hash", H({{"Order", Vec({I32(3), S("c"), U(), U(), I32(1), S("a")})}})}})),
      "['c'] = 3;\n\n\n\n['a'] = 1;\n['b'] = 2;\n");
  // 'zz' prints nothing and does not end the gap either, so the larger of 2 and 1 counts and two
  // blank lines follow 'a'.
  EXPECT_EQ(
      dumpA(abc, H({{"Hash", H({{"Order", Vec({S("a"), I32(2), S("zz"), I32(1), S("c")})}})}})),
      "['a'] = 1;\n\n\n['c'] = 3;\n['b'] = 2;\n");
  // "Order" takes effect as a Vector; a single text leaves the entries in insertion order.
  EXPECT_EQ(dumpA(abc, H({{"Hash", H({{"Order", S("c")}})}})),
            "['a'] = 1;\n['b'] = 2;\n['c'] = 3;\n");

  CQBAnyVar mixed = H({{"b", I32(1)}, {"a", I32(2)}, {"A", I32(3)}});
  // "Sort" orders by key and not by value, with 'A' before 'a'. With "SortNoCase" the two are
  // equal and keep their insertion order, so 'a' comes first.
  EXPECT_EQ(dumpA(mixed, H({{"Hash", H({{"Sort", B(true)}})}})),
            "['A'] = 3;\n['a'] = 2;\n['b'] = 1;\n");
  EXPECT_EQ(dumpA(mixed, H({{"Hash", H({{"Sort", B(false)}, {"SortNoCase", B(true)}})}})),
            "['a'] = 2;\n['A'] = 3;\n['b'] = 1;\n");
  EXPECT_EQ(dumpA(mixed, H({{"Hash", H({{"Sort", U()}})}})),
            "['b'] = 1;\n['a'] = 2;\n['A'] = 3;\n");

  CQBAnyVar withUndef = H({{"a", I32(1)}, {"b", U()}});
  EXPECT_EQ(dumpA(withUndef, H({{"Hash", H({{"ShowUndef", B(true)}})}})),
            "['a'] = 1;\n['b'] = undef;\n");
  EXPECT_EQ(
      dumpA(H({{"a", I32(1)}, {"b", I32(2)}}), H({{"Hash", H({{"SeperatorLines", I32(2)}})}})),
      "['a'] = 1;\n\n\n['b'] = 2;\n");

  // Display types chosen explicitly; out-of-range numbers mean automatic.
  CQBAnyVar one = H({{"a", H({{"b", I32(1)}, {"c", I32(2)}})}});
  // Type 1 writes no braces and puts the whole path before each leaf. The options under "Data"
  // apply to the entry values, so the inner Hash needs its own "DisplayType" there.
  EXPECT_EQ(dumpA(one, H({{"Hash", H({{"DisplayType", I32(1)},
                                      {"Data", H({{"Hash", H({{"DisplayType", I32(1)}})}})}})}})),
            "['a']['b'] = 1;\n['a']['c'] = 2;\n");
  EXPECT_EQ(dumpA(H({{"a", I32(1)}}), H({{"Hash", H({{"DisplayType", I32(0)}})}})), "['a'] = 1;\n");
  // Choosing type 2 prints a set even though the values are numbers, so they do not appear in the
  // text. The next check shows that "Order" still sorts the keys, but its blank-line count has no
  // effect.
  EXPECT_EQ(dumpA(abc, H({{"Hash", H({{"DisplayType", I32(2)}})}})), "set('a', 'b', 'c')");
  EXPECT_EQ(
      dumpA(abc,
            H({{"Hash", H({{"DisplayType", I32(2)}, {"Order", Vec({S("b"), I32(1), S("a")})}})}})),
      "set('b', 'a', 'c')");
  EXPECT_EQ(dumpA(abc, H({{"Hash", H({{"DisplayType", I32(7)}})}})),
            "['a'] = 1;\n['b'] = 2;\n['c'] = 3;\n");
  // The name and the closing brace stand at the given level and the members one level deeper, so
  // level 1 gives one tab and two tabs.
  EXPECT_EQ(CQBAnyVarExt<char>(H({{"a", I32(1)}, {"b", I32(2)}}))
                .dump2(1, TQBString<char>("h"), CQBAnyVar(), CQBAnyVar()),
            "\th = {\n\t\t['a'] = 1;\n\t\t['b'] = 2;\n\t};\n");

  // Per-entry options and options for the other entries.
  CQBAnyVar dq = H({{"String", H({{"DoubleQuote", B(true)}})}});
  // "Data" supplies the options for every entry value, while "SingleData" picks them by key, so
  // only 'b' gets double quotes there.
  CQBAnyVar xy = H({{"a", S("x")}, {"b", S("y")}});
  EXPECT_EQ(dumpA(xy, H({{"Hash", H({{"Data", dq}})}})), "['a'] = \"x\";\n['b'] = \"y\";\n");
  EXPECT_EQ(dumpA(xy, H({{"Hash", H({{"SingleData", H({{"b", dq}})}})}})),
            "['a'] = 'x';\n['b'] = \"y\";\n");
  EXPECT_EQ(dumpA(S("t"), dq), "\"t\"");
}

TEST(QBAnyVarText, VectorOptions) {
  CQBAnyVar v12 = Vec({I32(1), I32(2)});
  CQBAnyVar block = H({{"DisplayType", I32(0)}});
  // For a Vector, type 0 gives one numbered line per element, type 1 puts the name before each
  // index, and type 3 is the vector() form broken over lines.
  EXPECT_EQ(dumpA(v12, H({{"Vector", block}})), "[0] = 1;\n[1] = 2;\n");
  EXPECT_EQ(dumpA(v12, H({{"Vector", H({{"DisplayType", I32(0)}, {"NoNumbers", B(true)}})}})),
            "[] = 1;\n[] = 2;\n");
  EXPECT_EQ(dumpA(v12, H({{"Vector", H({{"DisplayType", I32(0)}, {"SeperatorLines", I32(1)}})}})),
            "[0] = 1;\n\n[1] = 2;\n");
  EXPECT_EQ(dumpA(v12, H({{"Vector", H({{"DisplayType", I32(3)}})}})), "vector(\n\t1,\n\t2\n)");
  EXPECT_EQ(dumpNamed(v12, "n"), "n = vector(1, 2);\n");
  EXPECT_EQ(CQBAnyVarExt<char>(v12).dump2(0, TQBString<char>("n"),
                                          H({{"Vector", H({{"DisplayType", I32(1)}})}}),
                                          CQBAnyVar()),
            "n[0] = 1;\nn[1] = 2;\n");
  EXPECT_EQ(
      CQBAnyVarExt<char>(v12).dump2(
          0, TQBString<char>("n"),
          H({{"Vector",
              H({{"DisplayType", I32(1)}, {"NoNumbers", B(true)}, {"SeperatorLines", I32(1)}})}}),
          CQBAnyVar()),
      "n[] = 1;\n\nn[] = 2;\n");
  // The same type 0 gains braces and one more tab as soon as a name is given, compared with the
  // unnamed dump at the start of this test.
  EXPECT_EQ(
      CQBAnyVarExt<char>(v12).dump2(0, TQBString<char>("n"), H({{"Vector", block}}), CQBAnyVar()),
      "n = {\n\t[0] = 1;\n\t[1] = 2;\n};\n");

  CQBAnyVar dq = H({{"String", H({{"DoubleQuote", B(true)}})}});
  CQBAnyVar xyz = Vec({S("x"), S("y"), S("z")});
  // For a Vector, "SingleData" is matched by index. Element 0 has an undefined entry and element 2
  // has none, so both print with the defaults.
  EXPECT_EQ(dumpA(xyz, H({{"Vector", H({{"SingleData", Vec({U(), dq})}})}})),
            "vector('x', \"y\", 'z')");
  // The empty Hash at index 0 counts as options of its own and keeps "Data" from applying, so 'x'
  // has single quotes. The elements without an entry fall back to "Data".
  EXPECT_EQ(dumpA(xyz, H({{"Vector", H({{"Data", dq}, {"SingleData", Vec({H({})})}})}})),
            "vector('x', \"y\", \"z\")");
  // "ShowUndef" does not apply to vectors: undefined elements always print.
  EXPECT_EQ(dumpA(Vec({U()}), H({{"Vector", H({{"ShowUndef", B(false)}})}})), "vector(undef)");
}

TEST(QBAnyVarText, ReferencedOptions) {
  // An options value that names itself applies at every depth.
  CQBAnyVar opts =
      H({{"ID", S("x")},
         {"Hash", H({{"DisplayType", I32(0)}, {"Data", H({{"ReferenceID", S("x")}})}})},
         {"String", H({{"DoubleQuote", B(true)}})}});
  CQBAnyVar tree = H({{"a", H({{"b", H({{"c", S("s")}})}})}});
  EXPECT_EQ(dumpA(tree), "['a']['b']['c'] = 's';\n");
  // "Data" refers back to the value with the ID 'x', so each level gets the block form and the
  // leaf, three levels down, its double quotes. By default the same tree is flattened to one line,
  // as the check above shows.
  EXPECT_EQ(dumpA(tree, opts), "['a'] = {\n\t['b'] = {\n\t\t['c'] = \"s\";\n\t};\n};\n");
  EXPECT_EQ(std::wstring(tree.dumpW(opts)),
            L"['a'] = {\n\t['b'] = {\n\t\t['c'] = \"s\";\n\t};\n};\n");

  // A remembered ID is seen below its value only, never by siblings.
  CQBAnyVar sib = H(
      {{"Hash",
        H({{"SingleData", H({{"a", H({{"ID", S("y")}, {"String", H({{"DoubleQuote", B(true)}})}})},
                             {"b", H({{"ReferenceID", S("y")}})}})}})}});
  // 'b' refers to an ID that is defined in the options of its sibling 'a'. It is no longer known
  // when 'b' is printed, so 'b' gets the default quotes.
  EXPECT_EQ(dumpA(H({{"a", S("s")}, {"b", S("t")}}), sib), "['a'] = \"s\";\n['b'] = 't';\n");
  // An unknown reference means default options.
  EXPECT_EQ(
      dumpA(S("q"), H({{"ReferenceID", S("none")}, {"String", H({{"DoubleQuote", B(true)}})}})),
      "'q'");
}
