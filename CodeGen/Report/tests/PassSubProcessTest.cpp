/*
 * Checks how generated C sources are taken over under new names. Small text functions quote
 * strings for the script, write example arguments and shorten import names. CollectSourceFiles
 * follows the includes from one source and returns source and header pairs;
 * CopyAndRewriteSourceFiles then takes that list, writes the files under a prefix and puts the new
 * names into the list, so collecting has to come first. A separate dependency list decides by file
 * times whether a result may be reused. Tests that need files get a temporary directory from a
 * fixture.
 */
#include "CodeGen/Report/PassSubProcess.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/Size.h"
#include "qblib2/Misc/ParseJSON.h"
#include "qblib2/Types/QBAnyVar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
  TempDir() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zqv_subprocess_XXXXXX";
    Path = mkdtemp(tmpl);
  }
  ~TempDir() {
    // With an error code, a failed removal is ignored; an exception leaving a destructor would end
    // the test program.
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  fs::path Path;
};

void put(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // text can be read back at once. Binary mode keeps the line ends as given.
  std::ofstream(p, std::ios::binary) << text;
}

std::string get(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string t = s.str();
  // The import writes through the text writer; compare without its CRs.
  t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
  return t;
}

struct SReplaceCase {
  const char *Text, *Name, *Replacement, *Expected;
};

TEST(PassSubProcessTest, ReplaceFuncName) {
  // A match must not follow a letter or digit, but may follow an underscore: "babc(" and "3abc("
  // stay, "b_abc(" becomes "b_x(". White space before the parenthesis, line feeds included, is
  // kept.
  const SReplaceCase cases[] = {
      // Only occurrences followed (after white space) by "(" are calls.
      {"  abc  abc( abc\n(   ", "abc", "x", "  abc  x( x\n(   "},
      // A name at the very start of the text is a definition too.
      {"abc(void) { abc (); }", "abc", "x", "x(void) { x (); }"},
      {"b_abc(", "abc", "x", "b_x("},
      {"babc(", "abc", "x", "babc("},
      {"3abc(", "abc", "x", "3abc("},
      {"abcd(", "abc", "x", "abcd("},
      {"abc", "abc", "x", "abc"},
      {"abc \t\r\n", "abc", "x", "abc \t\r\n"},
      {"abc(abc(1))", "abc", "x", "x(x(1))"},
      // A replacement that holds the name is not searched again.
      {"f(f(1));", "f", "g_f", "g_f(g_f(1));"},
      {"", "abc", "x", ""},
  };
  for (const SReplaceCase &c : cases) {
    SCOPED_TRACE(c.Text);
    // The replacement works in place, so each case needs its own copy.
    std::string text = c.Text;
    ReplaceFuncName(text, c.Name, c.Replacement);
    EXPECT_EQ(text, c.Expected);
  }
}

TEST(PassSubProcessTest, TextsForTheScript) {
  EXPECT_EQ(formatMatlabString("it's/a.m"), "'it''s/a.m'");
  // Inner quotes are doubled and a pair is put around them: two quotes become four, and the pair
  // makes six.
  EXPECT_EQ(formatMatlabString("''"), "''''''");
  EXPECT_EQ(formatMatlabString(""), "''");

  // This type differs from the plain ones below in its fourth argument, and its example value
  // comes out wrapped in complex().
  CDataType single = CDataType().set(CDataType::DataType_Float, 32, false, true, -1);
  EXPECT_EQ(FormatExampleArgs({FormatExampleValue(CDataType::makeDouble(), {1, 3}),
                               FormatExampleValue(single, {1, 1})}),
            "{ cast(zeros(1, 3), 'double'),complex(cast(zeros(1, 1), 'single')) }");
  EXPECT_EQ(
      FormatExampleValue(CDataType().set(CDataType::DataType_Int, 32, false, false, -1), {2, 3, 4}),
      "cast(zeros(2, 3, 4), 'int32')");
  EXPECT_EQ(FormatExampleArgs({}), "{  }");
}

// Names of up to 59 characters pass unchanged. A longer one becomes its first 42 characters, an
// underscore and 16 hex digits, which is 42 + 1 + 16 = 59 again.
TEST(PassSubProcessTest, ImportName) {
  const std::string n59(59, 'a');
  EXPECT_EQ(FormatImportName(n59), n59);
  EXPECT_EQ(FormatImportName("foo_d64_1x3"), "foo_d64_1x3");
  const std::string n60 = std::string(42, 'b') + std::string(18, 'c');
  const std::string cut = FormatImportName(n60);
  EXPECT_EQ(cut.size(), 59u);
  EXPECT_EQ(cut.substr(0, 43), std::string(42, 'b') + "_");
  // Both names share their first 42 characters, so only the digest can tell them apart.
  EXPECT_NE(FormatImportName(n60 + "d"), cut);
}

TEST(PassSubProcessTest, ImportNameDigest) {
  // The digest is that of the whole full name, first 16 hex digits.
  const std::string full = "a_function_whose_name_is_long_enough_to_reach_the_li_d64_1x3";
  EXPECT_EQ(FormatImportName(full), "a_function_whose_name_is_long_enough_to_re_97eea013cc3a7a29");
}

// The key is removed at every depth of this document, inside arrays too, whatever its value is.
// Keys must match as a whole, so "Settingsx" stays.
TEST(PassSubProcessTest, RemoveSettings) {
  CQBAnyVar v = ParseJSON(TQBString<char>(
      R"({"Settings": 1, "a": {"Settings": {"x": 2}, "b": [{"Settings": 3, "c": 4}, 5]},
          "Settingsx": 6})"));
  removeSettings(v);
  CQBAnyVar expected = ParseJSON(TQBString<char>(R"({"a": {"b": [{"c": 4}, 5]}, "Settingsx": 6})"));
  EXPECT_TRUE(v == expected) << v.dumpA(CQBAnyVar()).c_str();
}

// The whole name is compared, with case: a longer stem, a directory in front or upper case makes
// it an ordinary file. The bare "rtwtypes" counts as standard too.
TEST(PassSubProcessTest, StandardSourceFiles) {
  for (const char *n : {"rt_nonfinite.c", "rt_nonfinite.h", "rtGetInf.c", "rtGetNaN.h",
                        "tmwtypes.h", "rtwtypes.h", "rtwtypes"})
    EXPECT_TRUE(CPassSubProcess::MatlabCoder_isStandardSourceFile(n)) << n;
  for (const char *n : {"foo.c", "rtwtypes_x.h", "sub/rtwtypes.h", "RTWTYPES.h"})
    EXPECT_FALSE(CPassSubProcess::MatlabCoder_isStandardSourceFile(n)) << n;
}

class PassSubProcessFiles : public testing::Test {
protected:
  PassSubProcessFiles() : Ctx(Options, "/base") {}
  TempDir T;
  // Must stay declared before Ctx, whose constructor receives it; members are initialised in the
  // order of declaration.
  SOptions Options;
  CCompileContext Ctx;
};

// A name is taken when its line starts with "extern", has a one-word return type and puts the
// parenthesis right after the name. Each g line breaks one of these: g1 and g4 by the type, g2 by
// the blank before the parenthesis, g3 by the leading blank. The CRLF after f2 does no harm.
TEST_F(PassSubProcessFiles, ExtractFunctionNames) {
  put(T.Path / "f.h", "#ifndef F_H\n"
                      "extern void f1(void);\n"
                      "extern real_T f2(const real_T x[3]);\r\n"
                      "extern int32_T f_3(int a);\n"
                      "extern const double *g1(void);\n"
                      "extern void g2 (void);\n"
                      " extern void g3(void);\n"
                      "extern unsigned int g4(void);\n"
                      "#endif\n");
  CPassSubProcess pass(Ctx);
  EXPECT_EQ(pass.ExtractFunctionNames(T.Path / "f.h"),
            (std::vector<std::string>{"f1", "f2", "f_3"}));
}

// foo.c reaches foo.h and bar.h (with bar.c); bar.c reaches baz.h, which has
// no .c; foo.h reaches the support header rtwtypes.h.
void writeModules(const fs::path &r) {
  put(r / "foo.c", "#include \"foo.h\"\n#include \"bar.h\"\n#include <stdio.h>\n"
                   "void foo(const real_T x[3], real_T y[3])\n{\n  bar(x, y);\n}\n");
  put(r / "foo.h", "#ifndef FOO_H\n#define FOO_H\n#include \"rtwtypes.h\"\n"
                   "extern void foo(const real_T x[3], real_T y[3]);\n#endif\n");
  put(r / "bar.h", "#ifndef BAR_H\n#define BAR_H\n#include \"rtwtypes.h\"\n"
                   "extern void bar(const real_T x[3], real_T y[3]);\n#endif\n");
  put(r / "bar.c", "#include \"bar.h\"\n#include \"baz.h\"\n"
                   "void bar(const real_T x[3], real_T y[3])\n{\n  y[0] = BAZ(x[0]);\n}\n");
  put(r / "baz.h", "#ifndef BAZ_H\n#define BAZ_H\n#define BAZ(v) (v)\n#endif\n");
  // Written with CRLF, unlike the other files, so that a copy with converted line ends would
  // differ from it.
  put(r / "rtwtypes.h", "#ifndef RTWTYPES_H\r\n#define RTWTYPES_H\r\ntypedef double real_T;\r\n"
                        "#endif\r\n");
}

TEST_F(PassSubProcessFiles, CollectSourceFiles) {
  const fs::path r = T.Path / "res";
  writeModules(r);
  CPassSubProcess pass(Ctx);
  auto modules = pass.CollectSourceFiles(r, "foo.c");
  // The loop below indexes a table of four entries by the size of the list, so a wrong size has to
  // stop the test here.
  ASSERT_EQ(modules.size(), 4u);
  // The starting source comes first and the support header last, though foo.h already includes it.
  // Two headers include it, yet it is listed once; the system header stdio.h is not listed.
  const std::pair<const char *, const char *> expected[] = {
      {"foo.c", "foo.h"}, {"bar.c", "bar.h"}, {"", "baz.h"}, {"", "rtwtypes.h"}};
  for (size_t i = 0; i < modules.size(); ++i) {
    EXPECT_EQ(modules[i].Source, expected[i].first) << i;
    EXPECT_EQ(modules[i].Header, expected[i].second) << i;
  }
}

TEST_F(PassSubProcessFiles, CopyAndRewriteSourceFiles) {
  const fs::path r = T.Path / "res";
  const fs::path out = T.Path / "out";
  fs::create_directories(out);
  writeModules(r);
  CPassSubProcess pass(Ctx);
  auto modules = pass.CollectSourceFiles(r, "foo.c");
  // The entry function foo gets exactly the new name, while other functions and the files get it
  // as a prefix, as in foo_d64_1x3_bar. Include guards follow the new file name in upper case. The
  // support header keeps its name.
  pass.CopyAndRewriteSourceFiles(out, r, modules, "foo", "foo_d64_1x3");

  ASSERT_EQ(modules.size(), 4u);
  EXPECT_EQ(modules[0].Source, "foo_d64_1x3_foo.c");
  EXPECT_EQ(modules[0].Header, "foo_d64_1x3_foo.h");
  EXPECT_EQ(modules[1].Source, "foo_d64_1x3_bar.c");
  EXPECT_EQ(modules[2].Source, "");
  EXPECT_EQ(modules[2].Header, "foo_d64_1x3_baz.h");
  EXPECT_EQ(modules[3].Header, "rtwtypes.h");

  EXPECT_EQ(get(out / "foo_d64_1x3_foo.c"),
            "#include \"foo_d64_1x3_foo.h\"\n#include \"foo_d64_1x3_bar.h\"\n#include <stdio.h>\n"
            "void foo_d64_1x3(const real_T x[3], real_T y[3])\n{\n"
            "  foo_d64_1x3_bar(x, y);\n}\n");
  EXPECT_EQ(get(out / "foo_d64_1x3_foo.h"),
            "#ifndef FOO_D64_1X3_FOO_H\n#define FOO_D64_1X3_FOO_H\n#include \"rtwtypes.h\"\n"
            "extern void foo_d64_1x3(const real_T x[3], real_T y[3]);\n#endif\n");
  EXPECT_EQ(get(out / "foo_d64_1x3_baz.h"),
            "#ifndef FOO_D64_1X3_BAZ_H\n#define FOO_D64_1X3_BAZ_H\n#define BAZ(v) (v)\n#endif\n");
  // BAZ is a macro, not an extern function, so its use keeps its name.
  EXPECT_NE(get(out / "foo_d64_1x3_bar.c").find("y[0] = BAZ(x[0]);"), std::string::npos);
  // The support header is a byte copy.
  std::ifstream a(r / "rtwtypes.h", std::ios::binary), b(out / "rtwtypes.h", std::ios::binary);
  // Compared without get(), which drops every CR and would hide a changed line end.
  std::stringstream sa, sb;
  sa << a.rdbuf();
  sb << b.rdbuf();
  EXPECT_EQ(sa.str(), sb.str());
  EXPECT_FALSE(fs::exists(out / "foo.c"));
}

TEST_F(PassSubProcessFiles, RewriteInPlace) {
  const fs::path r = T.Path / "res";
  writeModules(r);
  CPassSubProcess pass(Ctx, false);
  auto modules = pass.CollectSourceFiles(r, "foo.c");
  // Source and target directory are the same; the prefix "n_" keeps the new files apart from the
  // originals, which stay.
  pass.CopyAndRewriteSourceFiles(r, r, modules, "foo", "n");
  EXPECT_TRUE(fs::exists(r / "n_foo.c"));
  EXPECT_TRUE(fs::exists(r / "foo.c"));
  EXPECT_NE(get(r / "n_foo.c").find("void n(const"), std::string::npos);
}

// A list allows reuse only if it can be read, names at least one dependency, and its dependency
// exists and is strictly older than the list.
TEST_F(PassSubProcessFiles, DependencyListFreshness) {
  const fs::path list = T.Path / "depInfo.json";
  const fs::path dep = T.Path / "foo.m";
  put(dep, "x\n");
  // The list does not exist yet: loading gives an empty result, not an error.
  EXPECT_TRUE(CPassSubProcess::MatlabCoder_loadDepFile(list.string()).empty());
  EXPECT_FALSE(CPassSubProcess::MatlabCoder_shouldCache(list.string()));

  put(list, "[]");
  EXPECT_FALSE(CPassSubProcess::MatlabCoder_shouldCache(list.string()));
  // A document that is no list names no dependency.
  put(list, "{\"a\": \"" + dep.string() + "\"}");
  EXPECT_TRUE(CPassSubProcess::MatlabCoder_loadDepFile(list.string()).empty());
  EXPECT_FALSE(CPassSubProcess::MatlabCoder_shouldCache(list.string()));

  put(list, "[\"" + dep.string() + "\"]");
  EXPECT_EQ(CPassSubProcess::MatlabCoder_loadDepFile(list.string()),
            (std::vector<std::string>{dep.string()}));
  // Read after the last write of the list, since every put() changes its time. The dependency's
  // times are set relative to it, so the test needs no waiting.
  const auto now = fs::last_write_time(list);
  fs::last_write_time(dep, now - std::chrono::seconds(10));
  EXPECT_TRUE(CPassSubProcess::MatlabCoder_shouldCache(list.string()));
  // Same time or newer: not fresh.
  fs::last_write_time(dep, now);
  EXPECT_FALSE(CPassSubProcess::MatlabCoder_shouldCache(list.string()));
  fs::last_write_time(dep, now + std::chrono::seconds(10));
  EXPECT_FALSE(CPassSubProcess::MatlabCoder_shouldCache(list.string()));
  // A dependency that disappeared.
  fs::remove(dep);
  EXPECT_FALSE(CPassSubProcess::MatlabCoder_shouldCache(list.string()));
}

} // namespace
