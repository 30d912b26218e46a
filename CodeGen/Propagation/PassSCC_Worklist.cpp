#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Propagation/Visitor_SCCReport.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

namespace {
// A record the worklist still names but no context holds any more.
bool isExpired(const std::shared_ptr<SCC::CNodeInfo> &r) {
  if (!r || r->Status == SCC::ENodeStatus::Deleted || !r->Container)
    return true;
  return r->Container->NodeInfo.find(r->Id) != r.get();
}

// The changes any record may make: lattices are short, and widening ends a
// climb after a few steps.
constexpr int CommonChangeLimit = 99;

// The records below `node` through its operands, each tree path once; no
// more than `cap`, which also ends a walk that came round to a record.
int operandsBelow(const SCC::CNodeInfo &node, size_t cap) {
  std::vector<const SCC::CNodeInfo *> todo{&node};
  size_t count = 0;
  while (!todo.empty() && count < cap) {
    const SCC::CNodeInfo *r = todo.back();
    todo.pop_back();
    for (const auto &[dep, kind] : r->Dep)
      if (kind == SCC::EDepType::Child) {
        todo.push_back(dep);
        ++count;
      }
  }
  return int(std::min(count, cap));
}

// Where a record that does not settle is stuck: its statement, or for a
// block or edge the loop or branch around it.
CPos stuckPos(const SCC::CNodeInfo &r) {
  for (CNode *n = r.Node.get(); n; n = n->getParentNode().get())
    if (n->NodeKind == NodeKind_Statement && !dyn_cast<CBlockBase>(n) && n->Pos.isKnown())
      return n->Pos;
  return r.Node ? r.Node->Pos : CPos();
}
} // namespace

void CPassSCC::Run() {
  const int64_t nmax = INT32_MAX;
  int64_t n = 0;
  for (; n < nmax; ++n) {
    CNodeInfo *first = m_State.StatusList.first(ENodeStatus::Ready);
    if (!first)
      break;
    std::shared_ptr<CNodeInfo> r = first->weak_from_this().lock();
    if (isExpired(r)) {
      // Dropping the stale entry, not the run: the nodes behind it still wait.
      m_State.StatusList.erase(first);
      continue;
    }
    CalcNode(std::move(r));
  }
  // Written before the step limit fails, so that the state can be looked at.
  if (getDebugLevel() >= 1)
    WriteDebugFiles();
  QTV_ASSERT(n != nmax);
}

int CPassSCC::changeLimit(const CNodeInfo &node) {
  if (node.Kind != SCC::ERecordKind::Exp)
    return CommonChangeLimit;
  const uint64_t key = uint64_t(uint32_t(node.containerId())) << 32 | uint32_t(node.Id);
  auto it = m_ChangeLimits.find(key);
  if (it != m_ChangeLimits.end())
    return it->second;
  // Operands are taken in id order, and a parent comes before its operands:
  // each operand's change climbs to the root before the next operand is
  // computed, so the operators of a long sum change once per operand below
  // them in every round of the loop around them.
  const size_t cap = node.Container ? node.Container->NodeInfo.size() : 0;
  const int limit = CommonChangeLimit + operandsBelow(node, cap);
  m_ChangeLimits.emplace(key, limit);
  return limit;
}

void CPassSCC::failInfiniteLoop(CNodeInfo &node) {
  // The statement the record is stuck in leads the line, as a diagnostic's
  // position does.
  const CPos at = stuckPos(node);
  if (at.isKnown())
    std::cerr << at << ": ";
  std::cerr << "Error: Infinite loop in SCC\n";
  // The records that keep changing, with their protocols: megabytes for a
  // long statement, so for the propagation's debug output only.
  if (getDebugLevel() >= 1 && node.Container)
    for (auto &r : node.Container->NodeInfo)
      if (r->ChangeCount > 50)
        r->output(DebugStream);
  DebugStream.flush();
  std::shared_ptr<CTranslationUnit> tu;
  for (auto p = node.Node ? node.Node->getParentNode() : nullptr; p; p = p->getParentNode())
    if (auto t = dyn_pointer_cast<CTranslationUnit>(p))
      tu = t;
  if (tu && m_Root) {
    CVisitor_SCCReport report(*this, m_Root.get(), m_Context);
    report.visit_any(tu.get(), "");
  }
  if (m_Context.getReport())
    m_Context.getReport()->Output();
  std::cerr.flush();
  std::exit(1);
}

void CPassSCC::CalcNode(std::shared_ptr<CNodeInfo> node) {
  ++m_State.Step;
  node->LastCheck = int(m_State.Step);
  if (node->ChangeCount > CommonChangeLimit) {
    const int limit = changeLimit(*node);
    if (node->ChangeCount > limit)
      failInfiniteLoop(*node);
  }
  try {
    CNode *n = node->Node.get();
    if (dyn_cast<CExpression>(n)) {
      auto *ei = SCC::record_cast<CExpInfo>(node.get());
      QTV_ASSERT_NODE(ei, n);
      CalcExp(*ei);
    } else if (dyn_cast<CCtrlFlowEdge>(n) || dyn_cast<CBasicBlock>(n)) {
      auto *xi = SCC::record_cast<CExecInfo>(node.get());
      QTV_ASSERT_NODE(xi, n);
      if (dyn_cast<CCtrlFlowEdge>(n))
        CalcEdge(*xi);
      else
        CalcBasicBlock(*xi);
    } else if (dyn_cast<CStatement>(n)) {
      auto *si = SCC::record_cast<CStmtInfo>(node.get());
      QTV_ASSERT_NODE(si, n);
      CalcStmt(*si);
    } else {
      QTV_ASSERT_NODE(false, n);
    }
  } catch (exception_lattice_deleted &) {
    // The computation replaced the node and dropped its record.
    return;
  }
  if (node->Status != ENodeStatus::FinishLocked && node->Status != ENodeStatus::Deleted)
    node->setStatus(ENodeStatus::Finish);
}

void CPassSCC::InsertNodes(CExpInfoContainer *container, std::shared_ptr<CNode> node,
                           bool childrenOnly, bool enable) {
  std::shared_ptr<CBasicBlock> bb;
  for (auto p = node; p; p = p->getParentNode())
    if (auto b = dyn_pointer_cast<CBasicBlock>(p)) {
      bb = b;
      break;
    }
  auto function = node->findParent<CFunction>();
  CNodeInserter inserter(container, function);
  inserter.InsertNodes(node, childrenOnly, bb.get());
  inserter.Finish();
  if (enable) {
    QTV_ASSERT_NODE(bb, node.get());
    container->enableNodes(bb.get());
  }
}

void CPassSCC::RemoveNodes(CExpInfoContainer *container, plain_ptr<CNode> node) {
  CVisitor_List<CNode> all(node, Recursion_All);
  for (auto &n : all.List)
    if (container->hasNodeInfo(n.get()))
      container->remove(n.get());
}

void CPassSCC::DisableNodes(CExpInfoContainer *container, plain_ptr<CNode> node) {
  CVisitor_List<CBasicBlock> blocks(node, Recursion_All);
  for (auto &bb : blocks.List) {
    auto &set = container->BBNodes[bb.get()];
    std::vector<CNode *> nodes(set.begin(), set.end());
    for (CNode *n : nodes) {
      CNodeInfo *r = container->getNodeInfo(n).get();
      if (r && r->Status != ENodeStatus::FinishLocked)
        r->setStatus(ENodeStatus::NotExecutable);
      auto *call = dyn_cast<CFuncCallUser>(n);
      if (call && call->isFuncLoaded())
        if (auto f = call->getFunction())
          DisableNodes(container, f);
    }
  }
}
