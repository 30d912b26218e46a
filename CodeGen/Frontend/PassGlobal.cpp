/*
 * Redirects references to variables that a global statement covers to program-wide variables, one
 * function at a time. A collecting walk marks the basic blocks holding global statements as fixed
 * starting points, one data flow per variable. The flows are then solved across the control flow
 * edges, and a second walk looks up the state at a reference to decide whether to retarget it. The
 * solving must lie between the walks, because the second one relies on finished states. Separate
 * static helpers create the program-wide variables and pass global parameters up to callers.
 */
#include "CodeGen/Frontend/PassGlobal.h"

#include <vector>

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/NodeCast.h"

using namespace MatrixAST;

// A block without an entry reads as the default state: not ambiguous and, for SState, not global.
template <class State>
const typename CAffectedBasicBlocks<State>::SBBInfo &
CAffectedBasicBlocks<State>::get(const CBasicBlock *bb) const {
  static const SBBInfo none;
  auto it = States.find(bb);
  return it == States.end() ? none : it->second;
}

template <class State>
typename CAffectedBasicBlocks<State>::SBBInfo
CAffectedBasicBlocks<State>::entryState(const CBasicBlock *bb) const {
  SBBInfo s;
  bool first = true;
  for (auto &e : bb->CFGPrev) {
    auto edge = e.lock();
    auto from = edge ? edge->From.lock() : nullptr;
    if (!from || from.get() == bb)
      continue;
    // During the first sweep a missing predecessor is unknown rather than "not global", so it is
    // skipped and the result marked for recomputation. If one arm of an if declares x and the
    // other does not, the join first gets Global = true and Incomplete; solve() then reads the
    // other arm as the default, the values differ, and the join becomes Ambiguous.
    if (FirstSweep && !States.count(from.get())) {
      s.Incomplete = true;
      continue;
    }
    const SBBInfo &p = get(from.get());
    s.Statements.insert(p.Statements.begin(), p.Statements.end());
    if (p.Ambiguous) {
      s.Ambiguous = true;
      break;
    }
    // The first usable predecessor sets the value and later ones must agree with it. With no
    // usable predecessor the default value stays.
    if (first) {
      s.Value = p.Value;
      first = false;
    } else if (p.Value != s.Value) {
      s.Ambiguous = true;
      break;
    }
  }
  return s;
}

template <class State> void CAffectedBasicBlocks<State>::calcState(const CBasicBlock *bb) {
  auto it = States.find(bb);
  if (it != States.end() && it->second.Fixed)
    return;
  SBBInfo s = entryState(bb);
  // Only a changed Ambiguous or Value puts the block back on the work list; a difference in
  // Statements alone does not. State has to provide just operator!=, hence the negated comparison.
  if (it != States.end() && it->second.Ambiguous == s.Ambiguous && !(it->second.Value != s.Value))
    return;
  // A block first met with the default state still has its successors
  // computed once.
  States[bb] = s;
  WorkList.insert(bb);
}

template <class State> void CAffectedBasicBlocks<State>::drain() {
  while (!WorkList.empty()) {
    const CBasicBlock *bb = *WorkList.begin();
    WorkList.erase(WorkList.begin());
    for (auto &e : bb->CFGNext)
      if (auto to = e->To.lock())
        calcState(to.get());
  }
}

template <class State> void CAffectedBasicBlocks<State>::solve() {
  FirstSweep = true;
  drain();
  FirstSweep = false;
  std::vector<const CBasicBlock *> incomplete;
  for (auto &s : States)
    if (s.second.Incomplete)
      incomplete.push_back(s.first);
  // With FirstSweep off, entryState() leaves Incomplete false, so the assignment also clears the
  // mark. The blocks are queued even if nothing changed, and the second drain carries the new
  // states onward.
  for (auto *bb : incomplete) {
    // Recomputed in full: the first sweep skipped some predecessors.
    SBBInfo &info = States[bb];
    if (info.Fixed)
      continue;
    SBBInfo s = entryState(bb);
    info = s;
    WorkList.insert(bb);
  }
  drain();
}

// The template's members are defined in this source file, so another State type needs its own
// instantiation here.
template class CAffectedBasicBlocks<CVisitor_Global::SState>;

// A format without size expression holds no global statement or reference.
CVisitor_Global::CVisitor_Global(std::shared_ptr<CTranslationUnit> tu) : m_TU(std::move(tu)) {
  SkipBareFormats = true;
}

void CVisitor_Global::visit(CNode *node, const char *member) {
  // visitFunc() changes m_Step for the subtree; restoring it lets a sibling function start again
  // at Func.
  const EStep step = m_Step;
  switch (step) {
  case EStep::Func:
    visitFunc(node, member);
    break;
  case EStep::Collect:
    visitCollect(node, member);
    break;
  case EStep::Apply:
    visitApply(node, member);
    break;
  }
  m_Step = step;
}

void CVisitor_Global::visitChildren(CNode *node) { node->accept(this); }

void CVisitor_Global::visitFunc(CNode *node, const char *) {
  auto *func = dyn_cast<CFunction>(node);
  if (!func) {
    visitChildren(node);
    return;
  }
  m_Vars.clear();
  m_Blocks.clear();
  m_Step = EStep::Collect;
  visitChildren(node);
  if (m_Vars.empty()) {
    // No reference to redirect: the apply walk would only clean the blocks.
    for (CBlock *blk : m_Blocks)
      blk->Variables->removeUnused(false);
    m_Blocks.clear();
    if (func->Body && func->Body->Variables)
      func->Body->Variables->removeUnused(false);
    return;
  }
  m_Blocks.clear();
  for (auto &entry : m_Vars) {
    SGlobalVar &g = entry.second;
    g.ProgramVar = entry.first->bGlobal
                       ? entry.first
                       : CPassGlobal::makeGlobalVar(m_TU->GlobalVars.ptr(), entry.first);
    g.Blocks.solve();
  }
  m_Step = EStep::Apply;
  visitChildren(node);
  if (func->Body && func->Body->Variables)
    func->Body->Variables->removeUnused(false);
}

void CVisitor_Global::visitCollect(CNode *node, const char *) {
  if (CollectSkipsExpressions && node->NodeKind == NodeKind_Expression)
    return;
  // Children come first, so inner blocks are listed before the blocks around them.
  if (auto *blk = dyn_cast<CBlock>(node)) {
    visitChildren(node);
    if (blk->Variables)
      m_Blocks.push_back(blk);
    return;
  }
  auto *gs = dyn_cast<CGlobalStatement>(node);
  if (!gs) {
    visitChildren(node);
    return;
  }
  auto bb = gs->findParent<CBasicBlock>();
  QTV_ASSERT_NODE(bb && "the global statement lies in a basic block", gs);
  gs->Ignore = true;
  for (auto &e : gs->VarList) {
    auto ref = dyn_pointer_cast<CVariableRef>(e.ptr());
    if (!ref || !ref->getVar())
      continue;
    ref->setUseDef(UseDef_Pseudo);
    auto var = ref->getVar();
    if (m_Vars.count(var))
      QTVError::Error.Raise(gs->Pos, ErrorInfo_GlobalTwice,
                            QTVError::SAttr().add("var", var->getDisplayName()), false);
    SGlobalVar &g = m_Vars[var];
    // Seeds the flow: the block is fixed as global, and queueing it makes solve() start from its
    // successors.
    auto &info = g.Blocks.States[bb.get()];
    info.Ambiguous = false;
    info.Fixed = true;
    info.Value.Global = true;
    info.Statements.insert(gs);
    g.DeclaredIn[bb.get()] = gs;
    g.Blocks.WorkList.insert(bb.get());
  }
}

void CVisitor_Global::visitApply(CNode *node, const char *) {
  if (auto *blk = dyn_cast<CBlock>(node)) {
    visitChildren(node);
    if (blk->Variables)
      blk->Variables->removeUnused(false);
    return;
  }
  if (auto *bb = dyn_cast<CBasicBlock>(node)) {
    CBasicBlock *outerBB = m_BB;
    // Basic blocks can nest in the walk, so the outer block's declarations are set aside and put
    // back afterwards. The clear() is needed because a moved-from set has no guaranteed content.
    auto outerDeclared = std::move(m_DeclaredHere);
    m_DeclaredHere.clear();
    m_BB = bb;
    visitChildren(node);
    m_BB = outerBB;
    m_DeclaredHere = std::move(outerDeclared);
    return;
  }
  if (auto *gs = dyn_cast<CGlobalStatement>(node)) {
    // Registered before the children are visited, so references below the statement itself already
    // count as covered.
    for (auto &e : gs->VarList)
      if (auto ref = dyn_pointer_cast<CVariableRef>(e.ptr()))
        if (ref->getVar())
          m_DeclaredHere.insert(ref->getVar().get());
    visitChildren(node);
    return;
  }
  auto *ref = dyn_cast<CVariableRef>(node);
  auto var = ref ? ref->getVar() : nullptr;
  // A field names the structure variable at the root of its path: the
  // field of the global is the one with the same path.
  std::vector<std::string> path;
  // For field b of a in structure s, with s in m_Vars, path becomes {b, a} and var ends at s. The
  // reverse loop below then descends from the global through a to b.
  while (var && !var->bGlobal && !m_Vars.count(var)) {
    auto parent = var->getParent<CVariable>();
    if (!parent)
      break;
    path.push_back(var->Name);
    var = parent;
  }
  auto it = var && !var->bGlobal ? m_Vars.find(var) : m_Vars.end();
  if (it == m_Vars.end()) {
    visitChildren(node);
    return;
  }
  SGlobalVar &g = it->second;
  bool global = false;
  // In "x = 1; global x; y = x" within one block, the first x takes the entry state and the last
  // one is found here.
  if (m_DeclaredHere.count(var.get())) {
    global = true;
  } else {
    // Before the declaration in its own block the state is the one that
    // flows in; elsewhere it is the block's.
    const auto &info = g.DeclaredIn.count(m_BB) ? g.Blocks.entryState(m_BB) : g.Blocks.get(m_BB);
    if (info.Ambiguous)
      QTVError::Error.Raise(ref->Pos, ErrorInfo_GlobalAmbiguous,
                            QTVError::SAttr().add("var", var->getDisplayName()), false);
    global = info.Value.Global;
  }
  if (global) {
    auto target = g.ProgramVar;
    for (auto f = path.rbegin(); f != path.rend(); ++f)
      target = target->getSubElementCreate(*f, ref->Pos);
    ref->setVar(target);
  }
  visitChildren(node);
}

std::shared_ptr<CVariable> CPassGlobal::makeGlobalVar(std::shared_ptr<CVariableContainer> globals,
                                                      std::shared_ptr<CVariable> var) {
  const std::string name = var->bGlobal ? var->Name : "g_" + var->Name;
  if (auto g = globals->find(name))
    return g;
  // The new variable keeps the source name as its MatrixName: x is stored as g_x but still carries
  // x.
  auto g = globals->insert(var->Pos, name);
  g->bGlobal = true;
  g->MatrixName = var->MatrixName.empty() ? var->Name : var->MatrixName;
  return g;
}

void CPassGlobal::addGlobalParamRecursive(std::shared_ptr<CFunction> func,
                                          std::shared_ptr<CVariable> var, EInOut io) {
  if (!func || func->Name.empty())
    return;
  // A false result ends the climb. Recursive call chains depend on this, since A calling B calling
  // A would otherwise never finish.
  if (!func->addGlobalParam(var, io))
    return;
  // Callers are gathered first, so the recursion does not run while func->Caller is being
  // iterated. A call outside any function yields null, which the check at the top absorbs.
  std::vector<std::shared_ptr<CFunction>> callers;
  for (auto &c : func->Caller)
    if (auto call = c.second.lock())
      callers.push_back(call->findParent<CFunction>());
  for (auto &f : callers)
    addGlobalParamRecursive(f, var, io);
}

void CPassGlobal::startFunction(std::shared_ptr<CFunction> func) {
  CVisitor_Global v(func->getTU());
  v.CollectSkipsExpressions = m_PlainExpressions;
  v.visit(func.get(), "");
}
