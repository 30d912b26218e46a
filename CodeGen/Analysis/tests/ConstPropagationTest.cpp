// Constant propagation over operator nodes, size queries, uniform matrices
// and intervals; counting, tracing and the recursion guard.
#include <gtest/gtest.h>

#include <sstream>

#include "CodeGen/IR/PassMisc.h"

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/tests/StubOp.h"

using namespace MatrixAST;
using namespace MatrixOperators;
using exp_ptr = std::shared_ptr<CExpression>;

namespace {

exp_ptr dbl(double v) { return make_constdbl(CPos(), v); }
exp_ptr add(exp_ptr a, exp_ptr b) {
  return MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, a, b);
}
double get_constant_value(CNode *n) {
  auto *c = dynamic_cast<CConstantReal *>(n);
  return c ? c->getDouble() : -12345;
}
CDataType f64() { return CDataType().set(CDataType::DataType_Float, 64, false, false, -1); }

struct SRun {
  exp_ptr Result;
  int Count = 0;
  std::shared_ptr<CNode> LastOld, LastNew;
  std::string Trace;
};

// Folds a free expression pointer, as the inference rules do.
SRun fold(exp_ptr e, bool forSize = false, int debug = 0) {
  std::ostringstream trace;
  CVisitor_ConstPropagation v(nullptr, trace);
  v.Options.ForSize = forSize;
  v.Options.DebugLevel = debug;
  v.Root = e;
  v.visit_any(e, "");
  return {e, v.ModificationCount, v.LastOld, v.LastNew, trace.str()};
}

// Passes the second operand through unfolded; folds to the first.
class COpKeepSecond final : public OpTestUtil::CStubOp {
public:
  COpKeepSecond() : CStubOp("keep") {}
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpKeepSecond>(*this); }
  bool ConstPropagation_IgnoreChild(size_t i) override { return i == 1; }
};

// Two rules that rewrite into each other without end.
class COpFlip final : public COp {
public:
  bool Ping = true;
  COpFlip() : COp(OpType_NoComplexity) { OpName = "flip"; }
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpFlip>(*this); }
  void Init(COperator *) override {}
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) override {
    return types.empty() ? CDataType() : types.front();
  }
  void CalcSize(COperator *, CalcFormat::ICalcSize &) override {}
  CValRange CalcValRange(COperator *, CalcFormat::ICalcValRange &) override { return {}; }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) override {}
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                        const SConstPropagationOptions &) override {
    auto op = make_op<COpFlip>();
    op->Ping = !Ping;
    slot = make_node<COperator>(node->Pos, op, node->Child[0].ptr());
    return true;
  }
};

} // namespace

TEST(ConstPropagation, EdgeTable) {
  // Uniform data becomes a filled matrix with the data's format.
  auto seven = make_node<CMatrixData>(CPos(), std::vector<exp_ptr>{dbl(7), dbl(7), dbl(7)}, f64());
  auto r = fold(seven);
  auto *m = dynamic_cast<CMatrix *>(r.Result.get());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->getSize().getConstDimension(), (CSizeConstVec{1, 3}));
  EXPECT_EQ(m->getDT(), seven->getDT());
  EXPECT_EQ(get_constant_value(m->Data.get()), 7);
  EXPECT_TRUE(dynamic_cast<CMatrix *>(
      fold(make_node<CMatrixData>(CPos(), std::vector<exp_ptr>{dbl(4)}, f64())).Result.get()));
  auto mixed = make_node<CMatrixData>(CPos(), std::vector<exp_ptr>{dbl(7), dbl(8)}, f64());
  EXPECT_EQ(fold(mixed).Result, mixed);
  // Not for sizes: a filled matrix is expanded there, unless it is scalar.
  EXPECT_EQ(fold(seven, true).Result, seven);
  auto filled = make_node<CMatrix>(dbl(2));
  filled->getSize().setConstDimension(2, 2);
  EXPECT_TRUE(dynamic_cast<CMatrixData *>(fold(filled, true).Result.get()));
  auto single = make_node<CMatrix>(dbl(2));
  EXPECT_EQ(fold(single, true).Result, single);

  // Size queries: a known count folds, a scalar's does not.
  auto x = make_node<CVariable>(CPos(), "x");
  auto ref = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  ref->getSize().setConstDimension(2, 3);
  auto nd = fold(make_node<CNDimOf>(ref)).Result;
  EXPECT_EQ(get_constant_value(nd.get()), 2);
  auto sref = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  sref->getSize().setType(CSize::SizeType_Scalar);
  EXPECT_TRUE(dynamic_cast<CNDimOf *>(fold(make_node<CNDimOf>(sref)).Result.get()));
  auto dim = fold(make_node<CDimOf>(ref, int32_t(1))).Result;
  EXPECT_EQ(get_constant_value(dim.get()), 3);
  auto size = fold(make_node<CSizeOf>(ref)).Result;
  EXPECT_EQ(exp_to_constvector(size.get()), (CSizeConstVec{2, 3}));
  auto unknown = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  EXPECT_TRUE(dynamic_cast<CDimOf *>(fold(make_node<CDimOf>(unknown, int32_t(0))).Result.get()));

  // Intervals: equal bounds give the bound; a nested begin is flattened.
  auto same = fold(make_node<CAllInterval>(CPos(), dbl(3), dbl(3)));
  EXPECT_EQ(get_constant_value(same.Result.get()), 3);
  auto nested =
      make_node<CAllInterval>(CPos(), make_node<CAllInterval>(CPos(), dbl(1), dbl(2)), dbl(5));
  auto flat = fold(nested);
  EXPECT_EQ(flat.Result, nested);
  EXPECT_FALSE(dynamic_cast<CAllInterval *>(nested->Start.get()));

  // An ignored operand stays unfolded even when constant.
  auto inner = add(dbl(1), dbl(2));
  auto keep = make_node<COperator>(CPos(), make_op<COpKeepSecond>(), add(dbl(3), dbl(4)), inner);
  fold(keep);
  EXPECT_EQ(keep->Child[1].ptr(), inner);
  EXPECT_EQ(get_constant_value(keep->Child[0].get()), 7);

  // Three folds in one expression count once, with its old and new root.
  auto sum = add(add(dbl(1), dbl(2)), add(dbl(3), dbl(4)));
  auto s = fold(sum, false, 1);
  EXPECT_EQ(s.Count, 1);
  EXPECT_EQ(s.LastOld, sum);
  EXPECT_EQ(s.LastNew, s.Result);
  EXPECT_EQ(get_constant_value(s.Result.get()), 10);
  // One trace line per change, in the fixed form.
  std::istringstream lines(s.Trace);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    EXPECT_EQ(line.rfind("ConstPropagation #", 0), 0u) << line;
  }
  EXPECT_EQ(n, 3);
  std::string last = "ConstPropagation #" +
                     std::to_string(CVisitor_ConstPropagation::Breakpoint - 1) + " " +
                     sum->formatId() + ": ";
  EXPECT_NE(s.Trace.find(last), std::string::npos) << s.Trace;
  EXPECT_NE(s.Trace.find(": add(3, 7) => 10\n"), std::string::npos) << s.Trace;
}

TEST(ConstPropagation, ParametersAndChains) {
  // A function's own parameters and global variables passed on stay alone.
  auto f = make_node<CFunction>(CPos::create("f.m"));
  auto x = make_node<CVariable>(CPos(), "x");
  auto param = f->addParam(CPos(), x, InOut_In);
  auto call = make_node<CFuncCallUser>(CPos(), "g");
  auto global = call->addParamIn(make_node<CVariableRef>(CPos(), x, UseDef_Use));
  global->GlobalParameter = true;
  auto plain = call->addParamIn(add(dbl(1), dbl(1)));
  std::ostringstream none;
  auto attempts = [&](std::shared_ptr<CNode> n) {
    CVisitor_ConstPropagation v(f, none);
    int before = CVisitor_ConstPropagation::Breakpoint;
    v.visit_any(n, "");
    return CVisitor_ConstPropagation::Breakpoint - before;
  };
  EXPECT_EQ(attempts(param->getParentNode()), 0);
  EXPECT_EQ(attempts(global), 0);
  attempts(plain);
  EXPECT_EQ(get_constant_value(plain->Exp.get()), 2);
  // Each node offered counts one attempt, a constant too, so that a
  // "breakcp" number names the same attempt: both operands, the sum and its
  // result once more.
  EXPECT_EQ(attempts(add(dbl(1), dbl(2))), 4);

  // Long chains fold: the guard counts rewrites, not tree depth.
  for (int len : {150, 900}) {
    exp_ptr chain = dbl(1);
    for (int i = 1; i < len; ++i)
      chain = add(chain, dbl(1));
    EXPECT_EQ(get_constant_value(fold(chain).Result.get()), len);
  }
}

TEST(ConstPropagationDeathTest, RulesThatRewriteIntoEachOther) {
  auto loop = make_node<COperator>(CPos(), make_op<COpFlip>(), dbl(1));
  EXPECT_EXIT(fold(loop), testing::ExitedWithCode(1), "Infinite recursion in const propagation");
}
