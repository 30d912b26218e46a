/*
 * Tests the compile context against real files, child processes and option sets. Most tests fill
 * an SOptions, build a context on a made-up base directory and compare names, directories or raw
 * file bytes. Text passes through a line end conversion on writing and back on reading, while
 * copies keep their bytes, so the tests read results both through the context and directly.
 * Failures that end the run are checked in a child process by exit status and message.
 */
#include "CodeGen/Basic/CompileContext.h"

#include "CodeGen/Types/DataType.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/Basic/Options.h"
#include "qblib2/Types/Charset.h"
#include "qblib2/Misc/ParseJSON.h"
#include "qblib2/Misc/TextFile.h"
#include "qblib2/Types/QBAnyVar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Owns a fresh directory under /tmp and deletes it with its contents when the test ends.
class TempDir {
public:
  TempDir() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/zqv_ctx_XXXXXX";
    Path = mkdtemp(tmpl);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  fs::path Path;
};

// A temporary directory that is the working directory for its lifetime.
class WorkInTempDir : public TempDir {
public:
  // The base class has already made Path by now, and Saved is set before the body changes
  // directory.
  WorkInTempDir() : Saved(fs::current_path()) { fs::current_path(Path); }
  // Runs before the base destructor, so the process has left the directory by the time it is
  // deleted.
  ~WorkInTempDir() { fs::current_path(Saved); }

private:
  fs::path Saved;
};

// Reads in binary mode so that CR bytes stay visible; a file that cannot be opened gives an empty
// string.
std::string readBytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first four fields are the options to set, the others the names expected from them.
struct SNameCase {
  const char *In;
  const char *OutFile;
  const char *OutDir;
  const char *Lang;
  const char *Target, *MainOut, *MainHeader, *OutDirectory, *InDirectory, *InFile;
};

TEST(CompileContext, OutputNaming) {
  // Without an output file the target takes the input's stem and the language's extension. A given
  // output file supplies stem, extension and directory, so "out/b.cpp" keeps .cpp even for c99,
  // and a given output directory overrides the "out" part.
  const SNameCase cases[] = {
      {"dir/a.m", "", "", "c99", "a", "a.c", "a.h", ".", "dir", "a.m"},
      {"a.m", "", "", "c++11", "a", "a.cpp", "a.h", ".", ".", "a.m"},
      {"dir/a.m", "out/b.cpp", "", "c99", "b", "b.cpp", "b.h", "out", "dir", "a.m"},
      {"dir/a.m", "out/b.cpp", "elsewhere", "c99", "b", "b.cpp", "b.h", "elsewhere", "dir", "a.m"},
      {"x/y/prog.sce", "main.c", "", "gnu90", "main", "main.c", "main.h", ".", "x/y", "prog.sce"},
      {"a.m", "", "gen", "misra-c++03", "a", "a.cpp", "a.h", "gen", ".", "a.m"},
  };
  for (const SNameCase &c : cases) {
    SOptions o;
    o.In = c.In;
    o.OutFile = c.OutFile;
    o.OutDir = c.OutDir;
    ASSERT_TRUE(o.OutLanguage->set(c.Lang));
    CCompileContext ctx(o, "/base");
    EXPECT_EQ(ctx.getTargetName(), c.Target) << c.In;
    EXPECT_EQ(ctx.getMainOutFile(), c.MainOut) << c.In;
    EXPECT_EQ(ctx.getMainHeaderFilename(), c.MainHeader) << c.In;
    EXPECT_EQ(ctx.getOutDirectory(), c.OutDirectory) << c.In;
    EXPECT_EQ(ctx.getInDirectory(), c.InDirectory) << c.In;
    EXPECT_EQ(ctx.getInFile(), c.InFile) << c.In;
  }
}

TEST(CompileContext, ImplToHeaderAndDirectories) {
  SOptions o;
  o.In = "p.m";
  o.OutLanguage->set("c99");
  // The two ".." parts cancel linux64 and bin, which is why the base directory is expected as
  // "/base/", with a trailing separator.
  CCompileContext ctx(o, "/base/bin/linux64/../..");
  EXPECT_EQ(ctx.ImplToHeader("x.c"), "x.h");
  EXPECT_EQ(ctx.ImplToHeader("dir/x.cpp"), "dir/x.h");
  EXPECT_EQ(ctx.ImplToHeader("x"), "x.h");
  // The name <default> stands for the main output file, and the input p.m makes its header p.h.
  EXPECT_EQ(ctx.ImplToHeader("<default>"), "p.h");
  EXPECT_TRUE(CCompileContext::isMatrixLibFilePath("<lib>/a.m"));
  EXPECT_FALSE(CCompileContext::isMatrixLibFilePath("a.m"));

  const struct {
    EQTVDirectory Kind;
    const char *Dir;
  } dirs[] = {
      {EQTVDirectory::base, "/base/"},
      {EQTVDirectory::cglib, "/base/CodeGenLib"},
      {EQTVDirectory::report, "/base/CodeGenData/Report"},
      {EQTVDirectory::lib, "/base/CodeGenData/MatrixLib"},
      {EQTVDirectory::mdllib, "/base/CodeGenData/MatrixMdlLib"},
      {EQTVDirectory::outputtemplate, "/base/CodeGenData/OutputTemplate"},
      {EQTVDirectory::matlabcoder, "/base/CodeGenData/MatlabCoder"},
      {EQTVDirectory::cwd, "."},
      {EQTVDirectory::in, "."},
      {EQTVDirectory::out, "."},
      {EQTVDirectory::cache, "."},
  };
  for (const auto &d : dirs)
    EXPECT_EQ(ctx.getDirectory(d.Kind).string(), d.Dir) << (int)d.Kind;
  EXPECT_FALSE(ctx.getDirectory(EQTVDirectory::bin).empty());
  // The options change after the context was built and the change must show, since the context
  // refers to them instead of copying them. Both "<out>/cache" and the plain "mycache" land below
  // the output directory gen.
  o.CacheDir = "<out>/cache";
  o.OutDir = "gen";
  EXPECT_EQ(ctx.getCacheDirectory(), "gen/cache");
  o.CacheDir = "mycache";
  EXPECT_EQ(ctx.getCacheDirectory(), "gen/mycache");
}

// System headers have no directory the context could name, so asking for one aborts.
TEST(CompileContextDeathTest, UnknownDirectoryKind) {
  SOptions o;
  CCompileContext ctx(o, "/base");
  EXPECT_DEATH(ctx.getDirectory(EQTVDirectory::system),
               "Assertion failed: false, file .*CompileContext.cpp");
}

TEST(CompileContext, WriteIfDifferentAcrossCRLF) {
  TempDir t;
  SOptions o;
  CCompileContext ctx(o, "/base");
  const fs::path f = t.Path / "a.txt";
  // Each LF is stored as CR LF and turned back on reading, so the comparison must not see the
  // stored line ends as a difference.
  EXPECT_TRUE(ctx.writeFileIfDifferent(f, "one\ntwo\n"));
  EXPECT_EQ(readBytes(f), "one\r\ntwo\r\n");
  EXPECT_EQ(ctx.readFile(f), "one\ntwo\n");

  // Same text again: the file is not touched (same inode, same time).
  struct stat before {};
  ASSERT_EQ(stat(f.c_str(), &before), 0);
  // st_mtime counts whole seconds; without the pause a rewrite within the same second would go
  // unnoticed.
  sleep(1);
  EXPECT_FALSE(ctx.writeFileIfDifferent(f, "one\ntwo\n"));
  struct stat after {};
  ASSERT_EQ(stat(f.c_str(), &after), 0);
  EXPECT_EQ(before.st_mtime, after.st_mtime);
  // An equal inode also rules out that a new file was moved over the old one.
  EXPECT_EQ(before.st_ino, after.st_ino);

  // The new text is a prefix of the old one, so this fails if the old tail stays in the file or if
  // just the common part is compared.
  EXPECT_TRUE(ctx.writeFileIfDifferent(f, "one\n"));
  EXPECT_EQ(readBytes(f), "one\r\n");

  // Through a directory kind.
  o.OutDir = t.Path.string();
  ctx.writeFile(EQTVDirectory::out, "b.txt", "x");
  EXPECT_TRUE(ctx.existsFile(EQTVDirectory::out, "b.txt"));
  EXPECT_EQ(ctx.readFile(EQTVDirectory::out, "b.txt"), "x");
  EXPECT_FALSE(ctx.existsFile(EQTVDirectory::out, "c.txt"));
}

TEST(CompileContext, CopyKeepsUTF8) {
  TempDir t;
  SOptions o;
  CCompileContext ctx(o, "/base");
  const std::string utf8 = "% \xc3\xa4\xe2\x82\xac\r\nx = 1;\r\n";
  // The temporary stream closes at the end of this statement, so the bytes are on file before the
  // copy reads them.
  std::ofstream(t.Path / "src.m", std::ios::binary) << utf8;
  EXPECT_TRUE(ctx.copyFileIfDifferent(t.Path / "src.m", t.Path / "dst.m"));
  EXPECT_EQ(readBytes(t.Path / "dst.m"), utf8);
  EXPECT_FALSE(ctx.copyFileIfDifferent(t.Path / "src.m", t.Path / "dst.m"));
  ctx.copyFile(t.Path / "src.m", t.Path / "raw.m");
  EXPECT_EQ(readBytes(t.Path / "raw.m"), utf8);
  // Here a missing source throws, whereas copyFileIfDifferent reports a diagnostic and ends the
  // run.
  EXPECT_THROW(ctx.copyFile(t.Path / "missing.m", t.Path / "x.m"), fs::filesystem_error);
}

namespace {

// A UTF-8 text in another encoding: UTF-16 in either order (with or without
// a mark) or UTF-8 with a mark.
std::string encoded(const std::string &utf8, int encoding, bool bom) {
  if (encoding == CQBTextFile::eUTF8)
    return (bom ? "\xEF\xBB\xBF" : "") + utf8;
  CQBTextFile f;
  f.SetText(TPLCSTR<wchar_t>(UTF8ToUnicode(TPLCSTR<char>(utf8))));
  f.m_Encoding = encoding;
  f.m_bBOM = bom;
  // The size goes along because UTF-16 text contains zero bytes: "#" is 23 00 in little endian,
  // and a plain C string would end there.
  TQBString<char> bytes = f.StoreData();
  return std::string(bytes.data(), bytes.size());
}

} // namespace

// The compile context, the include scan, the JSON reader and the text file
// itself give one narrow text for one file, whatever its encoding: UTF-8.
TEST(CompileContext, TextReadersAgreeOnUnicodeFiles) {
  TempDir t;
  SOptions o;
  CCompileContext ctx(o, "/base");
  // Holds UTF-8 sequences of two, three and four bytes; the last needs a surrogate pair in UTF-16.
  const std::string name = "h\xC3\xA4 \xE2\x82\xAC\xF0\x9F\x98\x80.h";
  const std::string include = "#include \"" + name + "\"\n";
  const std::string json = "[\"" + name + "\"]";
  // The third case has no mark, so the readers must recognise UTF-16 from the bytes themselves.
  struct {
    int encoding;
    bool bom;
  } cases[] = {{CQBTextFile::eUTF16LE, true},
               {CQBTextFile::eUTF16BE, true},
               {CQBTextFile::eUTF16LE, false},
               {CQBTextFile::eUTF8, true},
               {CQBTextFile::eUTF8, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.encoding) + (c.bom ? " with mark" : ""));
    std::ofstream(t.Path / "inc.h", std::ios::binary) << encoded(include, c.encoding, c.bom);
    std::ofstream(t.Path / "doc.json", std::ios::binary) << encoded(json, c.encoding, c.bom);
    EXPECT_EQ(ctx.readFile(t.Path / "inc.h"), include);
    EXPECT_EQ(getCIncludeFiles(t.Path, "inc.h"), (std::set<std::string>{name}));
    CQBTextFile f;
    ASSERT_TRUE(f.Load((t.Path / "inc.h").c_str()));
    EXPECT_EQ(std::string(f.GetTextA()), include);
    CQBAnyVar v = LoadJSON((t.Path / "doc.json").string());
    ASSERT_EQ(v.getCount(), 1u);
    EXPECT_EQ(std::string(v[0].getStringA()), name);
  }
}

// Copies keep every byte: LF-only lines, Latin-1, a lone CR and NUL bytes.
TEST(CompileContext, CopyIfDifferentIsByteExact) {
  TempDir t;
  SOptions o;
  CCompileContext ctx(o, "/base");
  // The length 14 is given because the literal holds a NUL after nine bytes, where a plain
  // conversion would stop. The last text is split in two since a hex escape would otherwise take
  // the following "b" as one more digit.
  const std::string cases[] = {
      "x = 1;\ny = 2;\n",
      std::string("caf\xe9\rtail\0bin\xff", 14),
      "\xef\xbb\xbf"
      "bom first\n",
  };
  // From the second round on, dst still holds the previous text, so the first copy replaces a file
  // and the second finds nothing to do.
  for (const std::string &bytes : cases) {
    std::ofstream(t.Path / "src", std::ios::binary) << bytes;
    EXPECT_TRUE(ctx.copyFileIfDifferent(t.Path / "src", t.Path / "dst"));
    EXPECT_EQ(readBytes(t.Path / "dst"), bytes);
    EXPECT_FALSE(ctx.copyFileIfDifferent(t.Path / "src", t.Path / "dst"));
  }
  // A target that differs only in line ends is a different file.
  std::ofstream(t.Path / "src", std::ios::binary) << "a\nb\n";
  std::ofstream(t.Path / "dst", std::ios::binary) << "a\r\nb\r\n";
  EXPECT_TRUE(ctx.copyFileIfDifferent(t.Path / "src", t.Path / "dst"));
  EXPECT_EQ(readBytes(t.Path / "dst"), "a\nb\n");
}

TEST(CompileContextDeathTest, CopyIfDifferentFailures) {
  TempDir t;
  SOptions o;
  CCompileContext ctx(o, "/base");
  std::ofstream(t.Path / "src", std::ios::binary) << "text\n";
  // The exit status equals the id in the message, here 69 for E00069.
  EXPECT_EXIT(ctx.copyFileIfDifferent(t.Path / "missing", t.Path / "dst"),
              testing::ExitedWithCode(69), "missing: E00069 Error: Cannot open file\n");
  // /dev/full opens normally and fails on writing with "no space left", which tests the write path
  // and not the open.
  EXPECT_EXIT(ctx.copyFileIfDifferent(t.Path / "src", "/dev/full"), testing::ExitedWithCode(108),
              "^/dev/full: E00108 Error: Cannot write file\n");
  // A device is never read back for the comparison (it would never end).
  EXPECT_EXIT(ctx.writeFileIfDifferent("/dev/full", "text\n"), testing::ExitedWithCode(108),
              "^/dev/full: E00108 Error: Cannot write file\n");
}

// A name that looks like a pipe is only a file name here.
TEST(CompileContext, PipeLikeNameIsAFile) {
  // The names are relative, so the working directory must be a temporary one.
  WorkInTempDir t;
  SOptions o;
  CCompileContext ctx(o, "/base");
  std::ofstream("|touch x", std::ios::binary) << "content\r\n";
  EXPECT_EQ(ctx.readFile("|touch x"), "content\n");
  ctx.writeFile("|touch y", "text");
  EXPECT_EQ(readBytes("|touch y"), "text");
  // These files would exist if the text after "|" had been run as a command.
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists("y"));
}

TEST(CompileContextDeathTest, ReadAndWriteFailures) {
  SOptions o;
  CCompileContext ctx(o, "/base");
  EXPECT_EXIT(
      ctx.readFile("/nonexistent/dir/f.m"), testing::ExitedWithCode(69),
      "^/nonexistent/dir/f.m: E00069 Error: Cannot open file\n\nBuild FAILED ... 1 error\\(s\\)");
  EXPECT_EXIT(ctx.writeFile("/dev/full", "some text\n"), testing::ExitedWithCode(108),
              "^/dev/full: E00108 Error: Cannot write file\n");
  EXPECT_EXIT(ctx.writeFile("/nonexistent/dir/f.c", "x"), testing::ExitedWithCode(108), "E00108");
}

// The arguments must reach the program as separate strings, with no shell in between to split or
// expand them.
TEST(CompileContext, ChildGetsArgumentsUnchanged) {
  WorkInTempDir t;
  SOptions o;
  CCompileContext ctx(o, "/base");
  const std::string tricky = "a b;$(touch pwned)";
  // The second "sh" becomes $0, so tricky is $1 and $# is 1. An extra shell pass would split it at
  // the blank and the semicolon and create the file pwned.
  ctx.executeSystemCommand(MatrixAST::CPos(),
                           {"sh", "-c", "printf '%s|%s' \"$1\" \"$#\" > out.txt", "sh", tricky});
  EXPECT_EQ(readBytes("out.txt"), tricky + "|1");
  EXPECT_FALSE(fs::exists("pwned"));
  // Standard input of the child is empty.
  ctx.executeSystemCommand(MatrixAST::CPos(), {"sh", "-c", "wc -c > in.txt"});
  EXPECT_EQ(readBytes("in.txt"), "0\n");
}

TEST(CompileContextDeathTest, FailingCommand) {
  SOptions o;
  CCompileContext ctx(o, "/base");
  EXPECT_EXIT(ctx.executeSystemCommand(MatrixAST::CPos(), {"false"}), testing::ExitedWithCode(104),
              "^E00104 Error: Command failed: false\n");
  // A program that cannot be started ends like one that fails, with 104. The message quotes the
  // argument that contains a blank and starts with the position's file name.
  EXPECT_EXIT(
      ctx.executeSystemCommand(MatrixAST::CPos::create("x.m"), {"no-such-program-zqv", "a b"}),
      testing::ExitedWithCode(104),
      "^x.m: E00104 Error: Command failed: no-such-program-zqv \"a b\"\n");
}

TEST(CompileContext, DefaultDataTypeAndDependentFiles) {
  SOptions o;
  CCompileContext ctx(o, "/base");
  EXPECT_FALSE(ctx.getDefaultDataType());
  CDataType single;
  single.set(CDataType::DataType_Float, 32, false, false, -1);
  ctx.setDefaultDataType(single);
  ASSERT_TRUE(ctx.getDefaultDataType());
  EXPECT_EQ(*ctx.getDefaultDataType(), single);
  ctx.addDependentFile(CQTVPath(EQTVDirectory::in, "b.m"));
  ctx.addDependentFile(CQTVPath(EQTVDirectory::in, "a.m"));
  // Added twice on purpose: the set drops the repeat and sorts by kind and then path, so a.m comes
  // first although b.m was added before it.
  ctx.addDependentFile(CQTVPath(EQTVDirectory::in, "a.m"));
  ASSERT_EQ(ctx.getDependentFiles().size(), 2u);
  EXPECT_EQ(ctx.getDependentFiles().begin()->Path, "a.m");
  // A copy shares the options and the shared parts, and copies the set.
  CCompileContext copy(ctx);
  EXPECT_EQ(&copy.getOptions(), &o);
  EXPECT_EQ(copy.getDefaultDataType(), ctx.getDefaultDataType());
  // Adding to the copy leaves the original at two entries.
  copy.addDependentFile(CQTVPath(EQTVDirectory::in, "c.m"));
  EXPECT_EQ(ctx.getDependentFiles().size(), 2u);
  EXPECT_TRUE(ctx.getZipFile());
}

} // namespace
