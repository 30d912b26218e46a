/*
 * Runs failing assertions in child processes and matches what they print to standard error: the
 * condition, the trace of enclosing nodes and the note about the XML dump. A helper builds nested
 * operator nodes, so that each test knows how many trace lines to expect. The last test also looks
 * at the file the child leaves in the working directory.
 */
#include "CodeGen/Basic/Assert.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Report/PassPrint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace MatrixAST;

namespace {

// Returns the outermost node and hands back the deepest through innermost; depth 3 makes one leaf
// and wraps it twice.
std::shared_ptr<COperator> chain(int depth, std::shared_ptr<COperator> *innermost) {
  std::shared_ptr<COperator> node = make_node<COperator>(CPos::create("deep.m"), nullptr, nullptr);
  *innermost = node;
  for (int i = 1; i < depth; ++i)
    node = make_node<COperator>(CPos::create("deep.m"), nullptr, node);
  return node;
}

TEST(AssertDeathTest, ConditionOnly) {
  EXPECT_DEATH(QTV_ASSERT(1 + 1 == 3),
               "^Assertion failed: 1 \\+ 1 == 3, file .*AssertTest.cpp, line [0-9]+\n$");
}

// The pattern ends right after 25 lines, so a 26th line from the 30 nodes would break the match.
TEST(AssertDeathTest, TraceIsCutAt25Nodes) {
  std::shared_ptr<COperator> inner;
  auto root = chain(30, &inner);
  const std::string line = "\tId[0-9]+\tdeep.m\t[^\n]*\n";
  std::string twentyFive;
  for (int i = 0; i < 25; ++i)
    twentyFive += line;
  EXPECT_DEATH(QTV_ASSERT_NODE(false, inner.get()),
               "^Assertion failed: false, file [^\n]*, line [0-9]+\n\nNode trace:\n" + twentyFive +
                   "$");
  // A short chain ends at the node without parent.
  std::shared_ptr<COperator> inner3;
  auto root3 = chain(3, &inner3);
  EXPECT_DEATH(qtv_assert_impl("x", "f.cpp", 7, std::shared_ptr<CNode>(inner3)),
               "^Assertion failed: x, file f.cpp, line 7\n\nNode trace:\n" + line + line + line +
                   "$");
}

TEST(AssertDeathTest, WritesAssertXmlAndAborts) {
  char tmpl[] = "/tmp/zqv_assert_XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::filesystem::path cwd = std::filesystem::current_path();
  // Changed before the child starts, which inherits it and so writes assert.xml into the temporary
  // directory.
  std::filesystem::current_path(dir);
  std::shared_ptr<COperator> inner;
  auto root = chain(4, &inner);
  EXPECT_EXIT(
      {
        installAssertXML();
        qtv_assert_setroot(root);
        QTV_ASSERT_NODE(2 < 1, inner);
      },
      testing::KilledBySignal(SIGABRT),
      "Node trace:\n(\t[^\n]*\n){4}Writing AST to assert.xml file\n$");
  ASSERT_TRUE(std::filesystem::exists(dir / "assert.xml"));
  std::ifstream in(dir / "assert.xml");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("<?xml"), std::string::npos);
  // The XML is checked for being well formed where xmllint is installed, and the check is skipped
  // elsewhere.
  if (std::system("command -v xmllint > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout " + (dir / "assert.xml").string()).c_str()), 0);
  }

  // Without a living root nothing is written.
  std::filesystem::remove(dir / "assert.xml");
  // Registering a root does not keep it alive: r is released at the end of the inner block, before
  // the assertion fails.
  EXPECT_EXIT(
      {
        installAssertXML();
        {
          std::shared_ptr<COperator> gone;
          auto r = chain(2, &gone);
          qtv_assert_setroot(r);
        }
        QTV_ASSERT(false);
      },
      testing::KilledBySignal(SIGABRT), "^Assertion failed: false, file [^\n]*, line [0-9]+\n$");
  EXPECT_FALSE(std::filesystem::exists(dir / "assert.xml"));
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
}

} // namespace
