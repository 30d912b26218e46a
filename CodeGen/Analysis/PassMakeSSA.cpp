/*
 * Builds SSA form through CMakeSSA and later takes it off again. In between, facts about variables
 * are carried by pi statements, which assign a variable to itself. CPassMakeSSA links uses to
 * definitions, drops phis that have no reader, and can add pi statements behind loops and write
 * the phi and pi lines into the report. CPassMakeSSA_PiNodes turns loop and branch conditions and
 * some special calls into pi statements; it sets no SSA links itself, so its work belongs before
 * the build. CVisitor_RemoveSSA clears the links, drops both kinds of statement and returns the
 * function from SSA to CFG.
 */
#include "CodeGen/Analysis/PassMakeSSA.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <limits>
#include <set>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

namespace {

// The definitions inside loops, in walking order, each with its innermost
// loop: the walk knows the loop, so no definition searches its parents.
class CVisitor_LoopDefs : public CNodeVisitor {
public:
  // The list is complete before addPiLoopEnd inserts its first statement, so the definitions made
  // there are not processed in turn. The loops are raw pointers and rely on the tree to keep them
  // alive.
  std::vector<std::pair<std::shared_ptr<CVariableRef>, CLoopStatement *>> Found;
  CVisitor_LoopDefs() { SkipBareFormats = detail::skipsBareFormats<CVariableRef>(); }
  void visit(CNode *node, const char *) override {
    if (auto *ref = dyn_cast<CVariableRef>(node)) {
      if (m_Loop && ref->isDef())
        Found.emplace_back(std::shared_ptr<CVariableRef>(node->shared_from_this(), ref), m_Loop);
    }
    // Set before the loop's children are walked, so a definition in its header or condition counts
    // as inside. Restoring the outer loop afterwards makes a definition that follows a nested loop
    // belong to the enclosing one again.
    CLoopStatement *outer = m_Loop;
    if (auto *loop = dyn_cast<CLoopStatement>(node))
      m_Loop = loop;
    node->accept(this);
    m_Loop = outer;
  }

private:
  CLoopStatement *m_Loop = nullptr;
};

// Climbs the parent links; a node counts as inside itself. A node whose parent chain ends before
// root is outside.
bool isInside(CNode *node, CNode *root) {
  for (auto p = node->Parent.lock(); p; p = p->Parent.lock())
    if (p.get() == root)
      return true;
  return node == root;
}

// A phi operand that arrives from a return in the loop's body does not
// pass the statement after the loop, so that statement's definition never
// reaches it.
bool arrivesByReturn(CVariableRef *use, CNode *loop) {
  auto *phi = dyn_cast<CPhiExpression>(use->Parent.lock().get());
  if (!phi)
    return false;
  // Use and UseEdge run in parallel: operand i arrives over edge i. The second bound covers a phi
  // with fewer edges than operands.
  for (size_t i = 0; i < phi->Use.size() && i < phi->UseEdge.size(); ++i) {
    if (phi->Use[i].get() != use)
      continue;
    auto edge = phi->UseEdge[i].lock();
    auto from = edge ? edge->From.lock() : nullptr;
    // The edge must come from a block inside the loop that holds a return and nothing else. With
    // another statement beside the return the answer is false.
    return from && from->Statements.size() == 1 &&
           dyn_cast<CReturnStatement>(from->Statements.front().get()) && isInside(from.get(), loop);
  }
  return false;
}

// A use at the function's end that is no phi operand has one definition on
// every path there: where the loop holds a return, that path leaves the loop
// without passing its end, so the use reads the definition itself (a loop
// left only by return has no other path).
bool readByReturn(CVariableRef *use, CNode *loop, CFunction &func) {
  if (!func.OutBlk || dyn_cast<CPhiExpression>(use->Parent.lock().get()) ||
      !isInside(use, func.OutBlk.get()))
    return false;
  // One return anywhere below the loop is enough, also one inside a nested loop.
  return !CVisitor_List<CReturnStatement>(loop, Recursion_All).List.empty();
}

} // namespace

//---------------------------------------------------------------- CPassMakeSSA

CPassMakeSSA::CPassMakeSSA(CCompileContext &ctx, bool reportLines, bool piLoopEnd)
    : m_Context(ctx), m_ReportLines(reportLines), m_PiLoopEnd(piLoopEnd) {}

// The order of steps matters. Orphan phis go first, because their operands would otherwise look
// like reads after a loop and earn it a pi statement. The report follows the loop-end step so that
// it shows those statements too. The function must come in as CFG and is marked SSA at the end.
void CPassMakeSSA::startFunction(std::shared_ptr<CFunction> func) {
  // A function without loops has no loop end to mark: the builder's walk
  // tells, so the search for definitions in loops need not walk it again.
  bool loops = false;
  {
    CMakeSSA ssa(std::cerr);
    ssa.processFunction(func);
    loops = ssa.HasLoop;
  }
  RemoveOrphanPhi(func);
  if (m_PiLoopEnd && loops)
    addPiLoopEnd(func);
  if (m_ReportLines) {
    CVisitor_Report report(m_Context.getReport());
    report.visit(func.get(), "");
  }
  func->changeRepresentation(CFunction::ERepresentation::CFG, CFunction::ERepresentation::SSA);
}

// Puts `x = pi(x)` behind a loop for a definition of x in it that is read outside. In `for ... x =
// f(i); end; y = x`, the read in `y = x` moves to the pi's definition, and the pi's operand reads
// the one in the loop. A definition is handled for its innermost loop alone, and reads inside that
// loop keep their link.
void CPassMakeSSA::addPiLoopEnd(std::shared_ptr<CFunction> func) {
  CVisitor_LoopDefs defs;
  defs.visit(func.get(), "");
  for (auto &[d, raw] : defs.Found) {
    if (d->SSAUse.empty())
      continue;
    auto loop = std::static_pointer_cast<CLoopStatement>(raw->shared_from_this());
    std::vector<CVariableRef *> outside;
    // The outside uses are gathered first and relinked later: setSSADef takes a use out of the
    // SSAUse set that this loop iterates over.
    for (auto *u : d->SSAUse)
      if (!isInside(u, loop.get()) && !arrivesByReturn(u, loop.get()) &&
          !readByReturn(u, loop.get(), *func))
        outside.push_back(u);
    if (outside.empty())
      continue;
    // The new nodes get an empty range near the loop's end: an end column of 4 gives 3 for both
    // ends. Column 1 stays as it is, since one less would be 0.
    CPos pos = loop->Pos;
    if (pos.End.Col > 1)
      --pos.End.Col;
    pos.Begin = pos.End;
    auto var = d->getVar();
    auto op =
        make_node<CVariableRef>(pos, var, UseDef_Use, CVariableRef::Element_Auto, d->Format.ptr());
    auto def = make_node<CVariableRef>(pos, var, UseDef_Def);
    auto pi = make_node<CPiLoopEnd>(pos, op, loop);
    auto assign = make_node<CAssignExpression>(pos, def, pi);
    auto stmt = make_node<CPiStatement>(pos, assign);
    // After the loop generation new nodes get their formats at once.
    auto tu = func->getTU();
    if (tu && tu->LoopifyDone) {
      // Children come first, so an operand has its format before the expression around it is
      // calculated.
      CVisitor_List<CExpression> exps(assign.get(), Recursion_ChildrenFirst);
      for (auto &e : exps.List)
        CalcFormat::CalcFormatInPlace(e, func);
    }
    // After these two steps the loop's definition has lost its outside readers and gained the pi's
    // operand. The operand was created after the list was gathered, so it cannot be linked to its
    // own pi.
    for (auto *u : outside)
      u->setSSADef(def.get());
    op->setSSADef(d.get());
    CPassBuildCFG::Maintain_InsertStmtAfter(loop, stmt);
  }
}

void CPassMakeSSA::RemoveOrphanPhi(std::shared_ptr<CNode> node) {
  // A dropped phi can leave the phi that fed it without a reader.
  for (;;) {
    // A new visitor starts each round with Removed at 0. If phi A is read by a later phi B alone
    // and B by nobody, the first round drops B, the second A, and the third finds nothing and
    // returns. Every other round removes at least one phi, so the loop ends.
    CVisitor_RemoveOrphanPHI v(std::cerr);
    v.visit(node.get(), "");
    if (v.Removed == 0)
      return;
  }
}

// Pseudo statements are phi and pi statements, which SSA form adds to the program's own; null is
// not one.
bool CPassMakeSSA::isPseudoStmt(std::shared_ptr<CStatement> stmt) {
  return stmt && (dyn_pointer_cast<CPhiStatement>(stmt) || dyn_pointer_cast<CPiStatement>(stmt));
}

// An expression that belongs to no statement, or whose statement is gone, is not pseudo.
bool CPassMakeSSA::isPseudoExp(std::shared_ptr<CExpression> exp) {
  return exp && isPseudoStmt(exp->Statement.lock());
}

// The walk stops at a basic block: the statements in its list are tested but not entered.
void CPassMakeSSA::CVisitor_RemoveOrphanPHI::visit(CNode *node, const char *) {
  auto *bb = dyn_cast<CBasicBlock>(node);
  if (!bb) {
    node->accept(this);
    return;
  }
  bb->Statements.remove_if([this](auto &s) {
    auto *phi = dyn_cast<CPhiStatement>(s.get());
    // A phi without an expression or definition counts as an orphan as well. Pi statements are
    // kept even when nothing reads them.
    const bool orphan = phi && (!phi->Exp || !phi->Exp->Def || phi->Exp->Def->SSAUse.empty());
    Removed += orphan ? 1 : 0;
    return orphan;
  });
}

// Works in two modes told apart by m_Walking. The outermost call starts the walk and evaluates
// what it gathered; the nested calls made by that walk just fill m_Special and m_Links.
void CPassMakeSSA::CVisitor_Report::visit(CNode *node, const char *) {
  if (!node)
    return;
  if (!m_Walking) {
    // All pseudo lines first: a use met before its phi (a loop body before
    // the loop's head) must still link to the phi's place on its line. One
    // walk finds both; the links read the positions the lines give.
    m_Walking = true;
    node->accept(this);
    m_Walking = false;
    // addSpecialLine overwrites the positions of the pseudo statements and of the references in
    // them, so it has to finish before AddPhiDependency is given any link.
    for (CStatement *stmt : m_Special)
      addSpecialLine(*stmt);
    for (auto &link : m_Links)
      m_Report->AddPhiDependency(link.first, link.second);
    m_Special.clear();
    m_Links.clear();
    return;
  }
  if (auto *ref = dyn_cast<CVariableRef>(node)) {
    if (CVariableRef *def = ref->getSSADef())
      m_Links.emplace_back(def, ref);
    return;
  }
  // The statement is noted and then still walked, because its operands supply links of their own.
  if (dyn_cast<CPhiStatement>(node) || dyn_cast<CPiStatement>(node))
    m_Special.push_back(static_cast<CStatement *>(node));
  node->accept(this);
}

CPassMakeSSA::SSpecialLinePlace
CPassMakeSSA::placeSpecialLine(const std::vector<std::shared_ptr<CStatement>> &seq, size_t p,
                               uint64_t blockLine) {
  auto isAnchor = [](const std::shared_ptr<CStatement> &s) {
    return s && !isPseudoStmt(s) && s->Pos.isComplete();
  };
  for (size_t j = p; j-- > 0;)
    if (isAnchor(seq[j]))
      return {seq[j]->Pos.End.Line, int32_t(p - j)};
  for (size_t j = p + 1; j < seq.size(); ++j)
    if (isAnchor(seq[j]))
      return {seq[j]->Pos.Begin.Line, -int32_t(j - p)};
  return {blockLine == 0 ? 1 : blockLine, int32_t(p + 1)};
}

// Gives a phi or pi statement a line of text in the report and makes the positions of its nodes
// point into that text. A statement outside a function, or whose parent is no block, gets none.
void CPassMakeSSA::CVisitor_Report::addSpecialLine(CStatement &stmt) {
  auto function = stmt.findParent<CFunction>();
  auto block = dyn_pointer_cast<CBlockBase>(stmt.getParentNode());
  if (!function || !block)
    return;
  // The placement looks back to the nearest real statement, else forward
  // to one, else counts all statements before: only that part of the run
  // is gathered, not a copy of every block.
  auto isAnchor = [](const CStatement *s) {
    // Must agree with the anchor test in placeSpecialLine. If the two differed, gathering could
    // stop too early and the placement would miss the statement it looks for.
    return s && !dyn_cast<CPhiStatement>(s) && !dyn_cast<CPiStatement>(s) && s->Pos.isComplete();
  };
  auto &stmts = block->Statements;
  auto at = stmts.begin();
  while (at != stmts.end() && at->get() != &stmt)
    ++at;
  QTV_ASSERT_NODE(at != stmts.end(), &stmt);
  // Filled from the nearest statement backwards, with the anchor last if one is found; seq
  // reverses it into program order.
  std::vector<std::shared_ptr<CStatement>> before;
  bool anchored = false;
  for (auto it = at; it != stmts.begin() && !anchored;) {
    --it;
    before.push_back(it->ptr());
    anchored = isAnchor(it->get());
  }
  if (auto bb = dyn_pointer_cast<CBasicBlock>(block); bb && !anchored) {
    // A chain of blocks without branches reads as one run of statements.
    std::set<CBasicBlock *> seen{bb.get()};
    // Goes back only while the block has a single predecessor and that one a single successor, so
    // nothing branches in or out between them. The seen set ends the climb when such blocks form a
    // cycle.
    while (!anchored && bb->CFGPrev.size() == 1) {
      auto edge = bb->CFGPrev.front().lock();
      auto prev = edge ? edge->From.lock() : nullptr;
      if (!prev || prev->CFGNext.size() != 1 || !seen.insert(prev.get()).second)
        break;
      for (auto it = prev->Statements.rbegin(); it != prev->Statements.rend() && !anchored; ++it) {
        before.push_back(it->ptr());
        anchored = isAnchor(it->get());
      }
      bb = prev;
    }
  }
  std::vector<std::shared_ptr<CStatement>> seq(before.rbegin(), before.rend());
  // The number of statements gathered in front is also the index of this statement in seq.
  const size_t p = seq.size();
  seq.push_back(at->ptr());
  // Later statements matter only when nothing in front served as anchor, and they are taken from
  // this block alone, not from its successors.
  if (!anchored)
    for (auto it = std::next(at); it != stmts.end(); ++it) {
      seq.push_back(it->ptr());
      if (isAnchor(it->get()))
        break;
    }
  // The fallback line is that of the statement's own block, even if the search went back through
  // predecessors.
  const SSpecialLinePlace place = placeSpecialLine(seq, p, block->Pos.Begin.Line);
  const int idx = m_Report->GetSpecialLineIdx(function, place.Line, place.Idx);
  // Positions hold 16 bits of pseudo line index: further lines at one
  // source line are left out of the report, the statement keeps its place.
  if (!SLineCol::fitsLineSubIdx(idx))
    return;
  // Read before stmt.Pos is overwritten below, while it still names the source file.
  const std::string file = stmt.Pos.isKnown() ? stmt.Pos.getFileName() : std::string();
  std::string indent = m_Report->GetInFileIntent(file, place.Line, -1, 0);
  if (dyn_cast<CCtrlFlowStatement>(block->getParentNode().get()))
    indent += "    | ";

  // The builder starts at the chosen line and index. The points it returns while text is added
  // become the positions of the statement and its parts.
  CMatrixParserTokenBuilder builder(place.Line, idx, indent);
  stmt.Pos.Begin = builder.getPoint();
  CVisitor_FormatSpecialLine format(builder);
  // The cast in the other branch is valid because the walk puts nothing but phi and pi statements
  // into m_Special.
  if (auto *phi = dyn_cast<CPhiStatement>(&stmt))
    format.visit(phi->Exp.get(), "Exp");
  else
    format.visit(static_cast<CPiStatement &>(stmt).Exp.get(), "Exp");
  stmt.Pos.End = builder.getPoint();
  m_Report->AddSpecialLine(
      function, file, place.Line, idx, builder.Text,
      std::vector<SMatrixParserToken>(builder.Tokens.begin(), builder.Tokens.end()));
}

// Writes the operands as `(a, b)`; an empty list gives `()`.
void CPassMakeSSA::CVisitor_FormatSpecialLine::visitList(const std::vector<CNode *> &nodes) {
  m_Builder.addStr("(", TokenType_Operator);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i)
      m_Builder.addStr(", ", TokenType_Separator);
    visit(nodes[i], "");
  }
  m_Builder.addStr(")", TokenType_Operator);
}

// Appends a node's text and sets its position to the range this text takes up, recursively for its
// parts. A phi reads like `x = phi(x, x)`, a pi like `x = name(x)`. Source positions the nodes had
// before are lost.
void CPassMakeSSA::CVisitor_FormatSpecialLine::visit(CNode *node, const char *) {
  QTV_ASSERT(node);
  node->Pos.Begin = m_Builder.getPoint();
  if (auto *phi = dyn_cast<CPhiStatement>(node)) {
    visit(phi->Exp.get(), "Exp");
  } else if (auto *pi = dyn_cast<CPiStatement>(node)) {
    visit(pi->Exp.get(), "Exp");
  } else if (auto *pe = dyn_cast<CPhiExpression>(node)) {
    visit(pe->Def.get(), "Def");
    m_Builder.addStr(" = ", TokenType_Operator);
    m_Builder.addStr("phi", TokenType_Function);
    std::vector<CNode *> uses;
    for (auto &u : pe->Use)
      uses.push_back(u.get());
    visitList(uses);
  } else if (auto *pp = dyn_cast<CPiPhi>(node)) {
    // Writes a list of operands from Use, whereas the general pi branch below writes the single
    // operand in Exp.
    m_Builder.addStr("piphi", TokenType_Function);
    std::vector<CNode *> uses;
    for (auto &u : pp->Use)
      uses.push_back(u.get());
    visitList(uses);
  } else if (auto *as = dyn_cast<CAssignExpression>(node)) {
    visit(as->Left.get(), "Left");
    m_Builder.addStr(" = ", TokenType_Operator);
    visit(as->Right.get(), "Right");
  } else if (auto *pix = dyn_cast<CPiExpression>(node)) {
    // The class name in lower case serves as the function name. A bound, size or modulo held by
    // the pi does not appear in the text; a CPiSubElement is the one kind that adds a second
    // argument.
    std::string name = pix->getClassName();
    // The parameter is an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    m_Builder.addStr(name, TokenType_Function);
    m_Builder.addStr("(", TokenType_Operator);
    visit(pix->Exp.get(), "Exp");
    if (auto *se = dyn_cast<CPiSubElement>(pix)) {
      m_Builder.addStr(", ", TokenType_Separator);
      m_Builder.addStr(se->getElement(), TokenType_Identifier);
    }
    m_Builder.addStr(")", TokenType_Operator);
  } else if (auto *ref = dyn_cast<CVariableRef>(node)) {
    auto var = ref->getVar();
    QTV_ASSERT_NODE(var, node);
    m_Builder.addStr(var->getDisplayBase(), TokenType_Variable);
  } else {
    // A node kind without a branch above fails here, so a new kind of pseudo expression that is no
    // CPiExpression needs its own branch.
    QTV_ASSERT_NODE(false, node);
  }
  node->Pos.End = m_Builder.getPoint();
}

//-------------------------------------------------------- CPassMakeSSA_PiNodes

CPassMakeSSA_PiNodes::CPassMakeSSA_PiNodes(CCompileContext &ctx) : m_Context(ctx) {}

void CPassMakeSSA_PiNodes::startFunction(std::shared_ptr<CFunction> func) { addPiRange(func); }

void CPassMakeSSA_PiNodes::addPiRange(std::shared_ptr<CFunction> func) {
  CVisitor_PiRange v(m_Context, func);
  v.visit(func.get(), "");
}

namespace {

// Looks through a basic block around the condition statement. Null comes back when there is no
// condition statement, and callers then derive nothing.
std::shared_ptr<CExpression> condOf(const std::shared_ptr<CStatement> &s) {
  auto c = dyn_pointer_cast<CCondStatement>(CBasicBlock::skip(s));
  return c ? c->Cond.ptr() : nullptr;
}

// The mirror of a comparison: a r b is b mirror(r) a.
ScalarOperators::CBinaryOp *mirrorOf(ScalarOperators::CBinaryOp *r) {
  namespace SO = ScalarOperators;
  // These two are symmetric. For the others, `3 < x` becomes `x > 3`. Any operator outside the six
  // comparisons fails the assertion, so callers check with isComparison first.
  if (r == SO::Equal || r == SO::NotEqual)
    return r;
  if (r == SO::Less)
    return SO::Greater;
  if (r == SO::Greater)
    return SO::Less;
  if (r == SO::LessEqual)
    return SO::GreaterEqual;
  if (r == SO::GreaterEqual)
    return SO::LessEqual;
  QTV_ASSERT(false && "comparison without a mirror");
  return nullptr;
}

bool isComparison(ScalarOperators::CBinaryOp *r) {
  namespace SO = ScalarOperators;
  return r == SO::Equal || r == SO::NotEqual || r == SO::Less || r == SO::LessEqual ||
         r == SO::Greater || r == SO::GreaterEqual;
}

// The strict and the short-circuit form count alike: when the whole is true, both operands are
// true in either.
bool isConjunction(ScalarOperators::CBinaryOp *r) {
  return r == ScalarOperators::LogicalAndStrict || r == ScalarOperators::LogicalAndSC;
}

bool isDisjunction(ScalarOperators::CBinaryOp *r) {
  return r == ScalarOperators::LogicalOrStrict || r == ScalarOperators::LogicalOrSC;
}

// e below parentheses and the reductions that make one truth value of it.
CExpression *truthOperand(CExpression *e) {
  for (;;) {
    if (auto *m = dyn_cast<CMatrix>(e)) {
      e = m->Data.get();
      continue;
    }
    auto *op = dyn_cast<COperator>(e);
    if (!op || op->Child.size() != 1)
      return e;
    // Peels identity operators, scalarizing and the reduction by logical and, so `all((c))` leads
    // to c. A logical not is kept, since removing it would reverse the truth value.
    if (MatrixOperators::isop_comp_unary(op) != ScalarOperators::Identical &&
        MatrixOperators::isop_scalar_unary(op) != ScalarOperators::Identical &&
        !MatrixOperators::isop_scalarize(op) &&
        MatrixFunc::isopfunc_reduce(op) != ScalarOperators::LogicalAndStrict)
      return e;
    e = op->Child[0].get();
  }
}

bool isScalarTest(CExpression *e) {
  auto *op = dyn_cast<COperator>(truthOperand(e));
  auto *test = op ? dynamic_cast<const CFunc_IsSize *>(op->Op.get()) : nullptr;
  return test && test->Test == 7;
}

// The first operand of a conjunction, or null.
CExpression *firstConjunct(CExpression *e) {
  // Accepts the elementwise and the scalar operator, below the same wrappers that truthOperand
  // removes.
  auto *op = dyn_cast<COperator>(truthOperand(e));
  if (!op || op->Child.size() != 2)
    return nullptr;
  if (!isConjunction(MatrixOperators::isop_comp_binary(op)) &&
      !isConjunction(MatrixOperators::isop_scalar_binary(op)))
    return nullptr;
  return op->Child[0].get();
}

// `(isscalar(a) && s) || (~isscalar(a) && w)`, as the frontend writes `&` of
// a condition whose left operand may be an array: s, the scalar case, the
// conjunction of both operands; null for any other disjunction.
std::shared_ptr<CExpression> scalarCase(COperator &op) {
  if (op.Child.size() != 2)
    return nullptr;
  auto *left = dyn_cast<COperator>(truthOperand(op.Child[0].get()));
  CExpression *negated = firstConjunct(op.Child[1].get());
  // A non-null firstConjunct(left) also proves that left has two operands, which makes reading
  // Child[0] here and Child[1] in the result valid.
  if (!left || !firstConjunct(left) || !negated || !isScalarTest(left->Child[0].get()))
    return nullptr;
  auto *no = dyn_cast<COperator>(truthOperand(negated));
  if (!no || no->Child.size() != 1)
    return nullptr;
  // The second half must start with a logical not around a scalar test, in elementwise or scalar
  // form; otherwise the disjunction is an ordinary one and yields null.
  if (MatrixOperators::isop_comp_unary(no) != ScalarOperators::LogicalNot &&
      MatrixOperators::isop_scalar_unary(no) != ScalarOperators::LogicalNot)
    return nullptr;
  return isScalarTest(no->Child[0].get()) ? left->Child[1].ptr() : nullptr;
}

} // namespace

// Finds the places where a condition is known to hold and has its facts inserted there: in a while
// body, in the body of the branch it guards, or right after a special call.
void CPassMakeSSA_PiNodes::CVisitor_PiRange::visit(CNode *node, const char *) {
  if (!node)
    return;
  if (auto *w = dyn_cast<CWhileStatement>(node)) {
    auto body = dyn_pointer_cast<CBlockBase>(w->Body.ptr());
    auto cond = condOf(w->Cond.ptr());
    if (body && cond) {
      // The facts go into the body, where the condition has just been tested. Nothing is recorded
      // behind the loop, since it is normally left because the condition failed.
      SInsertLocation loc;
      loc.Block = body.get();
      analyzeCondition(loc, cond);
    }
  } else if (auto *ifs = dyn_cast<CIfStatement>(node)) {
    // Only the branch whose condition holds learns from it: a failed
    // condition says nothing usable about the later branches.
    for (auto &cb : ifs->CondBodies) {
      auto cond = condOf(cb.Cond.ptr());
      // A branch without a condition, such as a plain else, learns nothing.
      if (!cb.Body || !cond)
        continue;
      SInsertLocation loc;
      loc.Block = cb.Body.get();
      analyzeCondition(loc, cond);
    }
  } else if (auto *call = dyn_cast<CFuncCallSpecial>(node)) {
    // The statement must stand directly in a block, because the pi goes into that block's list
    // right after it.
    auto stmt = call->Statement.lock();
    auto block = stmt ? dyn_pointer_cast<CBlockBase>(stmt->Parent.lock()) : nullptr;
    if (block) {
      SInsertLocation loc;
      loc.Block = block.get();
      loc.Position = After;
      loc.Statement = stmt.get();
      auto firstRef = [&]() -> std::shared_ptr<CVariableRef> {
        if (call->ParamIn.empty() || !call->ParamIn[0])
          return nullptr;
        return dyn_pointer_cast<CVariableRef>(call->ParamIn[0]->Exp.ptr());
      };
      switch (int32_t(call->Kind)) {
      case 17:
        // The first argument is taken as a condition that holds once the statement has run. A call
        // with the "static" attribute adds no facts.
        if (!call->Attributes.count("static") && !call->ParamIn.empty() && call->ParamIn[0]) {
          analyzeCondition(loc, call->ParamIn[0]->Exp.ptr());
          // Terms grows by one per conjunction, Count by one per size or data type fact. Value
          // bounds and modulo facts raise neither, so with one of them among the terms Count falls
          // behind.
          if (loc.Count >= loc.Terms)
            stmt->PiCovered = true;
        }
        break;
      case 10:
        if (auto ref = firstRef()) {
          auto pi = make_node<CPiNoPropagation>(call->Pos, nullptr);
          pi->NoPropagation.parseParam(
              1, std::static_pointer_cast<CFuncCallSpecial>(call->shared_from_this()));
          insertPiStmt(loc, pi, ref);
        }
        break;
      case 11: {
        auto tu = m_Function->getTU();
        auto ref = firstRef();
        // Inserted as long as the unit does not have SCCDone set; a function without a unit counts
        // as not done.
        if (ref && !(tu && tu->SCCDone))
          insertPiStmt(loc, make_node<CPiLowPriority>(call->Pos, nullptr), ref);
        break;
      }
      default:
        break;
      }
    }
  }
  node->accept(this);
}

// Takes a condition known to be true apart and inserts a pi statement for each usable fact in it.
// Wrappers are looked through and conjunctions split; anything not recognized adds no fact, which
// loses information but claims nothing untrue.
void CPassMakeSSA_PiNodes::CVisitor_PiRange::analyzeCondition(SInsertLocation &loc,
                                                              std::shared_ptr<CExpression> c) {
  if (!c)
    return;
  if (auto m = dyn_pointer_cast<CMatrix>(c))
    return analyzeCondition(loc, m->Data.ptr());
  auto op = dyn_pointer_cast<COperator>(c);
  if (!op)
    return;
  auto first = [&]() -> std::shared_ptr<CExpression> {
    return op->Child.empty() ? nullptr : op->Child[0].ptr();
  };
  auto conjunction = [&] {
    if (op->Child.size() < 2)
      return;
    // Both operands hold, so each is analyzed by itself. As the newest statement stands first at a
    // location, the facts of the second operand end up above those of the first.
    analyzeCondition(loc, op->Child[0].ptr());
    analyzeCondition(loc, op->Child[1].ptr());
    ++loc.Terms;
  };
  // A true reduction by logical and means that its operand holds for every element, so the facts
  // below it are valid.
  if (MatrixFunc::isopfunc_reduce(op.get()) == ScalarOperators::LogicalAndStrict)
    return analyzeCondition(loc, first());
  if (MatrixOperators::isop_scalarize(op.get()))
    return analyzeCondition(loc, first());
  if (auto r = MatrixOperators::isop_comp_binary(op.get())) {
    if (isConjunction(r))
      conjunction();
    else if (isDisjunction(r))
      analyzeDisjunction(loc, *op);
    else if (isComparison(r))
      analyzeCompare(loc, op);
    // Ends here for every elementwise binary operator, also for one such as `+` that says nothing
    // as a condition.
    return;
  }
  if (isConjunction(MatrixOperators::isop_scalar_binary(op.get())))
    return conjunction();
  if (isDisjunction(MatrixOperators::isop_scalar_binary(op.get())))
    return analyzeDisjunction(loc, *op);
  auto u = MatrixOperators::isop_comp_unary(op.get());
  if (!u)
    u = MatrixOperators::isop_scalar_unary(op.get());
  if (u) {
    // Identity passes the condition on. Any other unary operator, a logical not included, ends the
    // analysis: that its operand is false is not turned into a fact.
    if (u == ScalarOperators::Identical)
      analyzeCondition(loc, first());
    return;
  }
  if (auto *dt = MatrixFunc::isfunc_datatypecheck(op.get()))
    analyzeDataTypeCheck(loc, op, *dt);
}

// A disjunction gives nothing, but the frontend's form of `&` says what the
// `&` says: its scalar case is the conjunction of the same operands.
void CPassMakeSSA_PiNodes::CVisitor_PiRange::analyzeDisjunction(SInsertLocation &loc,
                                                                COperator &op) {
  if (auto s = scalarCase(op))
    analyzeCondition(loc, std::move(s));
}

// Handles `size(x, d) r bound` with the size on the left and x a plain variable. True means a pi
// was inserted, and analyzeCompare then stops. Any other shape, `~=` included, returns false
// before the tree is touched and goes on to the value bounds.
bool CPassMakeSSA_PiNodes::CVisitor_PiRange::analyzeSize(SInsertLocation &loc, COperator &op) {
  namespace SO = ScalarOperators;
  auto *r = MatrixOperators::isop_comp_binary(&op);
  if (op.Child.size() < 2 || !op.Child[0] || !op.Child[1])
    return false;
  auto sizeCall = dyn_pointer_cast<COperator>(op.Child[0].ptr());
  if (!sizeCall || sizeCall->Child.empty())
    return false;
  auto d = MatrixFunc::isfunc_size(sizeCall.get());
  if (!d)
    return false;
  if (r != SO::Less && r != SO::LessEqual && r != SO::Greater && r != SO::GreaterEqual &&
      r != SO::Equal)
    return false;
  auto x = dyn_pointer_cast<CVariableRef>(sizeCall->Child[0].ptr());
  if (!x || !x->getVar())
    return false;
  // A clone, so that the pi owns its bound and the condition keeps its operand.
  std::shared_ptr<CExpression> bound = MatrixAST::clone(op.Child[1].ptr());
  const CPos &at = op.Pos;
  // Strict relations on integral extents become the inclusive ones.
  if (r == SO::Greater || r == SO::Less) {
    // `size(x, 1) < 5` becomes `<= 5 - 1` and `size(x, 1) > 2` becomes `>= 2 + 1`. The sum is
    // built as an expression and not folded here.
    auto one = make_matrix(make_constdbl(at, 1.0));
    bound =
        MatrixOperators::makeop_comp_binary(at, r == SO::Greater ? SO::Add : SO::Sub, bound, one);
    // Changed last, since the choice between adding and subtracting above still needs the strict
    // relation.
    r = r == SO::Greater ? SO::GreaterEqual : SO::LessEqual;
  }
  auto pi = make_node<CPiSize>(at, nullptr);
  pi->Size = bound;
  pi->Relation = r;
  pi->Dim = int32_t(*d);
  insertPiStmt(loc, pi, x->getVar(), x->Pos);
  ++loc.Count;
  return true;
}

void CPassMakeSSA_PiNodes::CVisitor_PiRange::analyzeCompare(SInsertLocation &loc,
                                                            std::shared_ptr<COperator> op) {
  // A size fact is one fact of the comparison, whatever variables it reads,
  // and leaves no bound to derive from it.
  if (analyzeSize(loc, *op))
    return;
  // Ordering by node id keeps the order of the inserted statements independent of memory
  // addresses. The set also makes a variable that occurs twice be tried once.
  std::set<CVariable *, compare_node_by_id_less> vars;
  CVisitor_Callback<CVariableRef>(
      op.get(),
      [&](CVariableRef *ref) {
        if (auto v = ref->getVar())
          vars.insert(v.get());
        return true;
      },
      Recursion_All);
  // Each variable gets its own attempt: `x < y` bounds x by y and also y by x.
  for (auto *v : vars)
    analyzeCompare(loc, op, std::static_pointer_cast<CVariable>(v->shared_from_this()));
}

void CPassMakeSSA_PiNodes::CVisitor_PiRange::analyzeCompare(SInsertLocation &loc,
                                                            std::shared_ptr<COperator> op,
                                                            std::shared_ptr<CVariable> v) {
  namespace SO = ScalarOperators;
  auto *r = MatrixOperators::isop_comp_binary(op.get());
  if (op->Child.size() < 2 || !op->Child[0] || !op->Child[1])
    return;
  // Modulo case: rem(v, m) == 0.
  if (r == SO::Equal && MatrixOperators::isop_comp_binary(op->Child[0].get()) == SO::Rem) {
    // `rem(v, 4) == 0` records 4 as modulus of v. It takes a constant zero on the right and v as a
    // whole in the first argument; otherwise the code goes on to the bound case.
    auto c = get_constant(op->Child[1].ptr());
    auto rem = std::static_pointer_cast<COperator>(op->Child[0].ptr());
    if (c && c->getDouble() == 0 && rem->Child.size() >= 2 && rem->Child[1]) {
      if (auto *ref = checkVar(rem->Child[0].get(), v.get())) {
        auto pi = make_node<CPiModulo>(op->Pos, nullptr);
        pi->Modulo = MatrixAST::clone(rem->Child[1].ptr());
        insertPiStmt(loc, pi, v, ref->Pos);
        return;
      }
    }
  }
  // Bound case, on a copy so that the program's condition stays untouched.
  auto copy = std::static_pointer_cast<COperator>(MatrixAST::clone(op));
  CVisitor_PiNodes_CheckCompare check(v.get());
  check.visit(copy.get(), "");
  // The variable must occur exactly once and as a whole. `x < x + 1` has two occurrences and `x(i)
  // < 5` speaks of one element, so neither yields a bound.
  if (check.Found.size() != 1 || check.Partial)
    return;
  auto found = std::static_pointer_cast<CExpression>((*check.Found.begin())->shared_from_this());
  std::shared_ptr<CExpression> left = copy->Child[0].ptr();
  std::shared_ptr<CExpression> right = copy->Child[1].ptr();
  // Puts the variable on the left: `5 > x` becomes `x < 5`. Only a plain reference is turned
  // round; a full access on the right, as in `5 > x(:)`, stays there and gives no bound.
  if (dyn_pointer_cast<CVariableRef>(found) && hasVref(right, found)) {
    r = mirrorOf(r);
    copy = MatrixOperators::makeop_comp_binary(copy->Pos, r, right, left);
    std::swap(left, right);
  }
  // The variable has to be the entire side. In `x + 1 < 5` it is found, but the left side is the
  // sum, and the inequality is not solved for x.
  if (left != found)
    return;
  // The bound owns its own copy of the other side.
  right = MatrixAST::clone(right);
  const CPos &at = op->Pos;
  std::shared_ptr<CExpression> bound;
  auto interval = [&](std::shared_ptr<CExpression> lo, std::shared_ptr<CExpression> hi) {
    return make_node<CAllInterval>(at, lo, hi);
  };
  const double inf = std::numeric_limits<double>::infinity();
  // `x == 5` gives 5 itself, `x >= 2` the interval from 2 to infinity. For strict relations the
  // open end is wrapped in CPiRangePrevNext, with true for a lower end and false for an upper one,
  // so the limit itself is not used as it stands.
  if (r == SO::Equal)
    bound = right;
  else if (r == SO::Greater)
    bound = interval(make_node<CPiRangePrevNext>(at, right, true), make_constdbl(at, inf));
  else if (r == SO::GreaterEqual)
    bound = interval(right, make_constdbl(at, inf));
  else if (r == SO::Less)
    bound = interval(make_constdbl(at, -inf), make_node<CPiRangePrevNext>(at, right, false));
  else if (r == SO::LessEqual)
    bound = interval(make_constdbl(at, -inf), right);
  // `~=` arrives here without a bound: excluding one value cannot be written as an interval.
  if (!bound)
    return;
  auto pi = make_node<CPiBoundExpression>(at, nullptr);
  pi->Bound = bound;
  insertPiStmt(loc, pi, v, found->Pos);
}

void CPassMakeSSA_PiNodes::CVisitor_PiRange::analyzeDataTypeCheck(SInsertLocation &loc,
                                                                  std::shared_ptr<COperator> op,
                                                                  CDataType type) {
  if (op->Child.empty())
    return;
  // The checked operand must be a plain variable; a check of an element or a computed value says
  // nothing about a whole variable.
  auto ref = dyn_pointer_cast<CVariableRef>(op->Child[0].ptr());
  if (!ref || !ref->getVar())
    return;
  auto pi = make_node<CPiDataType>(op->Pos, nullptr);
  pi->DataType = type;
  insertPiStmt(loc, pi, ref);
  ++loc.Count;
}

// Returns the reference if e is v itself or a full access to it, also through nested ones, and
// null otherwise. The caller needs it for the position.
CVariableRef *CPassMakeSSA_PiNodes::CVisitor_PiRange::checkVar(plain_ptr<CExpression> e,
                                                               plain_ptr<CVariable> v) {
  if (auto *ref = dyn_cast<CVariableRef>(e.get()))
    return ref->getVar().get() == v.get() ? ref : nullptr;
  auto *acc = dyn_cast<CArrayAccess>(e.get());
  if (acc && acc->isFullArrayAccess())
    return checkVar(acc->Exp.get(), v);
  return nullptr;
}

// Compares nodes, not variables: another reference to the same variable does not count. That works
// because the caller takes ref from the very copy it searches.
bool CPassMakeSSA_PiNodes::CVisitor_PiRange::hasVref(std::shared_ptr<CExpression> within,
                                                     std::shared_ptr<CExpression> ref) {
  bool found = false;
  CVisitor_Callback<CVariableRef>(
      within.get(),
      [&](CVariableRef *r) {
        found = found || r == ref.get();
        return !found;
      },
      Recursion_All);
  return found;
}

// Completes a pi made with a null operand and wraps it as `v = pi(v)`. Neither reference is given
// a definition here; linking them is left to the SSA build.
void CPassMakeSSA_PiNodes::CVisitor_PiRange::insertPiStmt(SInsertLocation &loc,
                                                          std::shared_ptr<CPiExpression> pi,
                                                          std::shared_ptr<CVariable> var,
                                                          CPos const &pos) {
  pi->Exp = make_node<CVariableRef>(pos, var, UseDef_Use);
  auto def = make_node<CVariableRef>(pos, var, UseDef_Def);
  auto assign = make_node<CAssignExpression>(pi->Pos, def, pi);
  auto stmt = make_node<CPiStatement>(pi->Pos, assign);
  auto tu = m_Function->getTU();
  if (tu && tu->LoopifyDone)
    CalcFormat::CalcFormatInPlace_Recursive(assign, m_Function);
  // Every statement of a location goes to the same place: the newest
  // stands first.
  loc.Block->InsertStmts(loc.Position, 0, stmt, loc.Statement);
}

void CPassMakeSSA_PiNodes::CVisitor_PiRange::insertPiStmt(SInsertLocation &loc,
                                                          std::shared_ptr<CPiExpression> pi,
                                                          std::shared_ptr<CVariableRef> ref) {
  insertPiStmt(loc, std::move(pi), ref->getVar(), ref->Pos);
}

void CPassMakeSSA_PiNodes::CVisitor_PiNodes_CheckCompare::visit(CNode *node, const char *) {
  // Formats are left out, since a variable in a size expression there is no operand of the
  // comparison and would spoil the count of occurrences.
  if (!node || dyn_cast<CFormat>(node))
    return;
  if (auto *ref = dyn_cast<CVariableRef>(node)) {
    if (ref->getVar().get() == m_Var)
      Found.insert(ref);
    return;
  }
  if (auto *acc = dyn_cast<CArrayAccess>(node)) {
    // Indices are not looked into: a fact about x(i) is none about i.
    auto *base = dyn_cast<CVariableRef>(acc->Exp.get());
    if (base && base->getVar().get() == m_Var) {
      // The access is recorded instead of the reference below it, so that the caller can compare
      // it with a whole side of the comparison, as in `x(:) < 5`.
      Found.insert(acc);
      if (!acc->isFullArrayAccess())
        Partial = true;
    }
    return;
  }
  node->accept(this);
}

//----------------------------------------------------------- CVisitor_RemoveSSA

namespace {

// A reference forgets its definition, and each use forgets this definition
// too: the operands of the phi and pi statements dropped by the walk are no
// longer visited, and may outlive the definition while another owner (a
// pass's records) holds them.
void forgetSSA(CVariableRef &ref) {
  ref.setSSADef(nullptr);
  // Clearing a use's definition takes that use out of SSAUse, so begin() gives another one each
  // time and the loop ends. Iterating over the set directly would use iterators that this removal
  // invalidates.
  while (!ref.SSAUse.empty())
    (*ref.SSAUse.begin())->setSSADef(nullptr);
}

// The walk below an expression or a format: the phi and pi statements it
// drops stand in blocks, and a statement expression is the one expression
// that holds a block. Up to one, nothing is replaced, so the nodes are met
// without a counted copy of each slot; the statement expression's members
// go back to the modifying walk.
class CVisitor_RemoveSSAExp : public CNodeVisitor {
public:
  explicit CVisitor_RemoveSSAExp(CVisitor_RemoveSSA &outer) : Outer(outer) {
    SkipBareFormats = true;
    Depth = outer.Depth;
  }
  void visit(CNode *node, const char *) override {
    if (auto *lambda = dyn_cast<CLambdaExpr>(node)) {
      Outer.MetLambda = true;
      // Walks the members with the outer visitor, which gets the slots themselves and can
      // therefore empty those of phi and pi statements inside the statement expression.
      lambda->accept(&Outer);
      return;
    }
    if (auto *ref = dyn_cast<CVariableRef>(node))
      forgetSSA(*ref);
    else if (auto *call = dyn_cast<CFuncCallSpecial>(node)) {
      // The flags are only ever raised here, so they tell whether any call met so far was of that
      // kind.
      Outer.MetDecision = Outer.MetDecision || call->Kind == SpecialFunc_Decision ||
                          call->Kind == SpecialFunc_SetDecision;
      Outer.MetFileSetting = Outer.MetFileSetting || isFileSetting(call->Kind);
    }
    node->accept(this);
  }

private:
  CVisitor_RemoveSSA &Outer;
};

} // namespace

// Clears SSA form in one walk. Statements are visited through their slots, so setting node to null
// drops one; expressions and formats go to the read-only walk above.
void CVisitor_RemoveSSA::visit(std::shared_ptr<CNode> &node, const char *) {
  if (node_kind_cast<CExpression>(node.get()) || node_kind_cast<CFormat>(node.get())) {
    CVisitor_RemoveSSAExp below(*this);
    below.visit(node.get(), "");
    return;
  }
  if (auto *phi = dyn_cast<CPhiStatement>(node.get())) {
    // Emptied before being dropped, because another owner may still hold the statement. Uses and
    // edges are cleared together, as they belong to each other by index.
    if (phi->Exp) {
      phi->Exp->Def = nullptr;
      phi->Exp->Use.clear();
      phi->Exp->UseEdge.clear();
    }
    node = nullptr;
    return;
  }
  // The pi assigns a variable to itself, so dropping it changes no value. References to its
  // definition are unlinked when the walk reaches them.
  if (dyn_cast<CPiStatement>(node.get())) {
    node = nullptr;
    return;
  }
  if (auto *bb = dyn_cast<CBasicBlock>(node.get())) {
    bb->accept(this);
    // The walk leaves null slots in the statement list; they are removed after it, so the list
    // does not change while it is being walked.
    bb->removeNull();
    return;
  }
  if (auto *fn = dyn_cast<CFunction>(node.get())) {
    fn->accept(this);
    // Follows the walk, when the body holds no more phi or pi statements; it reverses the change
    // made at the end of CPassMakeSSA::startFunction.
    fn->changeRepresentation(CFunction::ERepresentation::SSA, CFunction::ERepresentation::CFG);
    return;
  }
  node->accept(this);
}
