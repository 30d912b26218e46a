/*
 * Infers the data type of a single node: from its operands when it is read, mostly from its
 * surroundings when it is assigned to. CalcDataType chooses the direction, and the rules write
 * their result through calc.ref(). Rules that copy one type use copyDT, which leaves the result as
 * it was when the answer is not known yet; rules that merge several types read them with getDT and
 * are abandoned by its exception. SetLValueDataType goes the other way and pushes a known type
 * down into an assignment target.
 */
#include "CodeGen/Ops/Calc_DataType.h"

#include <iostream>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/Ops/Op.h"

using namespace MatrixAST;

namespace CalcFormat {

namespace {

// Undef and Void pass this test, so a variable of such a type still settles the type of its uses.
bool isValidDT(const CDataType &dt) {
  return dt.Type != CDataType::DataType_Unknown && dt.Type != CDataType::DataType_Invalid;
}

// Weak counts as an integer here, so a weak variable that is assigned a weak value stays weak.
bool isIntegerLike(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

std::shared_ptr<CExpression> parentExp(CNode *n) {
  return dyn_pointer_cast<CExpression>(n->getParentNode());
}

// For rules that compute nothing: the type must already stand in calc.ref(), as it can in place,
// where that is the node's own type.
void assertValid(CNode *n, ICalcDataType &calc) {
  QTV_ASSERT_NODE(calc.ref().isValid() && "dtNode.isValid()", n);
}

// x's data type into r; false, leaving r, when the read is abandoned.
bool copyDT(CDataType &r, ICalcDataType &calc, plain_ptr<CExpression> x) {
  const CDataType *dt = calc.tryDT(x);
  if (!dt)
    return false;
  r = *dt;
  return true;
}

// The order of the tests matters, since each branch returns. A class that matches none of them is
// an internal error, while a CMultiResult is accepted and gets no type.
void CalcDataType_LValue(CExpression *e, ICalcDataType &calc) {
  CDataType &r = calc.ref();
  if (auto *acc = dyn_cast<CArrayAccessLValue>(e)) {
    auto parent = parentExp(e);
    if (calc.isSCC()) {
      // In the lattice an element assignment keeps the type of the variable written to: an int16
      // array stays int16 even if the parent is double. The parent is consulted only for a weak
      // variable.
      if (!copyDT(r, calc, acc->VarUse.get()))
        return;
      // A weak variable that takes a non-integer value becomes double.
      const CDataType *pdt = nullptr;
      // pdt stays null when the variable is not weak or has no parent expression, and the change
      // to double below is then skipped.
      if (r.Type == CDataType::DataType_Weak && parent && !(pdt = calc.tryDT(parent)))
        return;
      if (pdt && !isIntegerLike(*pdt)) {
        // Complexity survives the change: a weak complex variable becomes a 64-bit complex float.
        bool complex = r.Complex;
        r.set(CDataType::DataType_Float, 64, false, complex, -1);
      }
      return;
    }
    // In s(i).f = x the parent's type is that of the field, not of s(i), so the access that serves
    // as StructVar keeps the type it has.
    auto sa = dyn_pointer_cast<CStructAccess>(parent);
    if (sa && sa->StructVar.get() == e)
      return;
    if (parent)
      r = calc.getDT(parent);
    return;
  }
  if (dyn_cast<CStructAccess>(e) || dyn_cast<CEmptyLValue>(e)) {
    copyDT(r, calc, parentExp(e));
    return;
  }
  // Connected is a weak pointer; once its target is gone, the type stays as it is.
  if (auto *p = dyn_cast<CParameterExpression>(e)) {
    if (auto c = p->Connected.lock())
      copyDT(r, calc, c);
    return;
  }
  if (auto *ref = dyn_cast<CVariableRef>(e)) {
    auto parent = parentExp(e);
    if (!parent || ref->UseDef == UseDef_Pseudo || ref->UseDef == UseDef_Update)
      return;
    if (!copyDT(r, calc, parent))
      return;
    auto var = ref->getVar();
    // A variable with a defined type must agree with what is assigned to it. The check is skipped
    // while either side is undefined, and both types are printed first because the assertion text
    // names neither.
    if (var && var->getDT().isDefined() && r.isDefined() && !r.equalNoCLang(var->getDT())) {
      std::cerr << "dtVar: " << var->getDT().formatShow(CDataType::ShowOpt_User) << std::endl;
      std::cerr << "dtNode: " << r.formatShow(CDataType::ShowOpt_User) << std::endl;
      QTV_ASSERT_NODE(false && "dtNode.equalNoCLang(dtVar)", e);
    }
    return;
  }
  if (dyn_cast<CMultiResult>(e))
    return;
  std::cerr << e->getClassName() << std::endl;
  QTV_ASSERT_NODE(false && "Internal Error: Unknown LValue expression", e);
}

void CalcDataType_VarRef(CVariableRef *ref, ICalcDataType &calc) {
  CDataType &r = calc.ref();
  // Undef with zero bits is the form that the CPiPhi rule recognises and raises to one bit before
  // merging.
  if (ref->UseDef == UseDef_Pseudo) {
    r = CDataType();
    r.Type = CDataType::DataType_Undef;
    r.Bits = 0;
    return;
  }
  switch (ref->Element) {
  case CVariableRef::Element_Data:
  case CVariableRef::Element_Scalar: {
    QTV_ASSERT_NODE(ref->isUse() && "n_vr->isUse()", ref);
    auto var = ref->getVar();
    // The variable's own type takes precedence; the SSA definition is asked only while that type
    // is unknown or invalid. With neither, the result is left alone.
    if (var && isValidDT(var->getDT()))
      r = var->getDT();
    else if (!ref->SSADef || !copyDT(r, calc, ref->SSADef.get()))
      return;
    // Each use of a structure or handle carries its own id in the lattice.
    if (calc.isSCC() &&
        (r.Type == CDataType::DataType_Struct || r.Type == CDataType::DataType_FunctionHandle)) {
      // The kind is saved because the reset wipes it. Bits then holds the id instead of a width:
      // uses with the ids 7 and 9 get Bits 7 and 9.
      uint32_t kind = r.Type;
      r = CDataType();
      r.Type = kind;
      r.Bits = ref->Id;
      r.FracBits = -1;
    }
    return;
  }
  // These references stand for an extent or a dimension count, so the variable's element type
  // plays no part.
  case CVariableRef::Element_Size:
  case CVariableRef::Element_NDim:
    r.setSizeType();
    return;
  default:
    QTV_ASSERT_NODE(false && "false", ref);
  }
}

CDataType mergeMulti(CNode *n, const std::vector<CDataType> &list, CDataType::ETypeConv mode) {
  return CDataType::mergeDataTypeMulti(n->Pos, list, mode, false);
}

// The rules of an expression that is not assigned to, in the order they are
// tried: a node takes the first whose class it is of. Which one depends on
// its dynamic class alone, so it is found once per class rather than by a
// chain of class tests per node.
enum ERValueRule : uint32_t {
  // Numbering starts at 1 so that 0 can mean "no second rule" in classifyRValue. Each value must
  // stay below 256 to fit its byte, and the rules to try after a special call must have higher
  // numbers than it.
  Rule_Matrix = 1,
  Rule_VarRef,
  Rule_Operator,
  Rule_SpecialConstant,
  Rule_ForReference,
  Rule_Term,
  Rule_Assign,
  Rule_MatrixData,
  Rule_ColonVector,
  Rule_ComplexConstant,
  Rule_ArrayAccess,
  Rule_StructAccess,
  Rule_ExpPrefix,
  Rule_Format,
  Rule_VarInit,
  Rule_Parameter,
  Rule_PiPhi,
  Rule_PiDataType,
  Rule_PiExpression,
  Rule_AllInterval,
  // Taken only while the call has a type of its own; then the rules after it.
  Rule_SpecialCall,
  Rule_Call,
  Rule_Given,
  Rule_Nothing,
  Rule_Unknown,
};

template <class... T> bool isAny(const CNode *n) {
  return ((dynamic_cast<const T *>(n) != nullptr) || ...);
}

// The first rule from `from` on whose classes the node is of.
uint32_t firstRValueRule(const CNode *n, uint32_t from) {
  // The casts also accept derived classes, so a derived class must stand before its base or the
  // base's rule would take it. The rows follow the order of the enumerators; a new class needs a
  // row here and a case in CalcDataType_RValue.
  static constexpr struct {
    uint32_t Rule;
    bool (*Is)(const CNode *);
  } Rules[] = {
      {Rule_Matrix, isAny<CMatrix>},
      {Rule_VarRef, isAny<CVariableRef>},
      {Rule_Operator, isAny<COperator>},
      {Rule_SpecialConstant, isAny<CSpecialConstant>},
      {Rule_ForReference, isAny<CForReference>},
      {Rule_Term, isAny<CTermExpression>},
      {Rule_Assign, isAny<CAssignExpression>},
      {Rule_MatrixData, isAny<CMatrixData>},
      {Rule_ColonVector, isAny<CColonVector>},
      {Rule_ComplexConstant, isAny<CComplexConstant>},
      {Rule_ArrayAccess, isAny<CArrayAccess>},
      {Rule_StructAccess, isAny<CStructAccess>},
      {Rule_ExpPrefix, isAny<CCExpPrefix>},
      {Rule_Format, isAny<CFormat>},
      {Rule_VarInit, isAny<CCVarInit>},
      {Rule_Parameter, isAny<CParameterExpression>},
      {Rule_PiPhi, isAny<CPiPhi>},
      {Rule_PiDataType, isAny<CPiDataType>},
      {Rule_PiExpression, isAny<CPiExpression>},
      {Rule_AllInterval, isAny<CAllInterval>},
      {Rule_SpecialCall, isAny<CFuncCallSpecial>},
      {Rule_Call, isAny<CFuncCall>},
      {Rule_Given, isAny<CCSizeOf, CDimOf, CCCast>},
      {Rule_Nothing, isAny<CPhiExpression, CStructData>},
  };
  for (const auto &r : Rules)
    if (r.Rule >= from && r.Is(n))
      return r.Rule;
  return Rule_Unknown;
}

// The node's rule in the low byte, the one after a special call's above it.
uint32_t classifyRValue(const CNode *n) {
  const uint32_t first = firstRValueRule(n, Rule_Matrix);
  // A special call is rule 21. If its next match is Rule_Call, 22, the result is 21 + 22 * 256 =
  // 5653; the low byte gives back 21 and a shift by 8 gives 22.
  const uint32_t after = first == Rule_SpecialCall ? firstRValueRule(n, Rule_Call) : 0;
  return first | after << 8;
}

void CalcDataType_RValue(CNode *n, ICalcDataType &calc) {
  CDataType &r = calc.ref();
  auto dt = [&](const auto &x) -> const CDataType & { return calc.getDT(x.get()); };
  // The cached answer is shared by nodes of the same class, so whatever differs from node to node,
  // such as the type of a special call, has to be tested here and not in classifyRValue.
  const uint32_t rules = TNodeClassCache<classifyRValue>::get(n);
  uint32_t rule = rules & 0xff;
  // A special call keeps the type its built-in gave it.
  if (rule == Rule_SpecialCall) {
    auto *sp = static_cast<CFuncCallSpecial *>(n);
    // Void means that the call has no type of its own, and the second rule decides instead.
    if (sp->getDT().Type != CDataType::DataType_Void) {
      r = sp->getDT();
      return;
    }
    rule = rules >> 8;
  }
  switch (rule) {
  case Rule_Matrix:
    copyDT(r, calc, static_cast<CMatrix *>(n)->Data.get());
    return;
  case Rule_VarRef:
    return CalcDataType_VarRef(static_cast<CVariableRef *>(n), calc);
  case Rule_Operator: {
    auto *op = static_cast<COperator *>(n);
    r = op->Op->CalcDataType(op, calc);
    return;
  }
  case Rule_SpecialConstant:
    // The type comes down from the parent here, not up from an operand. Without a parent
    // expression the constant keeps the type it has.
    if (auto p = parentExp(n))
      copyDT(r, calc, p);
    return;
  case Rule_ForReference: {
    auto *fr = static_cast<CForReference *>(n);
    // A range reference takes the type of the expression it refers to; an iterator must have been
    // typed before.
    if (fr->Type == CForReference::Type_Range) {
      if (auto x = fr->getRefExp())
        copyDT(r, calc, x);
      return;
    }
    if (fr->Type == CForReference::Type_Iterator)
      return assertValid(n, calc);
    QTV_ASSERT(false && "false");
    return;
  }
  case Rule_Term:
    return assertValid(n, calc);
  case Rule_Assign:
    copyDT(r, calc, static_cast<CAssignExpression *>(n)->Right.get());
    return;
  case Rule_MatrixData: {
    auto *md = static_cast<CMatrixData *>(n);
    // Without elements there is nothing to merge, and the type already held is kept.
    if (md->Data.empty())
      return;
    std::vector<CDataType> list;
    // If an element's type is still unknown, dt leaves by exception, so r is written only after
    // all elements have been read.
    for (auto &el : md->Data)
      list.push_back(dt(el));
    r = mergeMulti(n, list, CDataType::TypeConv_Union);
    return;
  }
  case Rule_ColonVector: {
    auto *cv = static_cast<CColonVector *>(n);
    // An unsigned range keeps its type when its descending step was given a
    // signed one.
    const CDataType &a = dt(cv->Start), &b = dt(cv->Stop), &c = dt(cv->Step);
    auto isInt = [](const CDataType &t, bool isUnsigned) {
      return t.Type == CDataType::DataType_Int && t.Unsigned == isUnsigned;
    };
    // uint8(10):int8(-1):uint8(1) stays uint8. Only the types are compared, not the step's value
    // or width, so uint8(1):int16(2):uint8(9) takes this path too.
    if (isInt(c, false) && isInt(a, true) && a == b) {
      r = a;
      return;
    }
    auto st = CDataType::mergeDataType(n->Pos, a, c, CDataType::TypeConv_Integer, false);
    r = CDataType::mergeDataType(n->Pos, st, b, CDataType::TypeConv_Integer, false);
    return;
  }
  case Rule_ComplexConstant:
    return assertValid(n, calc);
  case Rule_ArrayAccess:
    copyDT(r, calc, static_cast<CArrayAccess *>(n)->Exp.get());
    return;
  case Rule_StructAccess:
    copyDT(r, calc, static_cast<CStructAccess *>(n)->Exp.get());
    return;
  case Rule_ExpPrefix:
    copyDT(r, calc, static_cast<CCExpPrefix *>(n)->Exp.get());
    return;
  case Rule_Format:
    return;
  case Rule_VarInit: {
    auto *vi = static_cast<CCVarInit *>(n);
    // The old content of r is an input here. The initialisers of a structure can differ in type,
    // so a structure keeps its given type instead of going through the merge, which expects equal
    // types.
    if (r.Type == CDataType::DataType_Special || r.Type == CDataType::DataType_Struct)
      return;
    std::vector<CDataType> list;
    for (auto &el : vi->Initializers)
      list.push_back(dt(el));
    r = mergeMulti(n, list, CDataType::TypeConv_Same);
    return;
  }
  case Rule_Parameter:
    copyDT(r, calc, static_cast<CParameterExpression *>(n)->Exp.get());
    return;
  case Rule_PiPhi: {
    std::vector<CDataType> list;
    for (auto &u : static_cast<CPiPhi *>(n)->Use) {
      // t is a copy, so the changed bit count reaches the merge but not the operand's stored type.
      CDataType t = dt(u);
      // An undefined path yields to the defined ones.
      if (t.Type == CDataType::DataType_Undef && t.Bits == 0)
        t.Bits = 1;
      list.push_back(t);
    }
    r = mergeMulti(n, list, CDataType::TypeConv_Union);
    return;
  }
  case Rule_PiDataType:
    // The type is a property of the node itself; no operand is read, so this rule cannot be
    // abandoned.
    r = static_cast<CPiDataType *>(n)->DataType;
    return;
  case Rule_PiExpression:
    copyDT(r, calc, static_cast<CPiExpression *>(n)->Exp.get());
    return;
  case Rule_AllInterval: {
    auto *ai = static_cast<CAllInterval *>(n);
    r = CDataType::mergeDataType(n->Pos, dt(ai->Start), dt(ai->Stop), CDataType::TypeConv_Integer,
                                 false);
    return;
  }
  case Rule_Call: {
    auto *call = static_cast<CFuncCall *>(n);
    // As an expression, a call has the type of its first output. When useReturn() is false it is
    // Void, even if ParamOut has entries.
    if (call->useReturn() && !call->ParamOut.empty()) {
      copyDT(r, calc, call->ParamOut[0].get());
    } else {
      r = CDataType();
      r.Type = CDataType::DataType_Void;
      r.Bits = -1;
    }
    return;
  }
  // A C cast carries the type it casts to.
  case Rule_Given:
    return assertValid(n, calc);
  // Phi expressions and structure data are known classes whose type is left as it stands, unlike
  // the unlisted classes that end in the assertion below.
  case Rule_Nothing:
    return;
  default:
    break;
  }
  std::cerr << n->getClassName() << std::endl;
  QTV_ASSERT_NODE(false && "Internal Error: Unknown expression", n);
}

} // namespace

void CalcDataType(plain_ptr<CNode> node, ICalcDataType &calc) {
  calc.ref();
  // Whatever isLValueNode accepts must be a CExpression, because the cast is unchecked.
  if (isLValueNode(node.get()))
    CalcDataType_LValue(static_cast<CExpression *>(node.get()), calc);
  else
    CalcDataType_RValue(node.get(), calc);
}

// Computes e alone and does not descend, so the operands, or the parent of an assigned-to node,
// need their types first.
void CalcDataTypeInPlace(std::shared_ptr<CExpression> e, std::shared_ptr<CFunction> function) {
  ICalcDataType_InPlace calc(std::move(function), e, 0, std::cerr);
  CalcDataType(e, calc);
}

// Gives dt to each node on the way down to the variable references. For x(i) = y these are the
// assignment, the access and both VarDef and VarUse, which must not drift apart; the right side is
// not touched.
void SetLValueDataType(plain_ptr<CExpression> e, const CDataType &dt) {
  QTV_ASSERT(e && "false");
  if (auto *a = dyn_cast<CAssignExpression>(e.get())) {
    SetLValueDataType(a->Left.get(), dt);
  } else if (auto *acc = dyn_cast<CArrayAccessLValue>(e.get())) {
    SetLValueDataType(acc->VarDef.get(), dt);
    SetLValueDataType(acc->VarUse.get(), dt);
  } else if (auto *sa = dyn_cast<CStructAccess>(e.get())) {
    // Only the accessed part, Exp, takes the type; this branch does not pass it to StructVar,
    // which stands for the structure.
    SetLValueDataType(sa->Exp.get(), dt);
  } else if (!dyn_cast<CVariableRef>(e.get())) {
    QTV_ASSERT(false && "false");
    return;
  }
  // Reached after the parts below have been set; a class that cannot be a target has returned
  // before this write.
  e->getDT() = dt;
}

} // namespace CalcFormat
