/*
 * Changes how parameters are passed, in two separate walks. One joins annotated output and input
 * parameters that share a memory variable; the other marks one-element arguments of user calls as
 * passed by value. Both edit variables and parameters in place and leave the visited nodes where
 * they are.
 */
#include "CodeGen/Loops/Visitor_ParamMerge.h"

#include "CodeGen/IR/Visitor_UpdateSideEffects.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTVisitor.h"

using namespace MatrixAST;

namespace {

// Null covers a missing argument as well as one that is not a plain variable reference, so the
// caller needs one test.
std::shared_ptr<CVariable> argVar(const std::shared_ptr<CFuncCallSpecial> &call, size_t i) {
  if (i >= call->ParamIn.size() || !call->ParamIn[i])
    return nullptr;
  auto ref = dyn_pointer_cast<CVariableRef>(call->ParamIn[i]->Exp.ptr());
  return ref ? ref->getVar() : nullptr;
}

void mergeParams(const std::shared_ptr<CFunction> &f) {
  for (auto &pragma : f->getAnnotations(SpecialFunc_ParamCanMerge)) {
    auto out = argVar(pragma, 0);
    auto in = argVar(pragma, 1);
    if (!out || !in || out == in)
      continue;
    auto inParam = in->ParamInExp.lock();
    if (out->ParamOutExp.expired() || !inParam)
      continue;
    if (out->getMemVar() != in->getMemVar())
      continue;
    CVisitor_List<CVariableRef> refs(f, Recursion_All);
    for (auto &r : refs.List)
      if (r->getVar() == in)
        r->setVar(out);
    // The references now name `out`, so the input role must follow them; a later pair that still
    // has `in` as its input finds no ParamInExp and is skipped.
    out->ParamInExp = inParam;
    in->ParamInExp.reset();
  }
}

} // namespace

void CVisitor_MergeParam::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto f = dyn_pointer_cast<CFunction>(node)) {
    CPreserveVariable<SContext> keep(Context);
    Context.CurFunction = f;
    mergeParams(f);
    return;
  }
  node->accept(this);
}

void CVisitor_ParamScalar::visit(std::shared_ptr<CNode> &node, const char *) {
  // Only a function changes the context, so only its visit restores it.
  if (auto f = dyn_pointer_cast<CFunction>(node)) {
    CPreserveVariable<SContext> keep(Context);
    Context.CurFunction = f;
    node->accept(this);
    return;
  }
  auto call = dyn_pointer_cast<CFuncCallUser>(node);
  if (!call) {
    node->accept(this);
    return;
  }
  for (auto &p : call->ParamIn) {
    if (!p || p->GlobalParameter || p->ParamFormat != ParamFormat_Default)
      continue;
    // The parameter's own format takes precedence over that of its expression.
    auto fmt = p->Format ? p->Format.ptr() : (p->Exp ? p->Exp->Format.ptr() : nullptr);
    if (!fmt || fmt->DataType.isStruct())
      continue;
    const CSize &size = fmt->Size;
    if (!size.hasConstFullInterval() || size.getConstInterval(false).isscalar(false) != true)
      continue;
    p->ParamFormat = ParamFormat_Value;
    // Caller and callee must agree on the passing format, so the connected parameter changes too.
    if (auto other = p->Connected.lock())
      other->ParamFormat = ParamFormat_Value;
  }
}
