/*
 * Checks that appending to a group token returns the same group, so that calls chain, and that a
 * bare string gets its type from its text, "," becoming a separator and "+" an operator.
 */
#include <gtest/gtest.h>

#include "CodeGen/COutput/Token.h"

TEST(Token, GroupsTerminalsAndChecks) {
  auto g = std::make_shared<SOutToken>(MatrixAST::CPos::create("a.m"));
  EXPECT_FALSE(g->isTerminal());
  EXPECT_EQ(g->Type, Group);
  auto t = std::make_shared<SOutToken>("x", Identifier);
  EXPECT_TRUE(t->isTerminal());
  EXPECT_EQ(t->SrcPos.Instance, -1);
  auto r = g << t << std::string(",") << std::string("+");
  EXPECT_EQ(r, g);
  ASSERT_EQ(g->Child.size(), 3u);
  EXPECT_EQ(g->Child[1]->Type, Separator);
  EXPECT_EQ(g->Child[2]->Type, Operator);

  // Each failed check ends the process, so these statements run in a child process whose error
  // output is matched.
  EXPECT_DEATH(t << std::make_shared<SOutToken>("y", Identifier), "!t1->isTerminal()");
  EXPECT_DEATH(g << std::shared_ptr<SOutToken>(), "t2");
  EXPECT_DEATH(SOutToken("", Number), "Str.size\\(\\) > 0");
}
