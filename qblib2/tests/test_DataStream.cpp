/*
 * Writes values with CDataStream, compares the exact bytes as hex text, and reads them back
 * through CDataStreamParse. A parser moves forward with each successful read, so values must be
 * read in the order they were written, and a closing IsEnd check proves that no byte was left
 * over. Damaged or short input must raise DataStreamAccessException, whose message the tests
 * compare too. Several tests then look at the position after a failure, since a caller may go on
 * from there.
 */
#include "qblib2/Types/DataStream.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "FilesTestUtil.h"

using zqvtest::hexOf;

namespace {

std::string bytesOf(const CDataStream &s) {
  return std::string(reinterpret_cast<const char *>(s.data()), s.size());
}

// Runs f on a fresh stream and returns its bytes as upper-case hex pairs separated by spaces, the
// form used in the tables below.
template <class F> std::string written(F f) {
  CDataStream s;
  f(s);
  return hexOf(bytesOf(s));
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and must declare their
// own buffers. The parser comes by reference so that the caller can check its position afterwards.
// Without an exception the returned text matches no expected message and the check fails.
std::string thrownMessage(CDataStreamParse &p, void (*f)(CDataStreamParse &)) {
  try {
    f(p);
  } catch (const DataStreamAccessException &e) {
    return e.what();
  }
  return "(no exception)";
}

// Expected when a read of known size passes the end. GetZStringA and AppendTo report the
// exception's default text instead.
const char *const kInvalidPos = "can't read from invalid stream position";

} // namespace

TEST(DataStream, DynUInt32Encodings) {
  // Values up to 253 take one byte. 0xFF announces two bytes and 0xFE four, low byte first: 1000
  // is 0x03E8, written FF E8 03. 254 and 255 need the longer form because their single bytes are
  // the markers. 65534 and 65535 already use the four-byte form although they would fit in two.
  struct {
    uint32_t v;
    const char *hex;
  } cases[] = {{0, "00"},
               {253, "FD"},
               {254, "FF FE 00"},
               {255, "FF FF 00"},
               {1000, "FF E8 03"},
               {65533, "FF FD FF"},
               {65534, "FE FE FF 00 00"},
               {4294967295u, "FE FF FF FF FF"}};
  for (const auto &c : cases) {
    EXPECT_EQ(written([&](CDataStream &s) { s.AppendDynUInt32(c.v); }), c.hex) << c.v;
  }
  // Longer forms than needed are accepted.
  const unsigned char a[] = {0xFF, 0x34, 0x12, 0xFE, 0x01, 0x00, 0x00, 0x00};
  CDataStreamParse p(a, sizeof(a));
  EXPECT_EQ(p.GetDynUInt32(), 0x1234u);
  // Here 1 is stored in five bytes, where the writer would use one.
  EXPECT_EQ(p.GetDynUInt32(), 1u);
  EXPECT_TRUE(p.IsEnd());

  const unsigned char lone[] = {0xFF};
  CDataStreamParse p1(lone, 1);
  EXPECT_EQ(thrownMessage(p1, [](CDataStreamParse &r) { r.GetDynUInt32(); }), kInvalidPos);
  // The marker promises four bytes and only two follow.
  const unsigned char shortFE[] = {0xFE, 0x01, 0x02};
  CDataStreamParse p2(shortFE, 3);
  EXPECT_EQ(thrownMessage(p2, [](CDataStreamParse &r) { r.GetDynUInt32(); }), kInvalidPos);
}

TEST(DataStream, DynUInt32RoundTripsPowersOfTwo) {
  for (int i = 0; i <= 31; ++i) {
    // The neighbours of each power test both sides of a byte boundary, such as 255, 256 and 257.
    // At i = 0 they are 1, 0 and 2.
    for (uint32_t v : {uint32_t(1) << i, (uint32_t(1) << i) - 1, (uint32_t(1) << i) + 1}) {
      CDataStream s;
      s.AppendDynUInt32(v);
      CDataStreamParse p = s;
      EXPECT_EQ(p.GetDynUInt32(), v);
      EXPECT_TRUE(p.IsEnd());
    }
  }
}

TEST(DataStream, LEB128Encodings) {
  // Each byte carries seven bits, lowest group first, and its top bit says that another byte
  // follows. 300 is 2 * 128 + 44, so it becomes 0x2C with the top bit set, AC, and then 02.
  struct {
    uint64_t v;
    const char *hex;
  } u[] = {{0, "00"},
           {127, "7F"},
           {128, "80 01"},
           {300, "AC 02"},
           {uint64_t(1) << 63, "80 80 80 80 80 80 80 80 80 01"},
           {UINT64_MAX, "FF FF FF FF FF FF FF FF FF 01"}};
  for (const auto &c : u)
    EXPECT_EQ(written([&](CDataStream &s) { s.AppendUEB128Unsigned(c.v); }), c.hex) << c.v;

  // Bit 6 of the last byte is the sign. 64 therefore needs a second byte, C0 00, because a lone 40
  // means -64. Likewise -65 no longer fits one byte and becomes BF 7F.
  struct {
    int64_t v;
    const char *hex;
  } sgn[] = {{0, "00"},
             {-1, "7F"},
             {63, "3F"},
             {64, "C0 00"},
             {-64, "40"},
             {-65, "BF 7F"},
             {INT64_MIN, "80 80 80 80 80 80 80 80 80 7F"},
             {INT64_MAX, "FF FF FF FF FF FF FF FF FF 00"}};
  for (const auto &c : sgn)
    EXPECT_EQ(written([&](CDataStream &s) { s.AppendUEB128Signed(c.v); }), c.hex) << c.v;
}

TEST(DataStream, LEB128RoundTripsEveryPowerOfTwo) {
  for (int i = 0; i <= 63; ++i) {
    uint64_t u = uint64_t(1) << i;
    int64_t sp = static_cast<int64_t>(u);
    // Negated as unsigned, because negating INT64_MIN as a signed value would overflow. At i = 63
    // both sp and sn are INT64_MIN.
    int64_t sn = static_cast<int64_t>(0 - u);
    CDataStream s;
    s.AppendUEB128Unsigned(u);
    s.AppendUEB128Signed(sp);
    s.AppendUEB128Signed(sn);
    CDataStreamParse p = s;
    EXPECT_EQ(p.GetUEB128Unsigned<uint64_t>(), u) << i;
    EXPECT_EQ(p.GetUEB128Signed<int64_t>(), sp) << i;
    EXPECT_EQ(p.GetUEB128Signed<int64_t>(), sn) << i;
    EXPECT_TRUE(p.IsEnd());
  }
}

TEST(DataStream, OverlongLEB128DropsGroupsBeyond64Bits) {
  // Twelve bytes: groups past bit 63 must not shift into the value.
  const unsigned char a[] = {0x81, 0x80, 0x80, 0x80, 0x80, 0x80,
                             0x80, 0x80, 0x80, 0x81, 0xFF, 0x7F};
  CDataStreamParse p(a, sizeof(a));
  // The first byte gives bit 0 and the tenth gives bit 63 (9 * 7). The last two groups would start
  // at bits 70 and 77 and are ignored.
  EXPECT_EQ(p.GetUEB128Unsigned<uint64_t>(), (uint64_t(1) << 63) | 1);
  // The ignored groups are still consumed, so the next value would be read from the right place.
  EXPECT_TRUE(p.IsEnd());
  CDataStreamParse q(a, sizeof(a));
  EXPECT_EQ(q.GetUEB128Signed<int64_t>(), INT64_MIN | 1); // no sign extension past 64 bits

  // Both bytes announce a successor, so the read runs off the end.
  const unsigned char cut[] = {0x80, 0x80};
  CDataStreamParse c(cut, 2);
  EXPECT_EQ(thrownMessage(c, [](CDataStreamParse &r) { r.GetUEB128Unsigned<uint64_t>(); }),
            kInvalidPos);
}

TEST(DataStream, Strings) {
  EXPECT_EQ(written([](CDataStream &s) { s.AppendStringA("abc"); }), "03 61 62 63");
  EXPECT_EQ(written([](CDataStream &s) { s.AppendZStringA("abc"); }), "61 62 63 00");
  // The length counts UTF-8 bytes, not characters: one character gives 02.
  EXPECT_EQ(written([](CDataStream &s) { s.AppendStringW(L"\u00e4"); }), "02 C3 A4");
  EXPECT_EQ(written([](CDataStream &s) { s.AppendStringA(""); }), "00");
  CDataStream s;
  // Returns the number of bytes written. No length is stored, so a reader has to know it from
  // elsewhere.
  EXPECT_EQ(s.AppendStringNoLengthW(L"\u20ac"), 3u);
  EXPECT_EQ(s.AppendStringNoLengthA("xy"), 2u);
  EXPECT_EQ(hexOf(bytesOf(s)), "E2 82 AC 78 79");

  CDataStream all;
  // The explicit size keeps the zero inside the text. It survives because AppendStringA stores a
  // length; a zero-terminated string would end there.
  std::string zeros("a\0b", 3);
  all.AppendStringA(TPLCSTR<char>(zeros.data(), zeros.size()));
  all.AppendStringW(L"h\u00e4\U0001F600");
  all.AppendZStringA("z");
  CDataStreamParse p = all;
  EXPECT_EQ(std::string(p.GetStringA()), zeros);
  EXPECT_EQ(std::wstring(p.GetStringW()), L"h\u00e4\U0001F600");
  EXPECT_EQ(std::string(p.GetZStringA()), "z");
  EXPECT_TRUE(p.IsEnd());
}

TEST(DataStream, ZeroTerminatedString) {
  const unsigned char a[] = {0x61, 0x62, 0x00, 0x63};
  CDataStreamParse p(a, sizeof(a));
  EXPECT_EQ(std::string(p.GetZStringA()), "ab");
  // The terminator was consumed but not returned, so the next read starts at 0x63.
  EXPECT_EQ(p.GetScalar<unsigned char>(), 0x63);

  // Only the first two bytes belong to this parser. The zero that follows in the array is out of
  // bounds and must not be found.
  CDataStreamParse q(a, 2);
  EXPECT_EQ(thrownMessage(q, [](CDataStreamParse &r) { r.GetZStringA(); }),
            "DataStreamAccessException");
  // The failed search leaves the position at the start of the string.
  EXPECT_EQ(q.GetRemaining(), 2u);
}

TEST(DataStream, BoundsAndPosition) {
  const unsigned char a[] = {1, 2, 3};
  CDataStreamParse p(a, 3);
  unsigned char buf[4];
  EXPECT_EQ(thrownMessage(p,
                          [](CDataStreamParse &r) {
                            unsigned char b[4];
                            r.GetData(b, 4);
                          }),
            kInvalidPos);
  EXPECT_EQ(p.GetRemaining(), 3u); // a failed fixed-size read keeps the position
  p.GetData(buf, 3);
  EXPECT_TRUE(p.IsEnd());
  // Reading nothing at the end is allowed and does not throw.
  p.GetData(buf, 0);

  CDataStream empty;
  CDataStreamParse e = empty;
  EXPECT_EQ(e.GetRemaining(), 0u);
  // An empty stream has a null position, so pointer arithmetic on GetPos needs care; zero-length
  // reads still work.
  EXPECT_EQ(e.GetPos(), nullptr);
  e.GetData(buf, 0);
  EXPECT_EQ(thrownMessage(e, [](CDataStreamParse &r) { r.GetScalar<unsigned char>(); }),
            kInvalidPos);
  EXPECT_EQ(thrownMessage(e, [](CDataStreamParse &r) { r.GetStringNoLengthA(1); }), kInvalidPos);
  EXPECT_EQ(thrownMessage(e, [](CDataStreamParse &r) { r.GetStream(1); }), kInvalidPos);

  CDataStreamParse outer(a, 3);
  // GetStream moves the outer parser past the two bytes and limits the inner one to them, so each
  // can be read without disturbing the other.
  CDataStreamParse inner = outer.GetStream(2);
  EXPECT_EQ(inner.GetRemaining(), 2u);
  EXPECT_EQ(inner.GetScalar<unsigned char>(), 1);
  EXPECT_EQ(inner.GetScalar<unsigned char>(), 2);
  EXPECT_TRUE(inner.IsEnd());
  EXPECT_EQ(outer.GetScalar<unsigned char>(), 3);
}

TEST(DataStream, DamagedLengthThrowsWithoutAllocating) {
  // A 4 GB length over two bytes of data.
  const unsigned char a[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'};
  CDataStreamParse p(a, sizeof(a));
  // The length decodes to 4294967295 with two bytes left. It has to be compared with the remaining
  // size before memory is reserved; an allocation failure would be a different exception, which
  // thrownMessage does not catch.
  EXPECT_EQ(thrownMessage(p, [](CDataStreamParse &r) { r.GetStringA(); }), kInvalidPos);
  CDataStreamParse q(a, sizeof(a));
  EXPECT_EQ(thrownMessage(q, [](CDataStreamParse &r) { r.GetStringW(); }), kInvalidPos);
}

TEST(DataStream, AppendToAndTag) {
  CDataStream src;
  src.SetTag(7);
  src.AppendData("hello", 5);
  CDataStreamParse p = src;
  // The tag travels from the stream to its parser beside the data and does not appear among the
  // bytes.
  EXPECT_EQ(p.GetTag(), 7u);
  CDataStream dst;
  p.AppendTo(dst, 2);
  EXPECT_EQ(bytesOf(dst), "he");
  // Three bytes remain and four are requested. Nothing is consumed, as the complete "hello" below
  // shows.
  EXPECT_EQ(thrownMessage(p,
                          [](CDataStreamParse &r) {
                            CDataStream d;
                            r.AppendTo(d, 4);
                          }),
            "DataStreamAccessException");
  // Without a count, everything that remains is appended.
  p.AppendTo(dst);
  EXPECT_EQ(bytesOf(dst), "hello");
  EXPECT_TRUE(p.IsEnd());

  CQBVector<unsigned char> v = {9, 8};
  CDataStreamParse pv(v);
  EXPECT_EQ(pv.GetTag(), 0u);
  EXPECT_EQ(pv.GetScalar<unsigned char>(), 9);

  EXPECT_STREQ(DataStreamAccessException().what(), "DataStreamAccessException");
  // A null message gives an empty text, not the default one.
  EXPECT_STREQ(DataStreamAccessException(TPLCSTR<char>()).what(), "");
}
