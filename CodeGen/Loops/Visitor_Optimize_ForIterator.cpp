#include "CodeGen/Loops/Visitor_Optimize_ForIterator.h"

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/ExpComplexity.h"

using namespace MatrixAST;

namespace {
// The right side of the one loop assignment that reaches the use, when that
// loop encloses it and the value is cheap; else null.
std::shared_ptr<CExpression> iteratorValue(CVariableRef &use,
                                           const std::set<const CForAssignStatement *> &loops) {
  if (use.getUseDef() != UseDef_Use)
    return nullptr;
  CVariableRef::ref_set_t defs;
  use.getAllDefs(defs);
  if (defs.size() != 1)
    return nullptr;
  auto stmt = (*defs.begin())->Statement.lock();
  auto *fa = dyn_cast<CForAssignStatement>(stmt.get());
  if (!fa || !loops.count(fa) || !fa->Exp || !fa->Exp->Right)
    return nullptr;
  if (getExpComplexity(fa->Exp->Right.get()) > 2)
    return nullptr;
  return fa->Exp->Right.ptr();
}
} // namespace

void CVisitor_Optimize_ForIterator::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto fs = dyn_pointer_cast<CForStatement>(node)) {
    auto assign = fs->getAssign();
    const CForAssignStatement *key = assign.get();
    const bool added = key && m_Loops.insert(key).second;
    node->accept(this);
    if (added)
      m_Loops.erase(key);
    return;
  }
  // A phi joins variables, and a pi refines one: both keep their operands.
  if (dyn_cast<CPhiStatement>(node.get()) || dyn_cast<CPiStatement>(node.get()))
    return;
  if (auto *access = dyn_cast<CArrayAccessBase>(node.get())) {
    for (auto &index : access->Access)
      if (index)
        visit_any(index, "Access");
    return;
  }
  if (auto *ref = dyn_cast<CVariableRef>(node.get())) {
    if (m_Loops.empty())
      return;
    if (auto value = iteratorValue(*ref, m_Loops)) {
      node = MatrixAST::clone(value);
      ++m_Replaced;
    }
    return;
  }
  node->accept(this);
}
