#include "CodeGen/IR/Visitor_ExpStatement.h"

#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

namespace {
// Same target, without touching the reference counts (a weak one: the same
// owner, alive or not).
template <class P> bool sameTarget(const std::weak_ptr<CStatement> &link, const P &s) {
  return !link.owner_before(s) && !s.owner_before(link);
}
// A link that names no owner at all, not even a statement gone since.
bool neverSet(const std::weak_ptr<CStatement> &link) {
  return sameTarget(link, std::weak_ptr<CStatement>());
}
} // namespace

void CVisitor_ExpStatement::visit(CNode *node, const char *) {
  // Expressions come first: they are by far the most frequent.
  if (auto *e = node_kind_cast<CExpression>(node)) {
    // A subtree whose root already names the statement is taken as linked.
    if (sameTarget(e->Statement.Ptr, Current))
      return;
    e->Statement = Current;
    node->accept(this);
    return;
  }
  if (auto *stmt = node_kind_cast<CStatement>(node)) {
    auto saved = Current;
    Current = std::static_pointer_cast<CStatement>(stmt->shared_from_this());
    node->accept(this);
    Current = saved;
    return;
  }
  node->accept(this);
}

void CVisitor_ExpStatement::runExp(CExpression *e, std::shared_ptr<CStatement> current) {
  if (sameTarget(e->Statement.Ptr, current))
    return;
  CVisitor_ExpStatement v(std::move(current));
  e->Statement = v.Current;
  e->accept(&v);
}

void CVisitor_ExpStatement::runExp(CExpression *e, const std::weak_ptr<CStatement> &current) {
  // A live link of the same owner is the same statement, and two links that
  // were never set are the same none (a subtree built before its
  // statement): nothing to do.
  if (sameTarget(e->Statement.Ptr, current) && (!current.expired() || neverSet(current)))
    return;
  runExp(e, current.lock());
}

void CVisitor_ExpStatement::runFormat(CFormat *f, const std::weak_ptr<CStatement> &current) {
  if (f->Size.Exp)
    runFormat(f, current.lock());
}

void CVisitor_ExpStatement::runFormat(CFormat *f, std::shared_ptr<CStatement> current) {
  if (!f->Size.Exp)
    return;
  CVisitor_ExpStatement v(std::move(current));
  f->accept(&v);
}

void CVisitor_ExpStatement::run(CNode *node, std::shared_ptr<CStatement> current) {
  if (!node)
    return;
  if (auto *e = node_kind_cast<CExpression>(node))
    if (sameTarget(e->Statement.Ptr, current))
      return;
  CVisitor_ExpStatement v(std::move(current));
  v.visit_any(node, "");
}
