#include "CodeGen/Driver/Visitor_WarnUnused.h"

#include "CodeGen/IR/MatrixASTCtrl.h"

#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

void CVisitor_WarnUnused::visit(CNode *node, const char *) {
  if (SkipExpressions && node->NodeKind == NodeKind_Expression)
    return;
  auto var = dyn_cast<CVariable>(node);
  if (var && var->Uses.empty() && !var->bGlobal && !var->NoWarnUnused) {
    bool skip = bool(var->Reference.lock());
    for (auto *def : var->Defs)
      if (def->findParent<CForAssignStatement>())
        skip = true;
    if (!skip)
      QTVError::Error.Raise(var->Pos, ErrorInfo_VarUnused,
                            QTVError::SAttr().add("var", var->getDisplayName()), false);
  }
  node->accept(this);
}
