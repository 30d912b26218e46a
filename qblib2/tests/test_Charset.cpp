/*
 * Converts text between UTF-8, Latin-1 and wide strings and compares the results with iconv and
 * with hand-worked byte examples. The random test runs wide text to UTF-8 and back, checking each
 * step against iconv before checking the round trip. Wide strings reach iconv as their raw memory
 * labelled UTF-32LE, so these comparisons need a four-byte, little-endian wchar_t. The later tests
 * pin down results for damaged input, position counting, byte swapping and mixed narrow and wide
 * comparison.
 */
#include "qblib2/Types/Charset.h"

#include "qblib2/tests/QBStringPrint.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

typedef TQBString<char> S;
typedef TQBString<wchar_t> WS;

// Converts with iconv(3); the reference the library must match.
std::string Iconv(const char *to, const char *from, const void *data, size_t bytes) {
  // iconv_open takes the target encoding first, and this helper's parameters keep that order.
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) {
    ADD_FAILURE() << "iconv_open " << from << " -> " << to;
    return std::string();
  }
  // The widest growth used here is one Latin-1 or UTF-8 byte to four UTF-32 bytes, so a single
  // iconv call always has room for the whole result.
  std::string out(bytes * 4 + 16, '\0');
  char *in = const_cast<char *>(static_cast<const char *>(data));
  size_t inLeft = bytes;
  char *dst = &out[0];
  size_t outLeft = out.size();
  size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. It also
  // lets the descriptor be closed, and errno is read before iconv_close can change it.
  EXPECT_NE(size_t(-1), r) << std::strerror(errno);
  iconv_close(cd);
  // outLeft now holds the unused space: 100 bytes of buffer with 90 left means 10 were written.
  out.resize(out.size() - outLeft);
  return out;
}

std::string WideBytes(const WS &w) {
  return std::string(reinterpret_cast<const char *>(w.data()), w.size() * 4);
}

WS RandomCodePoints(std::mt19937 &rng, size_t n) {
  WS w;
  std::uniform_int_distribution<uint32_t> any(1, 0x10FFFF);
  // Values below 0x800 are about 0.2% of the full range, so every third draw comes from here to
  // exercise one- and two-byte sequences.
  std::uniform_int_distribution<uint32_t> small(1, 0x7FF);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = (i % 3 == 0) ? small(rng) : any(rng);
    // iconv refuses surrogates, so they move down to 0xD000..0xD7FF: 0xD800 becomes 0xD000 and
    // 0xDFFF becomes 0xD7FF.
    if (c >= 0xD800 && c <= 0xDFFF)
      c -= 0x800;
    w += wchar_t(c);
  }
  return w;
}

TEST(Charset, AgreesWithIconvOnRandomCodePoints) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(2113);
  for (int round = 0; round < 50; ++round) {
    WS w = RandomCodePoints(rng, 2000);
    std::string wideBytes = WideBytes(w);
    std::string ref = Iconv("UTF-8", "UTF-32LE", wideBytes.data(), wideBytes.size());
    S utf8 = UnicodeToUTF8(w);
    ASSERT_EQ(ref, utf8) << "round " << round;
    WS back = UTF8ToUnicode(utf8);
    ASSERT_EQ(Iconv("UTF-32LE", "UTF-8", utf8.data(), utf8.size()), WideBytes(back))
        << "round " << round;
    ASSERT_EQ(w, back);
    ASSERT_EQ(w.size(), UTF8_GetLength(utf8, true));
  }
}

TEST(Charset, AgreesWithIconvOnLatin1) {
  std::string all;
  // Zero is left out here and checked separately at the end of the test.
  for (int b = 1; b < 256; ++b)
    all += char(b);
  std::string utf8 = Iconv("UTF-8", "ISO-8859-1", all.data(), all.size());
  EXPECT_EQ(utf8, AsciiToUTF8(all));
  EXPECT_EQ(all, UTF8ToAscii(utf8, '?'));
  WS wide = AsciiToUnicode(all);
  EXPECT_EQ(Iconv("UTF-32LE", "ISO-8859-1", all.data(), all.size()), WideBytes(wide));
  EXPECT_EQ(all, UnicodeToAscii(wide, '?'));
  // The text holds every value from 1 to 255, so IsAscii accepts all of Latin-1, not just the
  // values below 0x80.
  EXPECT_TRUE(IsAscii(wide));
  EXPECT_EQ(Iconv("ISO-8859-1", "UTF-32LE", WideBytes(wide).data(), wide.size() * 4),
            UnicodeToAscii(wide, '?'));
  // Zero bytes are ordinary characters.
  std::string withZero("a\0b", 3);
  EXPECT_EQ(withZero, AsciiToUTF8(withZero));
  EXPECT_EQ(3u, UTF8ToUnicode(withZero).size());
}

TEST(Charset, EncodeExamples) {
  EXPECT_EQ("\xC3\xA4", UnicodeToUTF8(L"\u00E4"));
  EXPECT_EQ("\xE2\x82\xAC", UnicodeToUTF8(L"\u20AC"));
  EXPECT_EQ("\xF0\x9F\x98\x80", UnicodeToUTF8(L"\U0001F600"));
  // Surrogates are encoded like any other value; bits above 20 are lost.
  const wchar_t sur[] = {wchar_t(0xD800), 0};
  // 0xD800 splits into the bits 1101, 100000 and 000000, giving ED A0 80.
  EXPECT_EQ("\xED\xA0\x80", UnicodeToUTF8(sur));
  const wchar_t high[] = {wchar_t(0x12345678), 0};
  // Four bytes carry 3 + 6 + 6 + 6 = 21 bits, so 0x12345678 is encoded as 0x145678.
  EXPECT_EQ(UnicodeToUTF8(std::wstring(1, wchar_t(0x12345678 & 0x1FFFFF))), UnicodeToUTF8(high));
  EXPECT_EQ("\xC3\xA4", AsciiToUTF8("\xE4"));
  EXPECT_EQ(L"\u00E4", AsciiToUnicode("\xE4"));
  EXPECT_EQ("?", UnicodeToAscii(L"\u20AC", '?'));
  EXPECT_EQ("a_b", UnicodeToAscii(L"a\u0100b", '_'));
  EXPECT_FALSE(IsAscii(L"a\u0100"));
  EXPECT_TRUE(IsAscii(L""));
}

TEST(Charset, DecodeExamples) {
  // The literal is split because "\x80b" would be read as one hex escape. The stray continuation
  // byte disappears from the result.
  EXPECT_EQ(L"ab", UTF8ToUnicode("a\x80"
                                 "b"));
  EXPECT_EQ(L"", UTF8ToUnicode("\xE2\x82"));
  EXPECT_EQ(L"\u20AC", UTF8ToUnicode("\xE2\x82\xAC", L'?'));
  EXPECT_EQ("?", UTF8ToAscii("\xE2\x82\xAC", '?'));
  // A zero replacement leaves nothing in place of a character that does not fit.
  EXPECT_EQ("", UTF8ToAscii("\xE2\x82\xAC", '\0'));
  EXPECT_EQ("\xE4", UTF8ToAscii("\xC3\xA4", '?'));
  // A broken sequence: the lead byte is dropped, then each continuation.
  EXPECT_EQ(L"xy", UTF8ToUnicode("x\xE2\x82y"));
  // 0xC3 is no continuation byte, so only 0xE2 is lost and decoding resumes at 0xC3, which still
  // gives its character.
  EXPECT_EQ(L"x\u00E4", UTF8ToUnicode("x\xE2\xC3\xA4"));
  // Bytes that never start a sequence.
  EXPECT_EQ(L"a", UTF8ToUnicode("\xF8\xFF\xFE"
                                "a\xBF"));
  // Overlong forms are not rejected.
  EXPECT_EQ(L"/", UTF8ToUnicode("\xC0\xAF"));
  // All 21 payload bits are set. The value lies above 0x10FFFF and is still returned, so callers
  // cannot rely on a range check.
  EXPECT_EQ(std::wstring(1, wchar_t(0x1FFFFF)), UTF8ToUnicode("\xF7\xBF\xBF\xBF"));
}

// The input sits at the very end of its own heap block, so a read past it
// shows under AddressSanitizer.
TEST(Charset, MalformedInputIsNotReadPast) {
  const char *cases[] = {"\xC3",     "\xE2\x82", "\xF0\x9F\x98", "a\xF0",
                         "\xF0\x9F", "\xE2",     "\xC3\xA4\xC3"};
  for (const char *c : cases) {
    size_t n = std::strlen(c);
    // Exactly n bytes without a terminator, so a decoder that looks for a closing zero leaves the
    // block.
    std::unique_ptr<char[]> exact(new char[n]);
    std::memcpy(exact.get(), c, n);
    TPLCSTR<char> v(exact.get(), n);
    WS w = UTF8ToUnicode(v);
    S a = UTF8ToAscii(v, '?');
    size_t chars = UTF8_GetLength(v, true);
    // 100 lies past the end of every case, so the position is cut off at the character count.
    size_t pos = UTF8_ConvertCharPos(v, 100);
    EXPECT_EQ(chars, pos);
    // Only an upper bound holds: a broken byte counts as one character but may decode to nothing.
    EXPECT_LE(w.size(), chars);
    EXPECT_LE(a.size(), chars);
  }
  EXPECT_EQ(L"\u00E4", UTF8ToUnicode(TPLCSTR<char>("\xC3\xA4\xC3", 3)));
}

TEST(Charset, Counting) {
  EXPECT_EQ(2u, UTF8_GetLength("a\xC3\xA4", true));
  EXPECT_EQ(3u, UTF8_GetLength("a\xC3\xA4", false));
  EXPECT_EQ(1u, UTF8_GetLength("\xC3", true));
  EXPECT_EQ(0u, UTF8_GetLength(TPLCSTR<char>(), true));
  TPLCSTR<char> t("a\xC3\xA4");
  EXPECT_EQ(0u, UTF8_ConvertCharPos(t, 0));
  EXPECT_EQ(1u, UTF8_ConvertCharPos(t, 1));
  // Byte 2 lies inside the two-byte character that starts at byte 1. A character counts as soon as
  // its first byte is passed, so 2 and 3 give the same answer.
  EXPECT_EQ(2u, UTF8_ConvertCharPos(t, 2));
  EXPECT_EQ(2u, UTF8_ConvertCharPos(t, 3));
  EXPECT_EQ(2u, UTF8_ConvertCharPos(t, 10));
  EXPECT_EQ(0u, UTF8_ConvertCharPos("", 5));
  // Invalid bytes count one each.
  EXPECT_EQ(4u, UTF8_GetLength("\x80\x80\xE2\x82", true));
}

TEST(Charset, ByteOrderSwap) {
  // Only the low 16 bits are swapped and the rest is dropped: 0x12345 keeps 0x2345 and becomes
  // 0x4523. Swapping twice therefore restores only values that fit 16 bits.
  const wchar_t in[] = {0x41, 0x12345, wchar_t(0xFFFF0102), 0};
  WS out = ChangeUnicodeEnding(in);
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(wchar_t(0x4100), out[0]);
  EXPECT_EQ(wchar_t(0x4523), out[1]);
  EXPECT_EQ(wchar_t(0x0201), out[2]);
  EXPECT_EQ(WS(L"\u0041\u1234"), ChangeUnicodeEnding(ChangeUnicodeEnding(L"\u0041\u1234")));
}

TEST(Charset, NarrowWideComparison) {
  // The comparison does not map bytes through Latin-1, so 0xE4 differs from U+00E4 although
  // AsciiToUnicode turns one into the other.
  EXPECT_FALSE(EqualAsciiUnicode("\xE4", L"\u00E4"));
  EXPECT_TRUE(EqualAsciiUnicode("abc", L"abc"));
  EXPECT_FALSE(EqualAsciiUnicode("ab", L"abc"));
  EXPECT_TRUE(EqualAsciiUnicode("", L""));
  EXPECT_EQ(1, CompareAsciiUnicode("b", L"a"));
  EXPECT_EQ(-1, CompareAsciiUnicode("a", L"ab"));
  EXPECT_EQ(1, CompareAsciiUnicode("ab", L"a"));
  EXPECT_EQ(0, CompareAsciiUnicode("ab", L"ab"));
  // A byte of 0x80 and above sorts before every wide character.
  EXPECT_EQ(-1, CompareAsciiUnicode("\xE4", L"\u0001"));
  EXPECT_EQ(1, CompareAsciiUnicode("a", L"\xFFFFFFFF"));
  EXPECT_EQ(0, CompareAsciiUnicodeNoCase("aBc", L"AbC"));
  EXPECT_EQ(-1, CompareAsciiUnicodeNoCase("abc", L"ABD"));
  // '[' is 0x5B, between 'A' (0x41) and 'a' (0x61), so the result 1 shows that letters are folded
  // to upper case; folding to lower case would give -1.
  EXPECT_EQ(1, CompareAsciiUnicodeNoCase("[", L"a")); // '[' > 'A'
}

} // namespace
