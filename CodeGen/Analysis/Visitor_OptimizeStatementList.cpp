#include "CodeGen/Analysis/Visitor_OptimizeStatementList.h"

#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

void CVisitor_OptimizeStatementList::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (auto *b = dyn_cast<CBlock>(slot.get())) {
    slot->accept(this);
    b->removeUnnecessaryChildBlocks();
    return;
  }
  // Simple statements hold no blocks.
  if (dyn_cast<CTermStatement>(slot.get()))
    return;
  slot->accept(this);
}
