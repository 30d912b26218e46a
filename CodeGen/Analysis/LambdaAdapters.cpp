/*
 * Tests whether an expression can stand in for a variable, rewrites that variable's references in
 * place, and flattens nested blocks.
 */
#include "CodeGen/Analysis/LambdaAdapters.h"

#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

bool MatrixAST::canReplaceExp(plain_ptr<CExpression> e, bool) {
  return !is_constant(e.get(), true) && getSideEffects(e.get()) == SideEffects_No;
}

bool CVisitor_ReplaceVar::canReplace(std::shared_ptr<CExpression> e) {
  auto parent = e->Parent.lock();
  // In v(i) the reference to v must stay a variable, while the index i may become an expression.
  if (auto *a = dynamic_cast<CArrayAccess *>(parent.get()))
    return a->Exp.get() != e.get();
  if (auto *l = dynamic_cast<CArrayAccessLValue *>(parent.get()))
    return l->VarDef.get() != e.get() && l->VarUse.get() != e.get();
  return true;
}

void CVisitor_ReplaceVar::visit(std::shared_ptr<CNode> &node, const char *) {
  node->accept(this);
  auto ref = std::dynamic_pointer_cast<CVariableRef>(node);
  if (!ref || ref->getVar() != Var)
    return;
  // A rename also reaches array references and changes neither count.
  if (NewVar) {
    ref->setVar(NewVar);
    return;
  }
  if (!canReplace(ref)) {
    ++KeepCount;
    return;
  }
  // The copy is not walked, so a NewExp that names Var is not expanded again.
  node = MatrixAST::clone(NewExp);
  ++ReplaceCount;
}

void CVisitor_OptimizeStatementList::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto *b = dynamic_cast<CBlock *>(node.get())) {
    // Children go first, so inner blocks are already flattened here.
    b->accept(this);
    b->removeUnnecessaryChildBlocks();
    return;
  }
  if (dynamic_cast<CTermStatement *>(node.get()))
    return;
  node->accept(this);
}
