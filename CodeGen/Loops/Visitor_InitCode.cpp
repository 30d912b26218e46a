/*
 * Lifts annotated call statements without inputs to the start of the topmost caller and turns
 * their output variables into static globals, so that the old readers still reach the results.
 * visit selects the statement, moveFuncCallOut rebuilds the tree and leaves an empty statement in
 * m_Placeholder, and visit hands that back to the walk.
 */
#include "CodeGen/Loops/Visitor_InitCode.h"

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

bool CVisitor_InitCode::moveFuncCallOut(std::shared_ptr<CFuncCallUser> call) {
  auto stmt = call->Statement.lock();
  auto target = call->findParent<CFunction>();
  if (!stmt || !target)
    return false;
  std::set<const CFunction *> seen{target.get()};
  // If f is called only by g, and g only by h, which has no caller, the target ends as h.
  while (!target->Caller.empty()) {
    if (target->Caller.size() != 1)
      return false;
    auto caller = target->Caller.begin()->second.lock();
    auto up = caller ? caller->findParent<CFunction>() : nullptr;
    // A recursion has no top to run the call at.
    if (!up || !seen.insert(up.get()).second)
      return false;
    target = up;
  }
  auto parent = stmt->getParent<CBlockBase>();
  if (!parent || !target->Body)
    return false;

  // Every check lies above, since from here on the tree changes. The placeholder goes in first, so
  // that the statement has left its old block before the new one takes it.
  m_Placeholder = make_node<CEmptyStatement>(stmt->Pos, 0);
  replace_at_parent(stmt.get(), m_Placeholder);
  target->Body->InsertStmts(Begin, 1, stmt);
  for (auto &out : call->ParamOut) {
    auto ref = out ? out->getExpOuterVref() : nullptr;
    auto var = ref ? ref->getVar() : nullptr;
    if (!var || var->bGlobal)
      continue;
    if (auto vars = var->getParent<CVariableContainer>())
      vars->remove(var);
    var->Name = "g_" + var->Name;
    if (!var->BaseName.empty())
      var->BaseName = "g_" + var->BaseName;
    var->bGlobal = true;
    var->Static = true;
    m_TU->GlobalVars->insertRename(var);
  }
  return true;
}

void CVisitor_InitCode::visit(std::shared_ptr<CNode> &node, const char *) {
  node->accept(this);
  auto *es = dyn_cast<CExpressionStatement>(node.get());
  // The walk may meet a moved statement again at its new place; m_Moved keeps it from being
  // hoisted twice.
  if (!es || m_Moved.count(es) || !es->getAnnotation(SpecialFunc_InitCode))
    return;
  auto call = dyn_pointer_cast<CFuncCallUser>(es->Exp.ptr());
  if (!call || call->getRealParamCount(InOut_In) != 0)
    return;
  auto callee = call->getFunction();
  std::shared_ptr<CStatement> keep = es->shared_from_this<CStatement>();
  if (!callee || !moveFuncCallOut(call))
    return;
  callee->addPragma(keep->Pos, "ZQV_INITCODE");
  m_Moved.insert(keep.get());
  // The walk puts back what it was handed unless told of the new slot.
  node = m_Placeholder;
}
