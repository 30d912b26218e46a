/*
 * Tests the binary form of the variant, both as exact bytes and by reading values back. A scalar
 * is a type byte, a length and the payload; a container is a type byte from 0x81 up, its elements,
 * and the end byte 0x80. The helpers turn values into hex text and hex text into values, so that
 * cases can be written as readable byte rows. Further cases cover element types the reader doesn't
 * know, damaged input and the limit on nesting.
 */
#include "qblib2/Types/QBAnyVarBinary.h"

#include <string>

#include <gtest/gtest.h>

#include "FilesTestUtil.h"

using zqvtest::hexOf;

namespace {

std::string bin(const CQBAnyVar &v) {
  CDataStream s;
  QBSerialize(s, v);
  return hexOf(std::string(reinterpret_cast<const char *>(s.data()), s.size()));
}

// Reads two digits and steps over the blank after them, so i goes up by 3. "82 80" has five
// characters: i takes 0 and 3 and the loop ends at 6. An empty text gives no bytes.
std::string unhex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size() + 1; i += 3)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Also checks that the reader used up the input exactly; a right value with bytes left over counts
// as a failure.
CQBAnyVar read(const std::string &hex) {
  std::string bytes = unhex(hex);
  CDataStreamParse p(bytes.data(), bytes.size());
  CQBAnyVar v;
  QBSerialize(p, v);
  EXPECT_TRUE(p.IsEnd()) << hex;
  return v;
}

// Takes raw bytes, not hex, so that generated input can be passed in directly. The fallback text
// equals none of the expected messages, so a read that wrongly succeeds shows up as a mismatch.
std::string readError(const std::string &bytes) {
  CDataStreamParse p(bytes.data(), bytes.size());
  CQBAnyVar v;
  try {
    QBSerialize(p, v);
  } catch (const DataStreamAccessException &e) {
    return e.what();
  }
  return "(no exception)";
}

CQBAnyVar i32(int v) {
  CQBAnyVar a;
  a.setInt32(v);
  return a;
}

const char *const kInvalidPos = "can't read from invalid stream position";

} // namespace

TEST(QBAnyVarBinary, ScalarAndContainerBytes) {
  CQBAnyVar undef, vec, hash, b, f, s;
  vec.setEmtpyVector(0);
  hash.setHash();
  b.setBool(true);
  f.setFloat(1.0);
  EXPECT_EQ(bin(undef), "00 00");
  EXPECT_EQ(bin(vec), "82 80");
  EXPECT_EQ(bin(hash), "81 80");
  // Integers are written as signed LEB128, seven bits to a byte, with bit 6 of the last byte as
  // the sign. So 63 fits in 3F, but 64 sets bit 6 and would read as -64; it needs the second byte
  // 00.
  EXPECT_EQ(bin(i32(-1)), "03 01 7F");
  EXPECT_EQ(bin(i32(63)), "03 01 3F");
  EXPECT_EQ(bin(i32(64)), "03 02 C0 00");
  EXPECT_EQ(bin(b), "06 01 01");
  EXPECT_EQ(bin(f), "04 08 00 00 00 00 00 00 F0 3F");
  s.setString(TPLCSTR<wchar_t>(L"\u00e4"));
  // Wide text is stored as UTF-8, and the length counts bytes: one character, two bytes.
  EXPECT_EQ(bin(s), "02 02 C3 A4");
  CQBAnyVar one;
  one.setHash();
  one(TPLCSTR<char>("a")) = i32(1);
  // 81 opens the Hash, 01 01 61 is the key "a", 03 01 01 the number 1, and 80 closes it.
  EXPECT_EQ(bin(one), "81 01 01 61 03 01 01 80");

  for (int v : {-1, 63, 64, INT32_MIN, INT32_MAX}) {
    CQBAnyVar back = read(bin(i32(v)));
    // Both integer widths share type byte 03, so the original width is lost and reading gives
    // Int64. The comparison still holds, as integers of either width compare by value.
    EXPECT_EQ(back.getType(), CQBAnyVar::eInt64);
    EXPECT_EQ(back.compare2(i32(v), 0, nullptr, true), 0) << v;
  }
  CQBAnyVar big;
  big.setInt64(INT64_MIN);
  EXPECT_EQ(read(bin(big)).getInt64(), INT64_MIN);
}

TEST(QBAnyVarBinary, TreeRoundTrip) {
  CQBAnyVar root;
  root.setHash();
  CQBAnyVar &hallo = root(TPLCSTR<char>("hallo"));
  hallo.setEmtpyVector(0);
  hallo.newArrayElement().setInt32(10);
  hallo.newArrayElement().setFloat(12.5);
  CQBAnyVar &hallo2 = root(TPLCSTR<char>("hallo2"));
  hallo2.setEmtpyVector(0);
  hallo2.newArrayElement().setString(TPLCSTR<char>("narrow \xE4"));
  hallo2.newArrayElement().setString(TPLCSTR<wchar_t>(L"wide \u20ac\U0001F600"));
  // Elements added without a setter stay undefined. The three of them put the pointer at index 5.
  hallo2.newArrayElement();
  hallo2.newArrayElement();
  hallo2.newArrayElement();
  hallo2.newArrayElement().setPtr(reinterpret_cast<void *>(uintptr_t(0x7fff12345678)));
  hallo2.newArrayElement().setBool(true);
  root(TPLCSTR<wchar_t>(L"w\u00e4key")).setString(TPLCSTR<char>(""));

  CDataStream s;
  QBSerialize(s, root);
  CDataStreamParse p = s;
  CQBAnyVar back;
  QBSerialize(p, back);
  EXPECT_TRUE(p.IsEnd());
  EXPECT_EQ(back.compare2(root, 0, nullptr, true), 0);
  // Comparing two Hashes ignores the insertion order, so the order of the keys needs this check of
  // its own.
  EXPECT_EQ(back.getKeys(true).compare2(root.getKeys(true), 0, nullptr, true), 0); // same order
  // Narrow and wide texts can compare as equal, so the stored width is checked separately.
  EXPECT_EQ(back(TPLCSTR<char>("hallo2"))[1].getType(), CQBAnyVar::eStringW);
  EXPECT_EQ(std::wstring(back(TPLCSTR<char>("hallo2"))[1].getStringW()), L"wide \u20ac\U0001F600");
  EXPECT_EQ(back(TPLCSTR<char>("hallo2"))[5].getPtr(),
            reinterpret_cast<void *>(uintptr_t(0x7fff12345678)));

  CDataStreamParse skip = s;
  // The skipping function expects the type byte to have been read already; GetScalar takes it from
  // the same stream before the call starts.
  QBSerializeUnknown(skip.GetScalar<unsigned char>(), skip);
  EXPECT_TRUE(skip.IsEnd());
}

TEST(QBAnyVarBinary, UnknownElementsAreSkipped) {
  // A scalar type 0x07 with three payload bytes, then an Int.
  CQBAnyVar v = read("82 07 03 AA BB CC 03 01 05 80");
  // A skipped element keeps its place as undefined, so the ones after it keep their index.
  ASSERT_EQ(v.getCount(), 2u);
  EXPECT_EQ(v[0].getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(v[1].getInt32(), 5);
  // A container type 0x83 with nested elements up to its end byte.
  v = read("82 83 01 01 61 82 03 01 01 80 81 80 80 06 01 01 80");
  // The inner 82 and 81 each consume an end byte of their own; the third 80 closes the 83, and the
  // Bool follows as the second element.
  ASSERT_EQ(v.getCount(), 2u);
  EXPECT_EQ(v[0].getType(), CQBAnyVar::eUndef);
  EXPECT_TRUE(v[1].getBool());
  // Skipping after a type byte from 0x80 up, 0x80 included, runs to the
  // matching end byte; after a scalar type byte it skips just the payload.
  struct {
    unsigned char type;
    const char *hex;
    // Bytes that must remain after the skip. Type 0x07 with 02 AA BB 80 uses the length and two
    // payload bytes and leaves the 80.
    size_t left;
  } skips[] = {
      {0x80, "03 01 01 80 06", 1}, {0x80, "82 80 80", 0}, {0x83, "81 80 80 00", 1},
      {0x07, "02 AA BB 80", 1},    {0x00, "00 80", 1},
  };
  for (const auto &c : skips) {
    std::string bytes = unhex(c.hex);
    CDataStreamParse sp(bytes.data(), bytes.size());
    QBSerializeUnknown(c.type, sp);
    EXPECT_EQ(sp.GetRemaining(), c.left) << c.hex;
  }
  // An end byte where an element should start reads nothing.
  CQBAnyVar keep = i32(9);
  std::string end = unhex("80");
  CDataStreamParse p(end.data(), 1);
  QBSerialize(p, keep);
  EXPECT_EQ(keep.getInt32(), 9);
  // A key that comes twice keeps its first place and the last value.
  v = read("81 01 01 61 03 01 01 01 01 62 03 01 02 01 01 61 03 01 03 80");
  EXPECT_EQ(std::string(v.getFirstKey().getStringA()), "a");
  EXPECT_EQ(v(TPLCSTR<char>("a")).getInt32(), 3);
  EXPECT_EQ(v.getCount(), 2u);
}

TEST(QBAnyVarBinary, DamagedInputThrows) {
  struct {
    const char *hex;
    // Two messages tell the failures apart: a read past the available bytes, and content that
    // doesn't fit its element. In 03 03 7F 00 00 the number ends at 7F, and two of its three
    // payload bytes are left over.
    const char *message;
  } cases[] = {
      {"01 05 61 62", kInvalidPos},                    // length beyond the stream
      {"03 03 7F 00 00", "DataStreamAccessException"}, // payload not used up
      {"04 04 00 00 F0 3F", kInvalidPos},              // a Float needs 8 bytes
      {"04 09 00 00 00 00 00 00 F0 3F 00", "DataStreamAccessException"},
      {"06 00", kInvalidPos},                                   // Bool without its byte
      {"81 03 01 01 03 01 01 80", "DataStreamAccessException"}, // Int key
      {"81 83 80 03 01 01 80", "DataStreamAccessException"},    // skipped key
      {"82 03 01 01", kInvalidPos},                             // missing end byte
      {"03 01 80", kInvalidPos},                                // SLEB cut by its payload
      {"03 FF FF FF FF FF FF FF FF FF 7F", kInvalidPos},        // huge length
      {"07 80", kInvalidPos},                                   // truncated length
  };
  for (const auto &c : cases)
    EXPECT_EQ(readError(unhex(c.hex)), c.message) << c.hex;
  EXPECT_EQ(readError(""), kInvalidPos);
}

TEST(QBAnyVarBinary, NestingDepthIsBounded) {
  // Builds the given number of opening bytes followed by as many end bytes, so the input is well
  // formed at any depth.
  auto nested = [](int depth, unsigned char open) {
    return std::string(size_t(depth), char(open)) + std::string(size_t(depth), '\x80');
  };
  std::string ok = nested(kQBSerializeMaxDepth, 0x82);
  CDataStreamParse p(ok.data(), ok.size());
  CQBAnyVar v;
  QBSerialize(p, v);
  EXPECT_TRUE(p.IsEnd());
  EXPECT_EQ(v.getType(), CQBAnyVar::eVector);

  // The limit itself is accepted and one level more is refused.
  std::string deep = nested(kQBSerializeMaxDepth + 1, 0x82);
  EXPECT_EQ(readError(deep), "nesting too deep");
  // These containers are never closed. The depth limit has to stop the reader before the recursion
  // grows with the input.
  EXPECT_EQ(readError(std::string(100000, '\x82')), "nesting too deep");

  // Skipping unknown containers recurses as well, so it has to keep the same limit.
  std::string unknown = nested(kQBSerializeMaxDepth, 0x90);
  CDataStreamParse u(unknown.data(), unknown.size());
  QBSerializeUnknown(u.GetScalar<unsigned char>(), u);
  EXPECT_TRUE(u.IsEnd());
  std::string tooDeep = nested(kQBSerializeMaxDepth + 1, 0x90);
  CDataStreamParse t(tooDeep.data(), tooDeep.size());
  EXPECT_THROW(QBSerializeUnknown(t.GetScalar<unsigned char>(), t), DataStreamAccessException);
}
