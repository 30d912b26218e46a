#include "qblib2/Misc/ZipFile.h"

#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FilesTestUtil.h"

using namespace zqvtest;
namespace fs = std::filesystem;

namespace {

// Names that break any command line built by pasting text into a shell.
const std::vector<std::string> kMembers = {"a b.xml",  "q\"x.xml",      "$(touch pwned).xml",
                                           "`id`.xml", "w[1].xml",      "w1.xml",
                                           "-d",       "sub/in dir.bin"};

std::string contentOf(const std::string &name) {
  std::string c = "<x>" + name + "</x>\r\n\xFF\xFE\x00 tail\n";
  if (name.find(".bin") != std::string::npos)
    for (int i = 0; i < 256; ++i)
      c += char(i);
  return c;
}

class ZipFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(m_Dir.path() / "src" / "sub");
    std::string list;
    for (const std::string &m : kMembers) {
      writeBytes(m_Dir.path() / "src" / m, contentOf(m));
      list += " " + sq(m[0] == '-' ? "./" + m : m);
    }
    int st = 0;
    shellOutput("cd " + sq((m_Dir.path() / "src").string()) + " && zip -q ../t.zip" + list, &st);
    ASSERT_EQ(st, 0);
    m_Zip = m_Dir / "t.zip";
  }
  void TearDown() override {
    EXPECT_FALSE(fs::exists(m_Dir.path() / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
  }
  ScratchDir m_Dir;
  std::string m_Zip;
};

} // namespace

TEST_F(ZipFileTest, ListMatchesUnzip) {
  CZipFile z("unzip");
  ASSERT_TRUE(z.open(m_Zip));
  EXPECT_EQ(z.getArchive(), m_Zip);
  std::string ref = shellOutput("unzip -Z1 " + sq(m_Zip));
  std::vector<std::string> expect;
  size_t start = 0, lf;
  while ((lf = ref.find('\n', start)) != std::string::npos) {
    expect.push_back(ref.substr(start, lf - start));
    start = lf + 1;
  }
  expect.push_back(ref.substr(start)); // the empty piece after the last line end
  EXPECT_EQ(z.getFileList(), expect);
  ASSERT_FALSE(z.getFileList().empty());
  EXPECT_EQ(z.getFileList().back(), "");
  for (const std::string &m : kMembers)
    EXPECT_TRUE(z.hasFile(m)) << m;
  EXPECT_FALSE(z.hasFile("in dir.bin"));
  EXPECT_TRUE(z.GetFileList());
  EXPECT_EQ(z.getFileList(), expect);
}

TEST_F(ZipFileTest, ExtractedMembersAreByteExact) {
  CZipFile z("unzip");
  ASSERT_TRUE(z.open(m_Zip));
  for (const std::string &m : kMembers) {
    TQBString<char> got = z.extractFile(m);
    EXPECT_EQ(hexOf(got), hexOf(contentOf(m))) << m;
    if (m.find_first_of("[-") == std::string::npos) {
      std::string ref = shellOutput("unzip -p " + sq(m_Zip) + " " + sq(m));
      EXPECT_EQ(std::string(got), ref) << m;
    }
  }
  EXPECT_THROW(z.extractFile("missing.xml"), CZipFileError);
  EXPECT_THROW(z.extractFile("*.xml"), CZipFileError); // a name, never a pattern
}

TEST_F(ZipFileTest, ExtractAllTwiceIntoTheSameFolder) {
  CZipFile z("unzip");
  ASSERT_TRUE(z.open(m_Zip));
  fs::path out = m_Dir.path() / "out";
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(z.extractAll(out)) << round;
    for (const std::string &m : kMembers)
      EXPECT_EQ(readBytes(out / m), contentOf(m)) << m;
  }
  // Into the current directory when no folder is given.
  fs::create_directories(m_Dir.path() / "cwd");
  {
    CurrentDir cd(m_Dir.path() / "cwd");
    ASSERT_TRUE(z.extractAll(fs::path()));
  }
  EXPECT_EQ(readBytes(m_Dir.path() / "cwd" / "a b.xml"), contentOf("a b.xml"));
  // A folder that cannot be made is a failure.
  writeBytes(m_Dir.path() / "plainfile", "x");
  EXPECT_FALSE(z.extractAll(m_Dir.path() / "plainfile"));
}

TEST_F(ZipFileTest, FailuresAreReported) {
  CZipFile z("unzip");
  ASSERT_TRUE(z.open(m_Zip));
  std::vector<std::string> before = z.getFileList();

  EXPECT_FALSE(z.open(m_Dir / "missing.zip"));
  writeBytes(m_Dir.path() / "bad.zip", "this is not a zip archive");
  EXPECT_FALSE(z.open(m_Dir / "bad.zip"));
  std::string whole = readBytes(m_Zip);
  writeBytes(m_Dir.path() / "cut.zip", whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(z.open(m_Dir / "cut.zip"));
  EXPECT_EQ(z.getArchive(), m_Zip); // the previous archive stays
  EXPECT_EQ(z.getFileList(), before);

  CZipFile none("zqv-no-such-unzip-program");
  EXPECT_FALSE(none.open(m_Zip));
  CZipFile nonePath("/nonexistent/bin/unzip");
  EXPECT_FALSE(nonePath.open(m_Zip));
  EXPECT_THROW(nonePath.extractFile("a b.xml"), CZipFileError);
  EXPECT_FALSE(nonePath.extractAll(m_Dir.path() / "never"));
}

TEST_F(ZipFileTest, DamagedMemberDataIsReported) {
  // A stored member whose bytes no longer match its checksum.
  std::string dataFile = m_Dir / "plain.txt";
  writeBytes(dataFile, std::string(200, 'Q'));
  int st = 0;
  shellOutput("cd " + sq(m_Dir.path().string()) + " && zip -q -0 s.zip plain.txt", &st);
  ASSERT_EQ(st, 0);
  std::string bytes = readBytes(m_Dir / "s.zip");
  size_t at = bytes.find(std::string(200, 'Q'));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 100] = 'R';
  writeBytes(m_Dir.path() / "s.zip", bytes);
  CZipFile z("unzip");
  ASSERT_TRUE(z.open(m_Dir / "s.zip"));
  EXPECT_THROW(z.extractFile("plain.txt"), CZipFileError);
}

// A stand-in program shows the exact argument vector and that standard
// input is not the caller's.
TEST_F(ZipFileTest, ArgumentVectorReachesProgramUnchanged) {
  std::string fake = m_Dir / "fakeunzip";
  writeBytes(fake,
             "#!/bin/sh\ncat\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done | tee \"$0.log\"\n");
  chmod(fake.c_str(), 0755);
  std::string odd = m_Dir / "odd $(touch pwned) `id` \"q\".zip";
  writeBytes(odd, "x");

  CZipFile z(fake);
  ASSERT_TRUE(z.open(odd));
  EXPECT_EQ(z.getFileList(), (std::vector<std::string>{"-Z1", odd, ""}));
  EXPECT_EQ(std::string(z.extractFile("$(touch pwned).xml")),
            "-p\n" + odd + "\n$(touch pwned).xml\n");
  EXPECT_EQ(std::string(z.extractFile("w[1]*?.xml")), "-p\n" + odd + "\nw\\[1\\]\\*\\?.xml\n");
  EXPECT_TRUE(z.extractAll(fs::path()));
  EXPECT_EQ(readBytes(fake + ".log"), "-o\n" + odd + "\n");
  EXPECT_TRUE(z.extractAll(m_Dir.path() / "f d"));
  EXPECT_EQ(readBytes(fake + ".log"), "-o\n" + odd + "\n-d\n" + (m_Dir / "f d") + "\n");

  // Words that begin with "-" cannot turn into options.
  std::string dashDir = m_Dir / "dash";
  fs::create_directories(dashDir);
  writeBytes(fs::path(dashDir) / "-x.zip", "x");
  CurrentDir cd(dashDir);
  ASSERT_TRUE(z.open("-x.zip"));
  EXPECT_EQ(z.getFileList(), (std::vector<std::string>{"-Z1", "./-x.zip", ""}));
  EXPECT_EQ(std::string(z.extractFile("-d")), "-p\n./-x.zip\n\\-d\n");
}

TEST_F(ZipFileTest, ArchiveNameWithShellAndPatternCharacters) {
  std::string odd = m_Dir / "-arch $(touch pwned) [1] *.zip";
  fs::copy_file(m_Zip, odd);
  CZipFile z("unzip");
  ASSERT_TRUE(z.open(odd));
  EXPECT_TRUE(z.hasFile("a b.xml"));
  EXPECT_EQ(std::string(z.extractFile("`id`.xml")), contentOf("`id`.xml"));
  CurrentDir cd(m_Dir.path());
  ASSERT_TRUE(z.open("-arch $(touch pwned) [1] *.zip")); // relative, leading dash
  EXPECT_EQ(std::string(z.extractFile("q\"x.xml")), contentOf("q\"x.xml"));
}

// unzip reads wildcards in archive names: "w[1].zip" must not list, extract
// or unpack "w1.zip" when both exist.
TEST_F(ZipFileTest, WildcardArchiveNameReadsThatArchive) {
  writeBytes(m_Dir.path() / "other.txt", "other\n");
  int st = 0;
  shellOutput("cd " + sq(m_Dir.path().string()) +
                  " && zip -q w1.zip other.txt && cp t.zip 'w[1].zip'",
              &st);
  ASSERT_EQ(st, 0);
  CZipFile z("unzip");
  ASSERT_TRUE(z.open(m_Dir / "w[1].zip"));
  EXPECT_TRUE(z.hasFile("a b.xml"));
  EXPECT_FALSE(z.hasFile("other.txt"));
  EXPECT_EQ(std::string(z.extractFile("a b.xml")), contentOf("a b.xml"));
  fs::path out = m_Dir.path() / "wout";
  ASSERT_TRUE(z.extractAll(out));
  EXPECT_EQ(readBytes(out / "`id`.xml"), contentOf("`id`.xml"));
  EXPECT_FALSE(fs::exists(out / "other.txt"));
  // Once it is gone, its name does not fall back to the other archive.
  fs::remove(m_Dir / "w[1].zip");
  EXPECT_FALSE(z.GetFileList());
  EXPECT_TRUE(z.hasFile("a b.xml"));
  EXPECT_THROW(z.extractFile("other.txt"), CZipFileError);
  EXPECT_FALSE(z.extractAll(m_Dir.path() / "wout2"));
  EXPECT_FALSE(fs::exists(m_Dir.path() / "wout2" / "other.txt"));
}

// An archive without members has no member names, not unzip's notice.
TEST_F(ZipFileTest, EmptyArchiveHasNoMembers) {
  writeBytes(m_Dir.path() / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  CZipFile z("unzip");
  ASSERT_TRUE(z.open(m_Dir / "empty.zip"));
  EXPECT_EQ(z.getFileList(), std::vector<std::string>{""});
}
