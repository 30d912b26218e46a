/*
 * Checks how a text such as <lib>/sub/f.m splits into a folder kind and a relative path, and how
 * that pair is formatted, ordered and resolved to a file name. Parsing, ordering and renaming work
 * on the path alone, while resolution also needs a compile context built from options and an
 * installation folder. Input and output resolution are tested separately because one kind can lead
 * to different folders.
 */
#include "CodeGen/Basic/QTVPath.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using D = EQTVDirectory;

TEST(QTVPath, KindNames) {
  // The position in this array is the expected enum value, so report must be 3 and system 12; a
  // kind inserted in between shifts the later ones.
  const char *names[] = {"bin",    "base",           "cglib",       "report", "lib",
                         "mdllib", "outputtemplate", "matlabcoder", "cwd",    "in",
                         "out",    "cache",          "system"};
  for (int i = 0; i <= 12; ++i)
    EXPECT_EQ((int)CQTVPath::str2QTVDirectory(names[i]), i) << names[i];
  EXPECT_EQ(CQTVPath::str2QTVDirectory(""), D::cwd);
  EXPECT_EQ(CQTVPath::str2QTVDirectory("OUT"), D::invalid);
  EXPECT_EQ((int)D::invalid, 14);
  EXPECT_EQ(CQTVPath::formatDirectory(D::cglib), "cglib");
  EXPECT_EQ(CQTVPath::formatDirectory(D::cwd), "");
  EXPECT_EQ(CQTVPath::formatDirectory(D::in), "");
  EXPECT_EQ(CQTVPath::formatDirectory(D::out), "");
}

struct SParseCase {
  const char *Text;
  D Default;
  D Kind;
  const char *Path;
  const char *Format; // nullptr: not formattable
};

TEST(QTVPath, ParseAndFormat) {
  // A tag names a folder only when a slash follows the bracket: <lib>/sub/f.m has kind lib, but
  // <lib> alone is a system header called lib. Untagged text takes the Default column.
  const SParseCase cases[] = {
      {"<out>/x/y.c", D::cwd, D::out, "x/y.c", "x/y.c"},
      {"<cglib>/zqv_codegen.h", D::cwd, D::cglib, "zqv_codegen.h", "<cglib>/zqv_codegen.h"},
      {"<out>/.", D::cwd, D::out, ".", "."},
      {"<foo>/x", D::cwd, D::invalid, "x", nullptr},
      {"<>/x", D::cwd, D::cwd, "x", "x"},
      {"", D::in, D::in, "", ""},
      {"a/b.m", D::in, D::in, "a/b.m", "a/b.m"},
      {"<stdio.h>", D::cwd, D::system, "stdio.h", "<stdio.h>"},
      {"<out>", D::cwd, D::system, "out", "<out>"},
      {"<lib>", D::cwd, D::system, "lib", "<lib>"},
      {"<lib>/sub/f.m", D::in, D::lib, "sub/f.m", "<lib>/sub/f.m"},
      {"<cache>/a", D::cwd, D::cache, "a", "<cache>/a"},
      {"<base>//abs", D::cwd, D::base, "abs", "<base>/abs"},
  };
  for (const SParseCase &c : cases) {
    CQTVPath p;
    p.setParse(c.Text, c.Default);
    EXPECT_EQ(p.Directory, c.Kind) << c.Text;
    EXPECT_EQ(p.Path.string(), c.Path) << c.Text;
    if (c.Format) {
      EXPECT_EQ(p.format(), c.Format) << c.Text;
    }
  }
  // Text that matches neither form leaves the path unchanged.
  CQTVPath keep(D::lib, "old");
  keep.setParse("<abc", D::in);
  EXPECT_EQ(keep, CQTVPath(D::lib, "old"));
}

TEST(QTVPath, Ordering) {
  // The kind decides first, lib before out; within out the path text does, so a comes before a/b.
  std::set<CQTVPath> s = {CQTVPath(D::out, "b"), CQTVPath(D::out, "a/b"), CQTVPath(D::out, "a"),
                          CQTVPath(D::lib, "b")};
  std::vector<CQTVPath> v(s.begin(), s.end());
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], CQTVPath(D::lib, "b"));
  EXPECT_EQ(v[1], CQTVPath(D::out, "a"));
  EXPECT_EQ(v[2], CQTVPath(D::out, "a/b"));
  EXPECT_EQ(v[3], CQTVPath(D::out, "b"));
  // Bytes compare unsigned: a high byte sorts after ASCII.
  EXPECT_LT(CQTVPath(D::out, "z"), CQTVPath(D::out, "\xe4"));
}

TEST(QTVPath, ReplaceFilename) {
  CQTVPath p(D::cglib, "dir/a.c");
  EXPECT_EQ(p.replaceFilenameCopy("b.h"), CQTVPath(D::cglib, "dir/b.h"));
  EXPECT_EQ(p.Path, "dir/a.c");
}

TEST(QTVPath, Resolution) {
  SOptions o;
  o.OutLanguage->set("c99");
  o.In = "src/prog.m";
  o.OutDir = "gen";
  // The context keeps a reference to the options, so o must outlive it. The trailing /../.. climbs
  // from bin/linux64 to the installation root.
  CCompileContext ctx(o, "/opt/zqv/bin/linux64/../..");
  EXPECT_EQ(ctx.getBasePath(), "/opt/zqv/");

  EXPECT_EQ(CQTVPath(D::cwd, "").resolveInputFilePath(ctx), "src/prog.m");
  EXPECT_EQ(CQTVPath(D::cwd, "x/../f.m").resolveInputFilePath(ctx), "src/f.m");
  EXPECT_EQ(CQTVPath(D::lib, "f.m").resolveInputFilePath(ctx),
            "/opt/zqv/CodeGenData/MatrixLib/f.m");
  EXPECT_EQ(CQTVPath(D::in, "f.m").resolveInputFilePath(ctx), "src/f.m");

  EXPECT_EQ(CQTVPath(D::cwd, "").resolveOutputFilePath(ctx), "gen/prog.c");
  // For output a cglib file lands in OutDir; the same path resolved for input, below, is found in
  // the installation's CodeGenLib.
  EXPECT_EQ(CQTVPath(D::cglib, "zqv_codegen.h").resolveOutputFilePath(ctx), "gen/zqv_codegen.h");
  EXPECT_EQ(CQTVPath(D::cglib, "zqv_codegen.h").resolveInputFilePath(ctx),
            "/opt/zqv/CodeGenLib/zqv_codegen.h");
  EXPECT_EQ(CQTVPath(D::out, "./a.c").resolveOutputFilePath(ctx), "gen/a.c");
  EXPECT_EQ(CQTVPath(D::report, "r.css").resolveFilePath(ctx), "/opt/zqv/CodeGenData/Report/r.css");
  EXPECT_EQ(CQTVPath(D::lib, "/abs/f.m").resolveInputFilePath(ctx), "/abs/f.m");
  EXPECT_EQ(CQTVPath(D::outputtemplate, "").getDirectory(ctx),
            "/opt/zqv/CodeGenData/OutputTemplate");
}

TEST(QTVPathDeathTest, SystemKindHasNoFolder) {
  SOptions o;
  o.In = "a.m";
  CCompileContext ctx(o, "/opt/zqv");
  // Each death statement runs in a child process, so the first abort does not keep the second
  // check from running.
  EXPECT_DEATH(CQTVPath(D::system, "stdio.h").resolveFilePath(ctx), "Assertion failed: false");
  EXPECT_DEATH(CQTVPath(D::invalid, "x").format(), "Assertion failed");
}

} // namespace
