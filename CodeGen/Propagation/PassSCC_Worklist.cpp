#include <climits>
#include <cstdlib>
#include <iostream>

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

void CPassSCC::failInfiniteLoop(CNodeInfo &node) {
  std::cerr << "Error: Infinite loop in SCC\n";
  if (node.Container)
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
  if (node->ChangeCount > 99)
    failInfiniteLoop(*node);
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
