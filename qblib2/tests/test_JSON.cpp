/*
 * Checks the JSON writers and the JSON reader for variant trees, each alone and then against each
 * other. Fixed examples pin layout, quoting, type mapping and errors. For the round trip,
 * RandomTree builds a tree, one of the writers turns it into text, ParseJSON reads that back, and
 * the result must match what expectedBack predicts, since the trip changes some types and values
 * on purpose. Both sides are compared through canon, which makes types visible and ignores key
 * order. The LoadJSON tests put byte sequences into a scratch folder to cover encodings and file
 * names.
 */
#include "qblib2/Misc/DumpJSON.h"
#include "qblib2/Misc/ParseJSON.h"

#include "qblib2/Types/Charset.h"
#include "qblib2/Types/QBAnyVar.h"

#include "QBAnyVarTestUtil.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace {

CQBAnyVar::EType typeOf(const CQBAnyVar &v) { return v.getType(); }

CQBAnyVar str(const std::string &s) { return qbtest::S(s); }
CQBAnyVar wstr(const std::wstring &s) { return qbtest::W(s); }
CQBAnyVar i32(int n) { return qbtest::I32(n); }
CQBAnyVar i64(long n) { return qbtest::I64(n); }
CQBAnyVar flt(double d) { return qbtest::F(d); }
CQBAnyVar boolean(bool b) { return qbtest::B(b); }
CQBAnyVar vec(std::initializer_list<CQBAnyVar> items) { return qbtest::Vec(items); }

std::string A(const CQBAnyVar &v, bool keep = false) { return DumpJSONA(v, keep); }

// Canonical text of a tree: typed, hash keys sorted (the reader sorts them).
std::string canon(const CQBAnyVar &v) {
  // The leading letter keeps types apart: an Int32 of 5 gives I5 and an Int64 of 5 gives L5, so a
  // wrong type fails even where the number is right.
  char buf[64];
  switch (typeOf(v)) {
  case CQBAnyVar::eUndef:
    return "U";
  case CQBAnyVar::eStringA:
    // The replace handler keeps dump from throwing on invalid UTF-8, so a bad string shows up as a
    // failed comparison rather than an exception.
    return "A" + nlohmann::json(std::string(v.getStringA()))
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  case CQBAnyVar::eInt64:
    return "L" + std::to_string(v.getInt64());
  case CQBAnyVar::eInt32:
    return "I" + std::to_string(v.getInt32());
  case CQBAnyVar::eBool:
    return v.getBool() ? "T" : "F";
  case CQBAnyVar::eFloat:
    // Seventeen significant digits tell any two different finite doubles apart.
    std::snprintf(buf, sizeof buf, "D%.17g", v.getFloat());
    return buf;
  case CQBAnyVar::eVector: {
    std::string s = "[";
    for (size_t i = 0; i < v.getCount(); ++i)
      s += canon(v[i]) + ",";
    return s + "]";
  }
  case CQBAnyVar::eHash: {
    std::map<std::string, std::string> m;
    CQBAnyVar val;
    // The walk ends at the first undefined key, not at an undefined value. Wide keys are turned
    // into UTF-8 so that they compare equal to the narrow keys the reader creates.
    for (CQBAnyVar k = v.getFirstKey(&val); typeOf(k) != CQBAnyVar::eUndef;
         k = v.getNextKey(k, &val))
      m[typeOf(k) == CQBAnyVar::eStringW ? std::string(UnicodeToUTF8(k.getStringW()))
                                         : std::string(k.getStringA())] = canon(val);
    std::string s = "{";
    for (const auto &[k, c] : m)
      s += k + ":" + c + ",";
    return s + "}";
  }
  default:
    // Wide string values end up here too, so trees passed in should hold narrow strings, as those
    // from ParseJSON and expectedBack do.
    return "?";
  }
}

TEST(DumpJSON, Scalars) {
  EXPECT_EQ(A(CQBAnyVar()), "null");
  EXPECT_EQ(A(flt(0.1)), "0.100000");
  // Floats are written with six fixed decimals, so small values collapse to zero.
  EXPECT_EQ(A(flt(1e-7)), "0.000000");
  EXPECT_EQ(A(i64(-5)), "-5");
  EXPECT_EQ(A(i32(7)), "7");
  EXPECT_EQ(A(boolean(true)), "true");
  EXPECT_EQ(A(boolean(false)), "false");
  EXPECT_EQ(A(flt(std::nan(""))), "null");
  EXPECT_EQ(A(flt(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(A(flt(-std::numeric_limits<double>::infinity())), "null");
  CQBAnyVar p;
  int x = 0;
  p.setPtr(&x);
  // A pointer has no JSON form; the writer puts an error text in its place and does not throw.
  EXPECT_EQ(A(p), "[ERROR: Invalid Var Type]");
}

TEST(DumpJSON, Layouts) {
  CQBAnyVar emptyHash;
  emptyHash.setHash();
  EXPECT_EQ(A(emptyHash), "{\n\n}");
  EXPECT_EQ(A(vec({})), "[ ]");
  EXPECT_EQ(A(vec({i32(1), i32(2)})), "[ 1, 2 ]");

  // Ten scalars still fit on one line, while eleven go one per line: two bracket lines and 11
  // elements make 13 lines, hence 12 line feeds plus one.
  CQBAnyVar ten, eleven;
  for (int i = 0; i < 10; ++i)
    ten.addToArray(i32(i));
  EXPECT_EQ(A(ten), "[ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 ]");
  for (int i = 0; i < 11; ++i)
    eleven.addToArray(i32(i));
  const std::string e = A(eleven);
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n') + 1, 13);
  EXPECT_EQ(e.substr(0, 6), "[\n\t0,\n");
  EXPECT_EQ(e.substr(e.size() - 6), "\n\t10\n]");

  // A nested container, even an empty one, forces the long layout however few elements there are.
  EXPECT_EQ(A(vec({i32(1), i32(2), vec({})})), "[\n\t1,\n\t2,\n\t[ ]\n]");

  CQBAnyVar h;
  h("a").setInt32(1);
  h("b") = vec({i32(1), i32(2)});
  EXPECT_EQ(A(h), "{\n\t\"a\":\t1,\n\t\"b\":\t[ 1, 2 ]\n}");

  // Nested containers indent one tab per level.
  CQBAnyVar n;
  n("x")("y") = vec({vec({})});
  EXPECT_EQ(A(n), "{\n\t\"x\":\t{\n\t\t\"y\":\t[\n\t\t\t[ ]\n\t\t]\n\t}\n}");
  // The level affects only the lines after the first, because the caller has already placed the
  // opening bracket. At level 2 the closing brace gets two tabs, and a one-line vector gets none.
  EXPECT_EQ(std::string(DumpJSON2<char>(vec({i32(1)}), 3, false)), "[ 1 ]");
  EXPECT_EQ(std::string(DumpJSON2<char>(emptyHash, 2, false)), "{\n\n\t\t}");
}

TEST(DumpJSON, UndefinedEntriesAndEmptyKey) {
  CQBAnyVar h;
  h("a").setInt32(1);
  h("u");
  h("b").setInt32(2);
  // An undefined entry at the end checks that dropping it leaves no comma behind "b".
  h("v");
  EXPECT_EQ(A(h), "{\n\t\"a\":\t1,\n\t\"b\":\t2\n}");
  EXPECT_EQ(A(h, true), "{\n\t\"a\":\t1,\n\t\"u\":\tnull,\n\t\"b\":\t2,\n\t\"v\":\tnull\n}");

  CQBAnyVar onlyUndef;
  onlyUndef("u");
  EXPECT_EQ(A(onlyUndef), "{\n\n}");

  CQBAnyVar withEmpty;
  withEmpty("").setInt32(3);
  EXPECT_EQ(A(withEmpty), "{\n\t\"<empty>\":\t3\n}");

  // Undefined vector elements are null whatever the flag.
  CQBAnyVar v;
  // Dropping element 0 would shift the others, so it has to appear as null.
  v[1].setInt32(1);
  EXPECT_EQ(A(v), "[ null, 1 ]");
}

TEST(DumpJSON, StringQuoting) {
  EXPECT_EQ(std::string(FormatJSONString(TPLCSTR<char>("a\tb"))), "\"a\\tb\"");
  EXPECT_EQ(std::string(FormatJSONString(TPLCSTR<char>("\x01"))), "\"\\u0001\"");
  // A narrow byte above 0x7F passes through untouched. The output is valid UTF-8 only if the input
  // was.
  EXPECT_EQ(std::string(FormatJSONString(TPLCSTR<char>("\xE4"))), "\"\xE4\"");
  EXPECT_EQ(std::string(FormatJSONString(TPLCSTR<char>("\"\\\n\r\x1F"))),
            "\"\\\"\\\\\\n\\r\\u001F\"");
  EXPECT_EQ(std::string(FormatJSONString(TPLCSTR<char>(""))), "\"\"");
  EXPECT_EQ(std::wstring(FormatJSONString(TPLCSTR<wchar_t>(L"\u20AC\x01"))), L"\"\u20AC\\u0001\"");
  const wchar_t big[] = {static_cast<wchar_t>(0x10FFFF), 0};
  EXPECT_EQ(std::wstring(FormatJSONString(TPLCSTR<wchar_t>(big))), L"\"\\u10FFFF\"");

  // The narrow writer has no place for the euro sign and writes a question mark. The wide writer
  // keeps it, and it widens the narrow byte 0xE4 to U+00E4.
  EXPECT_EQ(A(wstr(L"\u20AC")), "\"?\"");
  EXPECT_EQ(std::wstring(DumpJSON(wstr(L"\u20AC"))), L"\"\u20AC\"");
  EXPECT_EQ(std::wstring(DumpJSON(str("\xE4"))), L"\"\u00E4\"");
}

TEST(DumpJSON, JSONP) {
  EXPECT_EQ(std::wstring(DumpJSONP(i32(7), L"cb")), L"cb(7)");
  // A null callback name drops only the name; the parentheses remain.
  EXPECT_EQ(std::wstring(DumpJSONP(i32(7), TPLCSTR<wchar_t>())), L"(7)");
  CQBAnyVar h;
  h("k").setString(TPLCSTR<char>("v"));
  EXPECT_EQ(std::wstring(DumpJSONP(h, L"f")), L"f({\n\t\"k\":\t\"v\"\n})");
}

TEST(ParseJSON, Mapping) {
  CQBAnyVar h = ParseJSON("{\"b\": 1, \"a\": 2}");
  ASSERT_EQ(typeOf(h), CQBAnyVar::eHash);
  CQBAnyVar val;
  CQBAnyVar k = h.getFirstKey(&val);
  EXPECT_EQ(std::string(k.getStringA()), "a");
  EXPECT_EQ(typeOf(val), CQBAnyVar::eInt64);
  EXPECT_EQ(val.getInt64(), 2);
  k = h.getNextKey(k, &val);
  EXPECT_EQ(std::string(k.getStringA()), "b");

  // An empty object loses its type and reads as undefined, whereas an empty array stays a vector
  // with no elements.
  EXPECT_EQ(typeOf(ParseJSON("{}")), CQBAnyVar::eUndef);
  const CQBAnyVar empty = ParseJSON(" [ ] ");
  EXPECT_EQ(typeOf(empty), CQBAnyVar::eVector);
  EXPECT_EQ(empty.getCount(), 0u);

  EXPECT_EQ(canon(ParseJSON("[1, 2.5, \"x\", true, null]")), "[L1,D2.5,A\"x\",T,U,]");
  // The largest unsigned 64-bit number keeps its bits and so reads as -1. Integers too large for
  // 64 bits become floats.
  EXPECT_EQ(ParseJSON("18446744073709551615").getInt64(), -1);
  EXPECT_EQ(ParseJSON("1e300").getFloat(), 1e300);
  EXPECT_EQ(typeOf(ParseJSON("100000000000000000000000")), CQBAnyVar::eFloat);
  EXPECT_EQ(std::string(ParseJSON("\"\\u00e4\\n\"").getStringA()), "\xC3\xA4\n");
}

TEST(ParseJSON, Errors) {
  for (const char *bad :
       {"1 2", "", "  ", "[1,", "{\"a\" 1}", "\"\xE4\"", "[1,]", "// c\n1", "nul"})
    EXPECT_THROW(ParseJSON(bad), nlohmann::json::parse_error) << bad;
  // Numbers beyond the double range are the library's range error.
  EXPECT_THROW(ParseJSON("1e400"), nlohmann::json::exception);
  // Very deep nesting is refused instead of exhausting the stack.
  EXPECT_THROW(ParseJSON(std::string(100000, '[') + std::string(100000, ']')),
               nlohmann::json::parse_error);
  EXPECT_NO_THROW(ParseJSON(std::string(500, '[') + std::string(500, ']')));
}

TEST(JSON, RoundTripOfDumpA) {
  CQBAnyVar h;
  h("a").setInt32(10);
  h("b").setInt32(5);
  h("c").setInt32(7);
  EXPECT_EQ(canon(ParseJSON(DumpJSONA(h))), "{a:L10,b:L5,c:L7,}");
  const CQBAnyVar v = vec({i32(10), i32(5), i32(7)});
  EXPECT_EQ(canon(ParseJSON(DumpJSONA(v))), "[L10,L5,L7,]");
}

// What a tree reads back as: Int32 becomes Int64, floats lose what "%f"
// drops, NaN and infinities become undefined, wide strings UTF-8 (or
// narrowed for the narrow writer), empty hashes undefined, undefined entries
// go or stay by the flag. The wide writer reads narrow text as 8-bit.
CQBAnyVar expectedBack(const CQBAnyVar &v, bool keepUndef, bool narrow) {
  switch (typeOf(v)) {
  case CQBAnyVar::eStringA:
    // The narrow writer copies the bytes. The wide one takes each byte as a character, so 0xE4
    // comes back as the two bytes C3 A4, and text that was already UTF-8 is encoded a second time.
    return narrow ? v : str(AsciiToUTF8(v.getStringA()));
  case CQBAnyVar::eInt32:
    return i64(v.getInt32());
  case CQBAnyVar::eFloat: {
    const double d = v.getFloat();
    if (!std::isfinite(d))
      return CQBAnyVar();
    // The largest double needs 309 digits before the point; with sign, point, six decimals and the
    // terminator that is 318 characters.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%f", d);
    return flt(std::strtod(buf, nullptr));
  }
  case CQBAnyVar::eStringW:
    return str(narrow ? std::string(v.getStringA()) : std::string(UnicodeToUTF8(v.getStringW())));
  case CQBAnyVar::eVector: {
    CQBAnyVar out;
    // Setting the size first keeps an empty vector a vector, since the loop then writes nothing.
    out.setEmtpyVector(v.getCount());
    for (size_t i = 0; i < v.getCount(); ++i)
      out[i] = expectedBack(v[i], keepUndef, narrow);
    return out;
  }
  case CQBAnyVar::eHash: {
    // If no entry survives, nothing is ever assigned and the result stays undefined, just as
    // ParseJSON returns for "{}".
    CQBAnyVar out;
    CQBAnyVar val;
    for (CQBAnyVar k = v.getFirstKey(&val); typeOf(k) != CQBAnyVar::eUndef;
         k = v.getNextKey(k, &val)) {
      if (typeOf(val) == CQBAnyVar::eUndef && !keepUndef)
        continue;
      const std::string key =
          narrow ? std::string(k.getStringA()) : std::string(UnicodeToUTF8(k.getStringW()));
      // The length is passed along because random keys may contain a zero character, which would
      // end a plain C string early.
      out(TPLCSTR<char>(key.data(), key.size())) = expectedBack(val, keepUndef, narrow);
    }
    return out;
  }
  default:
    return v;
  }
}

struct RandomTree {
  std::mt19937 rng;
  bool narrow; // the narrow writer loses wide characters 128..255 as invalid UTF-8
  explicit RandomTree(unsigned seed, bool narrowWriter) : rng(seed), narrow(narrowWriter) {}

  // Yields 0 to n - 1 with equal chance; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void appendUTF8(std::string &s, uint32_t c) {
    s += std::string(UnicodeToUTF8(std::wstring(1, static_cast<wchar_t>(c))));
  }

  // Mixes control characters, characters of interest to the quoting, plain ASCII, the rest of the
  // 16-bit range and the planes above it. The last two ranges end at 0xFFFE and 0x10FFFE.
  uint32_t randomCodePoint() {
    switch (pick(5)) {
    case 0:
      return static_cast<uint32_t>(pick(0x20));
    case 1:
      return "\"\\/ab\x7F"[pick(6)];
    case 2:
      return 0x20 + pick(0x60);
    case 3: {
      uint32_t c;
      // Draws again for surrogates, which have no UTF-8 form of their own, and for 0x80 to 0xFF
      // when the narrow writer is tested.
      do
        c = 0x80 + pick(0xFFFF - 0x80);
      while ((c >= 0xD800 && c < 0xE000) || (narrow && c < 0x100));
      return c;
    }
    default:
      return 0x10000 + pick(0x10FFFF - 0x10000);
    }
  }

  std::string utf8Text() {
    std::string s;
    for (int n = pick(12); n > 0; --n)
      appendUTF8(s, randomCodePoint());
    return s;
  }

  std::wstring wideText() {
    std::wstring s;
    for (int n = pick(12); n > 0; --n)
      s.push_back(static_cast<wchar_t>(randomCodePoint()));
    return s;
  }

  double randomDouble() {
    switch (pick(6)) {
    case 0:
      return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return pick(2) ? std::numeric_limits<double>::infinity()
                     : -std::numeric_limits<double>::infinity();
    case 2:
      // Exponents from -1000 to 999 give both values that "%f" prints as zero and values with
      // about 300 digits.
      return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), pick(2000) - 1000);
    default:
      return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    }
  }

  CQBAnyVar scalar() {
    switch (pick(8)) {
    case 0:
      return CQBAnyVar();
    case 1:
      return str(utf8Text());
    case 2:
      return wstr(wideText());
    case 3:
      return i32(static_cast<int>(rng()));
    case 4:
      // Two 32-bit draws fill all 64 bits, so negative and very large numbers occur.
      return i64(static_cast<long>((static_cast<uint64_t>(rng()) << 32) | rng()));
    case 5:
      return flt(randomDouble());
    default:
      return boolean(pick(2));
    }
  }

  CQBAnyVar hash(int depth) {
    CQBAnyVar h;
    // At least one key is created, so the root handed to the writers is never an empty hash.
    const int n = 1 + pick(8);
    for (int i = 0; i < n; ++i) {
      // Keys differ in a leading number so that narrow and wide forms never meet.
      const std::string prefix = std::to_string(i) + ":";
      if (pick(3) == 0) {
        const std::wstring w = std::wstring(prefix.begin(), prefix.end()) + wideText();
        h(TPLCSTR<wchar_t>(w.data(), w.size())) = value(depth + 1);
      } else {
        const std::string k = prefix + utf8Text();
        h(TPLCSTR<char>(k.data(), k.size())) = value(depth + 1);
      }
    }
    return h;
  }

  CQBAnyVar vector(int depth) {
    CQBAnyVar v;
    // A third of the vectors have 11 to 20 elements and the rest 0 to 10, so both sides of the
    // ten-element layout limit are reached.
    const int n = pick(3) == 0 ? 11 + pick(10) : pick(11);
    v.setEmtpyVector(n);
    for (int i = 0; i < n; ++i)
      v[i] = value(depth + 1);
    return v;
  }

  CQBAnyVar value(int depth) {
    // Containers are possible only below depth 4, which bounds the recursion: a hash made at depth
    // 3 has only scalars inside.
    const int r = pick(10);
    if (depth < 4 && r == 0)
      return hash(depth);
    if (depth < 4 && r == 1)
      return vector(depth);
    return scalar();
  }
};

TEST(JSON, RandomTreesAreValidAndReadBack) {
  const bool haveJq = zqvtest::haveProgram("jq");
  const std::string dir = zqvtest::scratchDir("json");
  ASSERT_FALSE(dir.empty());
  std::string files;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    // The two flags run through all four combinations every six seeds: seed 1 is wide and drops
    // undefined entries, 2 is narrow and drops, 3 is wide and keeps, 6 is narrow and keeps.
    const bool narrow = seed % 2 == 0;
    const bool keep = seed % 3 == 0;
    RandomTree gen(seed, narrow);
    const CQBAnyVar tree = gen.hash(0);
    const std::string text = narrow ? std::string(DumpJSONA(tree, keep))
                                    : std::string(UnicodeToUTF8(DumpJSON(tree, keep)));
    CQBAnyVar back;
    ASSERT_NO_THROW(back = ParseJSON(text)) << "seed " << seed << "\n" << text;
    EXPECT_EQ(canon(back), canon(expectedBack(tree, keep, narrow))) << "seed " << seed << "\n"
                                                                    << text;
    const std::string path = dir + "/t" + std::to_string(seed) + ".json";
    ASSERT_TRUE(zqvtest::writeFile(path, text));
    files += " '" + path + "'";
  }
  if (haveJq) {
    // One jq run over all files: a parse error in any of them fails it.
    std::string out;
    // The order of the redirections matters: errors go to the captured output first, and only then
    // is normal output discarded. With -e a final null or false would also fail, but every file
    // holds an object.
    EXPECT_EQ(zqvtest::run("jq -e ." + files + " 2>&1 >/dev/null", &out), 0) << out;
    EXPECT_EQ(out, "");
  }
  zqvtest::run("rm -rf '" + dir + "'");
  // The skip comes last, after the read-back checks have run and the folder is gone.
  if (!haveJq)
    GTEST_SKIP() << "jq not installed; read-back checked only";
}

class LoadJSONTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = zqvtest::scratchDir("loadjson");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { zqvtest::run("rm -rf '" + dir + "'"); }
  std::string file(const std::string &name, const std::string &bytes) {
    const std::string p = dir + "/" + name;
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // string.
    EXPECT_TRUE(zqvtest::writeFile(p, bytes));
    return p;
  }
  std::string dir;
};

// Writes each 16-bit unit as two bytes: U+20AC becomes AC 20 in little-endian and 20 AC in
// big-endian order. Surrogates are separate units and need no special care. Callers add the
// byte-order mark.
std::string utf16(const std::u16string &s, bool bigEndian) {
  std::string out;
  for (char16_t c : s) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST_F(LoadJSONTest, EncodingsReachTheParserAsUTF8) {
  // The string holds characters of two, three and four UTF-8 bytes. The CR LF after the object
  // must be accepted as white space.
  const std::string doc = "{\"k\": \"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\"}\r\n";
  const std::string want = "{k:A\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\",}";
  // UTF-8 with and without the mark.
  EXPECT_EQ(canon(LoadJSON(file("bom.json", "\xEF\xBB\xBF" + doc))), want);
  EXPECT_EQ(canon(LoadJSON(file("plain.json", doc))), want);
  // UTF-16 in both byte orders, with a surrogate pair.
  const std::u16string u = u"{\"k\": \"\u00E4\u20AC\U0001F600\"}";
  EXPECT_EQ(canon(LoadJSON(file("le.json", "\xFF\xFE" + utf16(u, false)))), want);
  EXPECT_EQ(canon(LoadJSON(file("be.json", "\xFE\xFF" + utf16(u, true)))), want);
  // ASCII with a mark loads like without.
  EXPECT_EQ(canon(LoadJSON(file("ascii.json", "\xEF\xBB\xBF[1]"))), "[L1,]");
}

TEST_F(LoadJSONTest, MissingFilesAndCommandNamesFail) {
  // A file that cannot be opened gives the same exception as an empty one, so callers cannot tell
  // the two apart by type.
  EXPECT_THROW(LoadJSON(dir + "/missing.json"), nlohmann::json::parse_error);
  EXPECT_THROW(LoadJSON(file("empty.json", "")), nlohmann::json::parse_error);
  EXPECT_THROW(LoadJSON(file("bad.json", "[1, 2")), nlohmann::json::parse_error);
  // A name is never a command or standard input.
  const std::string marker = dir + "/ran";
  EXPECT_THROW(LoadJSON("|touch '" + marker + "'; echo 1"), nlohmann::json::parse_error);
  EXPECT_FALSE(std::ifstream(marker).good());
  EXPECT_THROW(LoadJSON("-"), nlohmann::json::parse_error);
}

} // namespace
