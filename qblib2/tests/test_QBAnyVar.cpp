// The variant value: types, conversions, truthiness, texts, sharing.
#include "QBAnyVarTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>

using namespace qbtest;

namespace {

// One value with the result expected from each getter. The text applies to both the narrow and the
// wide getter.
struct SConvCase {
  const char *what;
  CQBAnyVar value;
  int i32;
  long i64;
  double f;
  bool b;
  std::string text;
};

// Pointer text depends on the address and on the stream library, so the expected text is made at
// run time.
std::string ptrText(const void *p) {
  std::ostringstream s;
  s << p;
  return s.str();
}

// Only the address is used, as a pointer that is known not to be null.
int g_anchor;

} // namespace

TEST(QBAnyVar, ConversionTable) {
  void *p = &g_anchor;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // Texts are false here when empty or exactly "0" or "false"; " 0" and "0.0" are true although
  // they read as 0. The 32-bit reading of 10000000000 drops 2 * 4294967296 and leaves 1410065408.
  // Int64 is cut the same way, so 0x100000005 gives 5, but a Float out of range gives the smallest
  // integer instead: 3e9 exceeds 2147483647 and reads as INT32_MIN.
  const SConvCase cases[] = {
      {"undefined", U(), 0, 0, 0.0, false, "undef"},
      {"text with blank, sign, digits, letters", S(" -42abc"), -42, -42, -42.0, true, " -42abc"},
      {"text without digits", S("abc"), 0, 0, 0.0, true, "abc"},
      {"lone plus sign", S("+"), 0, 0, 0.0, true, "+"},
      {"empty text", S(""), 0, 0, 0.0, false, ""},
      {"text 0", S("0"), 0, 0, 0.0, false, "0"},
      {"text false", S("false"), 0, 0, 0.0, false, "false"},
      {"text FALSE", S("FALSE"), 0, 0, 0.0, true, "FALSE"},
      {"text 0 with leading blank", S(" 0"), 0, 0, 0.0, true, " 0"},
      {"text 0.0", S("0.0"), 0, 0, 0.0, true, "0.0"},
      {"text other word", S("no"), 0, 0, 0.0, true, "no"},
      // 32-bit reading wraps; the 64-bit reading parses the whole number.
      {"text ten thousand million", S("10000000000"), 1410065408, 10000000000L, 1e10, true,
       "10000000000"},
      {"wide text 12.5", W(L"12.5"), 12, 12, 12.5, true, "12.5"},
      {"wide text false", W(L"false"), 0, 0, 0.0, false, "false"},
      {"wide empty text", W(L""), 0, 0, 0.0, false, ""},
      {"Int32 -7", I32(-7), -7, -7, -7.0, true, "-7"},
      {"Int32 0", I32(0), 0, 0, 0.0, false, "0"},
      {"Float 2.9", F(2.9), 2, 2, 2.9, true, "2.900000"},
      {"Float -2.9", F(-2.9), -2, -2, -2.9, true, "-2.900000"},
      {"Float 12.5", F(12.5), 12, 12, 12.5, true, "12.500000"},
      {"Float 0", F(0.0), 0, 0, 0.0, false, "0.000000"},
      {"Float beyond 32 bits", F(3e9), INT32_MIN, 3000000000L, 3e9, true, "3000000000.000000"},
      {"Float beyond 64 bits", F(-1e19), INT32_MIN, LONG_MIN, -1e19, true,
       "-10000000000000000000.000000"},
      {"Ptr", P(p), int(uint32_t(a)), long(a), 0.0, true, ptrText(p)},
      {"null Ptr", P(nullptr), 0, 0, 0.0, false, ptrText(nullptr)},
      {"Bool true", B(true), 1, 1, 1.0, true, "true"},
      {"Bool false", B(false), 0, 0, 0.0, false, "false"},
      {"Int64 -3", I64(-3), -3, -3, -3.0, true, "-3"},
      {"Int64 above 32 bits", I64(0x100000005L), 5, 0x100000005L, 4294967301.0, true, "4294967301"},
      {"Vector", Vec({I32(1)}), 0, 0, 0.0, true, "{vector}"},
      {"empty Vector", Vec({}), 0, 0, 0.0, false, "{vector}"},
      {"Hash", H({{"a", I32(1)}}), 0, 0, 0.0, true, "{hash}"},
      {"empty Hash", H({}), 0, 0, 0.0, false, "{hash}"},
  };
  for (const SConvCase &c : cases) {
    // Names the row in a failure message, since all rows share the same check lines.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.getInt32(), c.i32);
    EXPECT_EQ(c.value.getInt64(), c.i64);
    EXPECT_DOUBLE_EQ(c.value.getFloat(), c.f);
    EXPECT_EQ(c.value.getBool(), c.b);
    EXPECT_EQ(std::string(c.value.getStringA()), c.text);
    // Both texts carry the same characters.
    EXPECT_EQ(std::string(c.value.getStringW().ToAscii()), c.text);
  }
}

TEST(QBAnyVar, NaNFloat) {
  CQBAnyVar v = F(std::nan(""));
  // NaN has no integer value, so each width gives its minimum. It still counts as true, because it
  // is not zero.
  EXPECT_EQ(v.getInt32(), INT32_MIN);
  EXPECT_EQ(v.getInt64(), LONG_MIN);
  EXPECT_TRUE(v.getBool());
  EXPECT_TRUE(std::isnan(v.getFloat()));
}

TEST(QBAnyVar, PtrCountAndTypeRules) {
  // Other types give null: a number is not reinterpreted as an address.
  EXPECT_EQ(I64(12345).getPtr(), nullptr);
  EXPECT_EQ(S("x").getPtr(), nullptr);
  EXPECT_EQ(P(&g_anchor).getPtr(), &g_anchor);

  // Only containers have a count, so a text of three characters gives 0. Undefined elements do
  // count.
  EXPECT_EQ(U().getCount(), 0u);
  EXPECT_EQ(S("abc").getCount(), 0u);
  EXPECT_EQ(Vec({U(), U(), U()}).getCount(), 3u);
  EXPECT_EQ(H({{"a", U()}, {"b", I32(1)}}).getCount(), 2u);

  const std::pair<CQBAnyVar, CQBAnyVar::EType> types[] = {
      {U(), CQBAnyVar::eUndef},    {S("a"), CQBAnyVar::eStringA}, {W(L"a"), CQBAnyVar::eStringW},
      {I32(1), CQBAnyVar::eInt32}, {F(1), CQBAnyVar::eFloat},     {P(nullptr), CQBAnyVar::ePtr},
      {B(true), CQBAnyVar::eBool}, {I64(1), CQBAnyVar::eInt64},   {Vec({}), CQBAnyVar::eVector},
      {H({}), CQBAnyVar::eHash},
  };
  for (const auto &t : types)
    EXPECT_EQ(t.first.getType(), t.second);
}

TEST(QBAnyVar, HashCodes) {
  double d = 0.1; // bit pattern 0x3FB999999999999A
  void *p = &g_anchor;
  // A text hash starts with the length and then takes h * 5 + character for each one. For "ab"
  // that is 2 * 5 + 97 = 107, then 107 * 5 + 98 = 633. Narrow characters are signed, so 0xE4 adds
  // -28. An Int32 is sign-extended to 64 bits, a Float gives just the low half of its bit pattern,
  // and a container gives its element count, so containers of equal size collide.
  const std::pair<CQBAnyVar, uint64_t> cases[] = {
      {U(), 0},
      {S(""), 0},
      {S("ab"), 633},
      {W(L"ab"), 633},
      {S("abc"), 3389},
      {W(L"abc"), 3389},
      {S("\xE4"), uint64_t(1 * 5 + (0xE4 - 256))},
      {I32(-1), ~uint64_t(0)},
      {I32(7), 7},
      {F(d), 0x9999999Au},
      {P(p), uint64_t(reinterpret_cast<uintptr_t>(p))},
      {I64(-2), uint64_t(-2)},
      {B(true), 1},
      {B(false), 0},
      {Vec({U(), U()}), 2},
      {H({{"a", U()}, {"b", U()}, {"c", U()}}), 3},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.first.getHash(), c.second) << c.first.getStringA();
}

TEST(QBAnyVar, NarrowAndWideTexts) {
  // Characters above 255 become "?" in the narrow text.
  EXPECT_EQ(std::string(W(L"a\u20ACb").getStringA()), "a?b");
  EXPECT_EQ(std::string(W(L"\u00E4").getStringA()), "\xE4");
  // Narrow bytes widen to the character of the same code.
  EXPECT_EQ(std::wstring(S("\xE4x").getStringW()), L"\u00E4x");
  EXPECT_EQ(std::wstring(F(12.5).getStringW()), L"12.500000");
  EXPECT_EQ(std::wstring(U().getStringW()), L"undef");

  // The template argument picks the width of getString, whatever width the value itself holds.
  CQBAnyVarExt<char> na(S("n"));
  CQBAnyVarExt<wchar_t> wa(S("n"));
  EXPECT_EQ(std::string(na.getString()), "n");
  EXPECT_EQ(std::wstring(wa.getString()), L"n");

  std::ostringstream os;
  os << I64(-3) << ' ' << B(true) << ' ' << U();
  EXPECT_EQ(os.str(), "-3 true undef");
  std::wostringstream ws;
  // The wide stream must take the wide text directly; a detour through the narrow text would turn
  // this character into "?".
  ws << W(L"\u20AC") << L' ' << I32(5);
  EXPECT_EQ(ws.str(), L"\u20AC 5");
}

TEST(QBAnyVar, TypeNames) {
  // The numbers are plain ints so that values outside the enumeration, 8 and -1, can be tried too.
  // Scalar types run from 0 to 7 and containers start at 256.
  const std::pair<int, const char *> names[] = {
      {0, "Undef"}, {1, "StringA"}, {2, "StringW"},  {3, "Int32"},  {4, "Float"},   {5, "Ptr"},
      {6, "Bool"},  {7, "Int64"},   {256, "Vector"}, {257, "Hash"}, {8, "Invalid"}, {-1, "Invalid"},
  };
  for (const auto &n : names) {
    EXPECT_EQ(std::string(CQBAnyVar::formatTypeA(CQBAnyVar::EType(n.first))), n.second);
    EXPECT_EQ(std::string(CQBAnyVar::formatTypeW(CQBAnyVar::EType(n.first)).ToAscii()), n.second);
  }
}

TEST(QBAnyVar, SettersWriteInPlaceOrReplaceSharedBlocks) {
  // An unshared Int64 keeps its type and takes the 32-bit value.
  CQBAnyVar a = I64(-1);
  // The whole 64 bits must be written. Replacing just the low half of -1 would give
  // 0xFFFFFFFF00000005 instead of 5.
  a.setInt32(5);
  EXPECT_EQ(a.getType(), CQBAnyVar::eInt64);
  EXPECT_EQ(a.getInt64(), 5);
  // The new value must be sign-extended: with the high half left at zero the result would be
  // 4294967294.
  a.setInt32(-2);
  EXPECT_EQ(a.getInt64(), -2);

  // A shared Int64 is left to its other holder.
  CQBAnyVar b = I64(-1);
  CQBAnyVar c = b;
  EXPECT_TRUE(c.isSameBlock(b));
  EXPECT_EQ(b.getRefCount(), 2u);
  // Because the block is shared, c moves to a new one of type Int32 and gives up its reference,
  // which brings the count of b back to 1.
  c.setInt32(5);
  EXPECT_EQ(c.getType(), CQBAnyVar::eInt32);
  EXPECT_EQ(c.getInt32(), 5);
  EXPECT_EQ(b.getType(), CQBAnyVar::eInt64);
  EXPECT_EQ(b.getInt64(), -1);
  EXPECT_EQ(b.getRefCount(), 1u);

  // Setters of another type replace the value.
  CQBAnyVar d = S("x");
  d.setFloat(1.5);
  EXPECT_EQ(d.getType(), CQBAnyVar::eFloat);
  d.setBool(true);
  EXPECT_EQ(d.getType(), CQBAnyVar::eBool);
  d.setPtr(nullptr);
  EXPECT_EQ(d.getType(), CQBAnyVar::ePtr);
  d.setInt64(1);
  d.setInt64(2);
  EXPECT_EQ(d.getInt64(), 2);

  // A null view gives the empty string.
  CQBAnyVar e;
  // A null view is not the same as undefined: the value still becomes a string of the view's
  // character width.
  e.setString(TPLCSTR<char>());
  EXPECT_EQ(e.getType(), CQBAnyVar::eStringA);
  EXPECT_EQ(std::string(e.getStringA()), "");
  e.setString(TPLCSTR<wchar_t>());
  EXPECT_EQ(e.getType(), CQBAnyVar::eStringW);

  // An unshared string is assigned; a shared one is replaced.
  CQBAnyVar f = S("one");
  CQBAnyVar g = f;
  // Both names hold one block here, so writing in place would change g as well.
  f.setString(TPLCSTR<char>("two"));
  EXPECT_EQ(std::string(f.getStringA()), "two");
  EXPECT_EQ(std::string(g.getStringA()), "one");

  // setHash empties an unshared Hash in place and replaces a shared one.
  CQBAnyVar h = H({{"a", I32(1)}});
  CQBAnyVar hs = h;
  h.setHash();
  EXPECT_EQ(h.getCount(), 0u);
  EXPECT_EQ(hs.getCount(), 1u);
  // After the replacement h has a block of its own, so filling it and calling setHash again takes
  // the in-place way.
  h(TPLCSTR<char>("b")).setInt32(2);
  h.setHash();
  EXPECT_EQ(h.getType(), CQBAnyVar::eHash);
  EXPECT_EQ(h.getCount(), 0u);
}

TEST(QBAnyVar, CopiesShareOneBlock) {
  CQBAnyVar big;
  for (int i = 0; i < 1000; ++i)
    big(TPLCSTR<char>(std::to_string(i))).setInt32(i);
  CQBAnyVar copy = big;
  EXPECT_TRUE(copy.isSameBlock(big));
  EXPECT_EQ(big.getRefCount(), 2u);
  {
    // The inner scope ends the third holder, whose destructor must return its reference.
    CQBAnyVar third(copy);
    EXPECT_EQ(big.getRefCount(), 3u);
  }
  EXPECT_EQ(big.getRefCount(), 2u);
  copy = copy; // self-assignment changes nothing
  EXPECT_EQ(big.getRefCount(), 2u);
  // Gives up the reference held by copy and leaves it undefined; the block lives on through big.
  copy.RemoveRef();
  EXPECT_EQ(copy.getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(big.getRefCount(), 1u);

  // Assigning a value its own member keeps the member alive.
  CQBAnyVar nest = H({{"a", H({{"b", I32(7)}})}});
  // The source lives inside the block that the target is about to release. The assignment must
  // take its reference on the member before it drops the outer Hash, or the member would be gone
  // before it is held.
  nest = nest(TPLCSTR<char>("a"));
  EXPECT_EQ(nest(TPLCSTR<char>("b")).getInt32(), 7);
}
