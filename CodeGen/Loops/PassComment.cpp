#include "CodeGen/Loops/PassComment.h"

#include <sstream>

#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

namespace {

// The instance number does not count: every instance shows the same source.
bool samePosition(const CPos &a, const CPos &b) {
  return a.getFileName() == b.getFileName() && a.Begin == b.Begin && a.End == b.End;
}

class CVisitor_Comment : public CNodeModVisitor {
public:
  // Only blocks take comments.
  CVisitor_Comment() { SkipBareFormats = true; }
  void visit(std::shared_ptr<CNode> &node, const char *) override {
    if (!node)
      return;
    node->accept(this);
    if (auto *b = dyn_cast<CBlock>(node.get()))
      addComments(*b);
  }

private:
  static void addComments(CBlock &b) {
    CPos last;
    for (auto it = b.Statements.begin(); it != b.Statements.end(); ++it) {
      CStatement *s = it->get();
      if (!s || !s->Pos.isKnown())
        continue;
      if (dyn_cast<CEmptyStatement>(s) || dyn_cast<CParameterStatement>(s))
        continue;
      if (!samePosition(s->Pos, last)) {
        std::ostringstream text;
        text << s->Pos;
        b.Statements.insert(it, make_node<CCommentStatement>(s->Pos, 1, text.str()));
      }
      last = s->Pos;
    }
  }
};

} // namespace

void CPassComment::startFunction(std::shared_ptr<CFunction> func) {
  CVisitor_Comment v;
  v.visit_any(func, "");
}
