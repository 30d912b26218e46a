/*
 * Moves values into new local variables wherever an operator would evaluate an operand other than
 * once or a call cannot take an argument as it stands. The walk picks a case by node type, gives
 * calls a method of their own, and leaves the building of each temporary to insertTempVar, whose
 * lambda replaces the old expression. The enclosing function must already be in Context, since the
 * variables are created there. Operators are treated after their children but calls before theirs,
 * so the lambdas made for a call's arguments are walked too.
 */
#include "CodeGen/Loops/Visitor_InsertTmp.h"

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_UpdateSideEffects.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Loops/Visitor_Variables.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/Calc_Size.h"

using namespace MatrixAST;

namespace {

// Followed by the reason it gives, for example "Added temporary variable because of alias to
// output parameter".
const char *const ReasonPrefix = "Added temporary variable because of ";

// The extents of a size, upper bounds for a variable size; `fixed` when
// every extent is known exactly.
void constMaxFormat(const CSize &size, CSizeConstVec &dims, bool &fixed) {
  dims.clear();
  fixed = false;
  if (size.isScalar()) {
    dims = {1, 1};
    fixed = true;
    return;
  }
  if (size.isConst()) {
    dims = size.getConstDimension();
    fixed = true;
    return;
  }
  // Intervals of 3 to 3 and 1 to 8 give dims {3, 8} with fixed false. An empty interval list
  // leaves dims empty, which insertTempVar rejects when it sizes the temporary from the expression
  // itself.
  CSizeIntervalVec iv = size.getConstInterval(true);
  fixed = !iv.empty();
  for (auto &i : iv) {
    // An unbounded extent is recorded as 0, so dims keeps one entry per dimension.
    dims.push_back(i.Max == CSizeInterval::Unbounded ? 0 : i.Max);
    fixed = fixed && i.isSingle();
  }
}

bool isDefaultLayout(const CVariable::SLayout &l) {
  return l.DimOrder.empty() && l.Split.empty() && !l.SizeVarDataType;
}

bool sameLayout(const CVariable::SLayout &a, const CVariable::SLayout &b) {
  if (a.DimOrder != b.DimOrder || a.Split.size() != b.Split.size())
    return false;
  // Splits are compared position by position: the same splits listed in another order count as a
  // different layout.
  for (size_t i = 0; i < a.Split.size(); ++i) {
    const auto &x = a.Split[i];
    const auto &y = b.Split[i];
    if (x.Dim != y.Dim || x.Parts != y.Parts || x.BorderBefore != y.BorderBefore ||
        x.BorderAfter != y.BorderAfter)
      return false;
  }
  return a.isSizeVarDataTypeEqual(b);
}

// The layouts of an argument's variable and of the parameter it reaches
// differ, or without a parameter the variable's layout is not the default.
bool layoutDiffers(const std::shared_ptr<CVariable> &v, const std::shared_ptr<CVariableRef> &cv) {
  if (cv && cv->getVar())
    return !sameLayout(v->Layout, cv->getVar()->Layout);
  return !isDefaultLayout(v->Layout);
}

} // namespace

std::shared_ptr<CLambdaExpr>
CVisitor_InsertTmp::insertTempVar(std::shared_ptr<CExpression> e, const std::string &baseName,
                                  std::shared_ptr<CParameterExpression> param,
                                  const std::string &reason) {
  auto f = Context.CurFunction;
  QTV_ASSERT_NODE(f && e && e->Format && "temporary outside a function", e);
  const CPos pos = e->Pos;
  auto fmt = MatrixAST::clone(e->Format.ptr());
  // A connected parameter decides the data type, bounds and layout, so that the temporary matches
  // what the callee works on. The expression's own format serves only when there is none.
  std::shared_ptr<CVariable> pv;
  if (param)
    if (auto cv = param->getConnectedVref()) {
      fmt = MatrixAST::clone(cv->Format.ptr());
      pv = cv->getVar();
    }

  CDataType dt;
  CSizeConstVec dims;
  bool fixed = false;
  if (pv) {
    dt = pv->getDT();
    bool exact = false;
    constMaxFormat(pv->getSize(), dims, exact);
    // Whether the size is fixed follows the parameter's own flag, not the result of the bounds
    // calculation.
    fixed = pv->Fixed;
  } else {
    // fmt is a clone, so simplifying its size leaves the expression's own format as it was.
    fmt->Size.optimize(true);
    constMaxFormat(fmt->Size, dims, fixed);
    // The temporary's storage needs a bound on every extent: a value whose
    // size the propagation left unbounded has no shape to store.
    if (dims.empty())
      QTVError::Error.Raise(pos, CalcFormat::ErrorInfo_InferShape);
    dt = fmt->DataType;
  }
  QTV_ASSERT_NODE(dt.isValid() && "dt.isValid()", e);

  // The lines below make an array of the new variable, even for dims {1, 1}. Its constant size is
  // the upper bound: a value of 3 rows and up to 8 columns gets storage for 3 by 8.
  auto tmp = f->getNewLocalVariableScalar(pos, baseName, dt, dims);
  tmp->Scalar = false;
  tmp->Fixed = fixed;
  tmp->getSize().setConstDimension(dims);
  if (pv)
    tmp->Layout = pv->Layout;

  // The direction of the move: an expression that is assigned to receives the temporary's value
  // after the use, any other fills the temporary before it. The move, the use or def flag and the
  // lambda's placement all depend on this and must agree.
  const bool written = isLValue(e);
  std::shared_ptr<CStatement> move;
  if (auto call = dyn_pointer_cast<CFuncCall>(e)) {
    QTV_ASSERT_NODE(!call->ParamOut.empty() && "call without output", call);
    // A call needs no assignment, as it writes into the temporary through its first output
    // argument. Its size then becomes void because the value is now read from the temporary; fmt
    // was cloned earlier and keeps the result's size.
    call->ParamOut[0]->Exp =
        make_node<CVariableRef>(pos, tmp, UseDef_Def, CVariableRef::Element_Auto, fmt);
    call->getSize().setType(CSize::SizeType_Void);
    move = make_node<CExpressionStatement>(pos, call, false);
  } else {
    std::shared_ptr<CAssignStatement> as;
    if (!written) {
      auto left = make_node<CVariableRef>(pos, tmp, UseDef_Def, CVariableRef::Element_Auto, fmt);
      as = make_assignstatement(pos, left, e, false);
      as->Exp->Left->Format = MatrixAST::clone(fmt);
    } else {
      auto right = make_node<CVariableRef>(pos, tmp, UseDef_Use, CVariableRef::Element_Auto, fmt);
      as = make_assignstatement(pos, e, right, false);
      as->Exp->Right->Format = MatrixAST::clone(fmt);
    }
    as->Exp->Format = MatrixAST::clone(fmt);
    std::shared_ptr<CNode> slot = as->Exp.ptr();
    CalcFormat::PostCalcSize(slot, f);
    move = as;
  }

  auto value = make_node<CVariableRef>(pos, tmp, written ? UseDef_Def : UseDef_Use,
                                       CVariableRef::Element_Auto, fmt);
  auto lambda = make_node<CLambdaExpr>(pos, value);
  lambda->Placement =
      written ? CLambdaExpr::Placement_AfterEarly : CLambdaExpr::Placement_BeforeEarly;
  if (!reason.empty())
    lambda->Stmts->Statements.push_back(
        make_node<CCommentStatement>(pos, 0, std::string(ReasonPrefix) + reason));
  lambda->Stmts->Statements.push_back(move);
  return lambda;
}

void CVisitor_InsertTmp::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto op = dyn_pointer_cast<COperator>(node)) {
    // Children come first, so that side effects and complexity below are judged on the operand as
    // already rewritten.
    node->accept(this);
    for (size_t i = 0; i < op->Child.size(); ++i) {
      std::shared_ptr<CExpression> operand = op->Child[i].ptr();
      if (!operand || !op->Op)
        continue;
      int count = op->Op->Loopify_GetChildExecCount(i);
      // A count of 1 needs nothing. With any other count, an operand with side effects gets a
      // temporary, so that these happen once; cost matters only at a count of exactly 2. There a
      // complexity of 4 is enough, while one of 3 is cheap enough to repeat.
      if (count == 1)
        continue;
      bool sideEffects = getSideEffects(operand) != SideEffects_No;
      bool costly = count == 2 && getExpComplexity(operand) > 3 &&
                    !(operand->Format && operand->getDT().isStruct());
      if (sideEffects || costly)
        op->Child[i] = insertTempVar(operand, "chain", nullptr, "");
    }
    return;
  }

  if (auto st = dyn_pointer_cast<CTermStatement>(node)) {
    if (st->Ignore)
      return;
    // The limit on library calls with side effects holds per statement, so the count starts again
    // here, before the children are walked.
    SideEffectCalls = 0;
    node->accept(this);
    return;
  }

  if (auto f = dyn_pointer_cast<CFunction>(node)) {
    // Only a function changes the context, so only its visit restores it.
    CPreserveVariable<SContext> keep(Context);
    Context.CurFunction = f;
    node->accept(this);
    return;
  }

  // Must be tested before the general call case: special calls only have their children walked,
  // and their arguments get no temporaries here.
  if (dyn_pointer_cast<CFuncCallSpecial>(node)) {
    node->accept(this);
    return;
  }

  if (auto call = dyn_pointer_cast<CFuncCall>(node)) {
    visitCall(node, call);
    return;
  }

  node->accept(this);
}

// The order of the steps matters: the result is moved out first, then inputs, then outputs, then
// in/out pairs, which look at the output arguments as the step before left them. The children are
// walked last.
void CVisitor_InsertTmp::visitCall(std::shared_ptr<CNode> &node, std::shared_ptr<CFuncCall> call) {
  // A call that writes its result through an output argument cannot stand
  // inside an expression: its result goes to a temporary first.
  const bool outputArg = dyn_pointer_cast<CFuncCallUser>(call) ||
                         (dyn_pointer_cast<CFuncCallLibrary>(call) && !call->ParamOut.empty() &&
                          call->ParamOut[0]->ParamFormat != ParamFormat_Return);
  if (outputArg && call->useReturn()) {
    // The node is now a lambda that holds the call as a statement. Walking it comes back to this
    // call, whose arguments are treated then, hence the return.
    node = insertTempVar(call, "call", call->ParamOut[0].ptr(), "");
    visit_any(node, "");
    return;
  }
  // Placed after the branch above, so a call is not counted before its result has been moved out.
  // The second such call in one statement is an error.
  if (dyn_pointer_cast<CFuncCallLibrary>(call) && getSideEffects(call) != SideEffects_No) {
    if (++SideEffectCalls > 1)
      QTVError::Error.Raise(call->Pos, ErrorInfo_LibSideEffects);
  }

  // Inputs.
  for (auto &slot : call->ParamIn) {
    auto p = slot.ptr();
    if (!p || !p->Exp)
      continue;
    // A missing argument that the callee still receives: passing "nothing"
    // waits for the per-instance rewrite of missing arguments.
    if (dyn_cast<CUndefValue>(p->Exp.get()))
      QTVError::Error.Raise(call->Pos, ErrorInfo_NotSupportedYet,
                            QTVError::SAttr().add("construct", "A call with fewer arguments than "
                                                               "the function declares"),
                            false);
    // In/out parameters are left to the last loop, which needs the matching output argument.
    auto cv = p->getConnectedVref();
    if (cv && cv->getVar() && CVisitor_Variables::isInOutParameter(*cv->getVar()))
      continue;
    auto inner = p->getExpInnerVref();
    auto v = inner ? inner->getVar() : nullptr;
    std::string reason;
    if (!v) {
      // Without the C simplification a user function's parameter of one
      // element stays an array: its value needs a variable of its own.
      const bool arrayOfOne = dyn_pointer_cast<CFuncCallUser>(call) &&
                              p->ParamFormat == ParamFormat_Default && Context.CurFunction &&
                              !Context.CurFunction->getOptions().Simplify.get();
      // A computed value of one element can be passed directly as a scalar. A 1 by 1 matrix is
      // first reduced to its first element; larger values fall through and get a temporary.
      if (p->ParamFormat != ParamFormat_Pointer && p->ParamFormat != ParamFormat_Dynamic &&
          !arrayOfOne && p->Exp->Format && p->Exp->getSize().isMatrixScalar(false)) {
        if (!p->Exp->getSize().isScalar())
          p->Exp = MatrixOperators::makeop_scalarize_1st(p->Exp->Pos, p->Exp.ptr());
        continue;
      }
      reason = "calculation at function call";
    } else {
      // Globals and arguments passed by value are left as they are, whatever their layout or
      // aliases.
      if (v->bGlobal || p->ParamFormat == ParamFormat_Value)
        continue;
      auto cvar = cv ? cv->getVar() : nullptr;
      // The first reason that applies is the one reported. An input that shares its variable with
      // an output would change while the callee still reads it, and a callee that modifies its
      // parameter would change the caller's variable.
      if (call->aliasToParamOut(inner))
        reason = "alias to output parameter";
      else if (cvar && cvar->Defs.size() > 1 && !cvar->getMemVar()->bGlobal)
        reason = "parameter is modified inside function";
      else if (layoutDiffers(v, cv))
        reason = "different memory layout";
      else
        continue;
    }
    p->Exp = insertTempVar(p->Exp.ptr(), "call", p, reason);
  }

  // Outputs.
  for (auto &slot : call->ParamOut) {
    auto p = slot.ptr();
    if (!p || !p->Exp || p->ParamFormat == ParamFormat_Return)
      continue;
    auto cv = p->getConnectedVref();
    // An output that the caller discards still needs a variable to be written to, so it gets one
    // modelled on the callee's parameter.
    if (dyn_pointer_cast<CEmptyLValue>(p->Exp.ptr())) {
      if (cv && cv->getVar()) {
        auto f = Context.CurFunction;
        auto var = f->getNewLocalVariableLike(p->Exp->Pos, "call", cv->getVar());
        p->Exp = make_node<CVariableRef>(p->Exp->Pos, var, UseDef_Def);
      }
      continue;
    }
    auto ref = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
    // Anything but a plain variable, such as an indexed element, is written through a temporary
    // that is copied back after the call.
    bool needTmp = !ref || (ref->getVar() && layoutDiffers(ref->getVar(), cv));
    if (needTmp)
      p->Exp = insertTempVar(p->Exp.ptr(), "call", p, "");
  }

  // In/out pairs: the callee reads and writes one variable. A global is
  // one variable on both sides already; its variable's output parameter is
  // that of whichever function declared it last, not this callee's.
  auto user = dyn_pointer_cast<CFuncCallUser>(call);
  for (auto &slot : call->ParamIn) {
    auto p = slot.ptr();
    if (!p || !p->Exp || p->GlobalParameter)
      continue;
    auto cv = p->getConnectedVref();
    if (!cv || !cv->getVar() || !CVisitor_Variables::isInOutParameter(*cv->getVar()))
      continue;
    // The way to the matching output argument leads through the callee's variable: its output
    // parameter, then the argument connected to that.
    auto outParam = cv->getVar()->ParamOutExp.lock();
    auto q = outParam ? outParam->Connected.lock() : nullptr;
    std::shared_ptr<CVariableRef> povref;
    if (q) {
      // The output loop may have wrapped the argument in a lambda; the variable to share is then
      // the temporary inside it.
      povref = dyn_pointer_cast<CVariableRef>(q->Exp.ptr());
      if (!povref)
        if (auto l = dyn_pointer_cast<CLambdaExpr>(q->Exp.ptr()))
          povref = dyn_pointer_cast<CVariableRef>(l->Exp.ptr());
    }
    QTV_ASSERT_NODE(povref && "povref", p);
    auto pref = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
    // With x passed on both sides nothing is left to do. With x in and y out, y = x is inserted
    // before the statement and y is passed on both sides.
    if (pref && pref->getVar() == povref->getVar())
      continue;
    auto stmt = call->findParent<CStatement>();
    QTV_ASSERT_NODE(stmt && "call outside a statement", call);
    auto target = make_node<CVariableRef>(p->Pos, povref->getVar(), UseDef_Def);
    // The argument keeps its expression until it is replaced below, so the assignment takes a
    // clone.
    auto as = make_assignstatement(p->Pos, target, MatrixAST::clone(p->Exp.ptr()), false);
    as->Exp->Format = MatrixAST::clone(p->Exp->Format.ptr());
    as->Exp->Left->Format = MatrixAST::clone(p->Exp->Format.ptr());
    std::shared_ptr<CNode> asSlot = as->Exp.ptr();
    CalcFormat::PostCalcSize(asSlot, Context.CurFunction);
    stmt->insertBefore(as);
    p->Exp = make_node<CVariableRef>(q->Pos, povref->getVar(), UseDef_Use);
  }
  (void)user;

  node->accept(this);
}
