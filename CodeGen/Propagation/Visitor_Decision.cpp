#include "CodeGen/Propagation/Visitor_Decision.h"

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/Propagation/PassSCC_NodeInfo.h"

using namespace MatrixAST;

namespace {

// The pragma a decision leaves in the C.
constexpr auto SpecialFunc_DecisionPragma = SpecialFunc_PragmaInfo;

[[noreturn]] void raiseNotConst(const CPos &pos, const char *func, int paramNo) {
  QTVError::Error.Raise(
      pos, ErrorInfo_ParamConst,
      QTVError::SAttr().add("funcname", func).add("paramno", std::to_string(paramNo)), false);
  std::abort(); // the reporter does not return from an error
}

} // namespace

void CPassSCC::CVisitor_Decision::start(std::shared_ptr<CNode> root) {
  visit(root, "");
  // Inserted after the walk: the blocks' statement lists must not grow
  // under it.
  for (auto &[stmt, pragma] : Pending)
    stmt->insertAfter(pragma);
  Pending.clear();
}

void CPassSCC::CVisitor_Decision::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!dyn_cast<CFuncCallSpecial>(node.get())) {
    node->accept(this);
    return;
  }
  auto call = std::static_pointer_cast<CFuncCallSpecial>(node);
  auto stmt = call->findParent<CStatement>();
  if (call->Kind == SpecialFunc_SetDecision) {
    if (stmt)
      stmt->Ignore = true;
    return;
  }
  if (call->Kind != SpecialFunc_Decision || !stmt)
    return;

  const CPos pos = call->Pos;
  const std::string name = call->GetParameterString(1);
  // The third argument must be a string as well.
  call->GetParameterString(2);
  auto function = call->findParent<CFunction>();
  const std::string full = Pass.getDecisions().getCallPath(function) + "." + name;

  CExpInfo *EI = Pass.getRootContainer()->findExpInfo(call.get());
  if (!EI || !EI->LatticeVal.isConst()) {
    // The argument that gives the value is at fault: the setting's when the
    // program sets the decision, else the default.
    auto it = Pass.getDecisions().Decisions.find(full);
    std::shared_ptr<CNodeInfo> setter;
    if (it != Pass.getDecisions().Decisions.end())
      setter = it->second.Setter.lock();
    if (auto set = setter ? std::dynamic_pointer_cast<CFuncCallSpecial>(setter->Node) : nullptr)
      raiseNotConst(set->ParamIn.size() > 1 ? set->ParamIn[1]->Pos : set->Pos, "zqv_setdecision",
                    2);
    raiseNotConst(call->ParamIn.empty() ? pos : call->ParamIn[0]->Pos, "zqv_decision", 1);
  }
  auto value = EI->LatticeVal.Const;

  auto pragma =
      make_node<CFuncCallSpecial>(pos, "zqv_pragma", SpecialFunc_DecisionPragma, SideEffects_No);
  pragma->addParamIn(make_node<CString>(pos, "ZQV_DECISION", false));
  pragma->addParamIn(clone(value));
  pragma->addParamIn(make_node<CString>(pos, full, true));
  for (size_t i = 2; i < call->ParamIn.size(); ++i) {
    if (call->IsParameterString(i))
      pragma->addParamIn(make_node<CString>(pos, call->GetParameterString(i), true));
    else
      pragma->addParamIn(clone(call->ParamIn[i]->Exp));
  }
  Pending.emplace_back(stmt, make_node<CExpressionStatement>(stmt->Pos, pragma, false));

  // A statement that only asks for the decision has nothing to run; any other
  // keeps its work with the value in the call's place.
  auto *only = dynamic_cast<CExpressionStatement *>(stmt.get());
  if (only && only->Exp.get() == call.get()) {
    stmt->Ignore = true;
    return;
  }
  node = clone(value);
}
