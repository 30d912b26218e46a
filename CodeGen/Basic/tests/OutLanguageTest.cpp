/*
 * Checks how a name such as gnu99 becomes a language number and a variant, and what that pair then
 * answers about headers, keywords, comments and file extension. Two tables hold the expected
 * results. The table of names is used again at the end, where the installed gcc and g++ must
 * accept the -std text made from each name.
 */
#include "CodeGen/Basic/OutLanguage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Lang runs from 1 to 3 for C90, C99 and C11 and from 4 to 6 for C++98, C++03 and C++11. Variant
// is 0 for a plain name, 1 after gnu and 2 after misra-, so "MISRA-C++03" gives 5 and 2.
struct SNameCase {
  const char *Name;
  int Lang;
  int Variant;
};

// Every accepted spelling, with the prefixes and mixed case.
const SNameCase NameCases[] = {
    {"c90", 1, 0},       {"c89", 1, 0},         {"iso9899:1990", 1, 0}, {"iso9899:199409", 1, 0},
    {"c99", 2, 0},       {"c9x", 2, 0},         {"iso9899:1999", 2, 0}, {"iso9899:199x", 2, 0},
    {"c11", 3, 0},       {"c1x", 3, 0},         {"iso9899:2011", 3, 0}, {"c++98", 4, 0},
    {"c++03", 5, 0},     {"c++11", 6, 0},       {"c++0x", 6, 0},        {"C99", 2, 0},
    {"GNU99", 2, 1},     {"gnu90", 1, 1},       {"gnu11", 3, 1},        {"gnu1x", 3, 1},
    {"GNU++98", 4, 1},   {"gnu++03", 5, 1},     {"gnu++0x", 6, 1},      {"misra-c90", 1, 2},
    {"misra-c99", 2, 2}, {"MISRA-C++03", 5, 2}, {"misra-c++11", 6, 2},  {"ISO9899:1999", 2, 0},
};

TEST(OutLanguage, AcceptsEveryName) {
  for (const SNameCase &c : NameCases) {
    COutLanguage l;
    EXPECT_TRUE(l.set(c.Name)) << c.Name;
    EXPECT_EQ(l.Lang, c.Lang) << c.Name;
    EXPECT_EQ(l.Variant, c.Variant) << c.Name;
  }
}

TEST(OutLanguage, RejectsOtherNames) {
  for (const char *name :
       {"gnu++", "misra-", "opencl", "c17", "", "c", "gnu", "c++14", " c99", "misra-gnu99"}) {
    // Starts as C11 so that a refused name is seen to clear the language to 0 and not to leave the
    // old one. Blanks are not trimmed, and the two prefixes cannot be combined.
    COutLanguage l(3, 0);
    EXPECT_FALSE(l.set(name)) << name;
    EXPECT_EQ(l.Lang, 0) << name;
    EXPECT_EQ(l.getFileExt(), "") << name;
  }
  COutLanguage l;
  EXPECT_FALSE(l.set("gnu++"));
  EXPECT_EQ(l.Variant, 1); // the prefix's variant stays
  EXPECT_FALSE(l.set("misra-"));
  EXPECT_EQ(l.Variant, 2);
}

struct SQueryCase {
  const char *Name;
  // Strict is the expected answer of two queries, strictRoundBrackets and useZQVTypes.
  bool StdInt, StdBool, Bool, SingleLine, Restrict, VoidArg, Strict;
  const char *Keyword;
  const char *Ext;
  const char *GNU;
};

// The variant can change an answer in both directions: gnu90 gains // comments and restrict over
// c90, while misra-c++98 loses the // comments of c++98. The -std text ignores misra- and uses the
// newer spelling, so gnu++0x gives gnu++11.
const SQueryCase QueryCases[] = {
    // name      stdint stdbool bool  //    restr  void   strict keyword         ext     -std
    {"c90", false, false, false, false, false, true, false, "restrict", ".c", "c90"},
    {"gnu90", true, false, true, true, true, true, false, "__restrict__", ".c", "gnu90"},
    {"misra-c90", true, false, true, false, false, true, true, "restrict", ".c", "c90"},
    {"c99", true, true, true, true, true, true, false, "restrict", ".c", "c99"},
    {"gnu99", true, true, true, true, true, true, false, "restrict", ".c", "gnu99"},
    {"c11", true, true, true, true, true, true, false, "restrict", ".c", "c11"},
    {"c++98", false, false, true, true, false, false, false, "restrict", ".cpp", "c++98"},
    {"misra-c++98", true, false, true, false, false, true, true, "restrict", ".cpp", "c++98"},
    {"gnu++98", true, false, true, true, true, false, false, "__restrict__", ".cpp", "gnu++98"},
    {"c++03", false, false, true, true, false, false, false, "restrict", ".cpp", "c++03"},
    {"c++11", true, false, true, true, false, false, false, "restrict", ".cpp", "c++11"},
    {"gnu++0x", true, false, true, true, true, false, false, "__restrict__", ".cpp", "gnu++11"},
};

TEST(OutLanguage, Queries) {
  for (const SQueryCase &c : QueryCases) {
    COutLanguage l;
    // Stops at a refused name, since the queries below would then describe no language.
    ASSERT_TRUE(l.set(c.Name)) << c.Name;
    EXPECT_EQ(l.hasStdIntH(), c.StdInt) << c.Name;
    EXPECT_EQ(l.hasStdBoolH(), c.StdBool) << c.Name;
    EXPECT_EQ(l.hasBool(), c.Bool) << c.Name;
    EXPECT_EQ(l.hasSingleLineComment(), c.SingleLine) << c.Name;
    EXPECT_EQ(l.hasRestrict(), c.Restrict) << c.Name;
    EXPECT_EQ(l.useVoidFunctionArgument(), c.VoidArg) << c.Name;
    EXPECT_EQ(l.strictRoundBrackets(), c.Strict) << c.Name;
    EXPECT_EQ(l.useZQVTypes(), c.Strict) << c.Name;
    EXPECT_EQ(l.getRestrictKeyword(), c.Keyword) << c.Name;
    EXPECT_EQ(l.getFileExt(), c.Ext) << c.Name;
    EXPECT_EQ(l.getGNUString(), c.GNU) << c.Name;
  }
}

TEST(OutLanguage, UnknownAndOpenCL) {
  COutLanguage unknown;
  EXPECT_EQ(unknown.Lang, 0);
  EXPECT_STREQ(unknown.getName(), "Unknown");
  EXPECT_EQ(unknown.getFileExt(), "");
  EXPECT_EQ(unknown.getGNUString(), "");
  EXPECT_FALSE(unknown.hasStdIntH());
  // Reached only by number here, because set() refuses the name "opencl".
  COutLanguage cl(7, 0);
  EXPECT_EQ(cl.getFileExt(), ".cl");
  EXPECT_EQ(cl.getGNUString(), "cl");
  EXPECT_TRUE(cl.isC(1999));
  COutLanguage cpp;
  cpp.set("c++11");
  EXPECT_TRUE(cpp.isCPP(2011));
  EXPECT_FALSE(cpp.isC(0));
  EXPECT_TRUE(cpp.isCXX(2011));
  // C++11 would pass for 2010 if the year were a minimum, so isCXX does not treat it as one.
  EXPECT_FALSE(cpp.isCXX(2010));
  EXPECT_STREQ(cpp.getName(), "C++11 (ISO/IEC 14882:2011)");
}

// Asks the shell whether the command can be found, where status 0 means yes. The name goes into
// the command line unquoted, so it must be a single plain word.
bool haveProgram(const char *name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The makefile writes getGNUString after "-std=": the compiler must know it.
TEST(OutLanguage, CompilersAcceptStdText) {
  if (!haveProgram("gcc") || !haveProgram("g++"))
    GTEST_SKIP() << "gcc/g++ missing";
  // Must be a writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/zqv_outlang_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string empty = std::string(dir) + "/empty.c";
  std::ofstream(empty).close();
  for (const SNameCase &c : NameCases) {
    COutLanguage l;
    ASSERT_TRUE(l.set(c.Name));
    // The -x option sets the language regardless of the extension, so one empty .c file serves
    // both compilers.
    const std::string compiler = l.isCPPLang() ? "g++ -x c++" : "gcc -x c";
    const std::string cmd =
        compiler + " -std=" + l.getGNUString() + " -fsyntax-only " + empty + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << c.Name << ": " << cmd;
  }
  // rmdir removes only an empty directory, so the file has to go first.
  std::remove(empty.c_str());
  rmdir(dir);
}

} // namespace
