/*
 * Rewrites the tree of one function in place, from the records that propagation must already have
 * left in Container. visit picks a handler by node kind, and a handler replaces a node by
 * assigning to the slot it was given. The handlers for branches, loops and blocks ask
 * isBBExecutable first, so code found unreachable is dropped or emptied before its expressions are
 * looked at. An expression that is not replaced by its constant has its children written back
 * before its own lattices, and special calls are decided last.
 */
#include "CodeGen/Propagation/Visitor_SCCApply.h"

#include <iostream>
#include <optional>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

// The text is given by hand because it differs from the tested condition in places;
// qtv_assert_impl is evaluated only when the condition fails.
#define APPLY_CHECK(cond, text, node)                                                              \
  ((cond) ? (void)0 : qtv_assert_impl(text, __FILE__, __LINE__, (node)))

namespace {

bool isRangeQuery(const CNode *node) {
  auto *call = dyn_cast<const CFuncCallSpecial>(node);
  return call && (call->Kind == SpecialFunc_GetModulo || call->Kind == SpecialFunc_GetMin ||
                  call->Kind == SpecialFunc_GetMax);
}

// Prefers the expression's own weak link and climbs the parents only if that has expired or was
// never set; the result can still be null.
std::shared_ptr<CStatement> containingStatement(CExpression &e) {
  if (auto s = e.Statement.lock())
    return s;
  return e.findParent<CStatement>();
}

// Restores the container on every way out of a visit.
struct SContainerGuard {
  CPassSCC::CExpInfoContainer *&Slot;
  CPassSCC::CExpInfoContainer *Saved;
  explicit SContainerGuard(CPassSCC::CExpInfoContainer *&slot) : Slot(slot), Saved(slot) {}
  ~SContainerGuard() { Slot = Saved; }
};

} // namespace

bool CPassSCC::CVisitor_SCCApply::isBBExecutable(const std::shared_ptr<CNode> &node) const {
  APPLY_CHECK(dyn_pointer_cast<CBasicBlock>(node), "dynamic_pointer_cast<CBasicBlock>(node)",
              node.get());
  // Read in place, as the expressions' records are.
  const CExecInfo *exec = SCC::record_cast<CExecInfo>(Container->lookupChecked(node.get()));
  APPLY_CHECK(exec, "dynamic_pointer_cast<CPassSCC::CExecInfo>(Container->getNodeInfo(node))",
              node.get());
  return exec->Enabled;
}

void CPassSCC::CVisitor_SCCApply::visit(std::shared_ptr<CNode> &node, const char *) {
  SContainerGuard guard(Container);
  if (node_kind_cast<CExpression>(node.get()))
    return visitExpression(node);
  // Phi and pi statements stay as they are, so nothing is written back to the expressions they
  // hold.
  if (dyn_cast<CPhiStatement>(node.get()) || dyn_cast<CPiStatement>(node.get()))
    return;
  if (dyn_cast<CIfStatement>(node.get()))
    return visitIf(node);
  if (dyn_cast<CLoopStatement>(node.get()))
    return visitLoop(node);
  if (dyn_cast<CBasicBlock>(node.get()))
    return visitBasicBlock(node);
  // Branches, loops and blocks have returned above, so their Ignore flag is not consulted here.
  // applyAssertion sets this flag for assertions it has decided.
  if (auto *s = node_kind_cast<CStatement>(node.get()); s && s->Ignore && !s->EvaluateIgnored)
    return;
  node->accept(this);
}

void CPassSCC::CVisitor_SCCApply::visitExpression(std::shared_ptr<CNode> &node) {
  // Read in place: the write-back changes no record (it rewrites the tree
  // only), and the record keeps its node while the slot takes another.
  const CExpInfo *record = Container->getExpInfo(node.get());
  APPLY_CHECK(record, "dynamic_cast<CPassSCC::CExpInfo*>(Container->getNodeInfo(node))",
              node.get());
  const CExpInfo &EI = *record;
  // The walk up the tree that excuses an unsettled expression only where
  // one is unsettled.
  const bool settled = !EI.LatticeVal.isTop() && !EI.LatticeSize.isTop() &&
                       EI.LatticeDT.isConst() && !EI.LatticeNDim.isBottom();
  if (!settled && !EI.allowBottom()) {
    // Repeats the parts of settled one by one, so that a failure names the lattice at fault.
    APPLY_CHECK(!EI.LatticeVal.isTop(), "!EI.LatticeVal.isTop()", node.get());
    APPLY_CHECK(!EI.LatticeSize.isTop(), "!EI.LatticeSize.isTop()", node.get());
    APPLY_CHECK(EI.LatticeDT.isConst(), "EI.LatticeDT.isConst()", node.get());
    APPLY_CHECK(!EI.LatticeNDim.isBottom(), "!EI.LatticeNDim.isBottom()", node.get());
  }
  // The slot's own reference serves: no counted copy per expression. The
  // node stays held by the slot until a case below replaces it, after its
  // last use.
  auto *exp = static_cast<CExpression *>(node.get());
  // No constant has a special type (a C type the compiler only passes on).
  const bool special = exp->Format && exp->getDT().Type == CDataType::DataType_Special;
  if (EI.LatticeVal.isConst() && !special) {
    // A range query with a constant value is replaced even where canReplaceExp would refuse. The
    // tree gets a clone, so the constant in the record stays apart from it, and the children of
    // the old expression are not visited.
    if (isRangeQuery(exp) || canReplaceExp(exp, false)) {
      node = MatrixAST::clone(EI.LatticeVal.Const);
      return;
    }
    // Already a constant: it keeps the format it has, as applyLattices is not reached.
    if (is_constant(exp, true))
      return;
  }
  node->accept(this);
  EI.applyLattices(*exp);

  auto *call = dyn_cast<CFuncCallSpecial>(node.get());
  if (!call)
    return;
  switch (call->Kind) {
  case SpecialFunc_SizeDecl: {
    CalcFormat::ICalcSize_InPlace calc(nullptr, std::static_pointer_cast<CExpression>(node), 0,
                                       std::cerr);
    CalcFormat::CalcSize_Override(call, calc);
    return;
  }
  case SpecialFunc_Assert:
    return applyAssertion(*call);
  case SpecialFunc_GetModulo:
  case SpecialFunc_GetMin:
  case SpecialFunc_GetMax: {
    // Reached when the call was not replaced by a constant above: the answer is read from the
    // call's own range. With Lower 0 and Upper 255, GetMin becomes 0 and GetMax becomes 255.
    const CValRange &vr = call->getVR();
    double v = call->Kind == SpecialFunc_GetModulo ? vr.Modulo
               : call->Kind == SpecialFunc_GetMin  ? vr.Lower
                                                   : vr.Upper;
    node = make_matrix(make_constdbl(call->Pos, v));
    return;
  }
  default:
    return;
  }
}

// A condition known to be true drops the assertion. Otherwise a static one raises an error, a
// pseudo one is dropped, and a plain one stays in the code.
void CPassSCC::CVisitor_SCCApply::applyAssertion(CFuncCallSpecial &call) {
  bool pseudo = call.Attributes.count("pseudo") != 0;
  bool isStatic = call.Attributes.count("static") != 0;
  // Stays empty if there is no parameter, no record or no constant, which keeps "unknown" apart
  // from "false" for the choice of error below.
  std::optional<bool> value;
  if (!call.ParamIn.empty()) {
    CExpInfo *cond = Container->getExpInfo(call.ParamIn[0].get());
    if (cond && cond->LatticeVal.isConst())
      if (auto c = get_constant(cond->LatticeVal.Const))
        value = c->getBool();
  }
  auto ignore = [&]() {
    if (auto stmt = containingStatement(call))
      stmt->Ignore = true;
  };
  if (value && *value)
    return ignore();
  // Tested before pseudo, so an assertion with both attributes still raises.
  if (isStatic)
    QTVError::Error.Raise(call.Pos, value ? ErrorInfo_Assert : ErrorInfo_AssertNotConst);
  if (pseudo)
    ignore();
}

void CPassSCC::CVisitor_SCCApply::visitIf(std::shared_ptr<CNode> &node) {
  auto ifStmt = std::static_pointer_cast<CIfStatement>(node);
  // The first condition runs whenever the statement is reached, so if its block never runs, the
  // whole statement is dead. The test for empty must come first, as it guards the index.
  if (ifStmt->CondBodies.empty() || !isBBExecutable(ifStmt->CondBodies[0].Cond.ptr())) {
    node = make_node<CEmptyStatement>(ifStmt->Pos, 0);
    return;
  }
  // A later condition may never run although the first does; such a condition is not visited.
  for (auto &branch : ifStmt->CondBodies)
    if (isBBExecutable(branch.Cond.ptr()))
      visit_any(branch.Cond, "Cond");
  // Runs between the two loops: the conditions already have their constants written in, and the
  // loop below visits only the bodies still listed afterwards.
  ifStmt->EliminateDeadCode(nullptr);
  for (auto &branch : ifStmt->CondBodies)
    visit_any(branch.Body, "Body");
}

void CPassSCC::CVisitor_SCCApply::visitLoop(std::shared_ptr<CNode> &node) {
  auto loop = std::static_pointer_cast<CLoopStatement>(node);
  if (auto forStmt = dyn_pointer_cast<CForStatement>(node)) {
    if (!isBBExecutable(forStmt->Assign.ptr())) {
      node = make_node<CEmptyStatement>(forStmt->Pos, 0);
      return;
    }
    auto range = forStmt->getRange();
    const CSize &size = range->getSize();
    if (size.hasConstPartialInterval()) {
      // The second interval is the number of columns, and a for loop makes one pass per column: a
      // range of 1 by 0 to 16 gives a worst case of 16. An unbounded maximum leaves the count
      // alone.
      auto iv = size.getConstInterval(false);
      if (iv.size() >= 2 && iv[1].Max != CSizeInterval::Unbounded)
        loop->WorstCaseTripCount = iv[1].Max;
    }
  }
  // A while loop whose test never runs goes as a whole, like the for loop
  // above: its emptied test would leave a loop without a condition.
  if (auto whileStmt = dyn_pointer_cast<CWhileStatement>(node)) {
    // The cast comes first because isBBExecutable asserts on a node that is not a basic block.
    std::shared_ptr<CNode> cond = whileStmt->Cond.ptr();
    if (dyn_pointer_cast<CBasicBlock>(cond) && !isBBExecutable(cond)) {
      node = make_node<CEmptyStatement>(whileStmt->Pos, 0);
      return;
    }
  }
  // Comes after the count derived from the range, so an annotation on the loop overrides it.
  if (auto mark = loop->getAnnotation(SpecialFunc_LoopMaxTripCount))
    loop->WorstCaseTripCount = mark->GetParameterConst(0)->getInt64();
  loop->accept(this);
  // Here -1 means that no count is known, which is an error only if the WCPerfInfo option is not
  // zero. The loop's contents have been visited by then, inner loops included.
  if (Context && Context->getOptions().WCPerfInfo.get() != 0 && loop->WorstCaseTripCount == -1)
    QTVError::Error.Raise(loop->Pos, ErrorInfo_WorstCase);
}

void CPassSCC::CVisitor_SCCApply::visitBasicBlock(std::shared_ptr<CNode> &node) {
  auto bb = std::static_pointer_cast<CBasicBlock>(node);
  if (!isBBExecutable(node)) {
    // A dead block is emptied but stays in its slot. The exception is a single block that begins
    // with a parameter statement: it keeps all its statements, and the accept below still visits
    // them.
    bool keepParam = bb->bSingleBB && !bb->Statements.empty() &&
                     dyn_cast<CParameterStatement>(bb->Statements.front().get());
    if (!keepParam)
      bb->Statements.clear();
  }
  bb->accept(this);
}
