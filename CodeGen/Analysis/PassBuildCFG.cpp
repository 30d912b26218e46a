/*
 * Derives a function's control flow from its statement tree and keeps it current while statements
 * are added. CPassBuildCFG seeds nothing itself: CVisitor_CalcCFG starts with coarse edges around
 * the function body, then replaces each compound statement it meets by its parts, top-down, in one
 * shared CCFG map. Once the walk has left just basic blocks as ends, Apply turns the map into edge
 * nodes. The function must already be cut into basic blocks, since asserts reject empty lists and
 * ends of another class. The Maintain functions later patch the finished edge nodes directly,
 * without the map, and CVisitor_RemoveCFG takes them out again.
 */
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/IR/NodeCollect.h"

#include <algorithm>
#include <vector>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"

using namespace MatrixAST;

using EType = CCtrlFlowEdge::EType;
using CTypeSet = CCtrlFlowEdge::CTypeSet;

namespace {

CTypeSet types(std::initializer_list<EType> list) {
  CTypeSet s;
  for (auto t : list)
    s.insert(t);
  return s;
}

CTypeSet unite(CTypeSet a, CTypeSet b) {
  a.Bits |= b.Bits;
  return a;
}

// True when `node` is `root` or lies below it.
bool isInside(CNode *node, CNode *root) {
  if (node == root)
    return true;
  for (auto p = node->Parent.lock(); p; p = p->Parent.lock())
    if (p.get() == root)
      return true;
  return false;
}

} // namespace

//----------------------------------------------------------------------- CCFG

void CCFG::insert(stmt_t from, stmt_t to, CTypeSet set) {
  // Both directions are written together and must stay mirrored: movein reads Prev, while moveout
  // and Apply read Next. Inserting an existing edge replaces its kinds rather than uniting them.
  CFG[from].Next[to] = set;
  CFG[to].Prev[from] = set;
}

void CCFG::insert(const stmtset_t &froms, const stmtset_t &tos, CTypeSet set) {
  for (auto *f : froms)
    for (auto *t : tos)
      insert(f, t, set);
}

// Each edge keeps the kinds it came with, so visitIf can pass on a false path from one condition
// to the next. An empty map or set inserts nothing.
void CCFG::insert(const edgemap_t &froms, const stmtset_t &tos) {
  for (auto &f : froms)
    for (auto *t : tos)
      insert(f.first, t, f.second);
}

// The edge must exist in both directions. A statement left without edges loses its entry, so a
// replaced compound statement does not reach Apply.
void CCFG::remove(stmt_t from, stmt_t to) {
  auto fi = CFG.find(from);
  QTV_ASSERT(fi != CFG.end() && fi->second.Next.find(to) != fi->second.Next.end() &&
             "CFG[from].Next.find(to) != CFG[from].Next.end()");
  auto ti = CFG.find(to);
  QTV_ASSERT(ti != CFG.end() && ti->second.Prev.find(from) != ti->second.Prev.end() &&
             "CFG[to].Prev.find(from) != CFG[to].Prev.end()");
  fi->second.Next.erase(to);
  ti->second.Prev.erase(from);
  if (fi->second.Next.empty() && fi->second.Prev.empty())
    CFG.erase(fi);
  // Looked up again because for an edge from a statement to itself the erase above has already
  // removed this same entry.
  ti = CFG.find(to);
  if (ti != CFG.end() && ti->second.Next.empty() && ti->second.Prev.empty())
    CFG.erase(ti);
}

void CCFG::remove(const stmtset_t &froms, const stmtset_t &tos) {
  for (auto *f : froms)
    for (auto *t : tos)
      remove(f, t);
}

// Returns a copy, which lets moveout and movein loop over the edges while they change the map. An
// unknown statement gives an empty map and gains no entry.
CCFG::edgemap_t CCFG::next(stmt_t s) const {
  auto it = CFG.find(s);
  return it == CFG.end() ? edgemap_t() : it->second.Next;
}

CCFG::edgemap_t CCFG::prev(stmt_t s) const {
  auto it = CFG.find(s);
  return it == CFG.end() ? edgemap_t() : it->second.Prev;
}

void CCFG::moveout(stmt_t s, stmt_t n, CTypeSet extra) {
  for (auto &e : next(s)) {
    remove(s, e.first);
    insert(n, e.first, unite(e.second, extra));
  }
}

// An edge from s to itself becomes one from s to n. A moveout of s that follows then also moves
// its source: for a block with first statement F and last statement L, the self edge ends up as L
// to F.
void CCFG::movein(stmt_t s, stmt_t n) {
  for (auto &e : prev(s)) {
    remove(e.first, s);
    insert(e.first, n, e.second);
  }
}

CCFG::stmtset_t CCFG::makeset(const edgemap_t &map) {
  stmtset_t out;
  for (auto &e : map)
    out.insert(e.first);
  return out;
}

CCFG::stmtset_t CCFG::makeset(stmt_t s) {
  stmtset_t out;
  out.insert(s);
  return out;
}

void CCFG::Apply() {
  // The edges are made in id order of their ends: the graph comes out the
  // same on every run.
  std::vector<std::pair<stmt_t, const SCFGInfo *>> order;
  order.reserve(CFG.size());
  for (auto &entry : CFG)
    if (!entry.second.Next.empty() || !entry.second.Prev.empty())
      order.emplace_back(entry.first, &entry.second);
  // The map is keyed by address, so its own order may differ between runs; node ids do not depend
  // on addresses.
  std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
    return compare_node_by_id_less()(a.first, b.first);
  });
  for (auto &entry : order) {
    // An end that is still a compound or simple statement here means the walk did not replace it,
    // and the assert stops the build.
    auto *bb = dyn_cast<CBasicBlock>(entry.first);
    QTV_ASSERT_NODE(bb && "bb", entry.first);
    auto from = bb->shared_from_this<CBasicBlock>();
    // Reading Next alone is enough, because Prev holds the same edges seen from the other end.
    for (auto &n : entry.second->Next) {
      auto *to2 = dyn_cast<CBasicBlock>(n.first);
      QTV_ASSERT_NODE(to2 && "to2", n.first);
      auto edge = make_node<CCtrlFlowEdge>(bb->Pos);
      edge->set(from, to2->shared_from_this<CBasicBlock>());
      edge->Types = n.second;
    }
  }
}

//----------------------------------------------------------- CVisitor_CalcCFG

void CVisitor_CalcCFG::visit(std::shared_ptr<CNode> &node, const char *) {
  // The body is linked as one statement first; visiting it afterwards hands these edges down to
  // its first and last parts.
  if (auto *fn = dyn_cast<CFunction>(node.get())) {
    if (fn->InBlk && fn->Body)
      m_CFG.insert(fn->InBlk.get(), fn->Body.get());
    if (fn->Body && fn->OutBlk)
      m_CFG.insert(fn->Body.get(), fn->OutBlk.get());
    fn->accept(this);
    return;
  }
  if (auto *blk = dyn_cast<CBlock>(node.get())) {
    QTV_ASSERT_NODE(!blk->Statements.empty() &&
                        "!node2->Statements.empty() && \"Empty statements should be eliminated by "
                        "BB pass\"",
                    blk);
    // A block that loops to itself and holds a single control-flow statement would pass that self
    // edge on to the statement, which visitIf does not accept. With an empty basic block in front,
    // the edge runs from the statement back to that block instead.
    auto next = m_CFG.next(blk);
    if (next.count(blk) && blk->Statements.size() == 1 &&
        dyn_cast<CCtrlFlowStatement>(blk->Statements.front().get()))
      blk->Statements.push_front(make_node<CBasicBlock>(CPos()));
    // The block's outer edges move to its ends before its statements are chained and before they
    // are visited, so nested compound statements already have their neighbours when their turn
    // comes.
    m_CFG.movein(blk, blk->Statements.front().get());
    m_CFG.moveout(blk, blk->Statements.back().get());
    for (auto it = blk->Statements.begin(); it != blk->Statements.end();) {
      auto *from = it->get();
      if (++it != blk->Statements.end())
        m_CFG.insert(from, it->get());
    }
    blk->accept(this);
    return;
  }
  if (auto *loop = dyn_cast<CLoopStatement>(node.get())) {
    visitLoop(loop);
    return;
  }
  if (auto *is = dyn_cast<CIfStatement>(node.get())) {
    visitIf(is);
    return;
  }
  if (auto *bb = dyn_cast<CBasicBlock>(node.get())) {
    visitBB(bb);
    return;
  }
  if (dyn_cast<CExpression>(node.get()))
    return;
  node->accept(this);
}

namespace {

// A loop body that holds no statement gets an empty one, so that the body
// has a first and a last statement.
CStatement *bodyOf(CLoopStatement *loop, CBlock *&blk) {
  // Leaves `blk` null when the body is a single statement; visitLoop then takes the body itself as
  // both first and last statement.
  blk = dyn_cast<CBlock>(loop->Body.get());
  if (blk && blk->Statements.empty())
    blk->Statements.push_back(make_node<CEmptyStatement>(loop->Pos, 0));
  return loop->Body.get();
}

} // namespace

// Replaces a loop by its header blocks and body. The header parts are basic blocks already, so
// just the body is visited, after all edges around it are in place.
void CVisitor_CalcCFG::visitLoop(CLoopStatement *loop) {
  CCFG::stmtset_t breaks;
  // Edges are stored under the break statements themselves while the loop still has its
  // successors; visitBB later moves them to the enclosing blocks. After the rewiring below, the
  // loop's successors could no longer be read.
  for (auto &b : loop->Breaks)
    if (auto p = b.second.lock())
      breaks.insert(p.get());
  m_CFG.insert(breaks, CCFG::makeset(m_CFG.next(loop)));

  if (auto *fs = dyn_cast<CForStatement>(loop)) {
    CBlock *blk = nullptr;
    CStatement *body = bodyOf(loop, blk);
    // The first test runs once before the loop and the second after each pass of the body: Range,
    // AssignZero, CondFirst, Assign, body, Cond, and from Cond back to Assign.
    m_CFG.movein(fs, fs->Range.get());
    m_CFG.insert(fs->Range.get(), fs->AssignZero.get());
    m_CFG.insert(fs->AssignZero.get(), fs->CondFirst.get());
    m_CFG.insert(fs->CondFirst.get(), fs->Assign.get(), types({CCtrlFlowEdge::EdgeType_TruePath}));
    m_CFG.insert(fs->Assign.get(), body);
    m_CFG.insert(body, fs->Cond.get());
    m_CFG.insert(fs->Cond.get(), fs->Assign.get(),
                 types({CCtrlFlowEdge::EdgeType_TruePath, CCtrlFlowEdge::EdgeType_LoopBack}));
    // Both tests can leave the loop, so the exits are collected once and attached twice. The exit
    // from CondFirst also carries the zero-loop kind, as the body has not run on that path.
    auto succ = CCFG::makeset(m_CFG.next(fs));
    m_CFG.remove(CCFG::makeset(fs), succ);
    m_CFG.insert(CCFG::makeset(fs->Cond.get()), succ, types({CCtrlFlowEdge::EdgeType_FalsePath}));
    m_CFG.insert(CCFG::makeset(fs->CondFirst.get()), succ,
                 types({CCtrlFlowEdge::EdgeType_FalsePath, CCtrlFlowEdge::EdgeType_ZeroLoop}));
    visit_any(fs->Body, "Body");
    return;
  }
  if (auto *ws = dyn_cast<CWhileStatement>(loop)) {
    CBlock *blk = nullptr;
    CStatement *body = bodyOf(loop, blk);
    // The condition is wired straight to the ends of the body, not to the body block, so the later
    // visit of that block finds no outer edges to move and just chains its statements.
    CStatement *first = blk ? blk->Statements.front().get() : body;
    CStatement *last = blk ? blk->Statements.back().get() : body;
    m_CFG.movein(ws, ws->Cond.get());
    m_CFG.moveout(ws, ws->Cond.get(), types({CCtrlFlowEdge::EdgeType_FalsePath}));
    m_CFG.insert(ws->Cond.get(), first, types({CCtrlFlowEdge::EdgeType_TruePath}));
    m_CFG.insert(last, ws->Cond.get(), types({CCtrlFlowEdge::EdgeType_LoopBack}));
    visit_any(ws->Body, "Body");
    return;
  }
  // The end test is entered from the begin block and again from the increment, so one block
  // decides both the first and the later passes, and it is the one exit besides breaks.
  if (auto *rl = dyn_cast<CCRangeLoop>(loop)) {
    CBlock *blk = nullptr;
    CStatement *body = bodyOf(loop, blk);
    CStatement *var = rl->VarDefBlk.get(), *begin = rl->BeginBlk.get();
    CStatement *end = rl->EndBlk.get(), *inc = rl->IncrementBlk.get();
    m_CFG.movein(rl, var);
    m_CFG.insert(var, begin);
    m_CFG.insert(begin, end);
    m_CFG.insert(end, body, types({CCtrlFlowEdge::EdgeType_TruePath}));
    m_CFG.insert(body, inc);
    m_CFG.insert(inc, end,
                 types({CCtrlFlowEdge::EdgeType_TruePath, CCtrlFlowEdge::EdgeType_LoopBack}));
    auto succ = CCFG::makeset(m_CFG.next(rl));
    m_CFG.remove(CCFG::makeset(rl), succ);
    m_CFG.insert(CCFG::makeset(end), succ, types({CCtrlFlowEdge::EdgeType_FalsePath}));
    visit_any(rl->Body, "Body");
    return;
  }
  QTV_ASSERT_NODE(false && "loop class", loop);
}

// Chains the conditions through their false paths. For `if (a) A else if (b) B` the edges are a to
// A and b to B as true paths, a to b and b to the successor as false paths, and A and B to the
// successor. `in` holds the edges that enter the next condition.
void CVisitor_CalcCFG::visitIf(CIfStatement *s) {
  CCFG::edgemap_t in = m_CFG.prev(s);
  // A self edge would be removed with the entering edges and then asked for again among the
  // successors, where remove asserts.
  QTV_ASSERT_NODE(!in.count(s) && "!in.count(node2) && \"Self edge not supported\"", s);
  auto succ = CCFG::makeset(m_CFG.next(s));
  m_CFG.remove(CCFG::makeset(in), CCFG::makeset(s));
  m_CFG.remove(CCFG::makeset(s), succ);
  for (size_t k = 0; k < s->CondBodies.size(); ++k) {
    auto &cb = s->CondBodies[k];
    const bool last = k + 1 == s->CondBodies.size();
    // A final branch with constant true condition is the else: its body takes the entering edges
    // directly and its condition gets no place in the graph. Putting the body into `in` lets the
    // insert after the loop join it to the successors.
    if (last && cb.isConst(true)) {
      m_CFG.insert(in, CCFG::makeset(cb.Body.get()));
      in.clear();
      in[cb.Body.get()] = CTypeSet();
      break;
    }
    m_CFG.insert(in, CCFG::makeset(cb.Cond.get()));
    in.clear();
    in[cb.Cond.get()] = types({CCtrlFlowEdge::EdgeType_FalsePath});
    m_CFG.insert(cb.Cond.get(), cb.Body.get(), types({CCtrlFlowEdge::EdgeType_TruePath}));
    m_CFG.insert(CCFG::makeset(cb.Body.get()), succ);
  }
  // Without an else, this is the false path of the last condition, which passes all bodies by.
  m_CFG.insert(in, succ);
  for (auto &cb : s->CondBodies)
    if (cb.Body)
      visit_any(cb.Body, "Body");
}

// Jumps stand alone in their block, so a block with another number of statements just falls
// through and keeps its edges.
void CVisitor_CalcCFG::visitBB(CBasicBlock *bb) {
  if (bb->Statements.size() != 1)
    return;
  CStatement *stmt = bb->Statements.front().get();
  auto leave = [&] { m_CFG.remove(CCFG::makeset(bb), CCFG::makeset(m_CFG.next(bb))); };
  // The fall-through edges go first; then the block takes over the edges that visitLoop stored
  // under the break statement.
  if (dyn_cast<CBreakStatement>(stmt)) {
    leave();
    m_CFG.moveout(stmt, bb);
    return;
  }
  // Control goes on at the part that decides on the next pass: the condition of a while, the test
  // after the body of a for, or the increment of a range loop.
  if (auto *cs = dyn_cast<CContinueStatement>(stmt)) {
    leave();
    auto loop = cs->LoopStmt.lock();
    CStatement *target = nullptr;
    if (auto ws = dyn_pointer_cast<CWhileStatement>(loop))
      target = ws->Cond.get();
    else if (auto fs = dyn_pointer_cast<CForStatement>(loop))
      target = fs->Cond.get();
    else if (auto rl = dyn_pointer_cast<CCRangeLoop>(loop))
      target = rl->IncrementBlk.get();
    QTV_ASSERT_NODE(target && "continue target", stmt);
    m_CFG.insert(bb, target, types({CCtrlFlowEdge::EdgeType_LoopBack}));
    return;
  }
  if (dyn_cast<CReturnStatement>(stmt)) {
    leave();
    auto fn = stmt->findParent<CFunction>();
    QTV_ASSERT_NODE(fn && "fn", stmt);
    // Falls back to the function's OutBlk when there is no separate output block.
    CStatement *out = fn->getInOutBB(InOut_Out).get();
    if (!out)
      out = fn->OutBlk.get();
    m_CFG.insert(bb, out);
  }
}

//-------------------------------------------------------------- CPassBuildCFG

void CPassBuildCFG::startFunction(std::shared_ptr<CFunction> func) {
  // The map lives for this call alone; what remains of it are the edge nodes made by Apply.
  CCFG cfg;
  CVisitor_CalcCFG v(cfg);
  std::shared_ptr<CNode> n = func;
  v.visit(n, "");
  cfg.Apply();
  func->changeRepresentation(CFunction::ERepresentation::Normal, CFunction::ERepresentation::CFG);
}

namespace {

// A point at the statement's end: where new statements after it are shown.
CPos endPoint(const CStatement &stmt) {
  // An end column of 10 gives a point at column 9, while column 1 stays as it is, so the column
  // does not drop below 1 here.
  CPos p = stmt.Pos;
  if (p.End.Col > 1)
    --p.End.Col;
  p.Begin = p.End;
  return p;
}

// Precondition of the callers: a statement outside a basic block must sit directly in a statement
// list.
CBlockBase *listOf(CStatement &stmt) {
  auto *blk = dyn_cast<CBlockBase>(stmt.Parent.lock().get());
  QTV_ASSERT_NODE(blk && "parent", &stmt);
  return blk;
}

// A continue, a return or a break out of a loop around the statement leaves
// the statement without passing what follows it; only a break of the
// statement itself, a loop, ends up there.
bool jumpsPast(const CBasicBlock &bb, const CStatement &stmt) {
  if (bb.Statements.empty())
    return false;
  auto *jump = dyn_cast<CJumpStatement>(bb.Statements.back().get());
  if (!jump)
    return false;
  if (auto *brk = dyn_cast<CBreakStatement>(jump))
    return brk->LoopStmt.lock().get() != &stmt;
  return true;
}

} // namespace

void CPassBuildCFG::Maintain_InsertBBBefore(std::shared_ptr<CStatement> stmt,
                                            std::shared_ptr<CBasicBlock> bb) {
  // The new block becomes a sibling of the statement, not a part of it. Edges inside the
  // statement, such as a loop's way back, do not count as entering and stay untouched.
  stmt->insertBefore(bb);
  std::vector<std::shared_ptr<CCtrlFlowEdge>> crossing;
  auto blocks = collectNodes<CBasicBlock>(stmt.get());
  for (auto &b : blocks)
    for (auto &e : b->getCFGPrevEdge()) {
      auto from = e->From.lock();
      if (from && !isInside(from.get(), stmt.get()))
        crossing.push_back(e);
    }
  QTV_ASSERT_NODE(!crossing.empty() && "entering edge", stmt);
  // Read before the loop below, which overwrites From; afterwards it would yield `bb` itself.
  auto src = crossing.front()->From.lock();
  for (auto &e : crossing)
    e->set(bb, e->To.lock());
  make_node<CCtrlFlowEdge>(bb->Pos)->set(src, bb);
}

void CPassBuildCFG::Maintain_InsertBBAfter(std::shared_ptr<CStatement> stmt,
                                           std::shared_ptr<CBasicBlock> bb) {
  stmt->insertAfter(bb);
  std::vector<std::shared_ptr<CCtrlFlowEdge>> crossing;
  auto blocks = collectNodes<CBasicBlock>(stmt.get());
  // Edges are gathered first and changed later, so the edge lists are not altered while they are
  // walked. Jumps that bypass the place after the statement keep their targets.
  for (auto &b : blocks)
    for (auto &e : b->CFGNext) {
      auto to = e->To.lock();
      if (to && !isInside(to.get(), stmt.get()) && !jumpsPast(*b, *stmt))
        crossing.push_back(e.ptr());
    }
  QTV_ASSERT_NODE(!crossing.empty() && "leaving edge", stmt);
  // Taken before the edges are turned to `bb`, since their old target is then lost.
  auto dst = crossing.front()->To.lock();
  for (auto &e : crossing)
    e->set(e->From.lock(), bb);
  make_node<CCtrlFlowEdge>(bb->Pos)->set(bb, dst);
}

// Looks for an existing basic block first, because adding a statement to one needs no change of
// edges: the block that holds `stmt`, else the one just before it in the list. A new block is made
// when neither exists.
void CPassBuildCFG::Maintain_InsertStmtBefore(std::shared_ptr<CStatement> stmt,
                                              std::shared_ptr<CStatement> newStmt) {
  if (auto bb = stmt->getParent<CBasicBlock>()) {
    bb->InsertStmts(Before, 0, newStmt, stmt.get());
    return;
  }
  auto *blk = listOf(*stmt);
  for (auto it = blk->Statements.begin(); it != blk->Statements.end(); ++it) {
    if (it->get() != stmt.get())
      continue;
    if (it != blk->Statements.begin())
      if (auto prev = dyn_pointer_cast<CBasicBlock>(std::prev(it)->ptr())) {
        prev->InsertStmts(End, 0, newStmt);
        return;
      }
    break;
  }
  auto bb = CBasicBlock::make_bb(endPoint(*stmt), newStmt);
  bb->Pos.Instance = stmt->Pos.Instance;
  Maintain_InsertBBBefore(stmt, bb);
}

// Mirror of Maintain_InsertStmtBefore: after `stmt` in its own block, else at the start of the
// basic block that follows, else in a new block.
void CPassBuildCFG::Maintain_InsertStmtAfter(std::shared_ptr<CStatement> stmt,
                                             std::shared_ptr<CStatement> newStmt) {
  if (auto bb = stmt->getParent<CBasicBlock>()) {
    bb->InsertStmts(After, 0, newStmt, stmt.get());
    return;
  }
  auto *blk = listOf(*stmt);
  for (auto it = blk->Statements.begin(); it != blk->Statements.end(); ++it) {
    if (it->get() != stmt.get())
      continue;
    auto next = std::next(it);
    if (next != blk->Statements.end())
      if (auto nb = dyn_pointer_cast<CBasicBlock>(next->ptr())) {
        nb->InsertStmts(Begin, 0, newStmt);
        return;
      }
    break;
  }
  auto bb = CBasicBlock::make_bb(endPoint(*stmt), newStmt);
  Maintain_InsertBBAfter(stmt, bb);
}

//--------------------------------------------------------- CVisitor_RemoveCFG

void CVisitor_RemoveCFG::visit(CNode *node, const char *) {
  if (PassExpressions && (node_kind_cast<CExpression>(node) || node_kind_cast<CFormat>(node) ||
                          dyn_cast<CVariableContainer>(node)))
    return;
  if (auto *bb = dyn_cast<CBasicBlock>(node)) {
    // Edges also leave the incoming lists of their targets.
    std::vector<std::shared_ptr<CCtrlFlowEdge>> out;
    // Held in a separate list so that the edges stay alive while they are taken out of their
    // targets.
    for (auto &e : bb->CFGNext)
      out.push_back(e.ptr());
    for (auto &e : out)
      if (auto to = e->To.lock())
        to->eraseCFGPrev(e);
    bb->CFGNext.clear();
    bb->CFGPrev.clear();
  }
  // Goes on below basic blocks too, since a statement expression inside one can hold further
  // blocks.
  node->accept(this);
}
