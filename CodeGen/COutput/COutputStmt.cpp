// The C writer's statements: every statement ends with a line feed; the
// token writer indents by the open braces.
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/COutput/NodeKind.h"
#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

namespace {

std::shared_ptr<SOutToken> kw(const char *s) { return makeToken(s, Keyword); }

// Puts the flag back when the scope ends, also when an exception leaves it. prepareStatement
// depends on this, because it swallows the exception and the writer goes on being used. The flag
// is held by reference and must outlive the object.
struct SSaveFlag {
  bool &Flag;
  bool Saved;
  explicit SSaveFlag(bool &f) : Flag(f), Saved(f) {}
  ~SSaveFlag() { Flag = Saved; }
};

using StmtKinds =
    TNodeKind<CEmptyStatement, CBlock, CIfStatement, CWhileStatement, CCondStatement, CCRangeLoop,
              CAssignStatement, CExpressionStatement, CParameterStatement, CBreakStatement,
              CContinueStatement, CReturnStatement, CCommentStatement, CVarKillStatement>;

// A fresh reading reference of the loop variable, formatted as its
// definition in the header.
std::shared_ptr<CVariableRef> makeVarUse(const CCRangeLoop &loop) {
  auto def = dyn_pointer_cast<CVariableRef>(loop.getVarDef());
  // The definition has to be a variable reference with a variable behind it; any other form of
  // loop variable stops at this assertion.
  QTV_ASSERT_NODE(def && def->getVar() && "loop variable", &loop);
  auto use = make_node<CVariableRef>(def->Pos, def->getVar(), UseDef_Use, def->getElement(),
                                     def->Format.ptr());
  // The constructor call does not take Ptr, so it is carried over separately.
  use->Ptr = def->Ptr;
  return use;
}

// 1 or -1 when the increment's sign is known from its value or its value
// range, else 0.
int incrementSign(CExpression *inc) {
  if (auto *c = dyn_cast<CConstantReal>(inc)) {
    double d = c->getDouble();
    // A constant zero gives 0, the same answer as an unknown sign.
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
  }
  if (!inc->Format)
    return 0;
  const auto &vr = inc->getVR();
  // The comparisons are strict: a range of 2 to 5 gives 1, while 0 to 5 gives 0 because the step
  // may be zero.
  if (vr.Lower > 0)
    return 1;
  if (vr.Upper < 0)
    return -1;
  return 0;
}

// True only when both bounds are constants and the first "<" test would already fail, as with
// begin 0 and end 0. Loops that count down or have a step of unknown sign are never reported as
// empty.
bool isEmptyUpwardLoop(const CCRangeLoop &loop, int incSign) {
  if (!(incSign > 0 || loop.isOneIncrement()))
    return false;
  auto begin = get_constant(loop.getBegin());
  auto end = get_constant(loop.getEnd());
  return begin && end && begin->getDouble() >= end->getDouble();
}

} // namespace

// Hands out the tokens that prepareStatement stored for this node, or writes the statement now.
// Stored tokens are moved out and their entry erased, so they are used once; a second request for
// the same node writes it afresh.
std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outStmt(plain_ptr<CStatement> s) {
  if (!m_Ready.empty()) {
    auto it = m_Ready.find(s.get());
    if (it != m_Ready.end()) {
      auto t = std::move(it->second);
      m_Ready.erase(it);
      return t;
    }
  }
  SSaveFlag save(bSuppressVrefPtr);
  return outStmtInner(s);
}

// Writes a statement ahead of time and keeps the tokens under the node's address. The node must
// therefore stay alive and unchanged until outStmt collects them.
void CPassCOutput::CVisitor_COutput::prepareStatement(CStatement *s) {
  std::shared_ptr<SOutToken> t;
  try {
    // A statement in a block is written with the flags a block gives it.
    SSaveFlag save(bSuppressVrefPtr);
    bSuppressVrefPtr = false;
    t = outStmtInner(s);
  } catch (...) {
    // A failure is dropped here and nothing is stored, so outStmt later finds no entry and writes
    // the statement itself, outside this catch.
    return;
  }
  m_Ready[s] = std::move(t);
}

// Writes the loop head and body with an exclusive end: begin 0, end 10 and a step of one give
// for(i=0;i<10;i++). The sign and the one-increment flag are decided by the caller and choose the
// form of both the condition and the step.
std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outRangeLoop(
    const CPos &pos, plain_ptr<CExpression> var, plain_ptr<CExpression> begin,
    plain_ptr<CExpression> end, plain_ptr<CExpression> increment, int incSign, bool oneIncrement,
    plain_ptr<CStatement> body) {
  auto root = makeToken(pos);
  // When the loop starts from the variable's own current value, the initialisation would be i=i,
  // so that part stays empty.
  root << kw("for") << "(";
  if (!is_equal(begin.get(), var.get()))
    root << outExp(var) << "=" << outExp(begin);
  root << ";";
  // Each call builds new tokens, since the unknown-sign case needs the condition twice with
  // different operators.
  auto cond = [&](const char *op) {
    auto g = makeToken(CPos());
    return g << outExp(var) << op
             << BuildToken::eliminateRoundBracket(m_Context, outExp(end), op, BuildToken::Infix,
                                                  false);
  };
  // A one-increment loop counts as upward even when incrementSign could not tell the sign.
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
    auto up = makeToken(CPos());
    up << "(" << inc() << ">" << makeToken("0", Number) << "&&" << cond("<") << ")";
    auto down = makeToken(CPos());
    down << "(" << inc() << "<" << makeToken("0", Number) << "&&" << cond(">") << ")";
    // For a step s and an end n the condition reads (s>0&&i<n)||(s<0&&i>n). A step of zero fails
    // both halves, so the body is not entered.
    root << up << "||" << down;
  }
  root << ";";
  if (oneIncrement) {
    // The variable is written again for each use, so the tokens of the condition are not shared
    // with the step.
    root << outExp(var) << "++";
  } else if (auto c = incSign < 0 ? dyn_cast<CConstantReal>(increment.get()) : nullptr) {
    // i -= 2 reads better than i += -2; a step that is no constant is
    // added as it is.
    const CDataType &dt = c->Format->DataType;
    // A fractional step keeps its fraction.
    auto neg = dt.Type == CDataType::DataType_Float ? make_const(c->Pos, -c->getDouble(), dt)
                                                    : make_const(c->Pos, -c->getInt64(), dt);
    root << outExp(var) << "-=" << outExp(neg);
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

// Joins the comment's own text and an echo of the source line with ":  "; either may be missing,
// and with neither an empty comment line is written. The echo needs a report, a known position and
// a CommentKind of 1.
std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outComment(const CCommentStatement &c) {
  auto content = makeToken(CPos());
  if (!c.Comment.empty())
    content << makeToken(c.Comment, Comment);
  std::shared_ptr<SOutToken> echo;
  auto report = m_Context.getReport();
  if (c.CommentKind == 1 && report && c.Pos.isKnown()) {
    // The first source line of the statement only.
    CPos range = c.Pos;
    if (range.End.Line != range.Begin.Line)
      range.End = SLineCol(range.Begin.Line + 1, 0);
    echo = report->GetInputTokenOut(range);
    const auto &lang = m_Context.getOptions().OutLanguage;
    // Only a language without single-line comments needs the delimiters broken up; with no output
    // language set, nothing is changed.
    const bool block = lang && !lang->hasSingleLineComment();
    for (auto &t : echo->Child) {
      t->Type = Comment;
      // The source must not end the comment it stands in.
      for (size_t at; block && (at = t->Str.find("*/")) != std::string::npos;)
        t->Str.replace(at, 2, "* /");
      for (size_t at; block && (at = t->Str.find("/*")) != std::string::npos;)
        t->Str.replace(at, 2, "/ *");
    }
    // A delimiter can also arise across two tokens, a star ending one and a slash starting the
    // next. A space is forced between them when none is set.
    for (size_t i = 1; block && i < echo->Child.size(); ++i) {
      auto &prev = echo->Child[i - 1];
      const char a = prev->Str.empty() ? 0 : prev->Str.back();
      const char b = echo->Child[i]->Str.front();
      if (((a == '*' && b == '/') || (a == '/' && b == '*')) && prev->SpaceAfter <= 0)
        prev->SpaceAfter = 1;
    }
    // The cut range may end with the line break itself; dropping that token keeps the echo on one
    // line.
    if (!echo->Child.empty()) {
      const std::string &last = echo->Child.back()->Str;
      if (!last.empty() && last.back() == '\n')
        echo->Child.pop_back();
    }
  }
  if (echo && !echo->Child.empty()) {
    if (!c.Comment.empty())
      content << makeToken(":  ", Comment);
    content << echo;
  }
  if (content->Child.empty())
    return outCommentLine(m_Context, std::string());
  return outCommentLine(m_Context, content);
}

// Finds the node's kind once and then tries one branch per statement class, each returning its own
// tokens. An ignored statement yields an empty token, so callers can append the result without
// checking.
std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::outStmtInner(plain_ptr<CStatement> stmt) {
  CStatement *s = stmt.get();
  QTV_ASSERT(s);
  auto root = makeToken(s->Pos);
  if (s->Ignore)
    return root;
  const int kind = StmtKinds::of(s);

  if (auto e = StmtKinds::as<CEmptyStatement>(kind, s)) {
    for (int i = 0; i < e->NoLines; ++i)
      root << "\n";
    return root;
  }
  if (auto c = StmtKinds::as<CCommentStatement>(kind, s)) {
    root << outComment(*c);
    return root;
  }
  if (auto b = StmtKinds::as<CBlock>(kind, s)) {
    // A block standing directly in another block ends its own line. A block that is the body of an
    // if or a loop leaves the line feed to its owner, which lets else follow the closing brace.
    bool nested = dyn_cast<CBlock>(s->getParentNode().get()) != nullptr;
    auto open = makeToken("{", Operator);
    root << open << "\n";
    if (nested)
      open->SpaceBefore = 0;
    // Declarations go ahead of the statements that use them.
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
      // Conditions a, b and constant true become if(a) … else if(b) … else …. A lone constant true
      // condition keeps its if, as there is no earlier branch for an else to follow.
      if (k > 0 && last && cb.isConst(true)) {
        root << outStmt(cb.Body);
        continue;
      }
      // Cond is itself a statement; the CCondStatement branch below writes it without a semicolon
      // or line feed, so it fits between these brackets.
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
  if (auto l = StmtKinds::as<CCRangeLoop>(kind, s)) {
    // The header reads the variable, so it is written from a use reference and not from the
    // definition node.
    auto var = makeVarUse(*l);
    auto inc = l->getIncrement();
    // A loop over an empty extent (rand(2, 0)) never runs its body: it is
    // left out, as its always-false condition would not build with
    // warnings as errors.
    if (isEmptyUpwardLoop(*l, incrementSign(inc.get())))
      return root;
    return root << outRangeLoop(s->Pos, var.get(), l->getBegin().get(), l->getEnd().get(),
                                inc.get(), incrementSign(inc.get()), l->isOneIncrement(),
                                l->Body.get());
  }
  if (auto a = StmtKinds::as<CAssignStatement>(kind, s)) {
    root << outExp(a->Exp) << ";"
         << "\n";
    return root;
  }
  if (auto e = StmtKinds::as<CExpressionStatement>(kind, s)) {
    // An annotation is read by the passes; it leaves no code of its own.
    auto *sc = dyn_cast<CFuncCallSpecial>(e->Exp.get());
    if (sc && !writesSpecialCall(*sc))
      return root;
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
  if (auto k = StmtKinds::as<CVarKillStatement>(kind, s)) {
    if (!m_Context.getOptions().VarKillPragmas.get() || !k->Vref)
      return root;
    // The bare name, also for a variable held through a pointer.
    SSaveFlag save(bSuppressVrefPtr);
    bSuppressVrefPtr = true;
    root << BuildToken::outPreprocessor("#pragma") << kw("ZQV_KILLVAR") << outExp(k->Vref) << "\n";
    return root;
  }
  // Reached by a statement outside StmtKinds, or by a class added to that list without a branch
  // above.
  QTV_ASSERT_NODE(false, s);
  return root;
}
