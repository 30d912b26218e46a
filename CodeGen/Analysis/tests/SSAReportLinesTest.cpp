// Where the pseudo line of a phi or pi statement goes, and its text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_SSA.h"

using namespace MatrixAST;

namespace {
struct Seq {
  std::shared_ptr<std::string> File = std::make_shared<std::string>("t.m");
  std::shared_ptr<CVariable> Var = make_node<CVariable>(CPos(), "s");
  std::vector<std::shared_ptr<CStatement>> Stmts;

  // A real statement on lines [begin, end]; line 0 leaves it without position.
  Seq &real(uint64_t begin, uint64_t end) {
    CPos pos = begin ? CPos(File, SLineCol(begin, 1), SLineCol(end, 5)) : CPos();
    Stmts.push_back(make_node<CEmptyStatement>(pos));
    return *this;
  }
  Seq &phi() {
    Stmts.push_back(
        make_node<CPhiStatement>(CPos(), make_node<CVariableRef>(CPos(), Var, UseDef_Def)));
    return *this;
  }
};

CPassMakeSSA::SSpecialLinePlace place(const Seq &s, size_t p, uint64_t blockLine = 4) {
  return CPassMakeSSA::placeSpecialLine(s.Stmts, p, blockLine);
}
} // namespace

TEST(SSAReportLines, Placement) {
  // Two phis at the top of a join block go before its first real line.
  Seq join;
  join.phi().phi().real(6, 6);
  EXPECT_EQ(place(join, 0).Line, 6u);
  EXPECT_EQ(place(join, 0).Idx, -2);
  EXPECT_EQ(place(join, 1).Idx, -1);

  // After a statement: after its end line, at its distance.
  Seq after;
  after.real(3, 5).phi().phi();
  EXPECT_EQ(place(after, 1).Line, 5u);
  EXPECT_EQ(place(after, 1).Idx, 1);
  EXPECT_EQ(place(after, 2).Idx, 2);

  // The statement before wins over the one after.
  Seq both;
  both.real(2, 2).phi().real(8, 8);
  EXPECT_EQ(place(both, 1).Line, 2u);
  EXPECT_EQ(place(both, 1).Idx, 1);

  // Without complete positions: after the block's begin line, or line 1.
  Seq none;
  none.real(0, 0).phi();
  EXPECT_EQ(place(none, 1).Line, 4u);
  EXPECT_EQ(place(none, 1).Idx, 2);
  EXPECT_EQ(place(none, 1, 0).Line, 1u);
}

TEST(SSAReportLines, PhiText) {
  auto var = make_node<CVariable>(CPos(), "s");
  auto phi = make_node<CPhiStatement>(CPos(), make_node<CVariableRef>(CPos(), var, UseDef_Def));
  phi->Exp->Use.push_back(make_node<CVariableRef>(CPos(), var, UseDef_Use));
  phi->Exp->Use.push_back(make_node<CVariableRef>(CPos(), var, UseDef_Use));
  CMatrixParserTokenBuilder b(3, -1, "  ");
  CPassMakeSSA::CVisitor_FormatSpecialLine(b).visit(phi.get(), "");
  EXPECT_EQ(b.Text, "  s = phi(s, s)");
  EXPECT_EQ(phi->Exp->Def->Pos.Begin, SLineCol(3, -1, 3));
  EXPECT_EQ(phi->Exp->Def->Pos.End, SLineCol(3, -1, 4));
  EXPECT_EQ(phi->Exp->Use[1]->Pos.Begin, SLineCol(3, -1, 14));
  std::vector<ETokenType> kinds;
  for (auto &t : b.Tokens)
    kinds.push_back(t.kind);
  EXPECT_EQ(kinds,
            (std::vector<ETokenType>{TokenType_Variable, TokenType_Operator, TokenType_Function,
                                     TokenType_Operator, TokenType_Variable, TokenType_Separator,
                                     TokenType_Variable, TokenType_Operator}));
}

TEST(SSAReportLinesDeathTest, UnknownNodeAndEmptyPiece) {
  CMatrixParserTokenBuilder b(1, 1);
  EXPECT_DEATH(b.addStr("", TokenType_Operator), "SubStr.size\\(\\) > 0");
  auto stmt = make_node<CEmptyStatement>(CPos());
  EXPECT_DEATH(CPassMakeSSA::CVisitor_FormatSpecialLine(b).visit(stmt.get(), ""), "false");
}
