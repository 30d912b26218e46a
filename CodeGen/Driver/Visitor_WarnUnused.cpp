#include "CodeGen/Driver/Visitor_WarnUnused.h"

#include "CodeGen/IR/MatrixASTCtrl.h"

#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"

using namespace MatrixAST;

namespace {
// Whether a read of a structure takes one of its fields (s.f, s(2).f)
// rather than the whole value.
bool readsField(const CVariableRef *ref) {
  const CNode *at = ref;
  auto parent = ref->getParentNode();
  if (auto *a = dyn_cast<CArrayAccess>(parent.get()); a && a->Exp.get() == at) {
    at = a;
    parent = a->getParentNode();
  } else if (auto *lv = dyn_cast<CArrayAccessLValue>(parent.get()); lv && lv->VarUse.get() == at) {
    at = lv;
    parent = lv->getParentNode();
  }
  auto *sa = dyn_cast<CStructAccess>(parent.get());
  return sa && sa->StructVar.get() == at;
}

// Whether a structure holding the field is read whole (passed to a
// function, returned, copied): the field goes with it.
bool readWithParent(const CVariable &var) {
  for (auto p = var.getParent<CVariable>(); p; p = p->getParent<CVariable>())
    for (CVariableRef *use : p->Uses)
      if (use->UseDef != UseDef_Update && !readsField(use))
        return true;
  return false;
}
} // namespace

void CVisitor_WarnUnused::visit(CNode *node, const char *) {
  if (SkipExpressions && node->NodeKind == NodeKind_Expression)
    return;
  auto var = dyn_cast<CVariable>(node);
  if (var && var->Uses.empty() && !var->bGlobal && !var->NoWarnUnused) {
    bool skip = bool(var->Reference.lock()) || readWithParent(*var);
    for (auto *def : var->Defs)
      if (def->findParent<CForAssignStatement>())
        skip = true;
    if (!skip)
      QTVError::Error.Raise(var->Pos, ErrorInfo_VarUnused,
                            QTVError::SAttr().add("var", var->getDisplayName()), false);
  }
  node->accept(this);
}
