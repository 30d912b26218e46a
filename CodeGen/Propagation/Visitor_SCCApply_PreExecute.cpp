#include "CodeGen/Propagation/Visitor_SCCApply_PreExecute.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_UpdateSideEffects.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

CPassSCC::CVisitor_SCCApply_PreExecute::CVisitor_SCCApply_PreExecute(
    CCompileContext &ctx, std::shared_ptr<CFunction> main, CExpInfoContainer *root)
    : Context(&ctx), Current{std::move(main), root} {
  SkipBareFormats = true;
}

void CPassSCC::CVisitor_SCCApply_PreExecute::visit(std::shared_ptr<CNode> &node, const char *) {
  CPreserveVariable<SContext> saved(Current);
  if (auto *call = dyn_cast<CFuncCallUser>(node.get()))
    return visitCall(*call);
  if (dyn_cast<CLoopStatement>(node.get()))
    return visitLoop(node);
  if (dyn_cast<CBasicBlock>(node.get())) {
    CExecInfo *exec = Current.Container->getExecInfo(node.get());
    QTV_ASSERT_NODE(exec, node.get());
    // Code that never runs holds no iterations to write out.
    if (!exec->Enabled)
      return;
    node->accept(this);
    return;
  }
  if (auto *s = node_kind_cast<CStatement>(node.get()); s && s->Ignore && !s->EvaluateIgnored)
    return;
  node->accept(this);
}

void CPassSCC::CVisitor_SCCApply_PreExecute::visitCall(CFuncCallUser &call) {
  std::shared_ptr<CFunction> f = call.getFunction();
  if (!f)
    return;
  if (!Current.Container->LoopStmt) {
    Current.Function = f;
    std::shared_ptr<CNode> slot = f;
    visit_any(slot, "");
    return;
  }
  // Each iteration called its own instance: the records of this iteration
  // go with a copy of the function that only this call uses.
  std::shared_ptr<CFunction> caller = Current.Function;
  CPreserveVariable<SContext> saved(Current);
  CCloneMap map;
  auto copy = clone(f, &map);
  QTV_ASSERT_NODE(copy, f.get());
  Current.Container->applyCloneMap(map);
  Current.Function = copy;
  std::shared_ptr<CNode> slot = copy;
  visit_any(slot, "");
  call.setFunction(copy);
  Context->getTranslationUnit()->InstFunc->insertFuncRename(copy);
  if (auto report = Context->getReport())
    report->AddInstFunc(copy, call.Pos, caller);
}

namespace {
// The calls of code that left the program: their functions lose these
// callers, and a function left without any goes with its own calls (the
// iterations called copies of it).
void detachCalls(CNode *code) {
  for (auto &call : CVisitor_List<CFuncCallUser>(code, Recursion_All).List) {
    std::shared_ptr<CFunction> f = call->getFunction();
    if (!f)
      continue;
    call->setFunction(nullptr);
    bool called = false;
    for (auto &[id, caller] : f->Caller)
      called = called || !caller.expired();
    if (!called)
      detachCalls(f.get());
  }
}
} // namespace

void CPassSCC::CVisitor_SCCApply_PreExecute::visitLoop(std::shared_ptr<CNode> &node) {
  auto loop = std::static_pointer_cast<CLoopStatement>(node);
  CStmtInfo *record = Current.Container->getStmtInfo(loop.get());
  QTV_ASSERT_NODE(record, loop.get());
  const auto &pre = record->preExecution();
  if (pre.Status != EPreExecutionStatus::Success) {
    node->accept(this);
    return;
  }
  // Its values reach the later code through the records of the iterations;
  // a body that prints or calls out must still run once per iteration, so
  // it is written out as the copies of an unrolled loop.
  if (!pre.Unroll && (!loop->Body || getSideEffects(loop->Body.get()) == SideEffects_No)) {
    detachCalls(loop.get());
    node = make_node<CEmptyStatement>(loop->Pos, 0);
    return;
  }
  auto block = make_node<CBlock>(loop->Pos);
  CExpInfoContainer *parent = Current.Container;
  // A copy of the list: visiting a copy may add iterations of inner loops,
  // but never to this container.
  std::vector<std::shared_ptr<CExpInfoContainer>> iterations = parent->SubContainers;
  for (auto &iteration : iterations) {
    if (iteration->LoopStmt.get() != loop.get())
      continue;
    CPreserveVariable<SContext> saved(Current);
    CCloneMap map;
    std::shared_ptr<CNode> copy = clone(loop->Body, &map);
    if (!copy)
      continue;
    iteration->applyCloneMap(map);
    Current.Container = iteration.get();
    visit_any(copy, "Body");
    iteration->moveContentTo(*parent);
    auto stmt = dyn_pointer_cast<CStatement>(copy);
    QTV_ASSERT_NODE(stmt, loop.get());
    block->Statements.push_back(stmt);
  }
  detachCalls(loop.get());
  node = block;
}
