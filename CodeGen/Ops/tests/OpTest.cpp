// Defaults of the operator base class.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Types/Calc.h"

using namespace MatrixAST;
using namespace MatrixOperators;

namespace {

// Records the operand types it was given; lowers an operand by wrapping it.
class COpProbe final : public COp {
public:
  std::vector<CDataType> Seen;
  int ReplaceAt = -1;
  std::vector<size_t> IndexCounts;

  COpProbe() : COp(OpType_3) { OpName = "probe"; }
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpProbe>(*this); }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) override {
    Seen = types;
    return types.empty() ? CDataType() : types.front();
  }
  void CalcSize(COperator *, CalcFormat::ICalcSize &) override {}
  CValRange CalcValRange(COperator *, CalcFormat::ICalcValRange &) override { return {}; }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) override {}
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<COperator>, size_t index, exp_list &indices,
                    ILoopifyCallback &) override {
    IndexCounts.push_back(indices.size());
    if (int(index) == ReplaceAt)
      slot = make_node<CConstantDouble>(CPos(), 0.0);
  }
};

class CNoCallback : public IOp::ILoopifyCallback {
public:
  std::shared_ptr<CFunction> getCurFunction() override { return nullptr; }
  exp_ptr Loopify(const exp_list &, exp_ptr e) override { return e; }
  exp_ptr LoopifySize(exp_ptr e, dim_t) override { return e; }
  exp_list Subscription2Index(exp_ptr, exp_ptr) override { return {}; }
  exp_ptr Index2Subscription(const exp_list &, exp_ptr e) override { return e; }
  bool CanUnroll(int64_t, exp_ptr) override { return false; }
};

std::shared_ptr<CExpression> typed(double v, uint32_t kind) {
  auto c = make_node<CConstantDouble>(CPos(), v);
  c->getDT().set(kind, 32, false, false, -1);
  return c;
}

} // namespace

TEST(COp, DefaultsOfTheBase) {
  auto op = std::make_shared<COpProbe>();
  auto node = make_node<COperator>(CPos(), op, typed(1, CDataType::DataType_Int),
                                   typed(2, CDataType::DataType_Float));
  EXPECT_EQ(node->Name, "probe");
  EXPECT_EQ(op->CalcDataType(node.get(), Language_Matlab).Type, CDataType::DataType_Int);
  EXPECT_EQ(op->Seen.size(), 2u);
  // One unknown operand type: unknown result, the list rule is not asked.
  node->Child[1]->getDT() = CDataType();
  op->Seen.clear();
  EXPECT_EQ(op->CalcDataType(node.get(), Language_Matlab).Type, CDataType::DataType_Unknown);
  EXPECT_TRUE(op->Seen.empty());

  EXPECT_TRUE(op->canCalcSize(node.get()));
  EXPECT_FALSE(op->ConstPropagation_IgnoreChild(0));
  EXPECT_TRUE(op->InsertComplexConv(1));
  EXPECT_EQ(op->GetSideEffects(), SideEffects_No);
  EXPECT_EQ(op->Loopify_GetChildExecCount(0), 1);
  EXPECT_EQ(op->Name(), "probe");

  // Cloning a node twice gives three distinct operator objects.
  auto c1 = clone(node), c2 = clone(node);
  EXPECT_NE(c1->Op.get(), node->Op.get());
  EXPECT_NE(c2->Op.get(), c1->Op.get());
  EXPECT_EQ(c2->Op->Name(), "probe");
}

TEST(COp, DefaultLoopify) {
  CNoCallback cb;
  auto op = std::make_shared<COpProbe>();
  auto node = make_node<COperator>(CPos(), op, typed(1, CDataType::DataType_Int),
                                   typed(2, CDataType::DataType_Int));
  exp_ptr slot = node;
  exp_list indices = {make_node<CConstantInt>(CPos(), 0)};
  op->Loopify(slot, node, indices, nullptr, cb);
  EXPECT_EQ(slot, node);
  EXPECT_EQ(op->IndexCounts, (std::vector<size_t>{1, 1}));
  EXPECT_EQ(indices.front()->getParentNode(), nullptr);

  // A step that replaces the whole node ends the walk.
  op->IndexCounts.clear();
  op->ReplaceAt = 0;
  op->Loopify(slot, node, indices, nullptr, cb);
  EXPECT_NE(slot, node);
  EXPECT_EQ(op->IndexCounts.size(), 1u);

  // Without operands nothing happens.
  auto empty = make_node<COperator>(CPos(), std::make_shared<COpProbe>(),
                                    std::vector<std::shared_ptr<CExpression>>{});
  exp_ptr eslot = empty;
  empty->Op->Loopify(eslot, empty, indices, nullptr, cb);
  EXPECT_EQ(eslot, empty);
}

TEST(COpDeathTest, SlotsOfLaterWorkNameThemselves) {
  CNoCallback cb;
  auto op = std::make_shared<COpProbe>();
  auto node = make_node<COperator>(CPos(), op, typed(1, CDataType::DataType_Int));
  exp_ptr slot = node;
  exp_list idx;
  EXPECT_DEATH(op->COp::LoopifyChild(slot, node, 0, idx, cb), "LoopifyChild not implemented");
  EXPECT_DEATH(op->LoopifySize(slot, node, 0, cb), "LoopifySize not implemented");
  EXPECT_DEATH(op->LoopifyExpComplexityOp(node.get()), "LoopifyExpComplexityOp not implemented");
}
