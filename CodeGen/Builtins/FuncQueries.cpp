#include "CodeGen/Builtins/FuncQueries.h"

#include <iostream>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/Calc_Val.h"
#include "CodeGen/Ops/Calc_ValRange.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;

namespace {

CDataType doubleType() { return CDataType::makeDouble(); }

// Outside the lattice propagation an operand with side effects must still
// run, so its query cannot be folded away.
bool mayFold(COperator *node, CalcFormat::ICalcFormat &calc) {
  return calc.isSCC() || getSideEffects(node->Child[0].get()) == SideEffects_No;
}

dim_t constNDim(COperator *node) {
  dim_t n = node->Child[0]->getSize().getConstNDim(true);
  QTV_ASSERT_NODE(n >= 0 && n < 128 && "dim < 128", node);
  return n;
}

} // namespace

// ---- size ----

void CFunc_Size::Init(COperator *node) {
  CFunc::Init(node);
  QTV_ASSERT_NODE((node->Child.size() == 1 || node->Child.size() == 2) && "false", node);
  Flag = node->Child.size() == 2;
}

CDataType CFunc_Size::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return doubleType();
}

void CFunc_Size::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  if (Flag) {
    calc.ref().setConstDimension(1, 1);
    return;
  }
  dim_t n = calc.getNDim(node->Child[0].get());
  if (n < 0)
    return calc.RaiseError();
  calc.ref().setConstDimension(1, n);
}

std::optional<dim_t> CFunc_Size::getSizeDim(COperator *node, CalcFormat::ICalcFormat &calc) {
  if (!Flag)
    return dim_t(-1);
  auto v = calc.getValRef(node->Child[1].get(), false);
  auto c = v ? get_constant(v) : nullptr;
  if (!c)
    return std::nullopt;
  return dim_t(c->getInt64() - 1);
}

CValRange CFunc_Size::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  auto d = getSizeDim(node, calc);
  if (!Flag || !d)
    return CValRange();
  CalcFormat::CalcValRange_SizeDim(node->Child[0].get(), int(*d), calc);
  return calc.ref();
}

bool CFunc_Size::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  calc.SCCRecalcBottom();
  if (!mayFold(node, calc))
    return true;
  CExpression *x = node->Child[0].get();
  if (Flag) {
    if (auto d = getSizeDim(node, calc); d && *d >= 0)
      CalcFormat::CalcVal_SizeDim(x, int(*d), calc);
    return true;
  }
  if (!calc.hasSize(x))
    return true;
  const CSize &s = calc.getSize(x);
  if (s.Type == CSize::SizeType_Unknown || s.Type == CSize::SizeType_NDim)
    return true;
  exp_ptr row = s.getExp();
  if (row && (calc.Mode != 0 || is_constant(row)))
    calc.ref() = make_sizecastopt(MatrixAST::clone(row));
  return true;
}

bool CFunc_Size::ConstPropagation_IgnoreChild(size_t index) { return index == 0; }

void CFunc_Size::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &, COperator *node) {
  if (!Flag)
    return;
  CalcFormat::ICalcSize_InPlace calc(
      f, std::static_pointer_cast<CExpression>(node->shared_from_this()), 0, std::cerr);
  auto d = getSizeDim(node, calc);
  // A dimension counts from 1.
  if (!d || *d < 0)
    MatrixFunc::RaiseError_ParamConst(node->Child[1]->Pos, OpName, 2);
  Dim = *d;
}

void CFunc_Size::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                         std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  exp_ptr x = node->Child[0].ptr();
  if (Flag) {
    QTV_ASSERT_NODE(Dim < 128 && "dim < 128", node.get());
    slot = make_sizecastopt(callback.LoopifySize(x, Dim));
    return;
  }
  std::vector<exp_ptr> extents;
  for (dim_t i = 0; i < constNDim(node.get()); ++i)
    extents.push_back(make_sizecastopt(callback.LoopifySize(x, i)));
  auto row = make_node<CMatrixData>(node->Pos, extents, doubleType());
  slot = callback.Loopify(indices, row);
}

unsigned CFunc_Size::LoopifyExpComplexityOp(COperator *) { return 0; }

int CFunc_Size::Loopify_GetChildExecCount(size_t) { return 0; }

// ---- length, numel ----

CDataType CFunc_ReduceSize::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return doubleType();
}

void CFunc_ReduceSize::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange CFunc_ReduceSize::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CalcFormat::CalcValRange_ReduceSize(node->Child[0].get(), Op, calc);
  return calc.ref();
}

bool CFunc_ReduceSize::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  if (!mayFold(node, calc))
    return true;
  CalcFormat::CalcVal_ReduceSize(node->Child[0].get(), Op, calc);
  // Constant extents give a scalar expression; the call's value is a
  // 1 x 1 matrix, as that of "size" with a dimension is.
  exp_ptr &v = calc.ref();
  if (v &&
      (std::dynamic_pointer_cast<CConstantReal>(v) || MatrixOperators::isop_scalar_binary(v.get())))
    v = make_matrix(v);
  return true;
}

bool CFunc_ReduceSize::ConstPropagation_IgnoreChild(size_t) { return true; }

void CFunc_ReduceSize::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void CFunc_ReduceSize::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &,
                               std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  exp_ptr x = node->Child[0].ptr();
  std::vector<exp_ptr> extents;
  for (dim_t i = 0; i < constNDim(node.get()); ++i)
    extents.push_back(callback.LoopifySize(x, i));
  slot = make_sizecastopt(MatrixOperators::makeop_scalar_reducevec(node->Pos, Op, extents));
}

unsigned CFunc_ReduceSize::LoopifyExpComplexityOp(COperator *) { return 0; }

int CFunc_ReduceSize::Loopify_GetChildExecCount(size_t) { return 0; }
