#include "qblib2/Misc/SharedMisc.h"

#include "ToolRun.h"

#include <gtest/gtest.h>

namespace {

std::string S(const TQBString<char> &s) { return s; }

TEST(CLang, FormatCChar) {
  EXPECT_EQ(S(CLang::FormatCChar('a')), "'a'");
  EXPECT_EQ(S(CLang::FormatCChar('\'')), "'\\''");
  EXPECT_EQ(S(CLang::FormatCChar('"')), "'\\\"'");
  EXPECT_EQ(S(CLang::FormatCChar('\n')), "'\\n'");
  EXPECT_EQ(S(CLang::FormatCChar('\0')), "'\\000'");
  EXPECT_EQ(S(CLang::FormatCChar('\xE4')), "'\\344'");
}

TEST(CLang, FormatCString) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"a\"b'", "\"a\\\"b'\""},
      {"\\\n\r\t", "\"\\\\\\n\\r\\t\""},
      {std::string("\x01\0"
                   "7",
                   3),
       "\"\\001\\0007\""},
      {"\xE4\x7F", "\"\\344\x7F\""},
      {"?\?/", "\"?\\?/\""},
      {"?\?\?=", "\"?\\?\\?=\""},
      {"?a?", "\"?a?\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(S(CLang::FormatCString(TPLCSTR<char>(c.in.data(), c.in.size()))), c.out) << c.in;
}

TEST(CLang, FormatCDefine) {
  EXPECT_EQ(S(CLang::FormatCDefine("N", "1")), "#define \tN\t1\n");
  EXPECT_EQ(S(CLang::FormatCDefine("M(x)", "a\nb")), "#define \tM(x)\ta\\\nb\n");
}

TEST(CLang, EscapeCFuncName) {
  struct Case {
    const char *in;
    const char *out;
  };
  const Case cases[] = {
      {"a.b", "a_x2e_b"}, {"a b", "a_x20_b"}, {"a\tb", "a_x9_b"}, {"\xE4", "_xffffffe4_"},
      {"", ""},           {"ok_9", "ok_9"},   {"9x", "_x39_x"},   {"a9", "a9"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(S(CLang::EscapeCFuncName(c.in)), c.out) << c.in;
}

TEST(CLang, IntendLines) {
  EXPECT_EQ(S(CLang::IntendLines("a\nb\n", "  ")), "  a\n  b\n");
  EXPECT_EQ(S(CLang::IntendLines("a\nb", "  ")), "  a\n  b");
  EXPECT_EQ(S(CLang::IntendLines("", "\t")), "\t");
  EXPECT_EQ(S(CLang::IntendLines("x\n\ny", "")), "x\n\ny");
}

TEST(CLang, ParseInclude) {
  const std::string text = "#include <test1.h>\n#include \"test2.h\"\n  #  include \"test3.h\"  \n";
  EXPECT_EQ(CLang::ParseInclude(text, true, false), (std::vector<std::string>{"test1.h"}));
  EXPECT_EQ(CLang::ParseInclude(text, false, true),
            (std::vector<std::string>{"test2.h", "test3.h"}));
  EXPECT_EQ(CLang::ParseInclude(text, true, true),
            (std::vector<std::string>{"test1.h", "test2.h", "test3.h"}));
  EXPECT_TRUE(CLang::ParseInclude(text, false, false).empty());

  const std::string notFound =
      "/* #include <a.h> */\nint x; #include <b.h>\n#include<c.h>\n// #include \"d.h\"\n";
  EXPECT_TRUE(CLang::ParseInclude(notFound, true, true).empty());
  // Quoted ones follow the angle ones, whatever the line order.
  EXPECT_EQ(CLang::ParseInclude("#include \"q.h\"\r\n#include <a.h>\r\n", true, true),
            (std::vector<std::string>{"a.h", "q.h"}));
}

// Every byte value and the trigraph sequences, compiled by real C and C++
// compilers in strict modes, must come back byte for byte.
TEST(CLang, FormatCStringCompilesBackToTheSameBytes) {
  std::vector<std::string> pieces;
  // Strict C90 limits a literal to 509 characters: four literals of 64 bytes.
  for (int start = 0; start < 256; start += 64) {
    std::string p;
    for (int c = start; c < start + 64; ++c)
      p.push_back(static_cast<char>(c));
    pieces.push_back(p);
  }
  for (const char *t : {"?\?/", "?\?=", "?\?!", "?\?(", "?\?)", "?\?'", "?\?<", "?\?>", "?\?-",
                        "?\?\?/", "?\?\?\?=x"})
    pieces.emplace_back(t);

  std::string expected;
  std::string src = "#include <stdio.h>\nstruct piece { const char* p; unsigned n; };\n"
                    "static const struct piece pieces[] = {\n";
  for (const std::string &p : pieces) {
    const std::string lit = S(CLang::FormatCString(TPLCSTR<char>(p.data(), p.size())));
    src += "  { " + lit + ", sizeof " + lit + " - 1 },\n";
    expected += p;
  }
  src += "  { 0, 0 }\n};\nint main(void)\n{\n  unsigned i;\n"
         "  for (i = 0; pieces[i].p; ++i)\n    fwrite(pieces[i].p, 1, pieces[i].n, stdout);\n"
         "  return 0;\n}\n";

  const std::string dir = zqvtest::scratchDir("cstring");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(zqvtest::writeFile(dir + "/t.c", src));
  ASSERT_TRUE(zqvtest::writeFile(dir + "/t.cpp", src));
  struct Compiler {
    const char *prog;
    std::string cmd;
  };
  const Compiler compilers[] = {
      {"gcc", "gcc -std=c90 -pedantic-errors -Wall -Werror -o '" + dir + "/tc' '" + dir + "/t.c'"},
      {"g++",
       "g++ -std=c++98 -pedantic-errors -Wall -Werror -o '" + dir + "/tcpp' '" + dir + "/t.cpp'"},
  };
  int ran = 0;
  for (const Compiler &c : compilers) {
    if (!zqvtest::haveProgram(c.prog))
      continue;
    std::string log;
    ASSERT_EQ(zqvtest::run(c.cmd + " 2>&1", &log), 0) << log;
    const std::string exe = dir + (std::string(c.prog) == "gcc" ? "/tc" : "/tcpp");
    std::string out;
    ASSERT_EQ(zqvtest::run("'" + exe + "'", &out), 0);
    EXPECT_EQ(out, expected) << c.prog;
    ++ran;
  }
  zqvtest::run("rm -rf '" + dir + "'");
  if (ran == 0)
    GTEST_SKIP() << "no C compiler";
}

} // namespace
