#include "CodeGen/Frontend/ConditionShortCircuit.h"

#include <string>

#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/NodeCollect.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace {
using exp_ptr = std::shared_ptr<CExpression>;

exp_ptr skipParens(exp_ptr e) {
  while (MatrixOperators::isop_comp_unary(e.get()) == SO::Identical)
    e = std::static_pointer_cast<COperator>(e)->Child[0].ptr();
  return e;
}

// The & or | below the parentheses of e, or null.
std::shared_ptr<COperator> logicalOf(const exp_ptr &e, SO::CBinaryOp *&op) {
  exp_ptr cur = skipParens(e);
  op = MatrixOperators::isop_comp_binary(cur.get());
  if (op != SO::LogicalAndStrict && op != SO::LogicalOrStrict)
    return nullptr;
  return std::static_pointer_cast<COperator>(cur);
}

// The queries that give one value whatever their argument.
bool isScalarQuery(const std::string &name) {
  static const char *const names[] = {"isempty",  "isscalar",  "isvector",  "isrow",  "iscolumn",
                                      "ismatrix", "isnumeric", "islogical", "ischar", "isreal",
                                      "isfloat",  "isinteger", "numel",     "ndims",  "length",
                                      "nnz",      "isequal"};
  for (const char *n : names)
    if (name == n)
      return true;
  return false;
}

// e is one value by its form alone.
bool formScalar(const exp_ptr &e) {
  exp_ptr cur = skipParens(e);
  if (cur->getSize().isScalar() || MatrixOperators::isop_binary_shortcircuit(cur.get()))
    return true;
  // A number written out.
  if (auto *m = dyn_cast<CMatrix>(cur.get()))
    return get_constant(m->Data.ptr()) != nullptr;
  if (auto *id = dyn_cast<CExpressionIdentifier>(cur.get()))
    return id->Name == "nargin" || id->Name == "nargout";
  if (auto *call = dyn_cast<CArrayFuncExpression>(cur.get())) {
    auto *callee = dyn_cast<CExpressionIdentifier>(call->Exp.get());
    return callee && !call->IsCell && isScalarQuery(callee->Name);
  }
  if (MatrixOperators::isop_comp_unary(cur.get()))
    return formScalar(std::static_pointer_cast<COperator>(cur)->Child[0].ptr());
  if (MatrixOperators::isop_comp_binary(cur.get())) {
    auto node = std::static_pointer_cast<COperator>(cur);
    return formScalar(node->Child[0].ptr()) && formScalar(node->Child[1].ptr());
  }
  return false;
}

// isscalar(e), as the program would write it.
exp_ptr isScalar(const exp_ptr &e) {
  auto call = make_node<CArrayFuncExpression>(e->Pos, clone(e));
  call->Exp = make_node<CExpressionIdentifier>(e->Pos, std::string("isscalar"), false);
  return call;
}

exp_ptr sc(const CPos &pos, SO::CBinaryOp *op, exp_ptr a, exp_ptr b) {
  return MatrixOperators::makeop_binary_shortcircuit(pos, op, std::move(a), std::move(b));
}

exp_ptr truth(const exp_ptr &e, bool scilab);

exp_ptr split(const exp_ptr &e, bool scilab) {
  SO::CBinaryOp *op = nullptr;
  auto node = logicalOf(e, op);
  if (!node)
    return nullptr;
  const CPos pos = node->Pos;
  exp_ptr a = node->Child[0].ptr();
  exp_ptr b = node->Child[1].ptr();
  SO::CBinaryOp *scOp = op == SO::LogicalAndStrict ? SO::LogicalAndSC : SO::LogicalOrSC;
  if (formScalar(a))
    return sc(pos, scOp, truth(a, scilab), truth(b, scilab));
  if (!collectNodes<CArrayFuncExpression>(a.get()).empty())
    return nullptr;
  // (isscalar(a) && (a op b)) || (~isscalar(a) && all of a op b, element by
  // element, and not empty): the size is known when compiling, so one side
  // remains.
  exp_ptr whole = MatrixOperators::makeop_ifcond(
      pos, MatrixOperators::makeop_comp_binary(pos, op, clone(a), clone(b)));
  // Scilab decides by an array too: one all true decides a |, one not all
  // true decides a &.
  if (scilab)
    whole = sc(pos, scOp, MatrixOperators::makeop_ifcond(pos, clone(a)), whole);
  exp_ptr notScalar = MatrixOperators::makeop_comp_unary(pos, SO::LogicalNot, isScalar(a));
  exp_ptr test = isScalar(a);
  exp_ptr scalar = sc(pos, scOp, truth(a, scilab), truth(b, scilab));
  return sc(pos, SO::LogicalOrSC, sc(pos, SO::LogicalAndSC, test, scalar),
            sc(pos, SO::LogicalAndSC, notScalar, whole));
}

// e as one logical scalar: true when all its elements are, false when empty.
exp_ptr truth(const exp_ptr &e, bool scilab) {
  if (auto r = split(e, scilab))
    return r;
  if (formScalar(e))
    return e;
  return MatrixOperators::makeop_ifcond(e->Pos, e);
}
} // namespace

namespace ParserActions {
exp_ptr makeBranchCondition(exp_ptr cond, bool scilab) {
  if (auto r = split(cond, scilab))
    return r;
  return cond;
}
} // namespace ParserActions
