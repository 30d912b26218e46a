// The C writer's statements: every statement ends with a line feed; the
// token writer indents by the open braces.
#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/COutput/NodeKind.h"
#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/Driver/Assert.h"
#include "CodeGen/Driver/CompileContext.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Return.h"

using namespace MatrixAST;

namespace {

std::shared_ptr<SOutToken> kw(const char *s) { return std::make_shared<SOutToken>(s, Keyword); }

struct SSaveFlag {
  bool &Flag;
  bool Saved;
  explicit SSaveFlag(bool &f) : Flag(f), Saved(f) {}
  ~SSaveFlag() { Flag = Saved; }
};

using StmtKinds = TNodeKind<CEmptyStatement, CBlock, CIfStatement, CWhileStatement, CCondStatement,
                            CAssignStatement, CExpressionStatement, CParameterStatement,
                            CBreakStatement, CContinueStatement, CReturnStatement>;

} // namespace

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outStmt(plain_ptr<CStatement> s) {
  SSaveFlag save(bSuppressVrefPtr);
  return outStmtInner(s);
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outRangeLoop(
    const CPos &pos, plain_ptr<CExpression> var, plain_ptr<CExpression> begin,
    plain_ptr<CExpression> end, plain_ptr<CExpression> increment, int incSign, bool oneIncrement,
    plain_ptr<CStatement> body) {
  auto root = std::make_shared<SOutToken>(pos);
  root << kw("for") << "(";
  if (!is_equal(begin.get(), var.get()))
    root << outExp(var) << "=" << outExp(begin);
  root << ";";
  auto cond = [&](const char *op) {
    auto g = std::make_shared<SOutToken>(CPos());
    return g << outExp(var) << op
             << BuildToken::eliminateRoundBracket(m_Context, outExp(end), op, BuildToken::Infix,
                                                  false);
  };
  if (incSign > 0 || oneIncrement) {
    root << cond("<");
  } else if (incSign < 0) {
    root << cond(">");
  } else {
    // Unknown sign: the condition holds for either direction.
    auto inc = [&] {
      return BuildToken::eliminateRoundBracket(m_Context, outExp(increment), ">", BuildToken::Infix,
                                               false);
    };
    auto up = std::make_shared<SOutToken>(CPos());
    up << "(" << inc() << ">" << std::make_shared<SOutToken>("0", Number) << "&&" << cond("<")
       << ")";
    auto down = std::make_shared<SOutToken>(CPos());
    down << "(" << inc() << "<" << std::make_shared<SOutToken>("0", Number) << "&&" << cond(">")
         << ")";
    root << up << "||" << down;
  }
  root << ";";
  if (oneIncrement) {
    root << outExp(var) << "++";
  } else if (incSign < 0) {
    // i -= 2 reads better than i += -2.
    auto inc = outExp(increment);
    if (auto c = dynamic_cast<CConstantReal *>(increment.get())) {
      auto neg = make_const(c->Pos, -c->getInt64(), c->Format->DataType);
      inc = outExp(neg);
    } else {
      auto g = std::make_shared<SOutToken>(CPos());
      inc = g << std::make_shared<SOutToken>("-", UnaryOperator) << "(" << inc << ")";
    }
    root << outExp(var) << "-=" << inc;
  } else {
    root << outExp(var) << "+="
         << BuildToken::eliminateRoundBracket(m_Context, outExp(increment), "+=", BuildToken::Infix,
                                              true);
  }
  root << ")";
  if (body)
    root << outStmt(body);
  root << "\n";
  return root;
}

std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::outStmtInner(plain_ptr<CStatement> stmt) {
  CStatement *s = stmt.get();
  QTV_ASSERT(s);
  auto root = std::make_shared<SOutToken>(s->Pos);
  if (s->Ignore)
    return root;
  const int kind = StmtKinds::of(s);

  if (auto e = StmtKinds::as<CEmptyStatement>(kind, s)) {
    for (int i = 0; i < e->NoLines; ++i)
      root << "\n";
    return root;
  }
  if (auto b = StmtKinds::as<CBlock>(kind, s)) {
    bool nested = dynamic_cast<CBlock *>(s->getParentNode().get()) != nullptr;
    auto open = std::make_shared<SOutToken>("{", Operator);
    root << open << "\n";
    if (nested)
      open->SpaceBefore = 0;
    if (b->Variables)
      root << outVariableContainer(b->Variables.get());
    for (auto &c : b->Statements)
      if (c)
        root << outStmt(c);
    root << "}";
    if (nested)
      root << "\n";
    return root;
  }
  if (auto i = StmtKinds::as<CIfStatement>(kind, s)) {
    size_t n = i->CondBodies.size();
    for (size_t k = 0; k < n; ++k) {
      auto &cb = i->CondBodies[k];
      bool last = k + 1 == n;
      if (k > 0)
        root << kw("else");
      if (k > 0 && last && cb.isConst(true)) {
        root << outStmt(cb.Body);
        continue;
      }
      root << kw("if") << "(" << outStmt(cb.Cond) << ")" << outStmt(cb.Body);
    }
    root << "\n";
    return root;
  }
  if (auto w = StmtKinds::as<CWhileStatement>(kind, s)) {
    root << kw("while") << "(" << outStmt(w->Cond) << ")";
    if (w->Body)
      root << outStmt(w->Body);
    root << "\n";
    return root;
  }
  if (auto c = StmtKinds::as<CCondStatement>(kind, s)) {
    root << BuildToken::eliminateRoundBracket(m_Context, outExp(c->Cond), "(", BuildToken::Enclosed,
                                              true);
    return root;
  }
  if (auto a = StmtKinds::as<CAssignStatement>(kind, s)) {
    root << outExp(a->Exp) << ";"
         << "\n";
    return root;
  }
  if (auto e = StmtKinds::as<CExpressionStatement>(kind, s)) {
    root << outExp(e->Exp);
    if (!e->isPragma())
      root << ";";
    root << "\n";
    return root;
  }
  if (StmtKinds::as<CParameterStatement>(kind, s))
    return root;
  if (StmtKinds::as<CBreakStatement>(kind, s)) {
    root << kw("break") << ";"
         << "\n";
    return root;
  }
  if (StmtKinds::as<CContinueStatement>(kind, s)) {
    root << kw("continue") << ";"
         << "\n";
    return root;
  }
  if (auto r = StmtKinds::as<CReturnStatement>(kind, s)) {
    root << kw("return");
    if (r->Exp)
      root << outExp(r->Exp);
    root << ";"
         << "\n";
    return root;
  }
  QTV_ASSERT_NODE(false, s);
  return root;
}
