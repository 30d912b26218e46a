// Expression text in its one-line and multi-line forms.
#include <gtest/gtest.h>

#include <sstream>

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"

using namespace MatrixAST;

namespace {
std::shared_ptr<CExpression> dbl(double v) { return make_node<CConstantDouble>(CPos(), v); }
// Each call uses a new visitor and stream, so no indentation or text carries over between two
// expectations.
std::string print(CNode *n, bool multi) {
  std::ostringstream os;
  CVisitor_PrintExpression v(os, 0, multi);
  v.visit(n, "");
  return os.str();
}
} // namespace

TEST(PrintExpression, OneLineAndMultiLine) {
  auto x = make_node<CVariable>(CPos(), "x");
  auto r = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  auto sum = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, r, dbl(2.5));
  // The name is read from the node, which leaves the test to check the layout only. The static
  // cast does no check and relies on makeop_comp_binary returning a COperator.
  auto name = std::static_pointer_cast<COperator>(sum)->Name;
  // Ids are handed out at run time, so expected texts that contain one are put together here.
  std::string ref = "x<" + std::to_string(r->Id) + ">";
  EXPECT_EQ(print(sum.get(), false), name + "(" + ref + ", 2.5)");
  // In the multi-line form each operand has its own line, indented by two, and the space after the
  // comma stays before the line break.
  EXPECT_EQ(print(sum.get(), true), name + "(\n  " + ref + ", \n  2.5\n)");

  // One element stands for the whole matrix, so 7 is printed once with the size 1x3 in front;
  // matrix data below lists its elements without a size.
  auto m = make_node<CMatrix>(dbl(7));
  m->getSize().setConstDimension(1, 3);
  EXPECT_EQ(print(m.get(), false), "CMatrix<1x3>(7)");
  auto data =
      make_node<CMatrixData>(CPos(), std::vector<std::shared_ptr<CExpression>>{dbl(7), dbl(8)},
                             CDataType().set(CDataType::DataType_Float, 64, false, false, -1));
  EXPECT_EQ(print(data.get(), false), "[7, 8]");

  // A call shows its outputs before its inputs.
  auto call = make_node<CFuncCallUser>(CPos(), "f");
  auto y = make_node<CVariable>(CPos(), "y");
  auto out = call->addParamOut(make_node<CVariableRef>(CPos(), y, UseDef_Def));
  auto in = call->addParamIn(dbl(1));
  auto text = print(call.get(), false);
  // rfind with position 0 returns 0 only if the text starts with the pattern. The pattern ends at
  // y< because the Id of the reference follows.
  EXPECT_EQ(text.rfind(call->getClassName() + "<f>(CParameterExpression<Out>(y<", 0), 0u) << text;
  EXPECT_NE(text.find("CParameterExpression<In>(1) )"), std::string::npos) << text;

  // A function closes with one more line than its block.
  auto f = make_node<CFunction>(CPos::create("f.m"));
  f->Name = "f";
  f->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), dbl(1), false));
  std::string body = "CBlock<" + std::to_string(f->Body->Id) + "> {\n  1\n}\n";
  EXPECT_EQ(print(f.get(), false), "function 'f' " + body + "}\n");

  // if/else: both bodies on the line of their keyword.
  auto ifs = make_node<CIfStatement>(CPos());
  auto cond = dbl(1);
  cond->getSize().setType(CSize::SizeType_Scalar);
  auto b1 = make_node<CBlock>(CPos());
  auto b2 = make_node<CBlock>(CPos());
  ifs->AddIf(CPos(), cond, b1);
  ifs->AddElse(CPos(), b2);
  // The line break after the condition and the empty line at the end belong to the expected text.
  EXPECT_EQ(print(ifs.get(), false), "if (1\n)CBlock<" + std::to_string(b1->Id) +
                                         "> {\n}\n else CBlock<" + std::to_string(b2->Id) +
                                         "> {\n}\n\n");
  EXPECT_EQ(print(make_node<CUndefValue>(CPos(), 1).get(), false), "<undef>");
}
