#include "CodeGen/Propagation/PassSCC.h"

#include <cmath>
#include <iostream>
#include <list>

#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassLambda.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Analysis/PassOptimize_DeadCode.h"
#include "CodeGen/Analysis/SideEffectsReport.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Propagation/Visitor_ConstSizeInfo.h"
#include "CodeGen/Propagation/Visitor_Decision.h"
#include "CodeGen/Propagation/Visitor_FuncCallHandle.h"
#include "CodeGen/Propagation/Visitor_SCCApply_PreExecute.h"
#include "CodeGen/Propagation/Visitor_SCCReport.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

namespace {

// The name the program calls the function by: instances of one function are
// renamed apart, and the call names the instance.
std::string sourceName(const CFuncCallUser &call) {
  auto f = call.getFunction();
  return f && !f->OrigName.empty() ? f->OrigName : call.Name;
}

} // namespace

CPassSCC::CDecisionContainer::SDecision::SDecision() : Value(std::nan("")) {}

void CPassSCC::CDecisionContainer::initDecision(const SOptions &options) {
  for (auto &[name, value] : options.Decisions)
    Decisions[name].Value = value;
}

std::string CPassSCC::CDecisionContainer::getCallPath(std::shared_ptr<CFunction> function) {
  auto it = CallPathCache.find(function->Id);
  if (it != CallPathCache.end())
    return it->second;
  std::string path = getCallPath_NoCache(function);
  CallPathCache[function->Id] = path;
  return path;
}

std::string CPassSCC::CDecisionContainer::getCallPath_NoCache(std::shared_ptr<CFunction> function) {
  if (function->Name.empty())
    return "main";
  auto call = function->getSingleCaller();
  if (!call)
    return function->Name;
  auto caller = call->findParent<CFunction>();
  std::string path = caller ? getCallPath_NoCache(caller) : std::string();
  if (!path.empty())
    path += ".";
  const std::string name = sourceName(*call);
  path += name;
  if (!caller)
    return path;
  // The call's index among the calls of the same name, input block first.
  size_t index = 0, count = 0;
  for (auto *blk : {caller->InBlk.get(), caller->Body.get(), caller->OutBlk.get()}) {
    if (!blk)
      continue;
    CVisitor_List<CFuncCallUser> calls(blk, Recursion_All);
    for (auto &c : calls.List) {
      if (sourceName(*c) != name)
        continue;
      if (c.get() == call.get())
        index = count;
      ++count;
    }
  }
  if (count > 1)
    path += "[" + std::to_string(index) + "]";
  return path;
}

CPassSCC::CPassSCC(CCompileContext &ctx) : m_Context(ctx) {
  m_State.DebugLevel = ctx.getOptions().DebugSCC.get();
  m_State.Debug = &DebugStream;
  m_State.Report = ctx.getReport().get();
}

CPassSCC::~CPassSCC() = default;

void CPassSCC::InitRun() {
  // The root context takes the next container id.
  m_State.StatusList = CExpInfoStatusList();
  m_State.Step = 0;
  m_Root = std::make_shared<CExpInfoContainer>(&m_State);
  m_Decisions = std::make_shared<CDecisionContainer>();
  m_ChangeLimits.clear();
  m_RanAhead = false;
}

void CPassSCC::RemoveParam(std::shared_ptr<CTranslationUnit> tu) {
  CPassOptimize_DeadCode_MarkSweep::removeUnusedParameters(tu);
}

void CPassSCC::start(std::shared_ptr<CTranslationUnit> tu) {
  const SOptions &o = m_Context.getOptions();
  InitRun();
  // 2, 3
  if (!o.BreakSCC.get().empty())
    SetBreakpoint(o.BreakSCC.get());
  m_Decisions->initDecision(o);
  // 4, 5
  auto main = tu->InstFunc->getDefault();
  QTV_ASSERT(main);
  InsertFunc(m_Root.get(), main);
  Run();
  RunBack();
  Run();
  // 6, 7: the report shows the results even when a later phase fails.
  {
    CVisitor_SCCReport report(*this, m_Root.get(), m_Context);
    report.visit_any(tu.get(), "");
    report.finish();
  }
  m_Context.getReport()->Output();
  // 8, 9
  RemoveUnusedFunctions(tu);
  if (o.ExtractVars.get()) {
    std::cout << "GlobalVars:";
    if (tu->GlobalVars)
      for (auto &v : tu->GlobalVars->Variable)
        std::cout << " " << v->getDisplayBase();
    std::cout << "\nLocalVars:";
    if (main->Body && main->Body->Variables)
      for (auto &v : main->Body->Variables->Variable)
        std::cout << " " << v->getDisplayBase();
    std::cout << "\n" << std::flush;
    std::exit(0);
  }
  // 10 - 13
  UpdateExecutable();
  for (auto &[node, pos] : m_MissingParamUses) {
    CNodeInfo *info = m_Root->findExpInfo(node.get());
    if (info && info->Status != ENodeStatus::NotExecutable)
      QTVError::Error.Raise(pos, ErrorInfo_NotEnoughInParam);
  }
  std::shared_ptr<CNode> root = tu;
  // The write-back makes no statement expression: where the first walk met
  // none, the later ones pass expressions by.
  CVisitor_RemoveSSA ssa;
  ssa.visit(root, "");
  // The steps below make no function setting.
  m_KeptFileSettings = ssa.MetFileSetting;
  CVisitor_RemoveCFG(!ssa.MetLambda).visit(root.get(), "");
  Apply(tu);
  CVisitor_RemoveBB(!ssa.MetLambda).visit(root, "");
  // 14 - 17
  updateSideEffects(tu.get(), m_Context.getReport());
  CVisitor_FuncCallHandle handles(*this);
  handles.start(tu);
  CPassLambda lambda(true, true);
  // Statements stand in expressions only inside statement expressions,
  // which the SSA removal met none of, and calls through handles, which the
  // handles' walk met none of: its search need not enter expressions.
  lambda.StatementsOutsideExpressions = !ssa.MetLambda && !handles.RewroteCalls;
  lambda.start(tu);
  // Decisions are never made by the steps since the walk above: where it met
  // none, there is none to replace.
  if (ssa.MetDecision)
    CVisitor_Decision(*this).start(root);
  // 18: a decision set while nothing read it.
  for (auto &[name, d] : m_Decisions->Decisions) {
    auto setter = d.Setter.lock();
    if (!setter || !d.Reader.expired())
      continue;
    QTVError::Error.Raise(setter->Node->Pos, ErrorInfo_DecisionNotUsed,
                          QTVError::SAttr().add("name", name), false);
  }
  // 19: the handles' walk counted the tree; only where a step since
  // changed it is it counted again.
  {
    uint64_t all = handles.Expressions, filled = handles.FilledRanges;
    if (handles.RewroteCalls || !lambda.leftTreeAlone() || ssa.MetDecision) {
      CVisitor_ConstSizeInfo count;
      count.visit_any(tu.get(), "");
      all = count.All;
      filled = count.Filled;
    }
    std::cout << "Value Range Coverage: " << filled << "/" << all << "\n";
  }
  // 20
  tu->SCCDone = true;
  for (auto &f : tu->InstFunc->Function)
    f->changeMode(CFunction::Instantiated, CFunction::Propagated);
}

void CPassSCC::Apply(std::shared_ptr<CTranslationUnit> tu) {
  auto main = tu->InstFunc->getDefault();
  // The walk writes out the loops run ahead and changes nothing else: with
  // none, it is passed over.
  if (m_RanAhead) {
    CVisitor_SCCApply_PreExecute pre(m_Context, main, m_Root.get());
    std::shared_ptr<CNode> node = main;
    pre.visit(node, "");
  }
  // The operators' records, noted on the walk that writes the formats: a
  // record's class, its node and the node's class stay, and nothing here
  // makes a record executable, so the last walk need not read every record
  // and node again (the tree outgrows the cache). Held: the checks between
  // may add or drop records. One walk of the root's records writes the
  // formats and makes both checks.
  std::vector<std::shared_ptr<CNodeInfo>> operators;
  std::vector<std::shared_ptr<CExpInfo>> rootTop;
  CheckBottom(&rootTop, &operators);
  CheckTop(&rootTop);
  for (auto &r : operators) {
    if (r->Status == ENodeStatus::NotExecutable)
      continue;
    auto *op = static_cast<COperator *>(r->Node.get());
    if (op->Op)
      op->Op->PostSCC(r->Function, op);
  }
  ApplyFunctions(tu);
}

void CPassSCC::RemoveUnusedFunctions(std::shared_ptr<CTranslationUnit> tu) {
  std::vector<std::shared_ptr<CFunction>> functions(tu->InstFunc->Function.begin(),
                                                    tu->InstFunc->Function.end());
  for (auto &f : functions)
    if (!m_Root->hasFunc(*f))
      tu->InstFunc->eraseFunc(f);
}

void CPassSCC::UpdateExecutable() {
  // Only short-circuit operators decide here, and no record changes its
  // node: they are picked first; their status is read when their turn comes.
  std::vector<std::shared_ptr<CNodeInfo>> records;
  for (int id : m_Root->sparseKindIds()) {
    const auto *r = m_Root->NodeInfo.findShared(id);
    auto *op = r ? dyn_cast<COperator>((*r)->Node.get()) : nullptr;
    if (op && op->Child.size() >= 2 && MatrixOperators::isop_binary_shortcircuit(op))
      records.push_back(*r);
  }
  const CDataType unknown;
  for (auto &r : records) {
    if (r->Status == ENodeStatus::NotExecutable)
      continue;
    auto *op = dyn_cast<COperator>(r->Node.get());
    auto *scalar = MatrixOperators::isop_binary_shortcircuit(op);
    // Operands folded to constants during propagation have no record.
    auto *left = m_Root->findExpInfo(op->Child[0].get());
    if (!left || !left->LatticeVal.isConst())
      continue;
    auto value = get_constant(left->LatticeVal.Const);
    if (!value || !scalar->isZeroElement(0, value, unknown, unknown))
      continue;
    // The left operand decides: nothing of the right one runs.
    CVisitor_List<CExpression> right(op->Child[1].get(), Recursion_All);
    for (auto &e : right.List) {
      CNodeInfo *ri = m_Root->findExpInfo(e.get());
      if (!ri)
        continue;
      // Directly: locked constants below the operand go too.
      m_State.StatusList.erase(ri);
      ri->Status = ENodeStatus::NotExecutable;
      m_State.StatusList.insert(ri);
    }
  }
}
