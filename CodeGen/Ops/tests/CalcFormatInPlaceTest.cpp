// Format completion in place: only missing parts are computed, operands
// first, assigned-to positions after the assignment.
#include <gtest/gtest.h>

#include <vector>

#include "CodeGen/Analysis/PassCalcFormat.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Val.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
using namespace MatrixOperators;
using namespace CalcFormat;

namespace {

const CPos P = CPos::create("f.m");

// A scalar double operator that counts its post-processing calls.
class COpCounting final : public COp {
public:
  int *PostSCCCalls;
  int *PostCalcSizeCalls;
  COpCounting(int *postSCC, int *postCalcSize)
      : COp(OpType_NoComplexity), PostSCCCalls(postSCC), PostCalcSizeCalls(postCalcSize) {
    OpName = "count";
  }
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpCounting>(*this); }
  void Init(COperator *) override {}
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) override {
    return CDataType::makeDouble();
  }
  void CalcSize(COperator *, ICalcSize &calc) override { calc.ref().setConstDimension(1, 1); }
  CValRange CalcValRange(COperator *, ICalcValRange &) override {
    CValRange r;
    r.setInterval(0, 1);
    return r;
  }
  void PostSCC(std::shared_ptr<CFunction>, COperator *) override { ++*PostSCCCalls; }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) override {
    ++*PostCalcSizeCalls;
  }
};

std::shared_ptr<CExpression> dbl(double v) { return make_node<CConstantDouble>(P, v); }

// Gives e a complete format that no rule would compute, so that a
// recomputation shows.
void markComplete(const std::shared_ptr<CExpression> &e) {
  e->getDT() = CDataType::makeDouble();
  e->getSize().setConstDimension(1, 1);
  e->getVR().setInterval(-7, 7);
  e->getVR().Computed = true;
}

// Constants keep the type they were made with; other nodes lose it too.
void makeIncomplete(const std::shared_ptr<CExpression> &e, bool clearType = false) {
  if (clearType)
    e->getDT().Type = CDataType::DataType_Unknown;
  e->getSize() = CSize();
  e->getVR() = CValRange();
}

} // namespace

TEST(CalcFormatInPlace, CompletesOnlyWhatIsMissingAndPostProcessesOperators) {
  int postSCC = 0, postSize = 0;
  auto op = make_node<COperator>(P, make_op<COpCounting>(&postSCC, &postSize), dbl(1));
  markComplete(op);
  CalcFormatInPlace(op, nullptr);
  EXPECT_EQ(op->getVR().Lower, -7);
  EXPECT_EQ(postSCC, 0);
  EXPECT_EQ(postSize, 0);

  // Only the value range is missing: type and size stay, and the operator
  // still gets both post-processing steps.
  op->getSize().setConstDimension(2, 2);
  op->getVR() = CValRange();
  CalcFormatInPlace(op, nullptr);
  EXPECT_EQ(op->getVR().Lower, 0);
  EXPECT_EQ(op->getVR().Upper, 1);
  EXPECT_EQ(op->getSize().getConstDimension(), (CSizeConstVec{2, 2}));
  EXPECT_EQ(postSCC, 1);
  EXPECT_EQ(postSize, 1);

  makeIncomplete(op, true);
  CalcFormatInPlace(op, nullptr);
  EXPECT_TRUE(IsFormatComplete(op));
  EXPECT_EQ(op->getDT().Type, CDataType::DataType_Float);
  EXPECT_EQ(op->getSize().getConstDimension(), (CSizeConstVec{1, 1}));
  EXPECT_EQ(postSCC, 2);
  EXPECT_EQ(postSize, 2);
}

TEST(CalcFormatInPlace, RecursiveStopsAtCompleteRootPassDescends) {
  int postSCC = 0, postSize = 0;
  auto child = make_node<COperator>(P, make_op<COpCounting>(&postSCC, &postSize), dbl(5));
  makeIncomplete(child, true);
  auto op = make_node<COperator>(P, make_op<COpCounting>(&postSCC, &postSize), child);
  markComplete(op);
  CalcFormatInPlace_Recursive(op, nullptr);
  EXPECT_FALSE(IsFormatComplete(child));
  EXPECT_EQ(postSCC, 0);

  // The unit-wide walk visits below complete expressions and leaves their
  // own formats alone.
  SOptions options;
  auto tu = make_node<CTranslationUnit>(options);
  auto f = make_node<CFunction>(P);
  tu->InstFunc->insertFunc(f);
  auto body = f->Body;
  body->Statements.push_back(make_node<CExpressionStatement>(P, op, false));
  CPassCalcFormat().start(tu);
  EXPECT_TRUE(IsFormatComplete(child));
  EXPECT_EQ(op->getVR().Lower, -7);
  EXPECT_EQ(postSCC, 1);

  // Incomplete expressions under an ignored statement stay incomplete.
  auto hidden = make_node<COperator>(P, make_op<COpCounting>(&postSCC, &postSize), dbl(6));
  makeIncomplete(hidden, true);
  auto stmt = make_node<CExpressionStatement>(P, hidden, false);
  stmt->Ignore = true;
  body->Statements.push_back(stmt);
  CPassCalcFormat().start(tu);
  EXPECT_FALSE(IsFormatComplete(hidden));
  stmt->Ignore = false;
  CPassCalcFormat().start(tu);
  EXPECT_TRUE(IsFormatComplete(hidden));

  // The declarations are C data by now: an initialiser is left as it is,
  // while the statements are still completed.
  auto init = make_node<COperator>(P, make_op<COpCounting>(&postSCC, &postSize), dbl(8));
  makeIncomplete(init, true);
  auto declared = make_node<CVariable>(P, "c");
  declared->Init = init;
  body->Variables->insert(declared);
  auto used = make_node<COperator>(P, make_op<COpCounting>(&postSCC, &postSize), dbl(9));
  makeIncomplete(used, true);
  body->Statements.push_back(make_node<CExpressionStatement>(P, used, false));
  CPassCalcFormat().start(tu);
  EXPECT_FALSE(IsFormatComplete(init));
  EXPECT_TRUE(IsFormatComplete(used));

  // A complete root of the recursive form with an incomplete root instead.
  makeIncomplete(op, true);
  makeIncomplete(child, true);
  CalcFormatInPlace_Recursive(op, nullptr);
  EXPECT_TRUE(IsFormatComplete(child));
  EXPECT_TRUE(IsFormatComplete(op));
}

namespace {
// Records, at the entry of every expression, whether the assignment above
// it was already complete.
class CVisitor_Order : public CVisitor_CalcFormat {
public:
  std::shared_ptr<CExpression> Watch;
  std::vector<std::pair<int, bool>> Seen;
  using CVisitor_CalcFormat::CVisitor_CalcFormat;
  void visit(std::shared_ptr<CNode> &node, const char *member) override {
    if (node_kind_cast<CExpression>(node.get()))
      Seen.emplace_back(node->Id, IsFormatComplete(Watch));
    CVisitor_CalcFormat::visit(node, member);
  }
};
} // namespace

TEST(CalcFormatInPlace, AssignedToPositionsComeAfterTheAssignment) {
  auto var = make_node<CVariable>(P, "y");
  var->getDT() = CDataType::makeDouble();
  var->getSize().setConstDimension(1, 1);
  auto ref = make_node<CVariableRef>(P, var, UseDef_Def, CVariableRef::Element_Auto);
  int postSCC = 0, postSize = 0;
  auto rhs = make_node<COperator>(P, make_op<COpCounting>(&postSCC, &postSize), dbl(3));
  auto assign = make_node<CAssignExpression>(P, ref, rhs);
  makeIncomplete(rhs, true);
  makeIncomplete(assign, true);
  // The target's size is known; only its range is still open.
  ref->getDT() = CDataType::makeDouble();
  ref->getSize().setConstDimension(1, 1);
  ref->getVR() = CValRange();
  CVisitor_Order v(nullptr, false);
  v.Watch = assign;
  std::shared_ptr<CNode> root = assign;
  v.visit_any(root, "");
  auto one = rhs->Child[0].ptr();
  ASSERT_EQ(v.Seen.size(), 4u);
  EXPECT_EQ(v.Seen[0], std::make_pair(assign->Id, false));
  EXPECT_EQ(v.Seen[1], std::make_pair(rhs->Id, false));
  EXPECT_EQ(v.Seen[2], std::make_pair(one->Id, false));
  EXPECT_EQ(v.Seen[3], std::make_pair(ref->Id, true));
  EXPECT_TRUE(ref->getVR().Computed);
  EXPECT_TRUE(IsFormatComplete(rhs));
  EXPECT_TRUE(IsFormatComplete(assign));
}
