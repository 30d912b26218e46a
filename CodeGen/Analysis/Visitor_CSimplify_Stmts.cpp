#include "CodeGen/Analysis/Visitor_CSimplify_Stmts.h"
#include "CodeGen/IR/NodeCollect.h"

#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"

using namespace MatrixAST;

namespace {

// Stores into the variable are seen by nothing but its own reads: no caller
// (outputs, inputs through pointers), no other function (globals), no
// variable sharing its storage and no struct holding it.
bool isPrivateStore(const CVariable &v) {
  return !v.bGlobal && !v.Ptr && !v.ParamOutExp.lock() && !v.ParamInExp.lock() &&
         !v.isReferenced() && v.ReferencedBy.empty() && !v.isStruct() && v.SubElementIndex < 0 &&
         v.getNumParentVars() == 0 && v.TypeModifiers.empty();
}

bool hasStructAccess(CExpression *lvalue) {
  auto list = collectNodes<CStructAccess>(lvalue->shared_from_this());
  return !list.empty() || dyn_cast<CStructAccess>(lvalue);
}

// A call site that still stands in some function.
bool hasLiveCaller(const CFunction &f) {
  for (auto &c : f.Caller) {
    auto call = c.second.lock();
    if (call && call->findParent<CFunction>())
      return true;
  }
  return false;
}

} // namespace

void CVisitor_CSimplify_Stmts::becomeEmpty(std::shared_ptr<CNode> &slot) {
  slot = make_node<CEmptyStatement>(slot->Pos, 0);
  Changed = true;
}

void CVisitor_CSimplify_Stmts::simplifyAssign(std::shared_ptr<CNode> &slot) {
  auto st = dyn_pointer_cast<CAssignStatement>(slot);
  if (st->Ignore || st->Print || !st->Exp)
    return;
  CAssignExpression &a = *st->Exp;
  if (!a.Left || !a.Right)
    return;
  CExpression *left = a.Left.get();
  if (!dyn_cast<CVariableRef>(left) && !dyn_cast<CArrayAccessLValue>(left) &&
      !dyn_cast<CStructAccess>(left))
    return;
  // Kept alive until the end: while it exists it is one reading reference
  // of the assigned variable.
  std::shared_ptr<CExpression> rvalue = CAssignExpression::lvalue2rvalue(a.Left.ptr());
  if (!rvalue)
    return;
  if (canRemoveExp(st->Exp.get()) && is_equal(a.Right.get(), rvalue.get())) {
    becomeEmpty(slot);
    return;
  }
  auto leftRef = a.getLeftVar();
  auto var = leftRef ? leftRef->getVar() : nullptr;
  auto readRef = getAccessInnerVref(rvalue.get());
  if (!var || !readRef || !isPrivateStore(*var) || hasStructAccess(left))
    return;
  if (var->Uses.size() != 1 || *var->Uses.begin() != readRef.get())
    return;
  if (!canRemoveExp(left))
    return;
  if (canRemoveExp(a.Right.get())) {
    becomeEmpty(slot);
    return;
  }
  std::shared_ptr<CExpression> right = a.Right.ptr();
  slot = make_node<CExpressionStatement>(st->Pos, right, false);
  Changed = true;
}

void CVisitor_CSimplify_Stmts::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (!slot || dyn_cast<CFormat>(slot.get()))
    return;
  if (auto loop = dyn_pointer_cast<CCRangeLoop>(slot)) {
    slot->accept(this);
    if (auto repl = loop->eliminateDeadCode()) {
      slot = repl;
      Changed = true;
    }
    return;
  }
  if (dyn_cast<CAssignStatement>(slot.get())) {
    simplifyAssign(slot);
    return;
  }
  if (auto es = dyn_cast<CExpressionStatement>(slot.get())) {
    if (!es->Ignore && es->Exp && canRemoveExp(es->Exp.get()))
      becomeEmpty(slot);
    return;
  }
  if (auto kill = dyn_cast<CVarKillStatement>(slot.get())) {
    auto var = kill->Vref ? kill->Vref->getVar() : nullptr;
    if (!var)
      return;
    const CSize &size = var->getSize();
    const bool scalar = size.isScalar() || (size.isConst() && size.getConstDimension().empty());
    if (var->Uses.empty() || scalar)
      becomeEmpty(slot);
    return;
  }
  if (auto blk = dyn_cast<CBlockBase>(slot.get())) {
    slot->accept(this);
    auto &stmts = blk->Statements;
    while (!stmts.empty() && dyn_cast<CEmptyStatement>(stmts.front().get())) {
      stmts.pop_front();
      Changed = true;
    }
    while (!stmts.empty() && dyn_cast<CEmptyStatement>(stmts.back().get())) {
      stmts.pop_back();
      Changed = true;
    }
    return;
  }
  if (auto ifs = dyn_cast<CIfStatement>(slot.get())) {
    slot->accept(this);
    auto repl = ifs->EliminateDeadCode(&Changed);
    if (repl && repl != slot)
      slot = repl;
    return;
  }
  if (auto init = dyn_cast<CCVarInit>(slot.get())) {
    slot->accept(this);
    if (auto str = VarInit2String(*init)) {
      slot = str;
      Changed = true;
    }
    return;
  }
  if (auto fc = dyn_cast<CFunctionContainer>(slot.get())) {
    // Entering first lets the calls of a function that goes now release
    // their callees for the next run.
    std::vector<std::shared_ptr<CFunction>> uncalled;
    for (auto &f : fc->Function)
      if (f && !f->Name.empty() && !hasLiveCaller(*f))
        uncalled.push_back(f.ptr());
    for (auto &f : uncalled) {
      fc->eraseFunc(f);
      Changed = true;
    }
    slot->accept(this);
    return;
  }
  slot->accept(this);
}

std::shared_ptr<CExpression> CVisitor_CSimplify_Stmts::VarInit2String(CCVarInit &list) {
  auto &items = list.Initializers;
  if (items.size() < 2)
    return nullptr;
  auto last = get_constant(items.back().ptr());
  if (!last || last->getDouble() != 0.0)
    return nullptr;
  std::string text;
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    auto c = dyn_cast<CConstantChar>(items[i].get());
    if (!c)
      return nullptr;
    text += (char)c->Value;
  }
  return make_node<CString>(CPos(), text);
}
