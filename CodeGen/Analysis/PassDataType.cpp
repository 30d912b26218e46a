/*
 * Recomputes, simplifies and replaces the data types of a program tree, and finally marks them as
 * C types. Each pass hands its root to a visitor whose visit method receives the slot that holds a
 * node: a type is changed inside the node, while a node is replaced by assigning to its slot.
 * Recomputation over a unit and the C conversion do nothing until LoopifyDone is set. The other
 * visitors remember the enclosing function, because the type rules depend on its language. The
 * default-type visitor needs a further step after its walk, repeating the type calculation until
 * nothing changes.
 */
#include "CodeGen/Analysis/PassDataType.h"
#include "CodeGen/IR/NodeCollect.h"

#include <cmath>
#include <iostream>
#include <set>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/IR/Visitor_ExpStatement.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"
#include "CodeGen/Ops/Calc_DataType.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;
using exp_ptr = std::shared_ptr<CExpression>;

namespace {

bool isDouble(const CDataType &dt) { return dt.Type == CDataType::DataType_Float && dt.Bits == 64; }

ELanguage languageOf(const std::shared_ptr<CFunction> &f) {
  return f ? f->Language : Language_Unknown;
}

// The options in force for a function; none for a detached one.
const SOptions *functionOptions(const std::shared_ptr<CFunction> &f) {
  if (!f)
    return nullptr;
  // A function's own options take precedence over those of its translation unit.
  if (f->OwnOptions)
    return f->OwnOptions.get();
  auto tu = f->getTU();
  return tu ? tu->Options : nullptr;
}

// The cast can change no value: same kind, whole numbers that the target
// holds exactly.
bool castKeepsValue(const CDataType &target, const exp_ptr &operand) {
  const CDataType &src = operand->getDT();
  if (target.Type != src.Type || target.Complex != src.Complex)
    return false;
  const CValRange &vr = operand->getVR();
  // isDividable(1.0) asks for whole numbers. A range that is unknown or empty proves nothing, so
  // the answer is no.
  if (!vr.isIntervalFilled() || vr.isEmpty() || !vr.isDividable(1.0))
    return false;
  if (!std::isfinite(vr.Lower) || !std::isfinite(vr.Upper))
    return false;
  if (target.Type == CDataType::DataType_Float) {
    // These are the significand widths of double, single and half precision. A 32-bit target gives
    // the limit 2^24 = 16777216, so a range of 0 to 20000000 fails: 16777217 already has no exact
    // single value.
    const int digits = target.Bits >= 64 ? 53 : target.Bits >= 32 ? 24 : 11;
    const double limit = std::ldexp(1.0, digits);
    return -limit <= vr.Lower && vr.Upper <= limit;
  }
  return vr.fitDataType(target);
}

template <class T> bool is(const std::shared_ptr<CNode> &n) { return dyn_cast<T>(n.get()); }

} // namespace

//------------------------------------------------------------------- inference

void CVisitor_DataType::calcDataType(const exp_ptr &e) {
  // A copy, since the calculation overwrites the type in the node and the trace below needs the
  // old one.
  const CDataType before = e->getDT();
  CalcFormat::ICalcDataType_InPlace calc(Function, e, Debug ? 1 : 0, std::cerr);
  CalcFormat::CalcDataType(e.get(), calc);
  if (!Debug || e->getDT() == before)
    return;
  std::cerr << e->Pos << ": Id: " << e->Id << " " << e->getInfo()
            << " Type: " << e->getDT().formatShow(CDataType::ShowOpt_Debug) << " ";
  CVisitor_PrintExpression print(std::cerr, 0, false);
  print.visit_any(e.get(), "");
  std::cerr << std::endl;
}

void CVisitor_DataType::visit(std::shared_ptr<CNode> &slot, const char *) {
  auto e = dyn_pointer_cast<CExpression>(slot);
  if (SingleExp && e) {
    const uint32_t k = e->getDT().getType();
    if (k != CDataType::DataType_Unknown && k != CDataType::DataType_Invalid)
      return;
  }
  if (!isLValue(slot.get())) {
    // The right side is settled before the assignment's own type is computed, and the written
    // place comes last.
    if (auto a = dyn_pointer_cast<CAssignExpression>(slot)) {
      visit_any(a->Right, "Right");
      calcDataType(a);
      visit_any(a->Left, "Left");
      return;
    }
    if (e) {
      // Children go first, so that the expression's type is computed from operands that are
      // already up to date.
      slot->accept(this);
      calcDataType(e);
      return;
    }
    if (is<CPhiStatement>(slot) || is<CFormat>(slot))
      return;
    if (auto *s = dyn_cast<CStatement>(slot.get()))
      if (s->Ignore)
        return;
    if (auto f = dyn_pointer_cast<CFunction>(slot)) {
      // The enclosing function is put back after the walk, so that expressions visited later are
      // not computed with the wrong function.
      auto saved = Function;
      Function = f;
      slot->accept(this);
      Function = saved;
      return;
    }
    slot->accept(this);
    return;
  }
  // An element write reads the old array and the indices before it defines the new array. The
  // types are computed in that same order, with the definition last.
  if (auto lv = dyn_pointer_cast<CArrayAccessLValue>(slot)) {
    visit_any(lv->VarUse, "VarUse");
    for (auto &i : lv->Access)
      visit_any(i, "Access");
    calcDataType(lv);
    visit_any(lv->VarDef, "VarDef");
    return;
  }
  // A written parameter passes its value outwards into Exp, so its own type is computed before
  // that of the place receiving it, the reverse of the order used for operands.
  if (auto p = dyn_pointer_cast<CParameterExpression>(slot)) {
    calcDataType(p);
    visit_any(p->Exp, "Exp");
    return;
  }
  if (is<CCExpPrefix>(slot) || is<CCTerminator>(slot))
    return;
  QTV_ASSERT_NODE(e && "Unknown lvalue type", slot.get());
  calcDataType(e);
}

void CPassDataType::start(std::shared_ptr<CTranslationUnit> tu) {
  // The types are recomputed for the lowered program; before the lowering
  // the propagation's types stand.
  if (!tu->LoopifyDone)
    return;
  CVisitor_DataType v;
  std::shared_ptr<CNode> root = tu;
  v.visit(root, "");
}

void CPassDataType::startExp(std::shared_ptr<CFunction> func, std::shared_ptr<CExpression> exp) {
  CVisitor_DataType v;
  v.Function = func;
  v.SingleExp = true;
  if (const SOptions *o = functionOptions(func))
    v.Debug = o->DebugDataType.get();
  // A local slot is enough: the type is written into the node that the caller also holds, and the
  // visitor replaces no node.
  std::shared_ptr<CNode> slot = exp;
  v.visit(slot, "");
}

//------------------------------------------------------------------ cast removal

bool CVisitor_DataType_RemoveCast::keepCast(const std::shared_ptr<COperator> &cast) {
  auto tc = MatrixOperators::isop_typecast(cast.get());
  if (!tc || cast->Child.empty())
    return true;
  const CDataType &t = tc->first;
  const SO::ECastRound round = tc->second;
  exp_ptr operand = cast->Child[0].ptr();
  const CDataType &o = operand->getDT();
  const ELanguage lang = languageOf(Function);

  if (t.Type != CDataType::DataType_Float && SO::isCastRoundAssert(lang, round))
    return true;
  // A cast between a C type and a language type, or into or out of the size type, stays whatever
  // surrounds it.
  if (t.isCLanguage() != o.isCLanguage())
    return true;
  if ((t.Type == CDataType::DataType_SizeT) != (o.Type == CDataType::DataType_SizeT))
    return true;

  auto parent = cast->getParentNode();
  if (auto p = dyn_pointer_cast<COperator>(parent)) {
    if (!p->Op)
      return true;
    // This is a trial: the cast briefly poses as its operand, and the parent's type is computed as
    // if the cast were gone. If the parent is double and the rule now yields single, the cast
    // stays; if it still yields double, the cast can go. The saved type must be restored before
    // returning, because a kept cast remains in the tree.
    const CDataType saved = cast->getDT();
    cast->getDT() = o;
    std::vector<CDataType> types = p->GetChildDataType();
    const CDataType recomputed = p->Op->CalcDataType(types, p.get(), lang);
    cast->getDT() = saved;
    return recomputed != p->getDT();
  }
  // Without an operator above, nothing converts the value again: the cast
  // goes only where the assignment to a variable of its type converts
  // anyway, or where it cannot change the value.
  if (auto a = dyn_pointer_cast<CAssignExpression>(parent)) {
    if (a->Right.get() == cast.get())
      if (auto ref = a->getLeftVar())
        if (auto var = ref->getVar())
          if (var->getDT().equalNoCLang(t))
            return false;
  }
  // This also decides for a right side whose variable has another type, and for parents such as
  // call parameters.
  return !castKeepsValue(t, operand);
}

void CVisitor_DataType_RemoveCast::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (dyn_cast<CFunction>(slot.get())) {
    Function = std::static_pointer_cast<CFunction>(slot);
    slot->accept(this);
    return;
  }
  // A reference to the operator is taken only for a cast.
  if (auto *raw = dyn_cast<COperator>(slot.get())) {
    if (MatrixOperators::isop_typecast(raw) && !raw->Child.empty() &&
        !keepCast(std::static_pointer_cast<COperator>(slot)))
      slot = raw->Child[0].ptr();
  }
  // After a removal the slot already holds the operand, so the walk goes on with the operand's
  // children.
  slot->accept(this);
}

void CPassDataType_RemoveCast::start(std::shared_ptr<CTranslationUnit> tu) {
  CVisitor_DataType_RemoveCast v;
  std::shared_ptr<CNode> root = tu;
  v.visit(root, "");
}

//------------------------------------------------------------- default data type

CDataType CVisitor_DefaultDataType::replaced(const CDataType &dt) const {
  CDataType r = DataType;
  r.CLanguage = dt.CLanguage;
  r.Complex = dt.Complex;
  return r;
}

exp_ptr CVisitor_DefaultDataType::AddTypeCast(exp_ptr e, const CDataType &t) {
  // Starting from t keeps everything the four assignments below do not set, such as the complex
  // and C flags.
  CDataType target = t;
  target.Type = DataType.Type;
  target.Unsigned = DataType.Unsigned;
  target.Bits = DataType.Bits;
  target.FracBits = DataType.FracBits;
  const CPos pos = e->Pos;
  return MatrixOperators::makeop_typecast(pos, e, target, SO::CastRound_Default);
}

exp_ptr CVisitor_DefaultDataType::AddTypeCast(exp_ptr e) {
  // The type must be copied out before e is moved into the other overload.
  const CDataType t = e->getDT();
  return AddTypeCast(std::move(e), t);
}

bool CVisitor_DefaultDataType::recalcDataType(const exp_ptr &e) {
  const CDataType before = e->getDT();
  if (auto p = dyn_pointer_cast<CParameterExpression>(e)) {
    // Inside a function a parameter follows its own expression; elsewhere it follows the parameter
    // it is connected to. A type change therefore crosses a call link by link, which is one reason
    // start repeats this calculation.
    if (p->InFunction()) {
      if (p->Exp)
        p->getDT() = p->Exp->getDT();
    } else if (auto c = p->Connected.lock()) {
      p->getDT() = c->getDT();
    }
  } else if (auto r = dyn_pointer_cast<CVariableRef>(e)) {
    // A pseudo reference keeps the type it has instead of following its variable.
    if (r->getUseDef() != UseDef_Pseudo)
      if (auto var = r->getVar())
        r->getDT() = var->getDT();
  } else {
    // The function is looked up from the node, because the rounds in start call this after the
    // walk, when Function no longer names the enclosing function.
    CalcFormat::CalcDataTypeInPlace(e, e->findParent<CFunction>());
  }
  return e->getDT() != before;
}

void CVisitor_DefaultDataType::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (auto f = dyn_pointer_cast<CFunction>(slot)) {
    auto saved = Function;
    Function = f;
    slot->accept(this);
    Function = saved;
    return;
  }
  auto e = dyn_pointer_cast<CExpression>(slot);
  if (!e) {
    slot->accept(this);
    return;
  }
  if (is<CConstantReal>(slot) && isDouble(e->getDT())) {
    // A complex constant's parts are held as real constants, so no cast can
    // stand in their place; they take the new type themselves.
    if (is<CComplexConstant>(e->getParentNode())) {
      e->getDT() = replaced(e->getDT());
      return;
    }
    slot = AddTypeCast(e);
    // The cast around the constant is folded at once. The propagation receives the slot itself, so
    // it can put the converted constant where the cast stands.
    CVisitor_ConstPropagation cp(Function, std::cerr);
    cp.start(slot);
    return;
  }
  if (auto call = dyn_pointer_cast<CFuncCallLibrary>(slot)) {
    // The arguments are visited before the result is wrapped. Descending through the new cast
    // would reach the call again and wrap it a second time. The call node itself stays double and
    // only its result is converted.
    slot->accept(this);
    if (call->useReturn() && isDouble(call->getDT()))
      slot = AddTypeCast(call);
    return;
  }
  if (auto op = dyn_pointer_cast<COperator>(slot)) {
    if (MatrixOperators::isop_typecast(op.get())) {
      if (!isDouble(op->getDT())) {
        slot->accept(this);
        return;
      }
      auto stmt = op->Statement.lock();
      // The cast to double is wrapped, not retyped: with single as the default, double(x) becomes
      // single(double(x)). The walk then resumes below the old cast, since visiting the new one
      // would find the double cast again.
      slot = AddTypeCast(op);
      // The new cast took the old one in as a child and gave it its own empty
      // statement link; the nodes below are visited before the slot is
      // written back, and they ask for their statement.
      CVisitor_ExpStatement::run(slot.get(), stmt);
      // The old cast's operand is not examined itself, only below it.
      if (!op->Child.empty())
        op->Child[0]->accept(this);
      return;
    }
    if (isDouble(op->getDT()))
      op->getDT() = replaced(op->getDT());
    slot->accept(this);
    return;
  }

  // Written places are descended into by the branches below, all others here, so each node is
  // entered once. A second descent would wrap library calls again.
  const bool written = isLValue(slot.get());
  if (!written)
    slot->accept(this);
  if (is<CParameterExpression>(slot) || is<CFuncCallUser>(slot) || is<CEmptyLValue>(slot) ||
      is<CVariableRef>(slot)) {
    if (!written)
      recalcDataType(e);
    else
      slot->accept(this);
    return;
  }
  if (written) {
    slot->accept(this);
    return;
  }
  // Expressions with a fixed type, those outside a statement and the elements of matrix data keep
  // their type here. Double constants, library calls and operators have already returned above.
  if (e->Format->FixedDataType || !e->Statement.lock() || is<CMatrixData>(e->getParentNode()))
    return;
  if (isDouble(e->getDT()))
    e->getDT() = replaced(e->getDT());
}

void CVisitor_DefaultDataType::start(std::shared_ptr<CTranslationUnit> tu) {
  // A library call writes its outputs in the type it was built with (a file
  // read back as double stays double): the variables it writes keep it.
  std::set<CVariable *> written;
  // This must run before any type changes, because the test below looks for parameters that are
  // still double.
  auto calls = collectNodes<CFuncCallLibrary>(tu.get());
  for (auto &c : calls)
    for (auto &p : c->ParamOut)
      if (auto ref = p->getExpInnerVref())
        if (ref->getVar() && isDouble(p->getDT()))
          written.insert(ref->getVar().get());
  // Variables change before the walk, since the references met there copy their variable's type.
  auto vars = collectNodes<CVariable>(tu.get());
  for (auto &v : vars)
    if (isDouble(v->getDT()) && !written.count(v.get()))
      v->getDT() = replaced(v->getDT());

  std::shared_ptr<CNode> root = tu;
  visit(root, "");

  // A sweep may reach a node before the one its type comes from, so sweeps repeat until one finds
  // nothing to change. Types that are already settled cost a single sweep.
  for (int round = 0;; ++round) {
    // Bounded: types that keep changing are an internal fault, not a hang.
    QTV_ASSERT_NODE(round < MaxRounds && "CPassDefaultDataType: no fixed point", tu.get());
    bool changed = false;
    auto exps = collectNodes<CExpression>(tu.get());
    for (auto &e : exps) {
      // Written places are included here, although the walk above only descended through them.
      if (is<CParameterExpression>(e) || is<CFuncCallUser>(e) || is<CEmptyLValue>(e) ||
          is<CVariableRef>(e) || isLValue(e.get()))
        changed |= recalcDataType(e);
    }
    if (!changed)
      break;
  }
}

CPassDefaultDataType::CPassDefaultDataType(CDataType dt) : m_DataType(dt) {}

void CPassDefaultDataType::start(std::shared_ptr<CTranslationUnit> tu) {
  // Double for double changes nothing; its casts would fold back into the
  // very nodes they wrap.
  if (isDouble(m_DataType))
    return;
  CVisitor_DefaultDataType v(m_DataType);
  v.start(tu);
}

//--------------------------------------------------------------------- C types

void CVisitor_DataType_CConversion::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (auto e = dyn_pointer_cast<CExpression>(slot)) {
    // Operands turn into C types first, because the C rule applied further down reads their types.
    slot->accept(this);
    if (e->getDT().isCLanguage())
      return;
    e->getDT().CLanguage = true;
    auto op = dyn_pointer_cast<COperator>(e);
    if (!op || !op->Op)
      return;
    // A cast also stores its target type in its operator, so setting the flag on the node is not
    // enough: a new cast with a C target and the same rounding replaces it.
    if (auto tc = MatrixOperators::isop_typecast(op.get())) {
      if (tc->first.isCLanguage() || op->Child.empty())
        return;
      CDataType target = tc->first;
      target.CLanguage = true;
      exp_ptr operand = op->Child[0].ptr();
      slot = MatrixOperators::makeop_typecast(op->Pos, operand, target, tc->second);
      return;
    }
    // Taken after the C flag was set, so that the comparison below sees a real difference in type
    // and not merely the flag.
    const CDataType dt = op->getDT();
    // No type settled, no C operation to choose.
    if (!dt.isDefined())
      return;
    // If the C rule computes an int8 sum in int32, for example, the sum node becomes int32 and a
    // truncating cast back to int8 takes its slot, so the nodes above still see int8.
    const CDataType ct = op->Op->CalcDataType(op.get(), Language_C);
    if (ct == dt)
      return;
    QTV_ASSERT_NODE(ct.isCLanguage() && "cdt.isCLanguage()", op.get());
    // The operation runs in the C type; its result is converted to the
    // type the program expects.
    slot = MatrixOperators::makeop_typecast(op->Pos, op, dt, SO::CastRound_Trunc);
    op->getDT() = ct;
    return;
  }
  if (auto v = dyn_pointer_cast<CVariable>(slot)) {
    slot->accept(this);
    v->getDT().CLanguage = true;
    return;
  }
  if (auto *s = dyn_cast<CStatement>(slot.get()))
    if (s->Ignore)
      return;
  slot->accept(this);
}

CPassDataType_CConversion::CPassDataType_CConversion(CCompileContext &) {}

void CPassDataType_CConversion::start(std::shared_ptr<CTranslationUnit> tu) {
  // Only scalar operations of a lowered program have C counterparts.
  if (!tu->LoopifyDone)
    return;
  CVisitor_DataType_CConversion v;
  std::shared_ptr<CNode> root = tu;
  v.visit(root, "");
}
