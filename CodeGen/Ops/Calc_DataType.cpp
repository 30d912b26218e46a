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
#include "CodeGen/Ops/Op.h"

using namespace MatrixAST;

namespace CalcFormat {

namespace {

bool isValidDT(const CDataType &dt) {
  return dt.Type != CDataType::DataType_Unknown && dt.Type != CDataType::DataType_Invalid;
}

bool isIntegerLike(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

std::shared_ptr<CExpression> parentExp(CNode *n) {
  return dyn_pointer_cast<CExpression>(n->getParentNode());
}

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

void CalcDataType_LValue(CExpression *e, ICalcDataType &calc) {
  CDataType &r = calc.ref();
  if (auto *acc = dyn_cast<CArrayAccessLValue>(e)) {
    auto parent = parentExp(e);
    if (calc.isSCC()) {
      if (!copyDT(r, calc, acc->VarUse.get()))
        return;
      // A weak variable that takes a non-integer value becomes double.
      const CDataType *pdt = nullptr;
      if (r.Type == CDataType::DataType_Weak && parent && !(pdt = calc.tryDT(parent)))
        return;
      if (pdt && !isIntegerLike(*pdt)) {
        bool complex = r.Complex;
        r.set(CDataType::DataType_Float, 64, false, complex, -1);
      }
      return;
    }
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
    if (var && isValidDT(var->getDT()))
      r = var->getDT();
    else if (!ref->SSADef || !copyDT(r, calc, ref->SSADef.get()))
      return;
    // Each use of a structure or handle carries its own id in the lattice.
    if (calc.isSCC() &&
        (r.Type == CDataType::DataType_Struct || r.Type == CDataType::DataType_FunctionHandle)) {
      uint32_t kind = r.Type;
      r = CDataType();
      r.Type = kind;
      r.Bits = ref->Id;
      r.FracBits = -1;
    }
    return;
  }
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

void CalcDataType_RValue(CNode *n, ICalcDataType &calc) {
  CDataType &r = calc.ref();
  auto dt = [&](const auto &x) -> const CDataType & { return calc.getDT(x.get()); };
  if (auto *m = dyn_cast<CMatrix>(n)) {
    copyDT(r, calc, m->Data.get());
    return;
  }
  if (auto *ref = dyn_cast<CVariableRef>(n))
    return CalcDataType_VarRef(ref, calc);
  if (auto *op = dyn_cast<COperator>(n)) {
    r = op->Op->CalcDataType(op, calc);
    return;
  }
  if (dyn_cast<CSpecialConstant>(n)) {
    if (auto p = parentExp(n))
      copyDT(r, calc, p);
    return;
  }
  if (auto *fr = dyn_cast<CForReference>(n)) {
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
  if (dyn_cast<CTermExpression>(n))
    return assertValid(n, calc);
  if (auto *a = dyn_cast<CAssignExpression>(n)) {
    copyDT(r, calc, a->Right.get());
    return;
  }
  if (auto *md = dyn_cast<CMatrixData>(n)) {
    if (md->Data.empty())
      return;
    std::vector<CDataType> list;
    for (auto &el : md->Data)
      list.push_back(dt(el));
    r = mergeMulti(n, list, CDataType::TypeConv_Union);
    return;
  }
  if (auto *cv = dyn_cast<CColonVector>(n)) {
    auto st = CDataType::mergeDataType(n->Pos, dt(cv->Start), dt(cv->Step),
                                       CDataType::TypeConv_Integer, false);
    r = CDataType::mergeDataType(n->Pos, st, dt(cv->Stop), CDataType::TypeConv_Integer, false);
    return;
  }
  if (dyn_cast<CComplexConstant>(n))
    return assertValid(n, calc);
  if (auto *acc = dyn_cast<CArrayAccess>(n)) {
    copyDT(r, calc, acc->Exp.get());
    return;
  }
  if (auto *sa = dyn_cast<CStructAccess>(n)) {
    copyDT(r, calc, sa->Exp.get());
    return;
  }
  if (auto *p = dyn_cast<CCExpPrefix>(n)) {
    copyDT(r, calc, p->Exp.get());
    return;
  }
  if (dyn_cast<CFormat>(n))
    return;
  if (auto *vi = dyn_cast<CCVarInit>(n)) {
    if (r.Type == CDataType::DataType_Special || r.Type == CDataType::DataType_Struct)
      return;
    std::vector<CDataType> list;
    for (auto &el : vi->Initializers)
      list.push_back(dt(el));
    r = mergeMulti(n, list, CDataType::TypeConv_Same);
    return;
  }
  if (auto *p = dyn_cast<CParameterExpression>(n)) {
    copyDT(r, calc, p->Exp.get());
    return;
  }
  if (auto *pp = dyn_cast<CPiPhi>(n)) {
    std::vector<CDataType> list;
    for (auto &u : pp->Use) {
      CDataType t = dt(u);
      // An undefined path yields to the defined ones.
      if (t.Type == CDataType::DataType_Undef && t.Bits == 0)
        t.Bits = 1;
      list.push_back(t);
    }
    r = mergeMulti(n, list, CDataType::TypeConv_Union);
    return;
  }
  if (auto *pd = dyn_cast<CPiDataType>(n)) {
    r = pd->DataType;
    return;
  }
  if (auto *pi = dyn_cast<CPiExpression>(n)) {
    copyDT(r, calc, pi->Exp.get());
    return;
  }
  if (auto *ai = dyn_cast<CAllInterval>(n)) {
    r = CDataType::mergeDataType(n->Pos, dt(ai->Start), dt(ai->Stop), CDataType::TypeConv_Integer,
                                 false);
    return;
  }
  // A special call keeps the type its built-in gave it.
  if (auto *sp = dyn_cast<CFuncCallSpecial>(n);
      sp && sp->getDT().Type != CDataType::DataType_Void) {
    r = sp->getDT();
    return;
  }
  if (auto *call = dyn_cast<CFuncCall>(n)) {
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
  if (dyn_cast<CCSizeOf>(n) || dyn_cast<CDimOf>(n) || dyn_cast<CCCast>(n))
    return assertValid(n, calc);
  if (dyn_cast<CPhiExpression>(n) || dyn_cast<CStructData>(n))
    return;
  std::cerr << n->getClassName() << std::endl;
  QTV_ASSERT_NODE(false && "Internal Error: Unknown expression", n);
}

} // namespace

void CalcDataType(plain_ptr<CNode> node, ICalcDataType &calc) {
  calc.ref();
  if (isLValueNode(node.get()))
    CalcDataType_LValue(static_cast<CExpression *>(node.get()), calc);
  else
    CalcDataType_RValue(node.get(), calc);
}

void CalcDataTypeInPlace(std::shared_ptr<CExpression> e, std::shared_ptr<CFunction> function) {
  ICalcDataType_InPlace calc(std::move(function), e, 0, std::cerr);
  CalcDataType(e, calc);
}

void SetLValueDataType(plain_ptr<CExpression> e, const CDataType &dt) {
  QTV_ASSERT(e && "false");
  if (auto *a = dyn_cast<CAssignExpression>(e.get())) {
    SetLValueDataType(a->Left.get(), dt);
  } else if (auto *acc = dyn_cast<CArrayAccessLValue>(e.get())) {
    SetLValueDataType(acc->VarDef.get(), dt);
    SetLValueDataType(acc->VarUse.get(), dt);
  } else if (auto *sa = dyn_cast<CStructAccess>(e.get())) {
    SetLValueDataType(sa->Exp.get(), dt);
  } else if (!dyn_cast<CVariableRef>(e.get())) {
    QTV_ASSERT(false && "false");
    return;
  }
  e->getDT() = dt;
}

} // namespace CalcFormat
