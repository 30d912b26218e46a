#include "CodeGen/Driver/Visitor_Range.h"

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

void CVisitor_Range::visit(CNode *node, const char *) {
  if (!dyn_cast<CColonVector>(node)) {
    node->accept(this);
    return;
  }
  auto range = std::static_pointer_cast<CColonVector>(node->shared_from_this());
  std::list<std::shared_ptr<CExpression>> startAdd, startSub, endAdd, endSub;
  MatrixOperators::GetPlusMinusMap(range->Start.ptr(), startAdd, startSub);
  MatrixOperators::GetPlusMinusMap(range->Stop.ptr(), endAdd, endSub);

  // The range node is rewritten in place of its slot, at the parent that
  // holds it before the rewrite: building the result makes the result the
  // range's parent. The second rewrite works on the range inside the
  // result of the first.
  const std::shared_ptr<CNode> holder = range->Parent.lock();
  if (auto r = OptimizeRange(range, startAdd, endAdd, ScalarOperators::Add))
    replace_child(holder, range.get(), r);
  const std::shared_ptr<CNode> inner = range->Parent.lock();
  if (auto r = OptimizeRange(range, startSub, endSub, ScalarOperators::Sub))
    replace_child(inner, range.get(), r);
}

std::shared_ptr<CExpression> CVisitor_Range::OptimizeRange(
    std::shared_ptr<CColonVector> range, const std::list<std::shared_ptr<CExpression>> &startTerms,
    const std::list<std::shared_ptr<CExpression>> &endTerms, ScalarOperators::CBinaryOp *op) {
  for (auto &s : startTerms) {
    if (!dyn_pointer_cast<CVariableRef>(s))
      continue;
    for (auto &e : endTerms) {
      if (!dyn_pointer_cast<CVariableRef>(e) || !is_equal(s.get(), e.get()))
        continue;
      // The term stays alive as the offset of the result.
      auto term = std::static_pointer_cast<CVariableRef>(s);
      replace_at_parent(s.get(), make_const(s->Pos, 0, s->getDT()));
      replace_at_parent(e.get(), make_const(e->Pos, 0, e->getDT()));
      return MatrixOperators::makeop_comp_binary(range->Pos, op, range, term);
    }
  }
  return nullptr;
}
