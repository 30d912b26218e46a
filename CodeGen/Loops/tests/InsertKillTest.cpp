// Kill statements before assignments that overwrite a whole variable
// without reading it.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Loops/Visitor_InsertKill.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace {

// Builds a function with two 3x3 matrices, x and y, runs CVisitor_InsertKill over it and checks
// where kill statements appear. Targets and operands are references marked as a use or a
// definition, which is how an assignment shows whether it reads the variable it overwrites. After
// the pass, kills() turns a block into a string with one mark per statement, so a single
// comparison checks both the number and the position of the kills.
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

class InsertKill : public ::testing::Test {
protected:
  // Must come before X and Y, whose initialisers insert into this function's body.
  std::shared_ptr<CFunction> F = make_node<CFunction>(CPos::create("f.m"));
  std::shared_ptr<CVariable> X = var("x");
  std::shared_ptr<CVariable> Y = var("y");

  std::shared_ptr<CVariable> var(const std::string &name) {
    auto v = F->Body->Variables->insert(CPos(), name);
    v->getDT() = D;
    v->getSize().setConstDimension(CSizeConstVec{3, 3});
    return v;
  }
  static std::shared_ptr<CVariableRef> ref(const std::shared_ptr<CVariable> &v, EUseDef ud) {
    auto r = make_node<CVariableRef>(CPos(), v, ud);
    r->Format = MatrixAST::clone(v->Format);
    return r;
  }
  // x(:, :) or x(1, 1) as a target.
  static std::shared_ptr<CExpression> indexed(const std::shared_ptr<CVariable> &v, bool whole) {
    auto lv = make_node<CArrayAccessLValue>(
        CPos(), CArrayAccessBase::Type_SubscriptAccess, ref(v, UseDef_Use), ref(v, UseDef_Def),
        std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1),
                                                  make_constdbl(CPos(), 1)});
    // Both indices are 1 in either case; these flags alone tell x(:, :) from x(1, 1).
    lv->FullWidthAccess = {whole, whole};
    lv->Format = MatrixAST::clone(v->Format);
    return lv;
  }
  static std::shared_ptr<CStatement> assign(std::shared_ptr<CExpression> left,
                                            std::shared_ptr<CExpression> right) {
    return make_assignstatement(CPos(), left, right, false);
  }
  void run() { CVisitor_InsertKill().visit(F.get(), ""); }
  // The killed variable of each statement of the block, "-" for others.
  static std::string kills(const std::shared_ptr<CBlock> &b) {
    std::string r;
    for (auto &s : b->Statements) {
      auto *k = dyn_cast<CVarKillStatement>(s.get());
      r += k ? k->Vref->getVar()->Name + " " : "- ";
    }
    return r;
  }
};

TEST_F(InsertKill, WholeOverwritesWithoutReadingKillTheOldValue) {
  auto &body = F->Body->Statements;
  body.push_back(assign(ref(X, UseDef_Def), ref(Y, UseDef_Use)));
  body.push_back(assign(ref(X, UseDef_Def),
                        MatrixOperators::makeop_scalar_binary_noopt(
                            CPos(), SO::Add, ref(X, UseDef_Use), make_constdbl(CPos(), 1))));
  body.push_back(assign(indexed(Y, true), ref(X, UseDef_Use)));
  body.push_back(assign(indexed(Y, false), ref(X, UseDef_Use)));
  run();
  // Four assignments become six statements. x = y and y(:, :) = x each get a kill in front; x = x
  // + 1 still reads the old x, and y(1, 1) = x replaces one element of nine.
  EXPECT_EQ(kills(F->Body.ptr()), "x - - y - - ");
  auto *kill = dyn_cast<CVarKillStatement>(F->Body->Statements.front().get());
  // The reference counts neither as a use nor as a definition.
  EXPECT_EQ(kill->Vref->UseDef, UseDef_Pseudo);
  // The reference loses its type and size too, although x itself is a 3x3 matrix.
  EXPECT_EQ(kill->Vref->getDT().Type, CDataType::DataType_Undef);
  EXPECT_EQ(kill->Vref->getSize().Type, CSize::SizeType_Undef);
}

TEST_F(InsertKill, StructFieldsKeepTheRestAliveAndNestedBlocksGetTheirs) {
  auto field = make_node<CStructAccess>(CPos(), ref(X, UseDef_Def), nullptr, "f");
  // Writing x.f leaves the other fields of x valid, so a kill of x would discard live data.
  F->Body->Statements.push_back(assign(field, make_constdbl(CPos(), 1)));
  auto inner = make_node<CBlock>(CPos());
  inner->Statements.push_back(assign(ref(Y, UseDef_Def), make_constdbl(CPos(), 2)));
  auto ifs = make_node<CIfStatement>(CPos());
  ifs->AddIf(CPos(), make_constdbl(CPos(), 1), inner);
  F->Body->Statements.push_back(ifs);
  run();
  EXPECT_EQ(kills(F->Body.ptr()), "- - ");
  // The kill goes into the inner block, directly before its assignment, and not in front of the if
  // statement.
  EXPECT_EQ(kills(inner), "y - ");
}

} // namespace
