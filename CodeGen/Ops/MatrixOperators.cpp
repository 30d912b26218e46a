#include "CodeGen/Ops/MatrixOperators.h"

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;

namespace MatrixOperators {

CDataType COpComponentBinary::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  // No rule yet: the type stays unknown (nodes ask for it when built).
  return CDataType();
}

void COpComponentBinary::CalcSize(COperator *node, CalcFormat::ICalcSize &) {
  QTV_ASSERT_NODE(false && "CalcSize not implemented", node);
}

CValRange COpComponentBinary::CalcValRange(COperator *node, CalcFormat::ICalcValRange &) {
  QTV_ASSERT_NODE(false && "CalcValRange not implemented", node);
  return CValRange();
}

void COpComponentBinary::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *node) {
  QTV_ASSERT_NODE(false && "PostCalcSize not implemented", node);
}

unsigned COpComponentBinary::LoopifyExpComplexity(COperator *node) {
  unsigned cost = unsigned(Op->Complexity);
  for (auto &c : node->Child)
    cost += unsigned(getExpComplexity(c.get()));
  return cost;
}

std::shared_ptr<COperator> makeop_comp_binary(const CPos &pos, ScalarOperators::CBinaryOp *op,
                                              std::shared_ptr<CExpression> a,
                                              std::shared_ptr<CExpression> b) {
  return make_node<COperator>(pos, make_op<COpComponentBinary>(op), a, b);
}

namespace {

// The operator object of an operator node, as class T.
template <class T> const T *opOf(op_exp e) {
  auto *n = dynamic_cast<const COperator *>(e.get());
  if (!n || !n->Op)
    return nullptr;
  return dynamic_cast<const T *>(n->Op.get());
}

bool isShortCircuit(const ScalarOperators::CBinaryOp *op) {
  return op && op->ShortCircuit == ScalarOperators::EShortCircuit::Conditional;
}

} // namespace

// The element-wise unary, for, scalarize and reduction operators carry
// classes of their own; until they exist no node carries one.
ScalarOperators::CUnaryOp *isop_comp_unary(op_exp) { return nullptr; }
bool isop_for(op_exp) { return false; }
bool isop_scalarize(op_exp) { return false; }
ScalarOperators::CBinaryOp *isop_reduce(op_exp) { return nullptr; }

ScalarOperators::CBinaryOp *isop_comp_binary(op_exp e) {
  auto *op = opOf<COpComponentBinary>(e);
  return op ? op->Op : nullptr;
}

ScalarOperators::CUnaryOp *isop_scalar_unary(op_exp e) {
  auto *op = opOf<COpScalarUnary>(e);
  return op ? op->ScalarOp : nullptr;
}

ScalarOperators::CUnaryOp *isop_unary(op_exp e) {
  if (auto *op = isop_scalar_unary(e))
    return op;
  return isop_comp_unary(e);
}

ScalarOperators::CBinaryOp *isop_scalar_binary(op_exp e) {
  auto *op = opOf<COpScalarBinary>(e);
  return op ? op->ScalarOp : nullptr;
}

ScalarOperators::CBinaryOp *isop_binary_shortcircuit(op_exp e) {
  if (auto *op = isop_scalar_binary(e); isShortCircuit(op))
    return op;
  auto *op = isop_comp_binary(e);
  return isShortCircuit(op) ? op : nullptr;
}

ScalarOperators::CBinaryOp *isop_binary(op_exp e) {
  if (auto *op = isop_scalar_binary(e))
    return op;
  return isop_comp_binary(e);
}

bool isop_inlineif(op_exp e) { return opOf<COpScalarInlineIf>(e) != nullptr; }

bool isop_alternativerange(op_exp e) { return opOf<COpAlternativeRange>(e) != nullptr; }

bool is_constformat_equal(op_exp a, op_exp b) {
  CSizeConstVec da = a->getSize().getConstDimension();
  CSizeConstVec db = b->getSize().getConstDimension();
  if (da.empty() || db.empty() || da.size() != db.size())
    return false;
  for (size_t i = 0; i < da.size(); ++i)
    if (da[i] != db[i])
      return false;
  return true;
}

ScalarOperators::CBinaryOp *getCompBinaryOp(const CExpression *e) {
  auto op = dynamic_cast<const COperator *>(e);
  if (!op || op->Child.size() != 2)
    return nullptr;
  auto c = std::dynamic_pointer_cast<COpComponentBinary>(op->Op);
  return c ? c->Op : nullptr;
}

void GetPlusMinusMap(std::shared_ptr<CExpression> e, std::list<std::shared_ptr<CExpression>> &added,
                     std::list<std::shared_ptr<CExpression>> &subtracted) {
  auto op = getCompBinaryOp(e.get());
  if (op == ScalarOperators::Add) {
    auto n = std::static_pointer_cast<COperator>(e);
    GetPlusMinusMap(n->Child[0].ptr(), added, subtracted);
    GetPlusMinusMap(n->Child[1].ptr(), added, subtracted);
    return;
  }
  if (op == ScalarOperators::Sub) {
    auto n = std::static_pointer_cast<COperator>(e);
    GetPlusMinusMap(n->Child[0].ptr(), added, subtracted);
    GetPlusMinusMap(n->Child[1].ptr(), subtracted, added);
    return;
  }
  added.push_back(e);
}

} // namespace MatrixOperators

namespace ScalarOperators {

bool IsCompare(const CBinaryOp *op) {
  return op == Equal || op == NotEqual || op == Less || op == LessEqual || op == Greater ||
         op == GreaterEqual;
}

} // namespace ScalarOperators
