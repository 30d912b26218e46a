/*
 * Thin bridges between the operator nodes and the services that evaluate constants. The scalar
 * functions forward to the Eval or EvalComplex of an operator table entry, the complex ones after
 * converting their operands to complex constants. A null result means that nothing was folded, and
 * callers must keep the original expression then. constPropagateNode runs a node's own folding and
 * hands back whatever ends up in its slot.
 */
#include "CodeGen/Ops/OpAdapters.h"

#include <cmath>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/NodeCast.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/Calc.h"

#include <iostream>

using namespace MatrixAST;
using namespace ScalarOperators;

namespace MatrixOperators {

CDataType boolType() {
  CDataType dt;
  dt.set(CDataType::DataType_Bool, 8, true, false, -1);
  return dt;
}

std::shared_ptr<CExpression> scalarEval(const CUnaryOp *op, const CPos &pos,
                                        std::shared_ptr<CConstantReal> a, ELanguage lang) {
  return op->Eval(pos, a, lang);
}

std::shared_ptr<CExpression> scalarEval(const CBinaryOp *op, const CPos &pos,
                                        std::shared_ptr<CConstantReal> a,
                                        std::shared_ptr<CConstantReal> b, ELanguage lang) {
  return op->Eval(pos, a, b, lang);
}

bool isComplexConstant(const CExpression *e) { return isa<CComplexConstant>(e); }

// Accepts a real constant too, as 2 becoming 2+0i; any other node fails the assertion.
std::complex<double> complexConstantValue(const CExpression *e) {
  if (auto *z = dyn_cast<const CComplexConstant>(e))
    return z->getDoubleComplex();
  auto *c = dyn_cast<const CConstantReal>(e);
  QTV_ASSERT_NODE(c && "a constant operand", static_cast<const CNode *>(e));
  return {c->getDouble(), 0.0};
}

// The parts are cloned so that the new node shares no child with the expressions re and im come
// from.
std::shared_ptr<CExpression> makeComplexConstant(const CPos &pos,
                                                 const std::shared_ptr<CConstantReal> &re,
                                                 const std::shared_ptr<CConstantReal> &im) {
  return make_node<CComplexConstant>(pos, MatrixAST::clone(re), MatrixAST::clone(im));
}

std::shared_ptr<CExpression> scalarEvalComplex(const CBinaryOp *op, const CPos &pos,
                                               std::shared_ptr<CExpression> a,
                                               std::shared_ptr<CExpression> b, ELanguage lang) {
  auto za = get_complexconstant(std::move(a));
  auto zb = get_complexconstant(std::move(b));
  // An operand that cannot be read as a complex constant stops the evaluation before the operator
  // sees it.
  if (!za || !zb)
    return nullptr;
  return op->EvalComplex(pos, za, zb, lang);
}

std::shared_ptr<CExpression> scalarEvalComplex(const CUnaryOp *op, const CPos &pos,
                                               std::shared_ptr<CExpression> a, ELanguage lang) {
  auto za = get_complexconstant(std::move(a));
  return za ? op->EvalComplex(pos, za, lang) : nullptr;
}

std::shared_ptr<CExpression> constPropagateNode(std::shared_ptr<COperator> node, ELanguage lang) {
  // The slot starts as the node itself, so the bool result can be ignored: without folding the
  // node comes back. An operator may also rewrite the node's operands in place, as COp_Cat does.
  std::shared_ptr<CExpression> slot = node;
  SConstPropagationOptions options(lang);
  node->Op->ConstPropagation(slot, node, options);
  return slot;
}

} // namespace MatrixOperators
