/*
 * Replaces annotated call statements by a block made from a clone of the callee, so the callee
 * itself stays usable for other calls. InlineFunc binds each parameter in one of two ways: the
 * copied body uses the caller's variable directly, or an assignment before or after the body
 * copies the value. It then moves the clone's locals to the caller. visit puts the block in place
 * of the statement, or keeps the call when it gets null.
 */
#include "CodeGen/Loops/Visitor_InlineFunc.h"

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/IR/Visitor_ReplaceVar.h"

using namespace MatrixAST;

namespace {
// Null when the parameter is not a plain variable; InlineFunc then gives up.
std::shared_ptr<CVariable> paramVar(const CParameterExpression &p) {
  auto ref = dyn_pointer_cast<CVariableRef>(p.Exp.ptr());
  return ref ? ref->getVar() : nullptr;
}

// The body assigns the variable (its parameter list aside).
bool isWritten(CBlock &body, const CVariable &var) {
  CVisitor_List<CVariableRef> refs(&body, Recursion_All);
  for (auto &r : refs.List)
    if (r->getVar().get() == &var && r->isDef())
      return true;
  return false;
}

void repoint(CBlock &body, std::shared_ptr<CVariable> from, std::shared_ptr<CVariable> to) {
  CVisitor_ReplaceVar v(std::move(from), std::move(to), nullptr);
  // The visitor takes a reference to a node pointer, so the body is handed over in a local one.
  std::shared_ptr<CNode> root = body.shared_from_this();
  v.visit(root, "");
}

bool isParamVar(const CFunction &f, EInOut io, const CVariable &var) {
  for (auto &p : const_cast<CFunction &>(f).getParam(io))
    if (p && paramVar(*p).get() == &var)
      return true;
  return false;
}
} // namespace

std::shared_ptr<CNode> CVisitor_InlineFunc::InlineFunc(std::shared_ptr<CFuncCallUser> call) {
  auto stmt = call->Statement.lock();
  auto callee = call->getFunction();
  auto caller = call->findParent<CFunction>();
  if (!stmt || !callee || !callee->Body || !caller || !caller->Body || callee == caller)
    return nullptr;
  // A return ends the inlined body, not the caller: the body runs once
  // inside a loop that the returns leave. A return inside a loop of the
  // body could not leave both, so that body stays a call.
  CVisitor_List<CReturnStatement> returns(callee->Body.get(), Recursion_All);
  // A return with a value is refused too, because the break that replaces it cannot carry one.
  for (auto &r : returns.List)
    if (r->Exp || r->findParent<CLoopStatement>())
      return nullptr;
  CCloneMap map;
  auto copy = MatrixAST::clone(callee, &map);
  auto &inParams = copy->getParam(InOut_In);
  auto &outParams = copy->getParam(InOut_Out);
  // Parameters are matched by position below, so a call with two arguments for three parameters
  // stays a call.
  if (inParams.size() != call->ParamIn.size() || outParams.size() != call->ParamOut.size())
    return nullptr;
  auto body = copy->Body.ptr();
  auto block = make_node<CBlock>(call->Pos);
  std::vector<std::shared_ptr<CStatement>> before, after;

  for (size_t i = 0; i < inParams.size(); ++i) {
    auto var = paramVar(*inParams[i]);
    auto arg = call->ParamIn[i]->Exp.ptr();
    if (!var || !arg)
      return nullptr;
    var->ParamInExp.reset();
    auto ref = dyn_pointer_cast<CVariableRef>(arg);
    // Arguments are values: the caller's variable stands in only where the
    // callee never changes it.
    if (ref && ref->getVar() && !isWritten(*body, *var) && !isParamVar(*copy, InOut_Out, *var)) {
      // If the body only reads x and the call passes a, the body now reads a. If it also did x = x
      // + 1, x would stay a separate local, filled by x = a ahead of the body.
      repoint(*body, var, ref->getVar());
      continue;
    }
    auto left = make_node<CVariableRef>(CPos(), var, UseDef_Def, CVariableRef::Element_Data);
    before.push_back(make_assignstatement_fmt(CPos(), left, MatrixAST::clone(arg)));
  }
  for (size_t i = 0; i < outParams.size(); ++i) {
    auto var = paramVar(*outParams[i]);
    auto arg = call->ParamOut[i]->Exp.ptr();
    if (!var || !arg)
      return nullptr;
    var->ParamOutExp.reset();
    // The caller ignores this output: the body still writes its own variable, and nothing is
    // copied out.
    if (call->ParamOut[i]->isEmpty())
      continue;
    auto ref = dyn_pointer_cast<CVariableRef>(arg);
    // In a = f(a, b) the body could set its result before it has finished reading the input a.
    // Such an output stays in its own variable and is copied to a only after the body.
    bool alsoInput = false;
    if (ref)
      for (auto &in : call->ParamIn) {
        auto inRef = dyn_pointer_cast<CVariableRef>(in->Exp.ptr());
        if (inRef && inRef->getVar() == ref->getVar())
          alsoInput = true;
      }
    if (ref && ref->getVar() && !alsoInput && !isParamVar(*copy, InOut_In, *var)) {
      repoint(*body, var, ref->getVar());
      continue;
    }
    auto right = make_node<CVariableRef>(CPos(), var, UseDef_Use, CVariableRef::Element_Data);
    after.push_back(make_assignstatement_fmt(CPos(), MatrixAST::clone(arg), right));
  }

  std::vector<std::shared_ptr<CStatement>> inner;
  for (auto &s : body->Statements)
    if (s)
      inner.push_back(s.ptr());
  body->Statements.clear();
  std::vector<std::shared_ptr<CStatement>> stmts = before;
  if (returns.List.empty()) {
    stmts.insert(stmts.end(), inner.begin(), inner.end());
  } else {
    auto once = make_node<CBlock>(call->Pos);
    once->InsertStmts(End, 0, inner);
    auto loop = make_node<CWhileStatement>(call->Pos, make_constdbl(call->Pos, 1), once);
    // Searched again in the copy, because the earlier list holds the returns of the callee's own
    // body, which must not change.
    CVisitor_List<CReturnStatement> copied(once.get(), Recursion_All);
    for (auto &r : copied.List) {
      auto leave = make_node<CBreakStatement>(r->Pos);
      leave->setLoopStmt(loop);
      replace_at_parent(r.get(), leave);
    }
    // Without this break, a run that meets no return would start the body over again without end.
    auto last = make_node<CBreakStatement>(call->Pos);
    last->setLoopStmt(loop);
    once->InsertStmts(End, 0, std::shared_ptr<CStatement>(last));
    stmts.push_back(loop);
  }
  // Placed behind the loop, so that the outputs are copied whichever break ended it.
  stmts.insert(stmts.end(), after.begin(), after.end());
  block->InsertStmts(End, 0, stmts);

  // The cloned body is dropped after this, so its variables need a new owner. They are collected
  // first, because the list is emptied before the caller takes them.
  std::vector<std::shared_ptr<CVariable>> vars;
  for (auto &v : body->Variables->Variable)
    if (v)
      vars.push_back(v.ptr());
  body->Variables->Variable.clear();
  for (auto &v : vars)
    caller->Body->Variables->insertRename(v);
  return block;
}

void CVisitor_InlineFunc::visit(std::shared_ptr<CNode> &node, const char *) {
  auto es = dyn_pointer_cast<CExpressionStatement>(node);
  if (!es) {
    node->accept(this);
    return;
  }
  node->accept(this);
  auto call = dyn_pointer_cast<CFuncCallUser>(es->Exp.ptr());
  if (!call || !es->getAnnotation(SpecialFunc_StmtInline))
    return;
  // The block is not walked again: calls marked inside it stay calls.
  if (auto block = InlineFunc(call))
    node = block;
}
