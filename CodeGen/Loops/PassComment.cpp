#include "CodeGen/Loops/PassComment.h"

#include <sstream>

#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

namespace {

// The instance number does not count: every instance shows the same source.
bool samePosition(const CPos &a, const CPos &b) {
  return a.getFileName() == b.getFileName() && a.Begin == b.Begin && a.End == b.End;
}

class CVisitor_Comment : public CNodeVisitor {
public:
  // Only blocks take comments; none replaces a node, so the walk holds none.
  CVisitor_Comment() { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override {
    node->accept(this);
    if (auto *b = dyn_cast<CBlock>(node))
      addComments(*b);
  }

private:
  // One stream for all comments: making one per statement cost more than
  // the text.
  std::ostringstream m_Text;

  void addComments(CBlock &b) {
    CPos last;
    for (auto it = b.Statements.begin(); it != b.Statements.end(); ++it) {
      CStatement *s = it->get();
      if (!s || !s->Pos.isKnown())
        continue;
      if (dyn_cast<CEmptyStatement>(s) || dyn_cast<CParameterStatement>(s))
        continue;
      if (!samePosition(s->Pos, last)) {
        m_Text.str(std::string());
        m_Text << s->Pos;
        b.Statements.insert(it, make_node<CCommentStatement>(s->Pos, 1, m_Text.str()));
      }
      last = s->Pos;
    }
  }
};

} // namespace

void CPassComment::startFunction(std::shared_ptr<CFunction> func) {
  CVisitor_Comment v;
  v.visit_any(func.get(), "");
}
