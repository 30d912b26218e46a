/*
 * Checks MD5 digests against the md5sum tool, fixed known values and the incremental interface,
 * then the digest's text, comparison and stream forms and a hex dump text. A digest is reached in
 * two ways: CMD5Digest::generate in one call, or md5_init, md5_append and md5_finish in that
 * order. In the second way setData carries the 16 raw bytes back into a CMD5Digest, so that both
 * results can be compared as values.
 */
#include "qblib2/Misc/MD5.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "FilesTestUtil.h"
#include "qblib2/Types/DataStream.h"

using namespace zqvtest;

TEST(MD5, MatchesMd5sum) {
  ScratchDir dir;
  std::mt19937 rng(1234);
  // MD5 ends a message with a 0x80 byte and an 8-byte length, so 55 bytes is the most that fits
  // one 64-byte block and 56 needs a second. 63, 64 and 65 lie around the block edge itself.
  for (size_t n : {0, 1, 55, 56, 63, 64, 65, 1000000}) {
    std::string data(n, '\0');
    for (char &c : data)
      c = static_cast<char>(rng());
    std::string file = dir / ("in" + std::to_string(n));
    writeBytes(file, data);
    std::string ref = shellOutput("md5sum < " + sq(file)).substr(0, 32);
    ASSERT_EQ(ref.size(), 32u);

    CMD5Digest d;
    EXPECT_EQ(std::string(d.generate(data.data(), int(n)).toStr(true)), ref) << n;

    // Appending in uneven pieces gives the same digest.
    md5_state_t st;
    md5_init(&st);
    // Pieces grow as 1, 4, 13, 40, 121, clipped to what is left. For n = 65 the first four cover
    // 58 bytes and the fifth is cut to 7, so it crosses the 64-byte block edge. For n = 0 the loop
    // is skipped and md5_finish follows md5_init directly.
    size_t pos = 0, piece = 1;
    while (pos < n) {
      size_t k = std::min(piece, n - pos);
      md5_append(&st, reinterpret_cast<const md5_byte_t *>(data.data() + pos), int(k));
      pos += k;
      piece = piece * 3 + 1;
    }
    md5_byte_t out[16];
    md5_finish(&st, out);
    CMD5Digest d2;
    d2.setData(out);
    EXPECT_EQ(d2, d) << n;
  }
}

TEST(MD5, DigestValue) {
  CMD5Digest empty, abc;
  empty.generate("", 0);
  abc.generate("abc", 3);
  EXPECT_EQ(std::string(empty.toStr(true)), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(std::string(abc.toStr(true)), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(std::string(abc.toStr(false)), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_TRUE(abc.match("abc", 3));
  EXPECT_FALSE(empty.match("abc", 3));
  EXPECT_TRUE(empty.match("abc", -5)); // counts below 1 add nothing

  CMD5Digest parsed;
  EXPECT_TRUE(parsed.setData(TPLCSTR<char>("900150983CD24FB0D6963F7D28E17F72")));
  EXPECT_EQ(parsed, abc);
  EXPECT_TRUE(parsed.setData(TPLCSTR<char>("900150983cd24fb0d6963f7d28e17f72")));
  EXPECT_EQ(parsed, abc);
  // The text must have exactly 32 digits: this one has 31, the next 33.
  EXPECT_FALSE(parsed.setData(TPLCSTR<char>("900150983cd24fb0d6963f7d28e17f7")));
  EXPECT_FALSE(parsed.setData(TPLCSTR<char>("900150983cd24fb0d6963f7d28e17f720")));
  // A bad digit stops the parse: the pairs before it are already taken.
  CMD5Digest partial = empty;
  EXPECT_FALSE(partial.setData(TPLCSTR<char>("9001g0983cd24fb0d6963f7d28e17f72")));
  // Pairs 90 and 01 replace the first two bytes, so the old start d41d8cd9 becomes 90018cd9.
  EXPECT_EQ(std::string(partial.toStr()), "90018cd98f00b204e9800998ecf8427e");
}

TEST(MD5, ChainedGenerateStartsFromHeldDigest) {
  CMD5Digest seed;
  seed.generate("abc", 3);
  CMD5Digest chained = seed;
  chained.generate("xyz", 3, false);

  md5_state_t st;
  md5_init(&st);
  const unsigned char *s = seed.getData();
  // The four state words are built low byte first: the digest of "abc" starts 90 01 50 98, which
  // gives 0x98500190. This must come after md5_init, which would otherwise overwrite the words
  // with its own start values.
  for (int i = 0; i < 4; ++i)
    st.abcd[i] = md5_word_t(s[4 * i]) | md5_word_t(s[4 * i + 1]) << 8 |
                 md5_word_t(s[4 * i + 2]) << 16 | md5_word_t(s[4 * i + 3]) << 24;
  md5_append(&st, reinterpret_cast<const md5_byte_t *>("xyz"), 3);
  md5_byte_t out[16];
  md5_finish(&st, out);
  CMD5Digest expect;
  expect.setData(out);
  EXPECT_EQ(chained, expect);
  EXPECT_NE(chained, CMD5Digest().generate("xyz", 3));
}

TEST(MD5, Serialize) {
  CMD5Digest abc;
  abc.generate("abc", 3);
  CDataStream s;
  QBSerialize(s, abc);
  EXPECT_EQ(s.size(), 16u);
  CDataStreamParse p = s;
  CMD5Digest back;
  QBSerialize(p, back);
  EXPECT_EQ(back, abc);

  // One byte short of a digest: the read must throw and leave the old value whole.
  CDataStreamParse shortRead(s.data(), 15);
  CMD5Digest untouched;
  untouched.generate("", 0);
  try {
    QBSerialize(shortRead, untouched);
    FAIL() << "no exception";
  } catch (const DataStreamAccessException &e) {
    EXPECT_STREQ(e.what(), "can't read from invalid stream position");
  }
  EXPECT_EQ(std::string(untouched.toStr()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, HexDumpLayout) {
  EXPECT_EQ(std::string(FormatHexDump("", 0, 0)), "");

  const unsigned char one[] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  // The 25 blanks stand for the eight absent bytes of the right half, which keeps the text column
  // aligned.
  EXPECT_EQ(std::string(FormatHexDump(one, 8, 0)), "0000X: 00 00 00 00  00 00 F0 3F |" +
                                                       std::string(25, ' ') + " " +
                                                       std::string(7, ' ') + "?\n");

  const char *text = "Hello, world! 0123456789";
  // The third argument is the offset of the first row. Row labels are decimal in spite of the X:
  // the second row, 16 bytes on, reads 0032 and not 0020.
  EXPECT_EQ(std::string(FormatHexDump(text, 24, 16)),
            "0016X: 48 65 6C 6C  6F 2C 20 77 | 6F 72 6C 64  21 20 30 31 Hello, world! 01\n"
            "0032X: 32 33 34 35  36 37 38 39 |" +
                std::string(25, ' ') + " 23456789\n");

  // Control and high bytes show as blanks; 0x7F is kept.
  const unsigned char mix[] = {0x09, 0x41, 0x7F, 0x80, 0xFF};
  EXPECT_EQ(std::string(FormatHexDump(mix, 5, 0)),
            "0000X: 09 41 7F 80  FF          |" + std::string(25, ' ') + "  A\x7f  \n");
}
