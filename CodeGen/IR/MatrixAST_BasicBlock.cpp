/*
 * Keeps the control-flow graph, in which blocks are linked by edges that carry a set of kinds. An
 * edge is held strongly in the CFGNext list of its source and weakly in the CFGPrev list of its
 * target. CCtrlFlowEdge::set changes the edge's ends and both lists together, while the erase
 * methods touch one list and leave the edge's own ends alone. Neighbouring blocks are found by
 * following the edges.
 */
#include "CodeGen/IR/MatrixAST_BasicBlock.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"

namespace MatrixAST {

//-------------------------------------------------------------- CCtrlFlowEdge

std::string CCtrlFlowEdge::CTypeSet::format() const {
  std::string s;
  // Kinds 1 and 3 set bits 2 and 8, so Bits 10 gives "TruePath,LoopBack". The loop relies on the
  // enum values being consecutive.
  for (int t = EdgeType_Unknown; t <= EdgeType_ZeroLoop; ++t)
    if (contains(EType(t)))
      s += (s.empty() ? "" : ",") + Type2Str(EType(t));
  return s;
}

std::string CCtrlFlowEdge::Type2Str(EType t) {
  switch (t) {
  case EdgeType_TruePath:
    return "TruePath";
  case EdgeType_FalsePath:
    return "FalsePath";
  case EdgeType_LoopBack:
    return "LoopBack";
  case EdgeType_ZeroLoop:
    return "ZeroLoop";
  default:
    return "Unknown";
  }
}

std::string CCtrlFlowEdge::getInfo() const { return getClassName() + "<" + Types.format() + ">"; }

void CCtrlFlowEdge::set(std::shared_ptr<CBasicBlock> from, std::shared_ptr<CBasicBlock> to) {
  // The old source may hold the last other strong reference, so self keeps the edge alive while
  // eraseCFGNext drops it.
  auto self = shared_from_this<CCtrlFlowEdge>();
  // An unchanged end is skipped, so repeating a call adds no second entry; a null end only
  // detaches.
  if (to != To.lock()) {
    if (auto old = To.lock())
      old->eraseCFGPrev(self);
    To = to;
    if (to)
      to->CFGPrev.push_back(self);
  }
  if (from != From.lock()) {
    if (auto old = From.lock())
      old->eraseCFGNext(self);
    From = from;
    if (from)
      from->CFGNext.push_back(self);
  }
}

// The condition has to be the last statement of the source block; another kind of statement there
// gives null. Types is not consulted.
std::shared_ptr<CCondStatement> CCtrlFlowEdge::getCond() const {
  auto from = From.lock();
  if (!from || from->Statements.empty())
    return nullptr;
  return dyn_pointer_cast<CCondStatement>(from->Statements.back().ptr());
}

std::shared_ptr<CExpressionStatement> CCtrlFlowEdge::getZeroLoopStmt() const {
  auto from = From.lock();
  if (!from || from->Statements.empty())
    return nullptr;
  return dyn_pointer_cast<CExpressionStatement>(from->Statements.back().ptr());
}

std::shared_ptr<CLoopStatement> CCtrlFlowEdge::getLoopBackLoopStmt() const {
  auto to = To.lock();
  return to ? to->getParent<CLoopStatement>() : nullptr;
}

//---------------------------------------------------------------- CBasicBlock

std::shared_ptr<CBasicBlock> CBasicBlock::make_bb(const CPos &pos,
                                                  std::shared_ptr<CStatement> stmt) {
  QTV_ASSERT_NODE(
      dyn_pointer_cast<CTermStatement>(stmt) && "dynamic_pointer_cast<CTermStatement>(stmt)", stmt);
  auto bb = make_node<CBasicBlock>(pos);
  bb->Statements.push_back(stmt);
  return bb;
}

std::shared_ptr<CBasicBlock> CBasicBlock::make_singlebb(std::shared_ptr<CStatement> stmt) {
  auto bb = make_bb(stmt->Pos, stmt);
  bb->bSingleBB = true;
  return bb;
}

std::shared_ptr<CBasicBlock> CBasicBlock::make_singlebb(std::shared_ptr<CExpression> e) {
  auto s = make_node<CExpressionStatement>(e->Pos, e, false);
  s->IsCondition = true;
  return make_singlebb(std::static_pointer_cast<CStatement>(s));
}

// Returns the slot itself, so assigning through it swaps the expression inside the block.
node_shared_ptr<CExpression> &CBasicBlock::refSingleExp() {
  QTV_ASSERT_NODE(bSingleBB && "bSingleBB", this);
  auto s = dyn_pointer_cast<CExpressionStatement>(Statements.back().ptr());
  QTV_ASSERT_NODE(s && "dynamic_pointer_cast<CExpressionStatement>(Statements.back())", this);
  return s->Exp;
}

std::shared_ptr<CStatement> CBasicBlock::skip(std::shared_ptr<CStatement> s) {
  auto bb = dyn_pointer_cast<CBasicBlock>(s);
  if (!bb)
    return s;
  // Looks through one level only: a block nested as the last statement is returned as it is.
  return bb->Statements.empty() ? nullptr : bb->Statements.back().ptr();
}

std::vector<std::shared_ptr<CCtrlFlowEdge>> CBasicBlock::getCFGPrevEdge() const {
  std::vector<std::shared_ptr<CCtrlFlowEdge>> out;
  for (auto &e : CFGPrev)
    if (auto p = e.lock())
      out.push_back(p);
  return out;
}

// Two edges from the same block list it twice, and an edge whose source is gone adds a null entry.
std::vector<std::shared_ptr<CBasicBlock>> CBasicBlock::getCFGPrevBB() const {
  std::vector<std::shared_ptr<CBasicBlock>> out;
  for (auto &e : getCFGPrevEdge())
    out.push_back(e->From.lock());
  return out;
}

std::vector<std::shared_ptr<CBasicBlock>> CBasicBlock::getCFGNextBB() const {
  std::vector<std::shared_ptr<CBasicBlock>> out;
  for (auto &e : CFGNext)
    out.push_back(e->To.lock());
  return out;
}

bool CBasicBlock::eraseCFGNext(std::shared_ptr<CCtrlFlowEdge> e) {
  for (auto it = CFGNext.begin(); it != CFGNext.end(); ++it)
    if (it->get() == e.get()) {
      CFGNext.erase(it);
      return true;
    }
  return false;
}

// The entries are weak, so each is locked before the comparison; false means the edge was not
// listed.
bool CBasicBlock::eraseCFGPrev(std::shared_ptr<CCtrlFlowEdge> e) {
  for (auto it = CFGPrev.begin(); it != CFGPrev.end(); ++it)
    if (it->lock() == e) {
      CFGPrev.erase(it);
      return true;
    }
  return false;
}

} // namespace MatrixAST
