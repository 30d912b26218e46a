/*
 * Tells callers which operator an expression node applies, so that passes can match patterns
 * without knowing the operator classes. Most classifiers go through opOf, which checks the node
 * and then the class of its operator object, and they answer null or false for everything else.
 * The combined ones ask for the scalar form first and then for the element-wise form. Two small
 * comparisons, of constant sizes and of operator identity, complete the set.
 */
#include "CodeGen/Ops/MatrixOperators.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/IR/NodeCast.h"
#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace MatrixOperators {

namespace {

// The operator object of an operator node, as class T.
template <class T> const T *opOf(op_exp e) {
  // Both checks are needed: the expression may not be an operator node, and an operator node may
  // carry no operator object.
  auto *n = dyn_cast<COperator>(e.get());
  if (!n || !n->Op)
    return nullptr;
  return cast_cached<T>(n->Op.get());
}

bool isShortCircuit(const ScalarOperators::CBinaryOp *op) {
  return op && op->ShortCircuit == ScalarOperators::EShortCircuit::Conditional;
}

} // namespace

ScalarOperators::CUnaryOp *isop_comp_unary(op_exp e) {
  auto *op = opOf<COpComponentUnary>(e);
  return op ? op->ScalarOp : nullptr;
}

bool isop_for(op_exp e) { return opOf<COp_For>(e) != nullptr; }

bool isop_scalarize(op_exp e) { return opOf<COp_Scalarize>(e) != nullptr; }

ScalarOperators::CBinaryOp *isop_reduce(op_exp e) {
  auto *op = opOf<COpReduce>(e);
  return op ? op->ScalarOp : nullptr;
}

ScalarOperators::CBinaryOp *isop_comp_binary(op_exp e) {
  auto *op = opOf<COpComponentBinary>(e);
  return op ? op->ScalarOp : nullptr;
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

namespace {
// 1 for a scalar binary operation, 2 for an element-wise one, else 0.
uint32_t binaryKind(const IOp *op) {
  // The numbers returned here select the static_cast in isop_binary_shortcircuit, so the two
  // places must change together.
  if (dynamic_cast<const COpScalarBinary *>(op))
    return 1;
  return dynamic_cast<const COpComponentBinary *>(op) ? 2 : 0;
}
} // namespace

ScalarOperators::CBinaryOp *isop_binary_shortcircuit(op_exp e) {
  // Asked of most nodes by several lattice rules: one class lookup answers
  // both kinds.
  auto *n = dyn_cast<COperator>(e.get());
  if (!n || !n->Op)
    return nullptr;
  const IOp *op = n->Op.get();
  ScalarOperators::CBinaryOp *scalar = nullptr;
  // The kind depends only on the class of the operator object, which is why it can be cached by
  // class. Whether it short-circuits depends on the scalar operator inside and is tested
  // afterwards for each node.
  switch (TClassCache<IOp, &binaryKind>::get(op)) {
  case 1:
    scalar = static_cast<const COpScalarBinary *>(op)->ScalarOp;
    break;
  case 2:
    scalar = static_cast<const COpComponentBinary *>(op)->ScalarOp;
    break;
  default:
    return nullptr;
  }
  return isShortCircuit(scalar) ? scalar : nullptr;
}

ScalarOperators::CBinaryOp *isop_binary(op_exp e) {
  if (auto *op = isop_scalar_binary(e))
    return op;
  return isop_comp_binary(e);
}

bool isop_inlineif(op_exp e) { return opOf<COpScalarInlineIf>(e) != nullptr; }

bool isop_alternativerange(op_exp e) { return opOf<COpAlternativeRange>(e) != nullptr; }

bool is_constformat_equal(op_exp a, op_exp b) {
  // An empty list means that the size is not fully constant. False therefore does not prove that
  // the sizes differ, only that equality is not known.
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
  auto *op = opOf<COpComponentBinary>(e);
  return op ? op->ScalarOp : nullptr;
}

} // namespace MatrixOperators

namespace ScalarOperators {

// Compares addresses, not contents: the six operators are shared objects, and a separate object
// that behaves like one of them is not recognised.
bool IsCompare(const CBinaryOp *op) {
  return op == Equal || op == NotEqual || op == Less || op == LessEqual || op == Greater ||
         op == GreaterEqual;
}

} // namespace ScalarOperators
