// Least forms of the concatenation and whole-operand equality operators
// that the front-end builds: name, kind, operands and the result type where
// it is plain. Their inference rules and folding come with the operator
// classes, which replace this file.
#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;

namespace MatrixOperators {

namespace {
class COpLeast : public COp {
public:
  COpLeast(EOpType kind, std::string name) : COp(kind) { OpName = std::move(name); }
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
  unsigned LoopifyExpComplexityOp(COperator *) override { return 1; }
};

class COpCatLeast final : public COpLeast {
public:
  dim_t Dim;
  explicit COpCatLeast(dim_t dim)
      : COpLeast(OpType_2, "Cat(" + std::to_string(int(dim)) + ")"), Dim(dim) {}
  std::shared_ptr<IOp> cloneOp() const override { return make_op<COpCatLeast>(*this); }
  using COp::CalcDataType;
  // Operands of one type keep it; mixed types wait for the type rules.
  CDataType CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) override {
    if (types.empty())
      return CDataType();
    for (auto &t : types)
      if (!(t == types.front()))
        return CDataType();
    return types.front();
  }
};

class COpEqualLeast final : public COpLeast {
public:
  COpEqualLeast() : COpLeast(OpType_2, "Equal") {}
  std::shared_ptr<IOp> cloneOp() const override { return make_op<COpEqualLeast>(*this); }
  void Init(COperator *node) override {
    COpLeast::Init(node);
    node->getSize().setType(CSize::SizeType_Scalar);
  }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) override {
    return boolType();
  }
};
} // namespace

exp_ptr makeop_cat(const CPos &pos, dim_t dim, const std::vector<exp_ptr> &operands) {
  if (operands.size() == 1)
    return operands.front();
  return make_node<COperator>(pos, make_op<COpCatLeast>(dim), operands);
}

std::shared_ptr<COperator> makeop_equal(const CPos &pos, exp_ptr a, exp_ptr b) {
  auto n = make_node<COperator>(pos, make_op<COpEqualLeast>(), a, b);
  n->getDT() = boolType();
  return n;
}

} // namespace MatrixOperators
