/*
 * Computes what can run: control flow edges and basic blocks get their execution values here, and
 * a block that turns out to run is switched on. An edge takes its value from the condition it
 * hangs on, a block joins the values of its incoming edges, and a changed value activates the
 * records that depend on it. EnableBB loads the user calls of a running block and inserts their
 * functions, whose entry blocks go through EnableBB in turn, so calls are followed only where
 * control reaches them. Loop statements under pre-execution have their status checked, and the
 * loop-back edge of an iteration starts the next one.
 */
#include <vector>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "qblib2/Misc/IndentFilter.h"

using namespace MatrixAST;

namespace {
// Traces one step at debug level 3 and indents the stream until it ends.
struct STraceStep {
  COutputFilter_AutoIndent::CAutoIndent Indent;
  STraceStep(CPassSCC &pass, const char *what, SCC::CNodeInfo &info) {
    if (pass.getDebugLevel() < 3)
      return;
    pass.DebugStream << "#" << pass.getStep() << " " << what << " " << info.Node->formatId() << " "
                     << info.Node->Pos << ": " << info.formatExpPath() << "\n";
    Indent.indent(pass.DebugStream, 1);
  }
};
} // namespace

// An edge on neither a true nor a false path keeps the initial Bottom. A conditional one is Top
// while its condition is Top, constant 1 or 0 once the condition is one number, and Bottom
// otherwise.
void CPassSCC::CalcEdge(CExecInfo &info) {
  STraceStep trace(*this, "CalcEdge", info);
  CheckBreakpoint(ELatticeType::Val);
  auto edge = std::static_pointer_cast<CCtrlFlowEdge>(info.Node);
  CLatticeVal value(ELatticeStatus::Bottom);
  const bool truePath = edge->Types.contains(CCtrlFlowEdge::EdgeType_TruePath);
  if (truePath || edge->Types.contains(CCtrlFlowEdge::EdgeType_FalsePath)) {
    auto cond = edge->getCond();
    QTV_ASSERT_NODE(cond, edge.get());
    CExpInfo *ci = info.Container->getExpInfo(cond->Cond.get());
    QTV_ASSERT_NODE(ci, cond.get());
    const CLatticeVal &c = ci->LatticeVal;
    if (c.isTop()) {
      value.set(ELatticeStatus::Top);
    } else if (c.isConst()) {
      auto k = get_constant(c.Const);
      if (k) {
        // For a condition of 3 the true path gives (true == true), so 1, and the false path (true
        // == false), so 0. For a condition of 0 the two swap.
        const bool taken = (k->getDouble() != 0) == truePath;
        value.set(ELatticeStatus::Const,
                  make_const(edge->Pos, taken ? 1 : 0, CDataType::makeDouble()));
      }
      // A constant that is not one number (a matrix) decides nothing here.
    }
  }
  // Has to be formatted before setChange overwrites the value it describes.
  const std::string old = getDebugLevel() > 0 ? info.formatLattice(ELatticeType::Val) : "";
  if (!info.Exec.setChange(value))
    return;
  OnLatticeChange(getDebugLevel(), info, ELatticeType::Val, old, false, false);
  // A nested loop's back edge names another loop statement and starts nothing here. The new
  // iteration is linked to this edge before the dependents are activated below.
  if (info.canExecute() && info.Container->LoopStmt &&
      edge->Types.contains(CCtrlFlowEdge::EdgeType_LoopBack) &&
      edge->getLoopBackLoopStmt().get() == info.Container->LoopStmt.get())
    PreExecution_StartNewIteration(info.Container, edge);
  // The swap empties the record's own set, so these ids are passed on with this activation only.
  std::set<int> ids;
  if (info.hasHigherIds())
    ids.swap(info.rare().HigherIds);
  info.ActivateDepNodes(ids.empty() ? nullptr : &ids);
}

void CPassSCC::CalcBasicBlock(CExecInfo &info) {
  STraceStep trace(*this, "CalcBasicBlock", info);
  auto bb = std::static_pointer_cast<CBasicBlock>(info.Node);
  // Top is the start of the join: a block none of whose incoming edges has a record among its
  // dependencies stays Top.
  CLatticeVal value(ELatticeStatus::Top);
  for (auto &weak : bb->CFGPrev) {
    auto edge = weak.lock();
    if (!edge)
      continue;
    CExecInfo *ei = nullptr;
    // The edge's record is sought among the dependencies, not in the container, because it may
    // belong to another context: an iteration is entered through the back edge of the one before.
    for (auto &[dep, kind] : info.Dep)
      if (dep->Node.get() == edge.get()) {
        ei = SCC::record_cast<CExecInfo>(dep);
        break;
      }
    if (!ei)
      continue;
    value.merge(ei->Exec);
    // One edge that is certainly taken settles the block, whatever the edges merged before it
    // said.
    if (ei->canExecute() && ei->Exec.isConst()) {
      value.set(ei->Exec);
      break;
    }
  }
  const std::string old = getDebugLevel() > 0 ? info.formatLattice(ELatticeType::Val) : "";
  if (!info.Exec.setChange(value))
    return;
  OnLatticeChange(getDebugLevel(), info, ELatticeType::Val, old, false, false);
  if (info.canExecute())
    EnableBB(info.Container, bb.get());
}

void CPassSCC::CalcStmt(CStmtInfo &info) {
  if (info.preExecution().Status != EPreExecutionStatus::Unused)
    PreExecution_CheckStatus(info);
}

void CPassSCC::EnableBB(CExpInfoContainer *container, CBasicBlock *bb) {
  CExecInfo *info = container->getExecInfo(bb);
  QTV_ASSERT_NODE(info, bb);
  if (info->Enabled)
    return;
  // Set before the calls are walked, so a second request for this block returns at once.
  info->Enabled = true;
  auto &live = container->BBNodes[bb];
  // A copy, since inserting arguments and functions below can change the block's own list.
  std::vector<CNode *> nodes(live.begin(), live.end());
  for (CNode *n : nodes) {
    // A reference only to calls: most nodes of a block are none, and the
    // class test is cheaper than the search of the block's list.
    auto *raw = dyn_cast<CFuncCallUser>(n);
    if (!raw || !live.count(n))
      continue;
    auto call = std::static_pointer_cast<CFuncCallUser>(raw->shared_from_this());
    // Calls are instantiated only once their block can run.
    if (!call->isFuncLoaded()) {
      LoadFunc(call);
      for (auto &arg : call->ParamIn)
        if (arg && !container->hasNodeInfo(arg.get()))
          InsertNodes(container, arg.ptr(), false, false);
    }
    InsertFunc(container, call->getFunction());
  }
  container->enableNodes(bb);
  info->ActivateDepNodes(nullptr);
}

// The function's records go into the caller's container. Insertion is finished first because
// EnableBB asserts that the entry block has a record.
void CPassSCC::InsertFunc(CExpInfoContainer *container, std::shared_ptr<CFunction> function) {
  QTV_ASSERT(function);
  CNodeInserter inserter(container, function);
  inserter.InsertNodes(function, false, nullptr);
  inserter.Finish();
  auto in = function->getInOutBB(InOut_In);
  QTV_ASSERT_NODE(in, function.get());
  EnableBB(container, in.get());
}

std::shared_ptr<CFunction> CPassSCC::LoadFunc(std::shared_ptr<CFuncCallUser> call) {
  auto target = call->getFunction();
  QTV_ASSERT_NODE(target, call.get());
  // The outermost call on the chain of callers that lies in an instance of
  // the same template: its count measures the depth of the recursion.
  std::shared_ptr<CFuncCallUser> outer;
  for (auto cur = call; cur;) {
    auto holder = cur->findParent<CFunction>();
    if (!holder || holder->Name.empty())
      break;
    if (holder->Template.lock() == target)
      outer = cur;
    cur = holder->getSingleCaller();
  }
  // If main calls f and f calls itself, the call in main is not counted, as main is no instance of
  // f. The call in the first instance is the outer one for itself and for those nested below it,
  // so with a limit of 3 its third load raises the error.
  if (outer) {
    int &count = RecursionCount[outer->Id];
    ++count;
    if (count >= m_Context.getOptions().RecursionLimit.get())
      QTVError::Error.Raise(call->Pos, ErrorInfo_Recursion);
  }
  return m_Context.InstantiateFunc(target, call);
}
