#include "qblib2/Misc/TextFile.h"

#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "FilesTestUtil.h"
#include "qblib2/Misc/File.h"

using namespace zqvtest;

namespace {

CQBTextFile loaded(const std::string &bytes) {
  CQBTextFile f;
  f.LoadData(TPLCSTR<char>(bytes.data(), bytes.size()));
  return f;
}

std::string stored(const CQBTextFile &f) {
  TQBString<char> s = f.StoreData();
  return std::string(s.data(), s.size());
}

} // namespace

TEST(TextFile, DetectsEncodingAndMark) {
  struct {
    std::string bytes;
    int encoding;
    bool bom;
    std::wstring text;
  } cases[] = {
      {std::string("\xFF\xFE\x41\x00", 4), 3, true, L"A"},
      {std::string("\xFE\xFF\x00\x41", 4), 4, true, L"A"},
      {"\xEF\xBB\xBF\x41", 2, true, L"A"},
      {std::string("\x41\x00\x42\x00", 4), 3, false, L"AB"},
      {std::string("\x00\x41\x00\x42", 4), 4, false, L"AB"},
      {"AB", 1, false, L"AB"},
      {"A", 1, false, L"A"},
      {"", 1, false, L""},
      {std::string("\0\0", 2), 1, false, std::wstring(2, L'\0')},
      {"a\r\nb", 1, false, L"a\nb"},
      {"a\rb", 1, false, L"a\rb"},
      {"h\xC3\xA4", 1, false, L"h\u00c3\u00a4"}, // UTF-8 without a mark reads as 8-bit
  };
  for (const auto &c : cases) {
    CQBTextFile f = loaded(c.bytes);
    EXPECT_EQ(f.m_Encoding, c.encoding) << hexOf(c.bytes);
    EXPECT_EQ(f.m_bBOM, c.bom) << hexOf(c.bytes);
    EXPECT_EQ(std::wstring(f.GetTextW()), c.text) << hexOf(c.bytes);
  }
  // 8-bit text gives its bytes back unchanged.
  EXPECT_EQ(std::string(loaded("h\xC3\xA4\r\n").GetTextA()), "h\xC3\xA4\n");
}

TEST(TextFile, LineEndsAndMarksWhenStoring) {
  CQBTextFile f;
  f.SetText(TPLCSTR<char>("a\nb"));
  EXPECT_EQ(f.m_Encoding, 1);
  EXPECT_EQ(hexOf(stored(f)), "61 0D 0A 62");
  f.SetText(TPLCSTR<char>("a\r\nb"));
  EXPECT_EQ(hexOf(stored(f)), "61 0D 0A 62");
  f.SetText(TPLCSTR<char>("\n\n"));
  EXPECT_EQ(hexOf(stored(f)), "0D 0A 0D 0A");

  CQBTextFile w;
  w.SetText(TPLCSTR<wchar_t>(L"A\u00e4"));
  EXPECT_EQ(w.m_Encoding, 3);
  EXPECT_EQ(hexOf(stored(w)), "FF FE 41 00 E4 00");
  w.m_Encoding = 2;
  EXPECT_EQ(hexOf(stored(w)), "EF BB BF 41 C3 A4");
  w.m_Encoding = 4;
  EXPECT_EQ(hexOf(stored(w)), "FE FF 00 41 00 E4");
  w.m_Encoding = 1;
  w.SetText(TPLCSTR<wchar_t>(L"\u20ac\u00e4"));
  EXPECT_EQ(hexOf(stored(w)), "3F E4");

  CQBTextFile noMark = loaded(std::string("\x41\x00\x42\x00", 4));
  EXPECT_EQ(hexOf(stored(noMark)), "41 00 42 00");

  // Characters beyond 16 bits take a surrogate pair in UTF-16.
  CQBTextFile emoji;
  emoji.SetText(TPLCSTR<wchar_t>(L"\U0001F600"));
  EXPECT_EQ(hexOf(stored(emoji)), "FF FE 3D D8 00 DE");
  emoji.m_Encoding = 4;
  EXPECT_EQ(hexOf(stored(emoji)), "FE FF D8 3D DE 00");
}

TEST(TextFile, SurrogatePairsLoadAsOneCharacter) {
  CQBTextFile f = loaded(std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8\x41\x00", 10));
  // A valid pair joins; a lone high surrogate stays as it is.
  EXPECT_EQ(std::wstring(f.GetTextW()), std::wstring(L"\U0001F600") + wchar_t(0xD800) + L"A");
  EXPECT_EQ(hexOf(stored(f)), "FF FE 3D D8 00 DE 00 D8 41 00");
}

// Files made by printf and iconv load with the detected encoding and store
// back byte for byte.
TEST(TextFile, SystemMadeFilesRoundTrip) {
  ScratchDir dir;
  const std::string text = "h\xC3\xA4llo \xE2\x82\xAC\r\nzweite Zeile\r\n\xF0\x9F\x98\x80 ende\r\n";
  const std::wstring wide = L"h\u00e4llo \u20ac\nzweite Zeile\n\U0001F600 ende\n";
  writeBytes(dir / "utf8.txt", text);
  struct {
    const char *name;
    std::string make;
    int encoding;
    bool bom;
    std::wstring expect;
  } cases[] = {
      {"u8bom", "printf '\\357\\273\\277'; cat utf8.txt", 2, true, wide},
      {"u8", "cat utf8.txt", 1, false, L""},
      {"le_bom", "printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE utf8.txt", 3, true, wide},
      {"le", "iconv -f UTF-8 -t UTF-16LE utf8.txt", 3, false, wide},
      {"be_bom", "printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE utf8.txt", 4, true, wide},
      {"be", "iconv -f UTF-8 -t UTF-16BE utf8.txt", 4, false, wide},
      {"latin1", "printf 'gr\\374\\337e\\r\\nA\\r\\n'", 1, false, L"gr\u00fc\u00dfe\nA\n"},
  };
  for (const auto &c : cases) {
    std::string file = dir / c.name;
    int st = 0;
    shellOutput("cd " + sq(dir.path().string()) + " && { " + c.make + "; } > " + sq(file), &st);
    ASSERT_EQ(st, 0) << c.make;
    std::string original = readBytes(file);

    CQBTextFile f;
    ASSERT_TRUE(f.Load(file.c_str())) << c.name;
    EXPECT_EQ(f.m_Encoding, c.encoding) << c.name;
    EXPECT_EQ(f.m_bBOM, c.bom) << c.name;
    if (!c.expect.empty()) {
      EXPECT_EQ(std::wstring(f.GetTextW()), c.expect) << c.name;
    }
    // UTF-8 text comes back as the same UTF-8, with or without the mark.
    if (std::string(c.name).rfind("u8", 0) == 0) {
      EXPECT_EQ(std::string(f.GetTextA()),
                "h\xC3\xA4llo \xE2\x82\xAC\nzweite Zeile\n\xF0\x9F\x98\x80 ende\n")
          << c.name;
    }

    std::string back = dir / (std::string(c.name) + ".out");
    ASSERT_TRUE(f.Store(back.c_str())) << c.name;
    EXPECT_EQ(hexOf(readBytes(back)), hexOf(original)) << c.name;
  }
}

TEST(TextFile, LoadFailureLeavesObjectUnchanged) {
  CQBTextFile f;
  f.SetText(TPLCSTR<char>("keep"));
  EXPECT_FALSE(f.Load("/nonexistent/dir/file.txt"));
  EXPECT_EQ(std::string(f.GetTextA()), "keep");
  EXPECT_EQ(f.m_Encoding, 1);
  // A directory opens but cannot be read: not an empty file.
  EXPECT_FALSE(f.Load("/tmp"));
  EXPECT_EQ(std::string(f.GetTextA()), "keep");
}

TEST(TextFile, KnownEncodingStaysForNextLoad) {
  ScratchDir dir;
  writeBytes(dir / "a", std::string("\xFF\xFE\x41\x00", 4));
  writeBytes(dir / "b", std::string("\x42\x00\x43\x00", 4));
  CQBTextFile f;
  ASSERT_TRUE(f.Load((dir / "a").c_str()));
  ASSERT_TRUE(f.Load((dir / "b").c_str()));
  EXPECT_EQ(std::wstring(f.GetTextW()), L"BC");
  EXPECT_TRUE(f.m_bBOM); // detection did not run again
}

TEST(TextFile, WriteErrorsAreReported) {
  CQBTextFile f;
  f.SetText(TPLCSTR<char>("data\n"));
  EXPECT_FALSE(f.Store("/dev/full"));
  EXPECT_FALSE(f.Store("/nonexistent/dir/out.txt"));
  EXPECT_FALSE(CQBFile::WriteFile("/dev/full", TPLCSTR<char>("x")));
  {
    // A failure that shows only at close time (buffered data).
    CQBFile out;
    ASSERT_TRUE(out.Open("/dev/full", CQBFile::eWrite));
    EXPECT_TRUE(out.Write(TPLCSTR<char>("buffered")));
    EXPECT_FALSE(out.Close());
    EXPECT_NE(out.GetCloseStatus(), 0);
  }
  ScratchDir dir;
  std::string good = dir / "good.txt";
  EXPECT_TRUE(f.Store(good.c_str()));
  EXPECT_EQ(readBytes(good), "data\r\n");
  std::wstring wname = std::wstring(dir.path().wstring()) + L"/gr\u00fc\u00df.txt";
  EXPECT_TRUE(f.Store(wname.c_str()));
  EXPECT_EQ(readBytes(dir / "gr\xC3\xBC\xC3\x9F.txt"), "data\r\n"); // wide names as UTF-8
  CQBTextFile back;
  EXPECT_TRUE(back.Load(wname.c_str()));
  EXPECT_EQ(std::string(back.GetTextA()), "data\n");
}

// A regular file that cannot be written completely is not left behind
// truncated (here the file-size limit stops the write).
TEST(TextFile, ShortWriteLeavesNoPartialFile) {
  ScratchDir dir;
  std::string out = dir / "big.txt";
  writeBytes(out, "old content");
  CQBTextFile f;
  f.SetText(TPLCSTR<char>(std::string(100000, 'z')));
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool stored = f.Store(out.c_str());
  bool written =
      CQBFile::WriteFile((dir / "w.txt").c_str(), TPLCSTR<char>(std::string(100000, 'w')));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(stored);
  EXPECT_FALSE(written);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(dir / "w.txt"));
}

// Names are plain paths unless the caller asks for commands explicitly.
TEST(TextFile, BarNameIsAFileUnlessPipeRequested) {
  ScratchDir dir;
  CurrentDir cd(dir.path());
  CQBTextFile f;
  f.SetText(TPLCSTR<char>("plain\n"));
  ASSERT_TRUE(f.Store("|touch x"));
  EXPECT_EQ(readBytes("|touch x"), "plain\r\n");
  EXPECT_FALSE(std::filesystem::exists("x"));
  CQBTextFile g;
  ASSERT_TRUE(g.Load("|touch x"));
  EXPECT_EQ(std::string(g.GetTextA()), "plain\n");
  TQBString<char> raw;
  EXPECT_TRUE(CQBFile::ReadFile("|touch x", raw));
  EXPECT_EQ(std::string(raw), "plain\r\n");
  EXPECT_TRUE(CQBFile::WriteFile("|touch x", TPLCSTR<char>("w")));
  EXPECT_EQ(readBytes("|touch x"), "w");
  EXPECT_FALSE(std::filesystem::exists("x"));

  // "-" is a file too without the standard-stream flag.
  EXPECT_TRUE(CQBFile::WriteFile("-", TPLCSTR<char>("dash")));
  EXPECT_EQ(readBytes("-"), "dash");
}

TEST(TextFile, ExplicitPipeRunsCommands) {
  ScratchDir dir;
  CQBTextFile f;
  ASSERT_TRUE(f.Load("|printf 'a\\r\\nb'", CQBFile::eOpenPipe));
  EXPECT_EQ(std::string(f.GetTextA()), "a\nb");
  EXPECT_EQ(f.GetCloseStatus(), 0);

  // The command's failure shows in the close status, the load still works.
  CQBTextFile g;
  ASSERT_TRUE(g.Load("|printf out; exit 3", CQBFile::eOpenPipe));
  EXPECT_EQ(std::string(g.GetTextA()), "out");
  ASSERT_TRUE(WIFEXITED(g.GetCloseStatus()));
  EXPECT_EQ(WEXITSTATUS(g.GetCloseStatus()), 3);

  std::string out = dir / "piped.txt";
  CQBTextFile s;
  s.SetText(TPLCSTR<char>("x\n"));
  EXPECT_TRUE(s.Store(("|cat > " + sq(out)).c_str(), CQBFile::eOpenPipe));
  EXPECT_EQ(readBytes(out), "x\r\n");
  EXPECT_TRUE(
      CQBFile::WriteFile(("|cat >> " + sq(out)).c_str(), TPLCSTR<char>("y"), CQBFile::eOpenPipe));
  EXPECT_EQ(readBytes(out), "x\r\ny");
  // A command that fails loses what it was given: reported. One that stops
  // reading early is a failed write, not the end of this process.
  EXPECT_FALSE(CQBFile::WriteFile("|exit 2", TPLCSTR<char>(""), CQBFile::eOpenPipe));
  std::string lots(300000, 'x');
  EXPECT_FALSE(CQBFile::WriteFile("|exit 0", TPLCSTR<char>(lots), CQBFile::eOpenPipe));
  EXPECT_FALSE(
      CQBFile::WriteFile("|head -c 10 >/dev/null", TPLCSTR<char>(lots), CQBFile::eOpenPipe));
  CQBTextFile big;
  big.SetText(TPLCSTR<char>(lots));
  EXPECT_FALSE(big.Store("|exit 0", CQBFile::eOpenPipe));

  CQBFile p;
  ASSERT_TRUE(p.Open("|exit 4", CQBFile::eRead | CQBFile::eOpenPipe));
  EXPECT_EQ(p.GetKind(), CQBFile::eKindCommand);
  EXPECT_EQ(std::string(p.GetName()), "|exit 4");
  EXPECT_FALSE(p.Close());
  EXPECT_EQ(WEXITSTATUS(p.GetCloseStatus()), 4);
  EXPECT_FALSE(p.Close()); // nothing open any more
}

TEST(File, StandardStreamsOnRequest) {
  CQBFile in;
  ASSERT_TRUE(in.Open("-", CQBFile::eRead | CQBFile::eOpenStd));
  EXPECT_EQ(in.GetStream(), stdin);
  EXPECT_EQ(in.GetKind(), CQBFile::eKindStd);
  EXPECT_TRUE(in.Close());
  EXPECT_EQ(in.GetCloseStatus(), 0);
  EXPECT_NE(fcntl(fileno(stdin), F_GETFD), -1); // still open
  CQBFile out;
  ASSERT_TRUE(out.Open("-", CQBFile::eWrite | CQBFile::eOpenStd));
  EXPECT_EQ(out.GetStream(), stdout);
  EXPECT_TRUE(out.Close());
}

TEST(File, SeekCurOnPipeSkipsBytes) {
  CQBFile p;
  ASSERT_TRUE(p.Open("|head -c 4000 /dev/zero", CQBFile::eRead | CQBFile::eOpenPipe));
  EXPECT_TRUE(p.SeekCur(0));
  EXPECT_TRUE(p.SeekCur(3000));
  EXPECT_EQ(p.ReadAll().size(), 1000u);
  EXPECT_FALSE(p.SeekCur(1));
  EXPECT_TRUE(p.Close());

  ScratchDir dir;
  writeBytes(dir / "f", "0123456789");
  CQBFile f;
  ASSERT_TRUE(f.Open((dir / "f").c_str(), CQBFile::eRead));
  EXPECT_TRUE(f.SeekCur(3));
  EXPECT_TRUE(f.SeekCur(-1));
  TQBString<char> buf;
  EXPECT_EQ(f.Read(buf, 1, 3), 3u);
  EXPECT_EQ(std::string(buf), "234");
  EXPECT_TRUE(f.SeekEnd(-2));
  EXPECT_EQ(f.Read(buf, 1, 5), 2u);
  EXPECT_EQ(std::string(buf), "89");
  EXPECT_TRUE(f.IsEOF());
  EXPECT_TRUE(f.SeekBegin(0));
  EXPECT_EQ(f.Read(buf, 4, 2), 2u);
  EXPECT_EQ(std::string(buf), "01234567");
  EXPECT_EQ(f.Read(buf, 0, 7), 7u);
}

TEST(File, ReadLineAndWriteLine) {
  ScratchDir dir;
  std::string longLine(2000, 'x');
  std::string bytes = "a\r\n" + longLine + "\n" + std::string("n\0ul\n", 5) + "last";
  writeBytes(dir / "lines", bytes);
  CQBFile f;
  ASSERT_TRUE(f.Open((dir / "lines").c_str(), CQBFile::eRead));
  TQBString<char> line;
  ASSERT_TRUE(f.ReadLine(line, true));
  EXPECT_EQ(std::string(line), "a");
  ASSERT_TRUE(f.ReadLine(line, false));
  EXPECT_EQ(std::string(line), longLine + "\n");
  ASSERT_TRUE(f.ReadLine(line, true));
  EXPECT_EQ(std::string(line), std::string("n\0ul", 4));
  ASSERT_TRUE(f.ReadLine(line, true));
  EXPECT_EQ(std::string(line), "last");
  EXPECT_FALSE(f.ReadLine(line, true));
  EXPECT_TRUE(line.empty());

  CQBFile w;
  std::string out = dir / "w";
  ASSERT_TRUE(w.Open(out.c_str(), CQBFile::eWrite));
  EXPECT_TRUE(w.WriteLine(TPLCSTR<char>("")));
  EXPECT_TRUE(w.WriteLine(TPLCSTR<char>("ab")));
  EXPECT_TRUE(w.Write(TPLCSTR<char>("")));
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(readBytes(out), "\r\nab\r\n");

  // Mode letters: append keeps what is there.
  ASSERT_TRUE(w.Open(out.c_str(), CQBFile::eAppend));
  EXPECT_TRUE(w.Write(TPLCSTR<char>("+")));
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(readBytes(out), "\r\nab\r\n+");

  // Open on an open object closes the old stream first; a failed open keeps
  // no stream and no name.
  ASSERT_TRUE(w.Open(out.c_str(), CQBFile::eRead));
  EXPECT_FALSE(w.Open("/nonexistent/x", CQBFile::eRead));
  EXPECT_FALSE(w.IsOpen());
  EXPECT_TRUE(w.GetName().empty());

  EXPECT_EQ(std::string(CQBFile::ReadFileGet(out.c_str())), "\r\nab\r\n+");
  EXPECT_EQ(std::string(CQBFile::ReadFileGet("/nonexistent/x")), "");
  TQBString<char> keep("old");
  EXPECT_FALSE(CQBFile::ReadFile("/nonexistent/x", keep));
  EXPECT_EQ(std::string(keep), "old");
}

// One rule for narrow text: Unicode input becomes UTF-8 (surrogate halves
// joined), 8-bit input keeps its bytes and "?" stands for what has none.
TEST(TextFile, NarrowTextKeepsUTF8) {
  const std::wstring text = L"h\u00e4\u20ac\U0001F600";
  const std::string utf8 = "h\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  for (int enc : {CQBTextFile::eUTF8, CQBTextFile::eUTF16LE, CQBTextFile::eUTF16BE})
    EXPECT_EQ(std::string(NarrowText(TPLCSTR<wchar_t>(text), enc)), utf8) << enc;
  const std::wstring halves = {L'a', wchar_t(0xD83D), wchar_t(0xDE00)};
  EXPECT_EQ(std::string(NarrowText(TPLCSTR<wchar_t>(halves), CQBTextFile::eUTF8)),
            "a\xF0\x9F\x98\x80");
  EXPECT_EQ(std::string(NarrowText(TPLCSTR<wchar_t>(text), CQBTextFile::e8Bit)), "h\xE4??");

  // A UTF-16 file narrows to UTF-8, not to "?".
  CQBTextFile f = loaded(std::string("\xFF\xFE\xAC\x20\n\x00", 6));
  EXPECT_EQ(std::string(f.GetTextA()), "\xE2\x82\xAC\n");
}
