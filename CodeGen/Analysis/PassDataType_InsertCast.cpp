#include "CodeGen/Analysis/PassDataType_InsertCast.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;
using exp_ptr = std::shared_ptr<CExpression>;

namespace {

// Through the per-class cast cache: these run for every node of the unit.
template <class T> bool is(const CNode *n) { return dyn_cast<T>(n) != nullptr; }

bool sameNoComplex(CDataType a, CDataType b) {
  a.Complex = b.Complex = false;
  return a == b;
}

bool isLanguageInt(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak;
}

// An integer operation whose exact result, from its operands' ranges, may
// leave the range of its integer result type.
bool overflows(const std::shared_ptr<COperator> &op, const std::vector<CDataType> &needed,
               const CDataType &result, ELanguage lang) {
  if (!isLanguageInt(result) || result.Complex || op->Child.size() != needed.size())
    return false;
  for (const CDataType &t : needed)
    if (!isLanguageInt(t) || t.Complex)
      return false;
  CDataType exact = CDataType::makeDouble();
  CValRange r;
  if (auto *bin = MatrixOperators::isop_binary(op.get())) {
    // Bit operations keep the bits of their type, as C's do.
    if (op->Child.size() != 2 || bin->bIntegerOperands)
      return false;
    r = bin->CalcValRange(op->Child[0]->getVR(), op->Child[1]->getVR(), exact, lang);
  } else if (auto *un = MatrixOperators::isop_unary(op.get())) {
    if (op->Child.size() != 1 || un->bIntegerOperands)
      return false;
    r = un->CalcValRange(op->Child[0]->getVR(), exact, needed[0], lang);
  } else {
    return false;
  }
  // The largest 64-bit values have no double: the limit reads as 2^63 (or
  // 2^64), one past it, so reaching it is an overflow (int64 2 * 2^62).
  const double top = result.getMinMaxVal(true);
  return r.isEmpty() || !(r.Lower >= result.getMinMaxVal(false)) ||
         !(result.Bits >= 64 ? r.Upper < top : r.Upper <= top);
}

} // namespace

void CPassDataType_InsertCast::startFunction(std::shared_ptr<CFunction> func) {
  CVisitor_DataType_InsertCast v(func);
  std::shared_ptr<CNode> root = func;
  v.visit(root, "");
  v.finish();
}

void CVisitor_DataType_InsertCast::finish() {
  // Several conversions after one statement keep the order of their places.
  std::shared_ptr<CStatement> at, last;
  for (auto &entry : m_After) {
    if (entry.first != at) {
      at = entry.first;
      last = at;
    }
    last->insertAfter(entry.second);
    last = entry.second;
  }
  m_After.clear();
}

exp_ptr CVisitor_DataType_InsertCast::insertComplexConv(exp_ptr e) {
  CDataType zeroType = e->getDT();
  exp_ptr zero = make_const(e->Pos, 0.0, zeroType);
  exp_ptr n;
  if (e->getSize().isScalar())
    n = MatrixOperators::makeop_scalar_binary_noopt(e->Pos, SO::Complex, e, zero);
  else
    n = MatrixOperators::makeop_comp_binary(e->Pos, SO::Complex, e, make_node<CMatrix>(zero));
  CalcFormat::CalcFormatInPlace(n, Function);
  return n;
}

exp_ptr CVisitor_DataType_InsertCast::buildConv(exp_ptr e, const CDataType &from,
                                                const CDataType &to) {
  // A complex operand of a logical operation is tested against zero.
  if (from.Complex && !to.Complex && to.getType() == CDataType::DataType_Bool) {
    exp_ptr test = MatrixOperators::makeop_typecast(e->Pos, e, to, SO::CastRound_Default);
    CalcFormat::CalcFormatInPlace(test, Function);
    return test;
  }
  if (!sameNoComplex(from, to)) {
    CDataType target = to;
    target.Complex = from.Complex;
    // A whole-numbered value converts alike in every rounding mode.
    const SO::ECastRound round =
        e->getVR().isDividable(1.0) ? SO::CastRound_Any : SO::CastRound_Default;
    exp_ptr cast = MatrixOperators::makeop_typecast(e->Pos, e, target, round);
    CalcFormat::CalcFormatInPlace(cast, Function);
    e = cast;
  }
  QTV_ASSERT_NODE(!(from.Complex && !to.Complex) && "complex value converted to a real one", e);
  if (!from.Complex && to.Complex)
    e = insertComplexConv(e);
  return e;
}

exp_ptr CVisitor_DataType_InsertCast::insertConv(exp_ptr e, const CDataType &from,
                                                 const CDataType &to) {
  // An undefined value (a missing argument) has no value to convert.
  if (from == to || !from.isDefined() || !to.isDefined() || is<CUndefValue>(e.get()))
    return e;
  if (canInsertExp(e.get(), false))
    return buildConv(std::move(e), from, to);
  return convThroughTemp(e, from, to);
}

exp_ptr CVisitor_DataType_InsertCast::convThroughTemp(const exp_ptr &e, const CDataType &from,
                                                      const CDataType &to) {
  // Only a written place takes its value through a temporary. A value read
  // where no node fits (the variable of an access, a part of a struct
  // access) is the variable itself, in the variable's own type: a
  // difference there is a broken tree, never a silent mismatch in the C.
  QTV_ASSERT_NODE(isLValue(e.get()) && "CPassDataType_InsertCast: no place for a conversion",
                  e.get());
  auto ref = getAccessInnerVref(e.get());
  QTV_ASSERT_NODE(ref && ref->getVar() &&
                      "CPassDataType_InsertCast: converted place without a variable",
                  e.get());
  auto stmt = e->findParent<CStatement>();
  QTV_ASSERT_NODE(stmt && stmt->getParent<CBlockBase>() &&
                      "CPassDataType_InsertCast: converted place outside a statement list",
                  e.get());
  QTV_ASSERT_NODE(Function && Function->Body && "CPassDataType_InsertCast: no function", e.get());
  // After the loop lowering an assignment moves one element; the outputs
  // were settled before it, element by element.
  auto tu = Function->getTU();
  QTV_ASSERT_NODE((!tu || !tu->LoopifyDone || e->getSize().isScalar()) &&
                      "CPassDataType_InsertCast: lowered output converted as a whole",
                  e.get());

  // The value arrives as its source gives it (a call's output in the
  // parameter's format); the temporary holds it, and an assignment after
  // the statement converts it into the place. The temporary is laid out as
  // the callee's output variable, so that the call passes it as it passes
  // that output.
  auto param = e->getParent<CParameterExpression>();
  std::shared_ptr<CFormat> arriving =
      param && param->Exp.get() == e.get() ? param->Format.ptr() : e->Format.ptr();
  auto source = param ? param->getConnectedVref() : nullptr;
  auto sourceVar = source ? source->getVar() : nullptr;
  std::shared_ptr<CVariable> tmp;
  if (sourceVar) {
    tmp = Function->getNewLocalVariableLike(e->Pos, "tmp", sourceVar);
  } else {
    tmp = Function->getNewLocalVariable(e->Pos, "tmp", MatrixAST::clone(arriving));
    tmp->Fixed = tmp->getSize().hasConst();
  }
  tmp->getDT() = from;
  auto tmpRef = [&](EUseDef kind) {
    auto r = make_node<CVariableRef>(e->Pos, tmp, kind, CVariableRef::Element_Auto);
    r->getDT() = from;
    r->getVR() = arriving->ValRange;
    return r;
  };
  auto def = tmpRef(UseDef_Def);
  auto use = tmpRef(UseDef_Use);
  if (Function->Representation == CFunction::ERepresentation::SSA)
    use->setSSADef(def.get());

  auto assign = make_node<CAssignExpression>(e->Pos, e, buildConv(use, from, to));
  CalcFormat::CalcFormatInPlace(assign, Function);
  CalcFormat::SetLValueDataType(assign->Left.get(), to);
  assign->getDT() = assign->Right->getDT();
  m_After.emplace_back(stmt, make_node<CAssignStatement>(stmt->Pos, assign, false));
  return def;
}

void CVisitor_DataType_InsertCast::convertOutput(const std::shared_ptr<CParameterExpression> &p) {
  // A global passes nothing in the C: the callee writes the global itself.
  if (p->IO != InOut_Out || !p->InFuncCall() || !p->Exp || p->isGlobalParameter())
    return;
  // The output arrives in the parameter's type; the place it is written to
  // keeps its variable's.
  auto ref = getAccessInnerVref(p->Exp.get());
  auto var = ref ? ref->getVar() : nullptr;
  if (var && !var->getDT().equalNoCLang(p->getDT()))
    p->Exp = insertConv(p->Exp.ptr(), p->getDT(), var->getDT());
}

exp_ptr CVisitor_DataType_InsertCast::calcDataType_Operator(const std::shared_ptr<COperator> &op) {
  if (!op->Op)
    return nullptr;
  const ELanguage lang = Function ? Function->Language : Language_Unknown;
  std::vector<CDataType> needed = op->GetChildDataType();
  const std::vector<CDataType> actual = needed;
  const CDataType first = op->Op->CalcDataType(needed, op.get(), lang);
  // The types the language converts the operands to (Scilab: a double
  // beside an integer becomes that integer first).
  const std::vector<CDataType> language = needed;
  const bool inDouble = overflows(op, needed, first, lang);
  if (inDouble) {
    // The language's integer arithmetic is the exact result converted to
    // the integer type (saturated, or wrapped around for Scilab); C's would
    // overflow. The operation computes in double instead.
    for (CDataType &t : needed) {
      const bool complex = t.Complex, c = t.CLanguage;
      t = CDataType::makeDouble();
      t.Complex = complex;
      t.CLanguage = c;
    }
  }
  for (size_t i = 0; i < needed.size() && i < op->Child.size(); ++i) {
    CDataType from = actual[i];
    if (language[i] != needed[i] && language[i] != from) {
      op->Child[i] = insertConv(op->Child[i].ptr(), from, language[i]);
      from = language[i];
    }
    if (needed[i] != from)
      op->Child[i] = insertConv(op->Child[i].ptr(), from, needed[i]);
  }
  const CDataType result = op->Op->CalcDataType(needed, op.get(), lang);
  if (result == op->getDT())
    return nullptr;
  // The operation computes in the rule's type; its result is converted to
  // the type the program expects.
  const CDataType expected = op->getDT();
  op->getVR() = CValRange();
  op->getDT() = result;
  CalcFormat::CalcFormatInPlace(op, Function);
  // An integer division truncates; computed in double it is a plain
  // quotient, which the conversion would round.
  if (inDouble && MatrixOperators::isop_binary(op.get()) == ScalarOperators::DivTrunc &&
      !result.Complex) {
    // Before loop generation the division is element-wise, after it scalar.
    const bool elementwise = dynamic_cast<MatrixOperators::COpComponentBinaryBase *>(op->Op.get());
    auto trunc =
        elementwise
            ? MatrixOperators::makeop_comp_unary(op->Pos, ScalarOperators::Trunc, op)
            : MatrixOperators::makeop_scalar_unary_noopt(op->Pos, ScalarOperators::Trunc, op);
    trunc->getDT() = result;
    CalcFormat::CalcFormatInPlace(trunc, Function);
    return insertConv(trunc, result, expected);
  }
  return insertConv(op, result, expected);
}

void CVisitor_DataType_InsertCast::wholeStop(CColonVector &cv, const CDataType &to) {
  // The range's elements are whole numbers, its stop need not be: 1:2.5
  // ends at 2 and 5:-1:2.5 at 3. The conversion would round (or truncate)
  // the stop, so it is taken down or up to a whole number first.
  const exp_ptr stop = cv.Stop.ptr();
  const CDataType &from = stop->getDT();
  if (to.Type != CDataType::DataType_Int || from.Complex ||
      from.Type != CDataType::DataType_Float || stop->getVR().isDividable(1.0))
    return;
  const std::optional<int> direction = cv.getDirection();
  if (!direction)
    return;
  auto whole = MatrixOperators::makeop_comp_unary(
      stop->Pos, *direction > 0 ? ScalarOperators::Floor : ScalarOperators::Ceil, stop);
  whole->getDT() = from;
  CalcFormat::CalcFormatInPlace(whole, Function);
  cv.Stop = whole;
}

void CVisitor_DataType_InsertCast::calcDataType(std::shared_ptr<CNode> &slot, const exp_ptr &e) {
  if (e->getSize().isVoid())
    return;
  if (auto op = dyn_pointer_cast<COperator>(e)) {
    if (exp_ptr n = calcDataType_Operator(op))
      slot = n;
    return;
  }
  if (auto cv = dyn_pointer_cast<CColonVector>(e)) {
    for (auto *part : {&cv->Start, &cv->Stop, &cv->Step}) {
      if (!*part)
        continue;
      CDataType to = e->getDT();
      // A descending step of an unsigned MATLAB range (n:-1:1) keeps its
      // sign: it goes to a signed type twice as wide, not to the range's
      // type. Scilab converts the step as it converts any value.
      if (part == &cv->Step && Function && Function->Language == Language_Matlab &&
          to.Type == CDataType::DataType_Int && to.Unsigned && !((*part)->getVR().Lower >= 0))
        to.set(CDataType::DataType_Int, std::min<int32_t>(2 * to.Bits, 64), false, false, -1);
      if (part == &cv->Stop)
        wholeStop(*cv, to);
      if ((*part)->getDT() != to)
        *part = insertConv(part->ptr(), (*part)->getDT(), to);
    }
    return;
  }
  if (auto cc = dyn_pointer_cast<CComplexConstant>(e)) {
    CDataType part = e->getDT();
    part.Complex = false;
    if (cc->Real)
      cc->Real->getDT() = part;
    if (cc->Imag)
      cc->Imag->getDT() = part;
    return;
  }
  if (auto md = dyn_pointer_cast<CMatrixData>(e)) {
    for (auto &el : md->Data)
      if (el && el->getDT() != e->getDT())
        el = insertConv(el.ptr(), el->getDT(), e->getDT());
    return;
  }
  std::shared_ptr<CVariableRef> ref = dyn_pointer_cast<CVariableRef>(e);
  // A field written where it stands has no value to convert: the
  // assignment gives it the field's type.
  if (is<CStructAccess>(e.get()) && isLValue(e.get()))
    return;
  if (!ref && (is<CArrayAccess>(e.get()) || is<CStructAccess>(e.get())))
    ref = getAccessInnerVref(e.get());
  if (ref) {
    if (!ref->isUse() || ref->getUseDef() == UseDef_Pseudo)
      return;
    auto var = ref->getVar();
    if (!var || e->getDT() == var->getDT())
      return;
    // A field of a field is one part of a single read (s.a.M): the
    // outermost access converts the value, the part keeps the field's type.
    if (auto outer = e->getParent<CStructAccess>(); outer && outer->Exp.get() == e.get()) {
      e->getDT() = var->getDT();
      return;
    }
    // The variable is read in its own type and converted to the type the
    // context expects.
    const CDataType expected = e->getDT();
    e->getDT() = var->getDT();
    slot = insertConv(e, var->getDT(), expected);
    return;
  }
  if (auto p = dyn_pointer_cast<CParameterExpression>(e)) {
    if (!p->InFuncCall() || !p->Exp)
      return;
    if (p->IO == InOut_In) {
      // A global passes nothing in the C: the callee reads the global itself.
      if (!p->isGlobalParameter() && p->Exp->getDT() != p->getDT())
        p->Exp = insertConv(p->Exp.ptr(), p->Exp->getDT(), p->getDT());
      return;
    }
    convertOutput(p);
    return;
  }
}

void CVisitor_DataType_InsertCast::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (auto a = dyn_pointer_cast<CAssignExpression>(slot)) {
    slot->accept(this);
    auto left = a->getLeftVar();
    auto var = left ? left->getVar() : nullptr;
    if (!var || !a->Right || a->Right->getSize().isVoid())
      return;
    const CDataType target = var->getDT();
    if (a->Right->getDT() != target)
      a->Right = insertConv(a->Right.ptr(), a->Right->getDT(), target);
    // The assignment's value is its right side's.
    a->getDT() = a->Right->getDT();
    if (a->Left)
      CalcFormat::SetLValueDataType(a->Left.get(), target);
    return;
  }
  if (auto e = dyn_pointer_cast<CExpression>(slot)) {
    slot->accept(this);
    calcDataType(slot, e);
    return;
  }
  if (is<CFormat>(slot.get()) || is<CPhiStatement>(slot.get()) || is<CPiStatement>(slot.get()))
    return;
  if (auto *s = dyn_cast<CStatement>(slot.get()))
    if (s->Ignore)
      return;
  slot->accept(this);
}
