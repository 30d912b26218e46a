#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/IR/NodeCollect.h"

#include <algorithm>
#include <iostream>
#include <new>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/Calc.h"

using namespace MatrixAST;

//-------------------------------------------------------------------- matching

namespace {

// Whether constant indices address the first element; any other index
// leaves it open.
CMakeSSA::EMatch matchFirstElement(const std::shared_ptr<CArrayAccessBase> &a) {
  CMakeSSA::EMatch result = CMakeSSA::Match_Yes;
  for (auto &i : a->Access) {
    if (!is_constant(i.get(), true)) {
      result = CMakeSSA::Match_Maybe;
      continue;
    }
    auto c = get_constant(i.ptr());
    if (!c)
      result = CMakeSSA::Match_Maybe;
    else if (c->getDouble() != 1.0)
      return CMakeSSA::Match_No;
  }
  return result;
}

} // namespace

CMakeSSA::EMatch CMakeSSA::matchStructAccess(const std::shared_ptr<CStructAccess> &sa1,
                                             const std::shared_ptr<CStructAccess> &sa2) {
  QTV_ASSERT(sa1 && sa2 && "struct accesses to compare");
  QTV_ASSERT(sa1->FieldName == sa2->FieldName && "accesses select the same element");
  auto a1 = sa1->getArrayAccess();
  auto a2 = sa2->getArrayAccess();
  if (sa1 == sa2 || (!a1 && !a2))
    return Match_Yes;
  // s.a beside s(2).a: the unindexed access is the first element.
  if (!a1 || !a2)
    return matchFirstElement(a1 ? a1 : a2);
  if (a1->Type != a2->Type || a1->Access.size() != a2->Access.size())
    return Match_Maybe;
  EMatch result = Match_Yes;
  for (size_t i = 0; i < a1->Access.size(); ++i) {
    auto *i1 = a1->Access[i].get();
    auto *i2 = a2->Access[i].get();
    if (!is_constant(i1, true) || !is_constant(i2, true)) {
      result = Match_Maybe;
      continue;
    }
    if (!is_equal(i1, i2))
      return Match_No;
  }
  return result;
}

CMakeSSA::EMatch CMakeSSA::matchAccess(const accessvector_t &access1,
                                       const accessvector_t &access2) {
  QTV_ASSERT(access1.size() == access2.size() && "access vectors of one variable");
  EMatch result = Match_Yes;
  for (size_t i = 0; i < access1.size(); ++i) {
    EMatch m = matchStructAccess(access1[i], access2[i]);
    if (m == Match_No)
      return Match_No;
    if (m == Match_Maybe)
      result = Match_Maybe;
  }
  return result;
}

void CMakeSSA::SVarSet::setEnd(CVariableRef *def, const accessvector_t &access) {
  if (Count == 0 || (Count == 1 && matchAccess(One.second, access) == Match_Yes)) {
    One.first = def;
    One.second = access;
    Count = 1;
    return;
  }
  if (Count == 1) {
    More.clear();
    More.push_back(std::move(One));
    One = entry_t();
  } else {
    for (auto it = More.begin(); it != More.end();)
      if (matchAccess(it->second, access) == Match_Yes)
        it = More.erase(it);
      else
        ++it;
  }
  More.emplace_back(def, access);
  Count = More.size();
  if (Count == 1) {
    One = std::move(More.front());
    More.clear();
  }
}

//------------------------------------------------------------------ block infos

namespace {
// Whether a phi statement makes the value, asked without a second handle on
// the statement.
bool definedByPhi(const CVariableRef &def) {
  auto s = def.Statement.lock();
  return s && dyn_cast<CPhiStatement>(s.get());
}

// The edges still entering a block, counted without a list of them.
size_t numPrevEdges(const CBasicBlock &bb) {
  size_t n = 0;
  for (auto &e : bb.CFGPrev)
    n += e.expired() ? 0 : 1;
  return n;
}
} // namespace

const CMakeSSA::edgelist_t &CMakeSSA::SBasicBlockInfo::getCFGPrev() {
  if (!PrevCached) {
    PrevCached = true;
    auto &prev = blks.front()->CFGPrev;
    PrevCache.reserve(prev.size());
    for (auto &w : prev) {
      auto e = w.lock();
      if (!e)
        continue;
      auto from = e->From.lock();
      QTV_ASSERT_NODE(from && "From", e);
      PrevCache.emplace_back(&owner->getBBInfo(from.get()), e.get());
    }
  }
  return PrevCache;
}

const CMakeSSA::edgelist_t &CMakeSSA::SBasicBlockInfo::getCFGNext() {
  if (!NextCached) {
    NextCached = true;
    NextCache.reserve(blks.back()->CFGNext.size());
    for (auto &e : blks.back()->CFGNext) {
      auto to = e->To.lock();
      QTV_ASSERT_NODE(to && "To", e.ptr());
      NextCache.emplace_back(&owner->getBBInfo(to.get()), e.get());
    }
  }
  return NextCache;
}

CMakeSSA::~CMakeSSA() {
  // The arena gives back the memory; what the infos hold outside it goes
  // here.
  for (auto *info : InfoPool)
    info->~SBasicBlockInfo();
}

CMakeSSA::SBasicBlockInfo &CMakeSSA::loadBBInfo(plain_ptr<CBasicBlock> bb) {
  auto slot = bbInfo.emplace(bb.get(), nullptr);
  QTV_ASSERT(slot.second && "block has an info already");
  auto *info = new (Arena.allocate(sizeof(SBasicBlockInfo), alignof(SBasicBlockInfo)))
      SBasicBlockInfo(&Arena);
  InfoPool.push_back(info);
  info->owner = this;
  info->blks.push_back(bb.get());
  slot.first->second = info;
  return *info;
}

CMakeSSA::SBasicBlockInfo &CMakeSSA::getBBInfo(CBasicBlock *bb) {
  auto it = bbInfo.find(bb);
  if (it != bbInfo.end())
    return *it->second;
  return loadBBInfo(bb);
}

void CMakeSSA::mergeBBInfo() {
  // Which chain keeps its info depends on the order (a cycle closed on
  // itself): the blocks' ids give it.
  std::vector<CBasicBlock *> order;
  order.reserve(bbInfo.size());
  for (auto &entry : bbInfo)
    order.push_back(entry.first);
  std::sort(order.begin(), order.end(), compare_node_by_id_less());
  for (auto *bb : order)
    while (mergeBBInfoIfPossible(*bbInfo.at(bb))) {
    }
}

bool CMakeSSA::mergeBBInfoIfPossible(SBasicBlockInfo &info) {
  if (info.blks.back()->CFGNext.size() != 1)
    return false;
  auto *succ = info.getCFGNext().front().first;
  // A chain that closes on itself is not reached from anywhere else.
  if (succ == &info)
    return false;
  QTV_ASSERT(bbInfo.count(succ->blks.front()) && "successor block known");
  if (numPrevEdges(*succ->blks.front()) != 1)
    return false;
  // The successor's info is left unused in the pool: nothing else names it.
  for (auto *b : succ->blks) {
    info.blks.push_back(b);
    bbInfo[b] = &info;
  }
  info.BlkStmts.insert(info.BlkStmts.end(), succ->BlkStmts.begin(), succ->BlkStmts.end());
  info.NextCache.clear();
  info.NextCached = false;
  return true;
}

//-------------------------------------------------------------------- the walk

namespace {
// The variable references that lie inside a term statement, in one walk
// rather than a list of the statements and a walk of each.
class CVisitor_TermStatementRefs : public CNodeVisitor {
public:
  std::vector<CVariableRef *> Refs;
  CVisitor_TermStatementRefs() { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override {
    if (auto *r = dyn_cast<CVariableRef>(node)) {
      if (InTerm)
        Refs.push_back(r);
    } else if (dyn_cast<CTermStatement>(node)) {
      ++InTerm;
      node->accept(this);
      --InTerm;
      return;
    }
    node->accept(this);
  }

private:
  int InTerm = 0;
};
// The blocks and clears of a function, and with them the term statements
// of each block and the references inside each statement: one walk in
// place of one per block and one per statement. The lists hold while the
// construction only adds statements; a clear (its phis come later), a phi
// already there (a repair may drop it) or a statement or block inside
// another (new statements may land inside it) make them unusable.
class CVisitor_FunctionScan : public CNodeVisitor {
public:
  std::vector<std::shared_ptr<CBasicBlock>> Blocks;
  std::vector<std::shared_ptr<CClearStatement>> Clears;
  // Per block, in the order of Blocks: its statements in Stmts.
  std::vector<CMakeSSA::SRange> BlockStmts;
  // Per statement: its references in Refs.
  std::vector<CMakeSSA::SRange> Stmts;
  std::vector<CVariableRef *> Refs;
  bool Usable = true;
  bool HasLoop = false;

  CVisitor_FunctionScan() { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override {
    if (auto *r = dyn_cast<CVariableRef>(node)) {
      if (m_InStmt)
        Refs.push_back(r);
      node->accept(this);
      return;
    }
    if (auto *b = dyn_cast<CBasicBlock>(node)) {
      Usable = Usable && !m_InBlock;
      Blocks.push_back(std::shared_ptr<CBasicBlock>(node->shared_from_this(), b));
      walkRun(node, BlockStmts, Stmts, m_InBlock);
      return;
    }
    if (auto *c = dyn_cast<CClearStatement>(node)) {
      Usable = false;
      Clears.push_back(std::shared_ptr<CClearStatement>(node->shared_from_this(), c));
    }
    if (!HasLoop && node_kind_cast<CStatement>(node) && dyn_cast<CLoopStatement>(node))
      HasLoop = true;
    if (!m_InBlock || !dyn_cast<CTermStatement>(node)) {
      node->accept(this);
      return;
    }
    Usable = Usable && !m_InStmt && !dyn_cast<CPhiStatement>(node);
    walkRun(node, Stmts, Refs, m_InStmt);
  }

private:
  // Walks below a block or a statement: its entry in `runs` covers what the
  // walk adds to `items`.
  template <class T>
  void walkRun(CNode *node, std::vector<CMakeSSA::SRange> &runs, const std::vector<T> &items,
               int &depth) {
    const size_t at = runs.size();
    runs.push_back({uint32_t(items.size()), 0});
    ++depth;
    node->accept(this);
    --depth;
    runs[at].End = uint32_t(items.size());
  }

  int m_InBlock = 0;
  int m_InStmt = 0;
};
} // namespace

void CMakeSSA::processFunction(std::shared_ptr<CFunction> fn) {
  QTV_ASSERT(bbInfo.empty() && "bbInfo.empty()");
  Function = fn;
  // One walk for all: the phis a clear adds are no blocks.
  CVisitor_FunctionScan walk;
  walk.visit(fn.get(), "");
  handleClear(walk.Clears);
  HasLoop = walk.HasLoop;
  auto &blocks = walk.Blocks;
  if (walk.Usable) {
    ScanStmts = std::move(walk.Stmts);
    ScanRefs = std::move(walk.Refs);
  }
  InfoPool.reserve(blocks.size());
  bbInfo.reserve(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    auto &info = loadBBInfo(blocks[i].get());
    if (walk.Usable)
      info.BlkStmts.push_back(walk.BlockStmts[i]);
  }
  mergeBBInfo();
  std::vector<SBasicBlockInfo *> chains;
  for (auto &b : blocks) {
    auto &info = *bbInfo.at(b.get());
    if (info.Order < 0) {
      info.Order = int(chains.size());
      chains.push_back(&info);
    }
  }
  orderChains(chains);
  for (auto &b : blocks) {
    auto it = bbInfo.find(b.get());
    processBlock(it != bbInfo.end() ? *it->second : loadBBInfo(b.get()));
  }
}

void CMakeSSA::orderChains(const std::vector<SBasicBlockInfo *> &chains) {
  if (chains.empty() || numPrevEdges(*chains.front()->blks.front()) != 0)
    return;
  // Only chains reached from the entry, and only if nothing else leads into
  // them: a walk from them then ends at the entry and nowhere else.
  SBasicBlockInfo *entry = chains.front();
  std::vector<SBasicBlockInfo *> work = {entry};
  entry->ReachMax = entry->Order;
  std::vector<SBasicBlockInfo *> reached = {entry};
  while (!work.empty()) {
    auto *c = work.back();
    work.pop_back();
    for (auto &n : c->getCFGNext()) {
      if (n.first->Order < 0)
        return;
      if (n.first->ReachMax >= 0)
        continue;
      n.first->ReachMax = n.first->Order;
      reached.push_back(n.first);
      work.push_back(n.first);
    }
  }
  for (auto *c : reached)
    for (auto &p : c->getCFGPrev())
      if (p.first->ReachMax < 0) {
        for (auto *r : reached)
          r->ReachMax = -1;
        return;
      }
  // Forward edges settle in one sweep; each loop nesting level costs one more.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto *c : chains)
      for (auto &p : c->getCFGPrev()) {
        if (c->ReachMax >= 0 && p.first->ReachMax > c->ReachMax) {
          c->ReachMax = p.first->ReachMax;
          changed = true;
        }
      }
  }
  // The definitions processStmt will record, by the first chain holding one.
  auto record = [this](CVariableRef *r, int order) {
    if (!r->isDef() || r->UseDef == UseDef_Pseudo || r->UseDef == UseDef_Unknown)
      return;
    auto var = r->getVar();
    if (!var || var->getNumParentVars() != 0)
      return;
    auto it = FirstDefOrder.emplace(var.get(), order).first;
    it->second = std::min(it->second, order);
  };
  CVisitor_TermStatementRefs refs;
  for (auto *c : chains) {
    if (c->BlkStmts.size() == c->blks.size()) {
      for (auto &range : c->BlkStmts)
        for (uint32_t i = range.Begin; i < range.End; ++i)
          for (uint32_t k = ScanStmts[i].Begin; k < ScanStmts[i].End; ++k)
            record(ScanRefs[k], c->Order);
      continue;
    }
    for (auto *bb : c->blks) {
      refs.Refs.clear();
      refs.visit(bb, "");
      for (CVariableRef *r : refs.Refs)
        record(r, c->Order);
    }
  }
  Entry = entry;
}

bool CMakeSSA::reachedByNoDef(const CVariable *var, const SBasicBlockInfo &info) const {
  if (!Entry || &info == Entry || RestrictVar || info.ReachMax < 0)
    return false;
  // A field may come from a whole definition of any of its structures.
  if (var->getNumParentVars() != 0)
    return false;
  auto it = FirstDefOrder.find(var);
  return it == FirstDefOrder.end() || it->second > info.ReachMax;
}

void CMakeSSA::handleClear(std::shared_ptr<CNode> node) {
  handleClear(collectNodes<CClearStatement>(node.get()));
}

void CMakeSSA::handleClear(const std::vector<std::shared_ptr<CClearStatement>> &clears) {
  // After a clear every read sees a value without operands: undefined.
  for (auto &c : clears) {
    for (auto &e : c->VarList) {
      auto ref = dyn_pointer_cast<CVariableRef>(e.ptr());
      auto var = ref ? ref->getVar() : nullptr;
      if (!var)
        continue;
      auto def = make_node<CVariableRef>(ref->Pos, var, UseDef_Def);
      auto phi = make_node<CPhiStatement>(c->Pos, def);
      def->Statement = std::static_pointer_cast<CStatement>(phi);
      c->insertAfter(phi);
    }
  }
}

namespace {
// The statements below a node that refer to one variable, in walking order
// (an enclosing statement before those inside it): the others would record
// nothing for it. Holds no node while it walks.
class CVisitor_StatementsNaming : public CNodeVisitor {
public:
  const CVariable *Var;
  // Every statement met, and whether it names the variable.
  std::vector<std::pair<CTermStatement *, bool>> Met;

  explicit CVisitor_StatementsNaming(const CVariable *var) : Var(var) { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override {
    if (auto *s = dyn_cast<CTermStatement>(node)) {
      const size_t at = Met.size();
      Met.emplace_back(s, false);
      m_Open.push_back(at);
      node->accept(this);
      m_Open.pop_back();
      return;
    }
    if (auto *r = dyn_cast<CVariableRef>(node))
      if (r->getVar().get() == Var)
        // An enclosing statement marked earlier had those around it marked
        // with it.
        for (size_t i = m_Open.size(); i-- > 0 && !Met[m_Open[i]].second;)
          Met[m_Open[i]].second = true;
    node->accept(this);
  }

private:
  std::vector<size_t> m_Open;
};
} // namespace

void CMakeSSA::processBlock(SBasicBlockInfo &info) {
  if (info.Filled)
    return;
  if (!RestrictVar && info.BlkStmts.size() == info.blks.size()) {
    // The statements from the function's walk: none of them is a phi made
    // since, so none is skipped.
    for (auto &range : info.BlkStmts)
      for (uint32_t i = range.Begin; i < range.End; ++i)
        processRefs(info, ScanRefs.data() + ScanStmts[i].Begin, ScanRefs.data() + ScanStmts[i].End);
    filledBlock(info);
    return;
  }
  // Most chains a repair passes hold nothing of its variable.
  if (RestrictVar && std::none_of(info.blks.begin(), info.blks.end(),
                                  [&](CBasicBlock *bb) { return RestrictBlocks.count(bb) != 0; })) {
    filledBlock(info);
    return;
  }
  for (auto *bb : std::vector<CBasicBlock *>(info.blks.begin(), info.blks.end())) {
    if (RestrictVar) {
      if (!RestrictBlocks.count(bb))
        continue;
      CVisitor_StatementsNaming naming(RestrictVar);
      naming.visit(bb, "");
      // Held: processing one may take a later one out of the tree.
      std::vector<std::shared_ptr<CStatement>> stmts;
      for (auto &m : naming.Met)
        if (m.second)
          stmts.push_back(std::static_pointer_cast<CStatement>(m.first->shared_from_this()));
      for (auto &s : stmts)
        if (!CreatedPhis.count(s.get()))
          processStmt(info, s);
      continue;
    }
    auto stmts = collectNodes<CTermStatement>(bb);
    for (auto &s : stmts)
      if (!CreatedPhis.count(s.get()))
        processStmt(info, s);
  }
  filledBlock(info);
}

void CMakeSSA::processStmt(SBasicBlockInfo &info, std::shared_ptr<CStatement> stmt) {
  // Held: a repair may drop a phi whose operands these are.
  auto held = collectNodes<CVariableRef>(stmt.get());
  std::vector<CVariableRef *> refs;
  refs.reserve(held.size());
  for (auto &r : held)
    refs.push_back(r.get());
  processRefs(info, refs.data(), refs.data() + refs.size());
}

void CMakeSSA::processRefs(SBasicBlockInfo &info, CVariableRef *const *begin,
                           CVariableRef *const *end) {
  // The list of the last statement lends its room.
  std::vector<SRef> list;
  list.swap(RefScratch);
  list.clear();
  list.reserve(size_t(end - begin));
  for (auto *const *at = begin; at != end; ++at) {
    CVariableRef *r = *at;
    if (r->UseDef == UseDef_Pseudo || r->UseDef == UseDef_Unknown)
      continue;
    auto var = r->getVar();
    if (!var || (RestrictVar && var.get() != RestrictVar))
      continue;
    // A variable of its own has no field access to look for.
    const size_t depth = size_t(var->getNumParentVars());
    list.push_back({r, var, depth ? r->getVrefStructAccess() : accessvector_t()});
    QTV_ASSERT_NODE(
        list.back().Access.size() == depth && "access.size() == var->getNumParentVars()", r);
  }
  // Reads see the values before the statement, except the old value that
  // an indexed write starts from: it is what the statement's earlier writes
  // left, so the outputs of one call written into parts of one variable
  // ([v(1), v(2)] = f()) build on each other.
  auto startsWrite = [](const CVariableRef &r) {
    auto *lv = dyn_cast<CArrayAccessLValue>(r.getParentNode().get());
    return lv && lv->VarUse.get() == &r && lv->VarDef;
  };
  for (auto &r : list)
    if (r.Ref->isUse() && !r.Ref->SSADef && !startsWrite(*r.Ref))
      r.Ref->setSSADef(readVariable(r.Ref->Pos, r.Var, r.Access, info));
  // The calls run before the statement's own writes, in their order: a
  // global passed into a call, or read after it (f() * 2 + g), is what the
  // calls before it wrote (f() + f()), and an assignment to the global
  // replaces what its call wrote. A call that a short-circuit operator may
  // skip is no exception: the propagation joins its output with its input,
  // the value a skipped call leaves (x > 0 && f() || g()).
  auto globalArg = [](const CVariableRef &r) -> CParameterExpression * {
    auto *pe = dyn_cast<CParameterExpression>(r.getParentNode().get());
    return pe && pe->GlobalParameter && dyn_cast<CFuncCall>(pe->getParentNode().get()) ? pe
                                                                                       : nullptr;
  };
  std::vector<std::pair<CVariable *, CVariableRef *>> called;
  for (auto &r : list) {
    const bool arg = globalArg(*r.Ref);
    if (r.Ref->isUse()) {
      if (arg || !startsWrite(*r.Ref))
        for (auto it = called.rbegin(); it != called.rend(); ++it)
          if (it->first == r.Var.get()) {
            r.Ref->setSSADef(it->second);
            break;
          }
      continue;
    }
    if (!arg)
      continue;
    writeVariable(r.Var, r.Access, info, r.Ref);
    called.emplace_back(r.Var.get(), r.Ref);
  }
  // The structure a field write updates (s in s.f(2) = x) takes its new value
  // only after the field's old value was read below it: read from the
  // update, the field would depend on itself.
  auto updatedStruct = [](const CVariableRef &r) -> CStructAccess * {
    auto *sa = dyn_cast<CStructAccess>(r.getParentNode().get());
    return r.UseDef == UseDef_Update && sa && sa->StructVar.get() == &r ? sa : nullptr;
  };
  std::vector<std::pair<CStructAccess *, const SRef *>> pending;
  auto flushBefore = [&](CVariableRef *next) {
    while (!pending.empty()) {
      if (next) {
        bool inside = false;
        for (CNode *p = next->getParentNode().get(); p && !inside; p = p->getParentNode().get())
          inside = p == pending.back().first;
        if (inside)
          return;
      }
      writeVariable(pending.back().second->Var, pending.back().second->Access, info,
                    pending.back().second->Ref);
      pending.pop_back();
    }
  };
  for (auto &r : list) {
    flushBefore(r.Ref);
    if (r.Ref->isUse() && !r.Ref->SSADef && startsWrite(*r.Ref))
      r.Ref->setSSADef(readVariable(r.Ref->Pos, r.Var, r.Access, info));
    if (!r.Ref->isDef() || std::find_if(called.begin(), called.end(), [&](const auto &c) {
                             return c.second == r.Ref;
                           }) != called.end())
      continue;
    if (auto *sa = updatedStruct(*r.Ref)) {
      pending.emplace_back(sa, &r);
      continue;
    }
    writeVariable(r.Var, r.Access, info, r.Ref);
  }
  flushBefore(nullptr);
  list.clear();
  RefScratch.swap(list);
}

CVariableRef *CMakeSSA::readVariable(const CPos &pos, const std::shared_ptr<CVariable> &var,
                                     const accessvector_t &access, SBasicBlockInfo &info) {
  auto it = info.CurrentDefs.find(var.get());
  if (it != info.CurrentDefs.end()) {
    auto &entries = it->second;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      EMatch m = matchAccess(access, e->second);
      if (m == Match_No)
        continue;
      if (!e->first)
        break;
      if (m == Match_Yes)
        return e->first;
      return readPartial(pos, var, access, entries, info);
    }
  }
  if (!access.empty())
    if (auto *d = readFromParent(pos, var, access, info))
      return d;
  return readVariableRecursive(pos, var, access, info);
}

CVariableRef *CMakeSSA::readPartial(const CPos &pos, const std::shared_ptr<CVariable> &var,
                                    const accessvector_t &access, SVarSet &entries,
                                    SBasicBlockInfo &info) {
  // The definitions that may hold the element, newest first; a null entry
  // stands for the value from before the chain.
  std::vector<CVariableRef *> defs;
  bool complete = false;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    EMatch m = matchAccess(access, e->second);
    if (m == Match_No)
      continue;
    if (!e->first)
      break;
    defs.push_back(e->first);
    if (m == Match_Yes) {
      complete = true;
      break;
    }
  }
  if (!complete)
    defs.push_back(nullptr);
  QTV_ASSERT(defs.front() && "a partial definition to merge");

  auto def = make_node<CVariableRef>(pos, var, UseDef_Def);
  auto phi = make_node<CPiPhi>(pos);
  auto assign = make_node<CAssignExpression>(pos, def, phi);
  auto stmt = make_node<CPiStatement>(pos, assign);
  for (auto *d : defs) {
    if (!d)
      d = readVariableRecursive(pos, var, access, info);
    auto op = make_node<CVariableRef>(d->Pos, d->getVar(), UseDef_Use);
    op->setSSADef(d);
    phi->Use.push_back(op);
  }
  insertPiStatement(stmt, assign, defs.front());
  return def.get();
}

CVariableRef *CMakeSSA::readFromParent(const CPos &pos, const std::shared_ptr<CVariable> &var,
                                       const accessvector_t &access, SBasicBlockInfo &info) {
  accessvector_t shortened = access;
  for (auto p = var->getParent<CVariable>(); p; p = p->getParent<CVariable>()) {
    if (shortened.empty())
      break;
    shortened.pop_back();
    auto it = info.EndDefs.find(p.get());
    if (it == info.EndDefs.end())
      continue;
    auto &entries = it->second;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
      if (matchAccess(shortened, e->second) == Match_No)
        continue;
      if (!e->first)
        break;
      auto parent = var->getParent<CVariable>();
      accessvector_t parentAccess(access.begin(), access.end() - 1);
      CVariableRef *parentDef = readVariable(pos, parent, parentAccess, info);
      return makeSubElementAccess(pos, var, parentDef, access, info);
    }
  }
  return nullptr;
}

CVariableRef *CMakeSSA::makeSubElementAccess(const CPos &pos, const std::shared_ptr<CVariable> &var,
                                             plain_ptr<CVariableRef> parentDef,
                                             const accessvector_t &access, SBasicBlockInfo &info) {
  QTV_ASSERT(parentDef && !access.empty() && "element of a defined structure");
  auto key = std::make_pair(parentDef.get(), var.get());
  auto cached = info.SubElementCache.find(key);
  if (cached != info.SubElementCache.end())
    return cached->second.get();
  auto op = make_node<CVariableRef>(pos, parentDef->getVar(), UseDef_Use);
  auto def = make_node<CVariableRef>(pos, var, UseDef_Def);
  auto pi = make_node<CPiSubElement>(pos, op, access.back());
  auto assign = make_node<CAssignExpression>(pos, def, pi);
  auto stmt = make_node<CPiStatement>(pos, assign);
  insertPiStatement(stmt, assign, parentDef.get());
  op->setSSADef(parentDef.get());
  info.SubElementCache[key] = def;
  ++NumCachedElements;
  return def.get();
}

void CMakeSSA::insertPiStatement(std::shared_ptr<CPiStatement> stmt,
                                 std::shared_ptr<CAssignExpression> assign, CVariableRef *after) {
  // After the loop generation new nodes get their formats at once.
  if (Function && Function->getTU() && Function->getTU()->LoopifyDone)
    CalcFormat::CalcFormatInPlace_Recursive(assign, Function);
  auto at = after->Statement.lock();
  if (!at)
    at = after->findParent<CStatement>();
  QTV_ASSERT_NODE(at && "definition inside a statement", after);
  CreatedPhis.insert(stmt.get());
  at->insertAfter(stmt);
}

CVariableRef *CMakeSSA::readVariableRecursive(const CPos &pos,
                                              const std::shared_ptr<CVariable> &var,
                                              const accessvector_t &access, SBasicBlockInfo &info) {
  CVariableRef *val = nullptr;
  if (reachedByNoDef(var.get(), info)) {
    // What the walk through the predecessors would find once its trivial
    // phis are gone.
    val = readVariable(pos, var, access, *Entry);
  } else if (!info.Sealed) {
    auto phi = addPhi(pos, var, info);
    info.IncompletePhis.emplace_back(var, phi, access);
    ++NumIncompletePhis;
    val = phi->Exp->Def.get();
  } else if (numPrevEdges(*info.blks.front()) == 0 || info.ReadingAt == NumPhis + 1) {
    // No entry, or back at this block with no phi made on the way: a ring
    // of blocks with one predecessor each, which no entry reaches (a loop
    // behind a return). Nothing defines the variable there.
    val = addPhi(pos, var, info)->Exp->Def.get();
  } else if (info.getCFGPrev().size() == 1) {
    const uint64_t outer = info.ReadingAt;
    info.ReadingAt = NumPhis + 1;
    val = readVariable(pos, var, access, *info.getCFGPrev().front().first);
    info.ReadingAt = outer;
  } else if (access.empty() && joinOutsideCycles(info)) {
    val = readJoin(pos, var, info);
  } else {
    auto phi = addPhi(pos, var, info);
    writeVariable(var, access, info, phi->Exp->Def.get());
    val = addPhiOperands(pos, var, access, phi, info);
  }
  QTV_ASSERT(val && val->getVar() && "value of a live variable");
  writeVariable(var, access, info, val);
  return val;
}

bool CMakeSSA::joinOutsideCycles(SBasicBlockInfo &info) {
  // A chain reaching one of the predecessors has a position no later than
  // the predecessor's latest: below the join's own, the join reaches none.
  if (!Entry || RestrictVar || info.Order < 0 || info.ReachMax < 0)
    return false;
  for (auto &p : info.getCFGPrev())
    if (p.first->ReachMax < 0 || p.first->ReachMax >= info.Order)
      return false;
  return true;
}

CVariableRef *CMakeSSA::readJoin(const CPos &pos, const std::shared_ptr<CVariable> &var,
                                 SBasicBlockInfo &info) {
  // The phi and its operands take their ids in the order of the general
  // case, so that every later node takes the same id; but no read of a
  // predecessor comes back here, so the phi need not be visible while they
  // are read, and one whose operands agree (most do) is never made. A
  // variable of no fixed format gives its references fresh formats: the
  // ids such a phi and operand take, counted once, are only set aside.
  const bool reserve = !var->Fixed && JoinPhiIds > 0 && JoinOpIds > 0;
  const int32_t phiFirst = CNode::NextId + 1;
  std::shared_ptr<CVariableRef> def;
  std::shared_ptr<CPhiStatement> phi;
  auto makePhi = [&] {
    def = make_node<CVariableRef>(pos, var, UseDef_Def);
    phi = make_node<CPhiStatement>(pos, def);
    def->Statement = std::static_pointer_cast<CStatement>(phi);
  };
  if (reserve) {
    CNode::NextId += JoinPhiIds;
  } else {
    makePhi();
    if (!var->Fixed)
      JoinPhiIds = CNode::NextId - phiFirst + 1;
  }
  ++NumPhis;
  auto &preds = info.getCFGPrev();
  // Each predecessor's value and the first id of its operand.
  std::vector<std::pair<CVariableRef *, int32_t>> vals;
  vals.reserve(preds.size());
  std::vector<std::shared_ptr<CVariableRef>> ops;
  ops.reserve(preds.size());
  for (auto &p : preds) {
    CVariableRef *v = readVariable(pos, var, accessvector_t(), *p.first);
    const int32_t opFirst = CNode::NextId + 1;
    vals.emplace_back(v, opFirst);
    if (reserve) {
      CNode::NextId += JoinOpIds;
      continue;
    }
    auto op = make_node<CVariableRef>(pos, v->getVar(), UseDef_Use);
    if (!var->Fixed)
      JoinOpIds = CNode::NextId - opFirst + 1;
    // Linked at once: a phi replaced while a later operand is read renames
    // it here too.
    op->setSSADef(v);
    ops.push_back(std::move(op));
  }
  if (!reserve)
    for (size_t i = 0; i < ops.size(); ++i)
      vals[i].first = ops[i]->SSADef;
  CVariableRef *same = vals.front().first;
  bool agree = true;
  for (auto &v : vals)
    agree = agree && v.first == same;
  if (agree) {
    for (auto &op : ops)
      op->setSSADef(nullptr);
    return same;
  }
  if (reserve) {
    // Made now with the ids set aside.
    const int32_t next = CNode::NextId;
    CNode::NextId = phiFirst - 1;
    makePhi();
    QTV_ASSERT(CNode::NextId == phiFirst - 1 + JoinPhiIds && "ids set aside for a phi");
    for (auto &[v, first] : vals) {
      CNode::NextId = first - 1;
      auto op = make_node<CVariableRef>(pos, v->getVar(), UseDef_Use);
      QTV_ASSERT(CNode::NextId == first - 1 + JoinOpIds && "ids set aside for an operand");
      op->setSSADef(v);
      ops.push_back(std::move(op));
    }
    CNode::NextId = next;
  }
  CreatedPhis.insert(phi.get());
  info.blks.front()->Statements.push_front(phi);
  writeVariable(var, accessvector_t(), info, def.get());
  auto &exp = *phi->Exp;
  exp.Use.reserve(ops.size());
  exp.UseEdge.reserve(ops.size());
  for (size_t i = 0; i < ops.size(); ++i) {
    ops[i]->Statement = std::static_pointer_cast<CStatement>(phi);
    exp.Use.push_back(ops[i]);
    exp.UseEdge.push_back(preds[i].second->shared_from_this<CCtrlFlowEdge>());
  }
  return def.get();
}

void CMakeSSA::writeVariable(const std::shared_ptr<CVariable> &var, const accessvector_t &access,
                             SBasicBlockInfo &info, CVariableRef *def) {
  const bool phi = definedByPhi(*def);
  const bool end = def->UseDef != UseDef_Update && !phi;
  info.CurrentDefs[var.get()].setEnd(def, access);
  // Only a phi's value is ever replaced (tryRemoveTrivialPhi), so only its
  // records are looked up again.
  if (phi)
    DefSites[def].emplace_back(var.get(), &info);
  if (end) {
    info.EndDefs[var.get()].setEnd(def, access);
    writeVariable_removeSubElement(var, info);
  }
}

void CMakeSSA::writeVariable_removeSubElement(const std::shared_ptr<CVariable> &var,
                                              SBasicBlockInfo &info) {
  // A whole definition hides everything recorded for the fields.
  for (auto &sub : var->SubElements) {
    auto s = sub.second.ptr();
    if (!s)
      continue;
    info.CurrentDefs.erase(s.get());
    info.EndDefs.erase(s.get());
    writeVariable_removeSubElement(s, info);
  }
}

std::shared_ptr<CPhiStatement>
CMakeSSA::addPhi(const CPos &pos, const std::shared_ptr<CVariable> &var, SBasicBlockInfo &info) {
  auto def = make_node<CVariableRef>(pos, var, UseDef_Def);
  auto phi = make_node<CPhiStatement>(pos, def);
  ++NumPhis;
  CreatedPhis.insert(phi.get());
  def->Statement = std::static_pointer_cast<CStatement>(phi);
  info.blks.front()->Statements.push_front(phi);
  return phi;
}

CVariableRef *CMakeSSA::addPhiOperands(const CPos &pos, const std::shared_ptr<CVariable> &var,
                                       const accessvector_t &access,
                                       std::shared_ptr<CPhiStatement> phi, SBasicBlockInfo &info) {
  InProgress.insert(phi.get());
  // The list stays as it is: the chain's predecessors are known already.
  for (auto &p : info.getCFGPrev()) {
    CVariableRef *v = readVariable(pos, var, access, *p.first);
    auto op = make_node<CVariableRef>(phi->Pos, v->getVar(), UseDef_Use);
    op->setSSADef(v);
    phi->Exp->Use.push_back(op);
    phi->Exp->UseEdge.push_back(p.second->shared_from_this<CCtrlFlowEdge>());
    op->Statement = std::static_pointer_cast<CStatement>(phi);
  }
  InProgress.erase(phi.get());
  return tryRemoveTrivialPhi(phi.get());
}

CVariableRef *CMakeSSA::tryRemoveTrivialPhi(CPhiStatement *phiStmt) {
  auto phi = std::static_pointer_cast<CPhiStatement>(phiStmt->shared_from_this());
  auto &exp = *phi->Exp;
  CVariableRef *def = exp.Def.get();
  QTV_ASSERT(def && "phi still defines its value");
  for (size_t i = exp.Use.size(); i-- > 0;)
    if (exp.Use[i].get() == def)
      exp.eraseUse(i);
  if (exp.Use.empty())
    return def;
  CVariableRef *same = nullptr;
  for (auto &op : exp.Use) {
    CVariableRef *d = op->SSADef;
    if (d == same || d == def)
      continue;
    if (same)
      return def;
    same = d;
  }
  if (!same)
    return def;

  // Every record of the phi's value now names the replacement.
  auto sites = DefSites.find(def);
  if (sites != DefSites.end()) {
    const bool sameIsPhi = definedByPhi(*same);
    auto list = sites->second;
    DefSites.erase(sites);
    for (auto &site : list) {
      for (auto *defs : {&site.second->CurrentDefs, &site.second->EndDefs}) {
        auto it = defs->find(site.first);
        if (it == defs->end())
          continue;
        for (auto &e : it->second)
          if (e.first == def)
            e.first = same;
      }
      if (sameIsPhi)
        DefSites[same].push_back(site);
    }
  }

  // Extractions from the phi's value now extract from the replacement's;
  // no key may outlive the phi's node.
  if (NumCachedElements)
    for (auto *entry : InfoPool) {
      auto &cache = entry->SubElementCache;
      for (auto it = cache.begin(); it != cache.end();) {
        if (it->first.first != def) {
          ++it;
          continue;
        }
        cache.emplace(std::make_pair(same, it->first.second), it->second);
        it = cache.erase(it);
      }
    }

  std::vector<std::weak_ptr<CNode>> users;
  std::vector<CVariableRef *> copy(def->SSAUse.begin(), def->SSAUse.end());
  for (auto *u : copy)
    u->setSSADef(same);
  for (auto *u : copy) {
    bool own = false;
    for (auto &op : exp.Use)
      own = own || op.get() == u;
    if (!own)
      users.push_back(u->shared_from_this());
  }

  Replaced[def] = same;
  ReplacedKeep.push_back(def->shared_from_this());
  for (auto &op : exp.Use)
    op->setSSADef(nullptr);
  exp.Use.clear();
  exp.UseEdge.clear();
  exp.Def = nullptr;
  CreatedPhis.erase(phiStmt);
  phi->removeFromParent();

  ++RemovalDepth;
  for (auto &w : users) {
    auto u = std::static_pointer_cast<CVariableRef>(w.lock());
    if (!u)
      continue;
    auto other = u->getPhiStatement();
    if (!other || other == phi || !other->Exp || !other->Exp->Def || InProgress.count(other.get()))
      continue;
    const bool isSame = other->Exp->Def.get() == same;
    CVariableRef *r = tryRemoveTrivialPhi(other.get());
    if (isSame)
      same = r;
  }
  --RemovalDepth;
  // A phi removed deeper down may have been the one defining the
  // replacement: follow it to the value that took its place.
  for (auto it = Replaced.find(same); it != Replaced.end(); it = Replaced.find(same))
    same = it->second;
  if (RemovalDepth == 0) {
    Replaced.clear();
    ReplacedKeep.clear();
  }
  QTV_ASSERT(same->getVar() && "replacement of a live variable");
  return same;
}

void CMakeSSA::sealBlock(SBasicBlockInfo &info) {
  for (size_t i = 0; i < info.IncompletePhis.size(); ++i) {
    auto entry = info.IncompletePhis[i];
    auto &phi = std::get<1>(entry);
    if (phi->Exp && phi->Exp->Def)
      addPhiOperands(phi->Exp->Def->Pos, std::get<0>(entry), std::get<2>(entry), phi, info);
  }
  NumIncompletePhis -= info.IncompletePhis.size();
  info.IncompletePhis.clear();
  info.Sealed = true;
}

void CMakeSSA::sealBlockCheck(SBasicBlockInfo &info) {
  if (info.Sealed)
    return;
  for (auto &p : info.getCFGPrev())
    if (!p.first->Filled)
      return;
  sealBlock(info);
}

void CMakeSSA::filledBlock(SBasicBlockInfo &info) {
  info.Filled = true;
  sealBlockCheck(info);
  for (auto &n : info.getCFGNext())
    sealBlockCheck(*n.first);
}

//---------------------------------------------------------------------- repair

void CMakeSSA::Maintain_RemoveDef(std::shared_ptr<CVariableRef> def) {
  auto var = def->getVar();
  RestrictVar = var.get();
  QTV_ASSERT_NODE(def->isDef() && "def->isDef()", def);
  Function = def->findParent<CFunction>();
  std::vector<std::weak_ptr<CNode>> uses;
  std::vector<CVariableRef *> copy(def->SSAUse.begin(), def->SSAUse.end());
  def->setUseDef(UseDef_Pseudo);
  if (copy.empty())
    return;
  // The statements a repair processes are those naming the variable by a
  // use or a definition, and every such reference is registered with it: a
  // block without one needs no walk of its statements.
  RestrictBlocks.clear();
  for (const auto *refs : {&var->Uses, &var->Defs})
    for (CVariableRef *r : *refs)
      for (CNode *p = r->getParentNode().get(); p; p = p->getParentNode().get())
        if (auto *bb = dyn_cast<CBasicBlock>(p); bb && !RestrictBlocks.insert(bb).second)
          break;
  for (auto *u : copy) {
    uses.push_back(u->shared_from_this());
    u->setSSADef(nullptr);
  }
  // The chain of the smallest block id first, each chain once: a heap and
  // a mark on the chain in place of an ordered set.
  auto later = [](const SBasicBlockInfo *a, const SBasicBlockInfo *b) {
    return a->blks.front()->Id > b->blks.front()->Id;
  };
  std::vector<SBasicBlockInfo *> work;
  auto push = [&](SBasicBlockInfo *info) {
    if (info->Queued)
      return;
    info->Queued = true;
    work.push_back(info);
    std::push_heap(work.begin(), work.end(), later);
  };
  for (auto &w : uses) {
    auto u = w.lock();
    if (!u)
      continue;
    auto bb = u->findParent<CBasicBlock>();
    QTV_ASSERT_NODE(bb && "use inside a basic block", u);
    push(&getBBInfo(bb.get()));
    while (!work.empty()) {
      std::pop_heap(work.begin(), work.end(), later);
      auto *info = work.back();
      work.pop_back();
      info->Queued = false;
      processBlock(*info);
      if (NumIncompletePhis == 0)
        break;
      for (auto &p : info->getCFGPrev())
        if (!p.first->Filled)
          push(p.first);
    }
    for (auto *left : work)
      left->Queued = false;
    work.clear();
  }
}

void CMakeSSA::resetRepair() {
  for (auto *info : InfoPool) {
    info->Sealed = info->Filled = info->Queued = false;
    info->ReadingAt = 0;
    info->CurrentDefs.clear();
    info->EndDefs.clear();
    info->SubElementCache.clear();
    info->IncompletePhis.clear();
  }
  DefSites.clear();
  CreatedPhis.clear();
  InProgress.clear();
  NumIncompletePhis = 0;
  NumPhis = 0;
  NumCachedElements = 0;
}

void SSA::CRemoveDefs::remove(std::shared_ptr<CVariableRef> def) {
  if (def->getSSAUse().empty()) {
    MaintainSSA_RemoveDef(std::move(def));
    return;
  }
  auto f = def->findParent<CFunction>();
  if (m_Builder && f && m_Builder->Function == f)
    m_Builder->resetRepair();
  else
    m_Builder = std::make_unique<CMakeSSA>(std::cout);
  m_Builder->Maintain_RemoveDef(std::move(def));
}

void SSA::MaintainSSA_RemoveDef(std::shared_ptr<CVariableRef> def) {
  // Without a use there is nothing to repair: the builder's tables are not
  // worth making.
  if (def->getSSAUse().empty()) {
    QTV_ASSERT_NODE(def->isDef() && "def->isDef()", def);
    def->setUseDef(UseDef_Pseudo);
    return;
  }
  CMakeSSA ssa(std::cout);
  ssa.Maintain_RemoveDef(std::move(def));
}
