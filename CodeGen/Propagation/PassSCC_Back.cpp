// Back-propagation: the facts of pi nodes flow up to the value they refine
// and on to its definitions, where every path from the definition passes
// the fact. Runs once between the two forward runs; what it improves is
// locked so that the second run keeps it.
#include <cmath>
#include <limits>
#include <vector>

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Propagation/BlockPostDominators.h"
#include "CodeGen/Propagation/PassSCC.h"

using namespace MatrixAST;
using SCC::ELatticeStatus;
using SCC::ELatticeType;

namespace {

CBasicBlock *blockOf(const SCC::CNodeInfo &info) {
  if (info.BB)
    return info.BB;
  return info.Node ? info.Node->findParent<CBasicBlock>().get() : nullptr;
}

// The intersection of two ranges; an empty one has NaN bounds. The smaller
// modulo is the one both facts still grant.
CValRange intersect(const CValRange &a, const CValRange &b) {
  CValRange r = b;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  r.Lower = std::max(a.Lower, b.Lower);
  r.Upper = std::min(a.Upper, b.Upper);
  if (a.isEmpty() || b.isEmpty() || r.isEmpty()) {
    r.Lower = nan;
    r.Upper = nan;
  }
  if (std::isnan(a.Modulo) || std::isnan(b.Modulo))
    r.Modulo = nan;
  else
    r.Modulo = std::min(a.Modulo, b.Modulo);
  return r;
}

} // namespace

bool CPassSCC::backPathsPass(CBasicBlock *from, CBasicBlock *through) {
  if (!from || !through || !m_BackPathsCached)
    return CBlockPostDominators::allPathsPassByWalk(from, through);
  auto function = from->findParent<CFunction>();
  auto &dom = m_PostDominators[function.get()];
  if (!dom) {
    std::vector<CBasicBlock *> blocks{from};
    if (function) {
      CVisitor_List<CBasicBlock> all(function.get(), Recursion_All);
      for (auto &bb : all.List)
        blocks.push_back(bb.get());
    }
    dom = std::make_shared<CBlockPostDominators>(blocks);
  }
  if (!dom->contains(from) || !dom->contains(through))
    return CBlockPostDominators::allPathsPassByWalk(from, through);
  return dom->allPathsPass(from, through);
}

void CPassSCC::RunBack() {
  // A walk of the graph per definition grew with the program's length.
  m_BackPathsCached = true;
  m_PostDominators.clear();
  runBackFacts();
  m_BackPathsCached = false;
  m_PostDominators.clear();
}

void CPassSCC::runBackFacts() {
  // Only the records of back-propagation flags take part; a record's node
  // stays the same while the facts run, so they are picked beforehand.
  // Copies: the facts may add or drop records.
  std::vector<std::shared_ptr<SCC::CNodeInfo>> records;
  for (int id : m_Root->sparseKindIds()) {
    const auto *r = m_Root->NodeInfo.findShared(id);
    if (r && dyn_cast<CPiBackPropagationFlag>((*r)->Node.get()))
      records.push_back(*r);
  }
  for (auto &r : records) {
    if (r->Status == ENodeStatus::NotExecutable)
      continue;
    auto *pi = dynamic_cast<CPiExpression *>(r->Node.get());
    if (!pi || !pi->Exp)
      continue;
    auto *source = SCC::record_cast<CExpInfo>(r.get());
    if (source)
      CalcBack(pi->Exp.get(), *source);
  }
}

void CPassSCC::CalcBack(plain_ptr<CExpression> target, CExpInfo &source) {
  if (!target || !source.Container)
    return;
  // A node folded away has no record and nothing to learn.
  if (auto *info = source.Container->findExpInfo(target.get()))
    CalcBack(*info, source);
}

void CPassSCC::CalcBack(CExpInfo &T, CExpInfo &P) {
  ++m_State.Step;
  if (T.Status == ENodeStatus::NotExecutable)
    return;
  const int dbg = getDebugLevel();
  bool changed[SCC::LatticeTypeCount] = {};

  if (P.LatticeDT.isConst() && T.LatticeDT.isConst() &&
      T.LatticeDT.getConst().Type == CDataType::DataType_Undef)
    changed[int(ELatticeType::DT)] = T.LatticeDT.setChange(P.LatticeDT);
  if (P.LatticeNDim.isConst() && T.LatticeNDim.isBottom())
    changed[int(ELatticeType::NDim)] = T.LatticeNDim.setChange(P.LatticeNDim);
  if (P.LatticeSize.isConst()) {
    const auto &ts = T.LatticeSize;
    bool undef = ts.isConst() && (ts.getConst().Type == CSize::SizeType_Undef ||
                                  ts.getConst().Type == CSize::SizeType_UndefWeak);
    if (ts.isBottom() || P.LatticeSize.isLowerEqual(ts) || undef)
      changed[int(ELatticeType::Size)] = T.LatticeSize.setChange(P.LatticeSize);
  }
  if (P.LatticeValRange.isConst()) {
    SCC::CLatticeValRange R(ELatticeStatus::Const, P.LatticeValRange.getConst());
    R.refConst().Computed = P.LatticeValRange.getConst().Computed;
    if (T.LatticeValRange.isConst())
      R.refConst() = intersect(T.LatticeValRange.getConst(), P.LatticeValRange.getConst());
    if (T.LatticeValRange.isBottom() || R.isLowerEqual(T.LatticeValRange))
      changed[int(ELatticeType::VR)] = T.LatticeValRange.setChange(R);
  }

  bool any = false;
  for (ELatticeType t :
       {ELatticeType::Size, ELatticeType::NDim, ELatticeType::DT, ELatticeType::VR}) {
    if (!changed[int(t)])
      continue;
    any = true;
    OnLatticeChange(dbg, T, t, std::string(), false, true);
    T.LastChange[size_t(t)] = m_State.Step;
  }
  if (!any)
    return;
  T.setStatus(ENodeStatus::FinishLocked);
  T.ActivateDepNodes(nullptr);

  CNode *node = T.Node.get();
  if (auto *ref = dynamic_cast<CVariableRef *>(node)) {
    if (!ref->isUse()) {
      auto owner = ref->Parent.lock();
      if (auto *parent = dyn_cast<CExpression>(owner.get()))
        CalcBack(parent, T);
      return;
    }
    CVariableRef *def = ref->getSSADef().get();
    if (!def)
      return;
    auto *defInfo = T.Container ? T.Container->findExpInfo(def) : nullptr;
    if (!defInfo || !backPathsPass(blockOf(*defInfo), blockOf(T)))
      return;
    CalcBack(*defInfo, T);
    return;
  }
  if (auto *phi = dynamic_cast<CPhiExpression *>(node)) {
    for (auto &u : phi->Use)
      CalcBack(u.get(), T);
    return;
  }
  if (auto *pi = dynamic_cast<CPiExpression *>(node)) {
    CalcBack(pi->Exp.get(), T);
    return;
  }
  if (auto *as = dynamic_cast<CAssignExpression *>(node)) {
    CalcBack(as->Right.get(), T);
    return;
  }
  if (auto *pe = dynamic_cast<CParameterExpression *>(node)) {
    auto connected = pe->Connected.lock();
    if (isLValue(pe) && connected)
      CalcBack(connected.get(), T);
    else
      CalcBack(pe->Exp.get(), T);
  }
}
