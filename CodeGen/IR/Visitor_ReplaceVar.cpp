/*
 * Walks a subtree bottom-up and either re-points each reference to Var in place or overwrites its
 * slot with a copy of NewExp.
 */
#include "CodeGen/IR/Visitor_ReplaceVar.h"

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"

using namespace MatrixAST;

bool CVisitor_ReplaceVar::canReplace(std::shared_ptr<CExpression> ref) {
  if (auto a = ref->getParent<CArrayAccess>())
    if (a->Exp.get() == ref.get())
      return false;
  if (auto l = ref->getParent<CArrayAccessLValue>())
    if (l->VarDef.get() == ref.get() || l->VarUse.get() == ref.get())
      return false;
  return true;
}

void CVisitor_ReplaceVar::visit(std::shared_ptr<CNode> &slot, const char *) {
  // Bottom-up: the children first.
  slot->accept(this);
  auto ref = dyn_pointer_cast<CVariableRef>(slot);
  if (!ref || ref->getVar() != Var)
    return;
  // Another variable may stand wherever the old one did, so canReplace is not asked and neither
  // counter moves.
  if (NewVar) {
    ref->setVar(NewVar);
    return;
  }
  if (!canReplace(ref)) {
    ++KeepCount;
    return;
  }
  // A fresh clone per slot keeps the replacements independent of each other and of NewExp.
  slot = MatrixAST::clone(NewExp);
  ++ReplaceCount;
}
