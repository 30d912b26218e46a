#include "CodeGen/Frontend/StatementActions.h"

#include <vector>

#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/IR/Visitor_ExpStatement.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"

namespace MatrixAST {

namespace {
// Links `root` and every expression below it to `stmt`, as the statement's
// walk would: for the classes named below their slots are known (a format
// holding a size expression goes to that walk), any other class goes to the
// walk whole. The general walk costs two virtual calls and a slot visit per
// node; this one a test of the class number. Without recursion: a sum of
// thousands of terms nests as deep.
void linkToStatement(CExpression *root, const std::shared_ptr<CStatement> &stmt) {
  const SParsedClasses &is = SParsedClasses::get();
  static std::vector<CExpression *> todo;
  todo.assign(1, root);
  auto add = [](const auto &slot) {
    if (CExpression *c = slot.get())
      todo.push_back(c);
  };
  while (!todo.empty()) {
    CExpression *e = todo.back();
    todo.pop_back();
    if (isClass(e, is.Operator)) {
      auto &op = static_cast<COperator &>(*e);
      for (auto &a : op.Child)
        add(a);
      for (auto &p : op.OpParam)
        add(p);
    } else if (isClass(e, is.Matrix)) {
      add(static_cast<CMatrix &>(*e).Data);
    } else if (isClass(e, is.Assign)) {
      auto &a = static_cast<CAssignExpression &>(*e);
      add(a.Left);
      add(a.Right);
    } else if (isClass(e, is.Vector)) {
      for (auto &a : static_cast<CExpressionVector &>(*e).ExpVec)
        add(a);
    } else if (!isClass(e, is.Name) && !isClass(e, is.Double)) {
      CVisitor_ExpStatement::run(e, stmt);
      continue;
    }
    e->Statement = stmt;
    // A format its expression knows to be bare holds nothing: not read.
    if (!e->FormatBare && e->Format && e->Format->Size.Exp)
      CVisitor_ExpStatement::runFormat(e->Format.get(), stmt);
  }
}
} // namespace

std::shared_ptr<CAssignStatement> make_parsedassignment(const CPos &pos,
                                                        std::shared_ptr<CExpression> left,
                                                        std::shared_ptr<CExpression> right,
                                                        bool print) {
  // Made in the order make_assignstatement makes them, so that the ids stay;
  // a parsed target has no data type yet to check against the value's.
  auto e = make_node<CAssignExpression>(pos, std::move(left), std::move(right));
  auto s = make_node<CAssignStatement>(pos, nullptr, print);
  linkToStatement(e.get(), s);
  s->Exp = e;
  return s;
}

namespace {
// Statements only: expressions hold none.
class CVisitor_Silence : public CNodeVisitor {
public:
  void visit(CNode *node, const char *) override {
    if (dynamic_cast<CExpression *>(node))
      return;
    if (auto *s = dynamic_cast<CPrintTermStatement *>(node))
      s->Print = false;
    node->accept(this);
  }
};
} // namespace

void silenceResults(CBlock &block) {
  CVisitor_Silence silence;
  silence.visit(&block, "");
}

std::shared_ptr<CIfStatement> make_ifstatement(const CPos &pos) {
  return make_node<CIfStatement>(pos);
}

std::shared_ptr<CWhileStatement> make_whilestatement(const CPos &pos,
                                                     std::shared_ptr<CExpression> cond,
                                                     std::shared_ptr<CBlock> block) {
  return make_node<CWhileStatement>(pos, cond, block);
}

std::shared_ptr<CForStatement> make_forstatement(const CPos &pos, const CPos &assignPos,
                                                 std::shared_ptr<CExpression> var,
                                                 std::shared_ptr<CExpression> range,
                                                 std::shared_ptr<CBlock> block) {
  return make_node<CForStatement>(pos, assignPos, var, range, block);
}

std::shared_ptr<CBreakStatement> make_breakstatement(const CPos &pos) {
  return make_node<CBreakStatement>(pos);
}

std::shared_ptr<CContinueStatement> make_continuestatement(const CPos &pos) {
  return make_node<CContinueStatement>(pos);
}

std::shared_ptr<CReturnStatement> make_returnstatement(const CPos &pos) {
  return make_node<CReturnStatement>(pos);
}

std::shared_ptr<CExpression> make_caseequal(const CPos &pos, std::shared_ptr<CExpression> value,
                                            std::shared_ptr<CExpression> caseValue) {
  return MatrixOperators::makeop_equal(pos, value, caseValue);
}

std::shared_ptr<CExpression> make_caseor(const CPos &pos, std::shared_ptr<CExpression> a,
                                         std::shared_ptr<CExpression> b) {
  return MatrixOperators::makeop_binary_shortcircuit(pos, ParserActions::LogicalOrSC, a, b);
}

} // namespace MatrixAST
