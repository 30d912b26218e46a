#include "CodeGen/Builtins/BuiltinAdapters.h"

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace MatrixFunc {

void runConstPropagation(std::shared_ptr<CFunction> func, std::shared_ptr<CExpression> &slot,
                         std::ostream &debug) {
  if (!slot)
    return;
  CVisitor_ConstPropagation fold(std::move(func), debug);
  fold.start(slot);
}

void runDataTypePass(std::shared_ptr<CExpression>) {}

} // namespace MatrixFunc

namespace MatrixOperators {

namespace {
// Carries a name only; the operator classes give the rules.
class COpNamedStandIn final : public COp {
public:
  explicit COpNamedStandIn(std::string name) : COp(OpType_NoComplexity) {
    OpName = std::move(name);
  }
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpNamedStandIn>(*this); }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) override {
    return CDataType();
  }
  void CalcSize(COperator *node, CalcFormat::ICalcSize &) override {
    QTV_ASSERT_NODE(false && "CalcSize not implemented", node);
  }
  CValRange CalcValRange(COperator *node, CalcFormat::ICalcValRange &) override {
    QTV_ASSERT_NODE(false && "CalcValRange not implemented", node);
    return CValRange();
  }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *node) override {
    QTV_ASSERT_NODE(false && "PostCalcSize not implemented", node);
  }
};

std::shared_ptr<COperator> named(const CPos &pos, std::string name, const exp_list &operands) {
  return make_node<COperator>(pos, std::make_shared<COpNamedStandIn>(std::move(name)), operands);
}
} // namespace

std::shared_ptr<COperator> makeop_filter(const CPos &pos, std::shared_ptr<CExpression> a,
                                         std::shared_ptr<CExpression> cond) {
  auto n = named(pos, "Filter", {a});
  n->OpParam.push_back(cond);
  return n;
}

} // namespace MatrixOperators
