#include "CodeGen/Analysis/Visitor_ExpStatement.h"

#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

void CVisitor_ExpStatement::visit(CNode *node, const char *) {
  if (auto *stmt = dynamic_cast<CStatement *>(node)) {
    auto saved = Current;
    Current = stmt->shared_from_this<CStatement>();
    node->accept(this);
    Current = saved;
    return;
  }
  if (auto *e = dynamic_cast<CExpression *>(node)) {
    // A subtree whose root already names the statement is taken as linked.
    if (e->Statement.lock() == Current)
      return;
    e->Statement = Current;
    node->accept(this);
    return;
  }
  if (auto *f = dynamic_cast<CFormat *>(node))
    f->Statement = Current;
  node->accept(this);
}

void CVisitor_ExpStatement::run(CNode *node, std::shared_ptr<CStatement> current) {
  if (!node)
    return;
  CVisitor_ExpStatement v(std::move(current));
  v.visit_any(node, "");
}
