#include "CodeGen/Loops/Visitor_Pragma.h"

#include <iterator>

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"

using namespace MatrixAST;

namespace {

bool isStatementPragma(const CStatement *s) {
  auto *e = dyn_cast<CExpressionStatement>(s);
  auto *call = e ? dyn_cast<CFuncCallSpecial>(e->Exp.get()) : nullptr;
  return call && call->Kind == SpecialFunc_Pragma;
}

// What loop generation puts in front of a statement: its size updates and
// blank lines.
bool isPassable(const CStatement *s) {
  if (dyn_cast<CEmptyStatement>(s))
    return true;
  auto *a = dyn_cast<CAssignStatement>(s);
  auto ref = a && a->Exp ? a->Exp->getLeftVar() : nullptr;
  return ref && ref->Element == CVariableRef::Element_Size;
}

} // namespace

void CVisitor_Pragma::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node || dyn_cast<CTermStatement>(node.get()))
    return;
  node->accept(this);
  auto *b = dyn_cast<CBlock>(node.get());
  if (!b)
    return;
  auto &list = b->Statements;
  for (auto it = list.begin(); it != list.end();) {
    auto next = std::next(it);
    if (next == list.end())
      break;
    if (!*it || !*next || !isStatementPragma(it->get()) || !isPassable(next->get())) {
      it = next;
      continue;
    }
    // The pragma goes one place on and is looked at again there.
    std::shared_ptr<CStatement> pragma = it->ptr();
    list.erase(it);
    it = list.insert(std::next(next), pragma);
  }
}
