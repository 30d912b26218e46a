#include "CodeGen/Builtins/FuncConstruct.h"

#include <cmath>
#include <iostream>
#include <optional>

#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Driver/Assert.h"
#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/Calc.h"
#include "CodeGen/Types/Calc_Size.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;
using MatrixOperators::exp_ptr;
namespace SO = ScalarOperators;

namespace {

exp_ptr selfOf(COperator *node) {
  return std::static_pointer_cast<CExpression>(node->shared_from_this());
}

// The zero-based dimension that a dimension argument's value v names;
// nothing for a value that names none.
std::optional<dim_t> dimensionFromValue(double v) {
  if (!(v >= 1) || v != std::floor(v) || v > 1e9)
    return std::nullopt;
  return dim_t(v - 1);
}

} // namespace

// ---- CFunc_ReduceDim ----

namespace {

// The dimension a reduction runs along: -1 over all elements, nothing while
// it is not known. The dimension argument is read through `calc` or, with
// `direct`, from the tree.
std::optional<dim_t> reduceDimension(CFunc_ReduceDim &self, COperator *node,
                                     CalcFormat::ICalcFormat &calc, CalcFormat::EStrict strict,
                                     bool direct) {
  if (node->Child.size() == 1) {
    if (self.Language == Language_Scilab)
      return dim_t(-1);
    if (self.Language != Language_Matlab)
      return std::nullopt;
    auto d = CalcFormat::Matlab_GetFirstNonSingleton(calc, node->Child[0].get(), strict);
    if (d && *d >= 0)
      return d;
    if (strict == CalcFormat::Strict_Warn)
      QTVError::Error.Raise(node->Pos, CalcFormat::ErrorInfo_FirstNonSingleton);
    return std::nullopt;
  }
  if (node->Child.size() != 2)
    return std::nullopt;
  std::shared_ptr<CConstantReal> c;
  if (direct)
    c = get_constant(node->Child[1].ptr());
  else if (auto v = calc.getValRef(node->Child[1].get(), false))
    c = get_constant(v);
  if (!c && strict == CalcFormat::Strict_Warn)
    c = get_constant(self.GetParameterConst(1, node));
  if (!c)
    return std::nullopt;
  auto d = dimensionFromValue(c->getDouble());
  if (!d) {
    // A dimension is a positive integer.
    if (strict == CalcFormat::Strict_Warn)
      MatrixFunc::RaiseError_ParamInvalid(node->Child[1]->Pos, self.name, 2);
    return std::nullopt;
  }
  QTV_ASSERT_NODE(*d < 128 && "dim < 128", node);
  return d;
}

} // namespace

std::shared_ptr<MatrixOperators::IOp> CFunc_ReduceDim::cloneOp() const {
  auto copy = MatrixOperators::make_op<CFunc_ReduceDim>(*this);
  if (Init)
    copy->Init = MatrixAST::clone(Init);
  return copy;
}

CDataType CFunc_ReduceDim::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                        ELanguage lang) {
  CDataType a = types[0], b = types[0];
  CDataType t = Op->CalcDataType(node->Pos, a, b, lang);
  if (OutType == OutType_Double && t.isValid() && t.Type != CDataType::DataType_Float) {
    // A complex sum stays complex.
    bool complex = t.Complex;
    t = CDataType::makeDouble();
    t.Complex = complex;
  }
  return t;
}

void CFunc_ReduceDim::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  if (node->Child.size() == 1 && Language == Language_Scilab) {
    calc.ref().setConstDimension(1, 1);
    return;
  }
  dim_t n = calc.getNDim(node->Child[0].get());
  QTV_ASSERT_NODE(n < 128 && "dim < 128", node);
  calc.ref().NDim = n;
  if (auto r = GetReplaceOperator(node, calc, CalcFormat::Strict_Assume))
    return r->CalcSize(node, calc);
  calc.RaiseError();
}

CValRange CFunc_ReduceDim::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *x = node->Child[0].get();
  if (Op == SO::Min || Op == SO::Max)
    return calc.hasValRange(x) ? calc.getValRange(x) : CValRange();
  if (auto r = GetReplaceOperator(node, calc, CalcFormat::Strict_Assume))
    return r->CalcValRange(node, calc);
  return CValRange();
}

std::shared_ptr<MatrixOperators::IOp>
CFunc_ReduceDim::GetReplaceOperator(COperator *node, CalcFormat::ICalcFormat &calc,
                                    CalcFormat::EStrict strict) {
  auto d = reduceDimension(*this, node, calc, strict, false);
  if (!d)
    return nullptr;
  if (*d < 0)
    return MatrixOperators::makeop_reduce(Op, Init, nullptr);
  return MatrixOperators::makeop_reduce1dim(Op, Init, *d);
}

exp_ptr CFunc_ReduceDim::getChildCast(COperator *node, ELanguage lang) {
  exp_ptr x = node->Child[0].ptr();
  const CDataType &dt = node->getDT();
  if (!dt.isValid())
    return x;
  return MatrixOperators::makeop_typecast_opt(x, dt, lang, SO::CastRound_Default);
}

bool CFunc_ReduceDim::replace(exp_ptr &slot, COperator *node, std::shared_ptr<CFunction> f,
                              ELanguage lang, CalcFormat::EStrict strict) {
  CalcFormat::ICalcSize_InPlace calc(f, selfOf(node), 0, std::cerr);
  auto d = reduceDimension(*this, node, calc, strict, true);
  if (!d)
    return false;
  exp_ptr child = getChildCast(node, lang);
  exp_ptr init = Init ? MatrixAST::clone(Init) : nullptr;
  if (*d < 0)
    slot = MatrixOperators::makeop_reduce(node->Pos, Op, init, child, nullptr);
  else
    slot = MatrixOperators::makeop_reduce1dim(node->Pos, Op, init, child, *d);
  return true;
}

bool CFunc_ReduceDim::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                       const SConstPropagationOptions &options) {
  // Until the data type is known the conversion to a double result could
  // not be placed.
  if (OutType == OutType_Double && !node->getDT().isValid())
    return false;
  return replace(slot, node.get(), options.Function, options.Language, CalcFormat::Strict_Unknown);
}

void CFunc_ReduceDim::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot, COperator *node) {
  ELanguage lang = f ? f->Language : Language;
  if (!replace(slot, node, f, lang, CalcFormat::Strict_Warn))
    QTV_ASSERT_NODE(false && "false", node);
}
