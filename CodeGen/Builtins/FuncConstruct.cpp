#include "CodeGen/Builtins/FuncConstruct.h"

#include <limits>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
using MatrixOperators::exp_ptr;
namespace SO = ScalarOperators;

namespace {

exp_ptr selfOf(COperator *node) {
  return std::static_pointer_cast<CExpression>(node->shared_from_this());
}

// The zero-based dimension that a dimension argument's value v names (a
// whole number from 1 to 128); nothing for a value that names none.
std::optional<dim_t> dimensionFromValue(double v) {
  if (!(v >= 1 && v <= 128) || v != std::floor(v))
    return std::nullopt;
  return dim_t(v - 1);
}

} // namespace

// ---- CFunc_ReduceDim ----

namespace {

// The operand is known to be 0 x 0.
bool isEmptySquare(CalcFormat::ICalcFormat &calc, CExpression *x) {
  if (!calc.hasSize(x) || calc.getSize(x).isScalar())
    return false;
  CSizeIntervalVec iv = calc.getSize(x).getConstInterval(false);
  if (iv.size() < 2)
    return false;
  for (size_t d = 0; d < iv.size(); ++d)
    if (!iv[d].isSingle() || iv[d].Min != (d < 2 ? 0 : 1))
      return false;
  return true;
}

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
    // sum([]) is 0 and all([]) true: a 0 x 0 operand reduces whole. Its
    // minimum and maximum are empty, which the reduction along its first
    // extent gives.
    if (self.Op != SO::Min && self.Op != SO::Max && isEmptySquare(calc, node->Child[0].get()))
      return dim_t(-1);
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
  else if (auto v = calc.getValRef(node->Child[1].get(), true))
    c = get_constant(v);
  if (!c && strict == CalcFormat::Strict_Warn)
    c = get_constant(self.GetParameterConst(1, node));
  if (!c)
    return std::nullopt;
  auto d = dimensionFromValue(c->getDouble());
  // A constant that names no dimension stays wrong: no need to wait.
  if (!d)
    MatrixFunc::RaiseError_ParamInvalid(node->Child[1]->Pos, self.name, 2);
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
  if (node->Child.size() == 2) {
    // Outside the propagation a dimension argument that is not constant
    // stays so: that is the call's fault, not a shape left open.
    if (!calc.isSCC())
      GetParameterConst(1, node);
    // Until then any one extent may become 1, so that the end of the size
    // phase can name the argument.
    CExpression *x = node->Child[0].get();
    if (calc.hasSize(x)) {
      const CSize &s = calc.getSize(x);
      CSizeIntervalVec iv = s.isScalar() ? CSizeIntervalVec() : s.getConstInterval(false);
      if (!iv.empty()) {
        for (auto &e : iv)
          e.set(std::min<int64_t>(e.Min, 1), std::max<int64_t>(e.Max, 1));
        calc.ref().setConstRangeDimension(iv);
        return;
      }
    }
  }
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
  // A logical operand is the comparison with 0: a cast to bool would be
  // dropped again where it does not change the reduction's type, and the
  // run-time library combines only logical values.
  // MATLAB's any ignores NaN: a real floating element counts where its
  // magnitude is above 0, which NaN is not.
  const CDataType &xt = x->getDT();
  if (dt.Type == CDataType::DataType_Bool && Op == SO::LogicalOrStrict && lang == Language_Matlab &&
      xt.isValid() && xt.Type == CDataType::DataType_Float && !xt.Complex)
    return MatrixOperators::makeop_comp_binary(
        x->Pos, SO::Greater, MatrixOperators::makeop_comp_unary(x->Pos, SO::Abs, x),
        make_matrix(make_constdbl(x->Pos, 0)));
  if (dt.Type == CDataType::DataType_Bool && xt.isValid() && xt.Type != CDataType::DataType_Bool)
    return MatrixOperators::makeop_comp_binary(x->Pos, SO::NotEqual, x,
                                               make_matrix(make_constdbl(x->Pos, 0)));
  return MatrixOperators::makeop_typecast_opt(x, dt, lang, SO::CastRound_Default);
}

bool CFunc_ReduceDim::replace(exp_ptr &slot, COperator *node, std::shared_ptr<CFunction> f,
                              ELanguage lang, CalcFormat::EStrict strict) {
  CalcFormat::ICalcSize_InPlace calc(f, selfOf(node), 0, std::cerr);
  auto d = reduceDimension(*this, node, calc, strict, true);
  if (!d)
    return false;
  exp_ptr child = getChildCast(node, lang);
  // Along a dimension beyond the operand's each slice is one element.
  const CSize &size = node->Child[0]->getSize();
  if (*d >= 2 && size.Type != CSize::SizeType_Unknown && *d >= size.getConstNDim(false) &&
      size.getConstNDim(false) >= 0) {
    slot = child;
    return true;
  }
  exp_ptr init = Init ? MatrixAST::clone(Init) : nullptr;
  // A floating minimum or maximum starts from NaN, which every number
  // replaces, so that only an all-NaN slice gives NaN.
  const CDataType &dt = node->getDT();
  if ((Op == SO::Min || Op == SO::Max) && dt.Type == CDataType::DataType_Float)
    init = make_const(node->Pos, std::nan(""), dt);
  // A sum or product of integers of up to 32 bits in their own class runs
  // in double and is converted once at the end: MATLAB saturates there,
  // Scilab wraps around, as its own sum does. Step by step the reduction
  // would saturate every partial result.
  const bool viaDouble = (Language == Language_Matlab || Language == Language_Scilab) &&
                         (Op == SO::Add || Op == SO::Mul) && dt.Type == CDataType::DataType_Int &&
                         dt.Bits <= 32;
  if (viaDouble)
    child = MatrixOperators::makeop_typecast_opt(child, CDataType::makeDouble(), lang,
                                                 SO::CastRound_Default);
  if (*d < 0)
    slot = MatrixOperators::makeop_reduce(node->Pos, Op, init, child, nullptr);
  else
    slot = MatrixOperators::makeop_reduce1dim(node->Pos, Op, init, child, *d);
  if (viaDouble)
    slot = MatrixOperators::makeop_typecast(node->Pos, slot, dt, SO::CastRound_Default);
  return true;
}

bool CFunc_ReduceDim::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                       const SConstPropagationOptions &options) {
  // Until the data type is known the conversion of the operand to it
  // could not be placed.
  if (!node->getDT().isValid())
    return false;
  return replace(slot, node.get(), options.Function, options.Language, CalcFormat::Strict_Unknown);
}

void CFunc_ReduceDim::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot, COperator *node) {
  ELanguage lang = f ? f->Language : Language;
  if (!replace(slot, node, f, lang, CalcFormat::Strict_Warn))
    QTV_ASSERT_NODE(false && "false", node);
}

// ---- CFunc_MatrixConstruct ----

namespace {

exp_ptr fillOf(COperator *node) { return node->OpParam[0].ptr(); }

// class(x) as the class argument: its text is known only once x's type is.
bool isClassQuery(const exp_ptr &e) {
  auto *n = dyn_cast<COperator>(e.get());
  return n && dynamic_cast<CFunc_DataTypeName *>(n->Op.get());
}

} // namespace

void CFunc_MatrixConstruct::Init(COperator *node) {
  CFunc::Init(node);
  if (Language != Language_Matlab || node->OpParam.empty())
    return;
  size_t n = node->Child.size();
  if (n >= 2 && MatrixFunc::IsParameterKey(node->Child[n - 2].ptr(), "like")) {
    node->OpParam[0] =
        MatrixOperators::makeop_typecastlike(node->Pos, fillOf(node), node->Child[n - 1].ptr());
    node->Child.resize(n - 2);
    return;
  }
  if (n >= 1 && MatrixFunc::IsParameterString(node->Child[n - 1].ptr())) {
    exp_ptr cls = node->Child[n - 1].ptr();
    CDataType dt = MatrixFunc::GetParameterDataTypeStr(name, cls->Pos, n - 1, cls, true);
    node->OpParam[0] =
        MatrixOperators::makeop_typecast(node->Pos, fillOf(node), dt, SO::CastRound_Default);
    node->Child.resize(n - 1);
    return;
  }
  if (n >= 1 && isClassQuery(node->Child[n - 1].ptr())) {
    // The fill takes the class the text names, as cast(fill, class(x)) does.
    exp_ptr cls = node->Child[n - 1].ptr();
    auto named = make_node<COperator>(cls->Pos, nullptr, std::vector<exp_ptr>{cls});
    named->SetOp(
        MatrixOperators::make_op<CFunc_ClassName>(name + ".classname", int32_t(n - 1), name));
    node->OpParam[0] = MatrixOperators::makeop_typecastlike(node->Pos, fillOf(node), named);
    node->Child.resize(n - 1);
  }
}

CExpression *CFunc_MatrixConstruct::shapeSource(CExpression *e) {
  // The operand count first: the class test of the function costs more, and
  // most operators have two operands.
  auto *node = dyn_cast<COperator>(e);
  if (!node || node->Child.size() != 1)
    return nullptr;
  auto *self = dynamic_cast<CFunc_MatrixConstruct *>(node->Op.get());
  if (!self || self->Language != Language_Matlab)
    return nullptr;
  auto *arg = dyn_cast<COperator>(node->Child[0].get());
  auto *size = arg ? dynamic_cast<CFunc_Size *>(arg->Op.get()) : nullptr;
  if (!size || size->Flag || arg->Child.size() != 1)
    return nullptr;
  return arg->Child[0].get();
}

CDataType CFunc_MatrixConstruct::CalcDataType(std::vector<CDataType> &, COperator *node,
                                              ELanguage) {
  return fillOf(node)->getDT();
}

CDataType CFunc_MatrixConstruct::CalcDataType(COperator *node, CalcFormat::ICalcDataType &calc) {
  exp_ptr fill = fillOf(node);
  return calc.hasDT(fill.get()) ? calc.getDT(fill.get()) : fill->getDT();
}

void CFunc_MatrixConstruct::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  const size_t n = node->Child.size();
  if (n == 0) {
    calc.ref().setConstDimension(1, 1);
    return;
  }
  CSizeIntervalVec dims;
  if (n == 1) {
    CExpression *arg = node->Child[0].get();
    if (Language == Language_Scilab) {
      // The shape of the argument.
      calc.copy(arg);
      return;
    }
    if (!calc.hasSize(arg)) {
      calc.SCCRecalcBottom();
      return;
    }
    const CSize &s = calc.getSize(arg);
    auto scalar = s.isScalar() ? std::optional<bool>(true) : s.isMatrixScalarOptional(false);
    if (!scalar) {
      calc.SCCRecalcBottom();
      return;
    }
    if (*scalar) {
      CSizeInterval e = argumentExtent(calc, arg, name, 0);
      dims = {e, e};
    } else if (CExpression *y = shapeSource(node); y && calc.hasSize(y)) {
      // ones(size(y)): y's extents, each with its own bounds, as many as
      // size reports.
      auto iv = calc.getSize(y).getConstInterval(false);
      auto n = s.getConstInterval(false);
      if (n.size() < 2 || n[1].Min != n[1].Max || n[1].Max > int64_t(iv.size())) {
        calc.SCCRecalcBottom();
        return;
      }
      dims.assign(iv.begin(), iv.begin() + n[1].Max);
    } else {
      dims = CalcFormat::getSizeIntervalVecFromExp(arg, calc);
      for (auto &d : dims)
        if (d.Min < 0)
          d.set(0, std::max<int64_t>(d.Max, 0));
      if (dims.empty())
        return;
    }
  } else {
    for (size_t i = 0; i < node->Child.size(); ++i)
      dims.push_back(argumentExtent(calc, node->Child[i].get(), name, i));
    // Scilab has one empty matrix, 0 x 0: an extent that is zero leaves no
    // other, and one that may be zero may leave none.
    if (Language == Language_Scilab) {
      auto zero = [](const CSizeInterval &d) { return d.Min == 0; };
      const bool none =
          std::any_of(dims.begin(), dims.end(), [](const CSizeInterval &d) { return d.Max == 0; });
      if (std::any_of(dims.begin(), dims.end(), zero))
        for (auto &d : dims)
          d.set(0, none ? 0 : d.Max);
    }
  }
  CSizeConstVec c = dims.getConstVec();
  if (c.size() == dims.size())
    calc.ref().setConstDimension(c);
  else
    calc.ref().setConstRangeDimension(dims);
}

CValRange CFunc_MatrixConstruct::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  exp_ptr fill = fillOf(node);
  if (calc.hasValRange(fill.get()))
    return calc.getValRange(fill.get());
  return fill->getVR();
}

bool CFunc_MatrixConstruct::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                             const SConstPropagationOptions &) {
  if (!node->getSize().isConst())
    return false;
  // A fill with side effects (rand's draw) is evaluated once per element,
  // so it cannot become one replicated value.
  if (MatrixAST::getSideEffects(fillOf(node.get()).get()) != SideEffects_No)
    return false;
  // A fill folded to a constant (randi(1) draws only 1) is a 1x1 matrix
  // already: its element fills the new one.
  exp_ptr fill = fillOf(node.get());
  if (auto whole = dyn_pointer_cast<CMatrix>(fill))
    fill = whole->Data.ptr();
  auto m = make_matrix(MatrixAST::clone(fill));
  m->Pos = node->Pos;
  m->getSize() = MatrixAST::clone(node->getSize());
  m->getDT() = node->getDT();
  m->getVR() = node->getVR();
  slot = m;
  return true;
}

void CFunc_MatrixConstruct::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *node) {
  // A class name held in a variable is text, not an extent: its character
  // codes must not become dimensions.
  if (Language != Language_Matlab)
    return;
  for (size_t i = 0; i < node->Child.size(); ++i)
    if (node->Child[i]->getDT().Type == CDataType::DataType_Char)
      MatrixFunc::RaiseError_ParamInvalid(node->Pos, name, i + 1);
}

void CFunc_MatrixConstruct::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node,
                                    MatrixOperators::exp_list &indices, std::shared_ptr<CFunction>,
                                    ILoopifyCallback &callback) {
  slot = callback.Loopify(indices, MatrixAST::clone(fillOf(node.get())));
}

exp_ptr CFunc_MatrixConstruct::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                           ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(dim < 128 && "dim < 128", node.get());
  const size_t n = node->Child.size();
  if (n == 0)
    return make_constsize(node->Pos, 1);
  if (n == 1 && Language == Language_Scilab)
    return callback.LoopifySize(node->Child[0].ptr(), dim);
  MatrixOperators::exp_list at = {make_constsize(CPos(), 0), make_constsize(CPos(), 0)};
  if (n >= 2) {
    if (size_t(dim) >= n)
      return make_constsize(node->Pos, 1);
    auto extentOf = [&](size_t k) {
      return makeCountExtent(node->Pos,
                             callback.Loopify(at, MatrixAST::clone(node->Child[k].ptr())));
    };
    exp_ptr extent = extentOf(size_t(dim));
    if (Language != Language_Scilab)
      return extent;
    // Scilab's empty matrix is 0 x 0: any other extent that may be zero
    // empties this one when it is.
    for (size_t j = 0; j < n; ++j) {
      if (j == size_t(dim) || node->Child[j]->getVR().Lower >= 1)
        continue;
      exp_ptr some = MatrixOperators::makeop_scalar_binary(
          node->Pos, SO::Min, extentOf(j), make_constsize(node->Pos, 1), Language_Unknown);
      extent =
          MatrixOperators::makeop_scalar_binary(node->Pos, SO::Mul, extent, some, Language_Unknown);
    }
    return extent;
  }
  exp_ptr arg = node->Child[0].ptr();
  if (!arg->getSize().isScalar() && arg->getSize().isMatrixScalarOptional(false) != true) {
    // A size vector: its element `dim`, 1 beyond its end.
    auto iv = arg->getSize().getConstInterval(false);
    if (iv.size() < 2 || iv[1].Max == CSizeInterval::Unbounded || dim >= iv[1].Max)
      return make_constsize(node->Pos, 1);
    at[1] = make_constsize(CPos(), dim);
  } else if (dim >= 2) {
    return make_constsize(node->Pos, 1);
  }
  return makeCountExtent(node->Pos, callback.Loopify(at, MatrixAST::clone(arg)));
}

unsigned CFunc_MatrixConstruct::LoopifyExpComplexityOp(COperator *node) {
  return unsigned(getExpComplexity(fillOf(node).get()));
}

// ---- CFunc_LinSpace ----

namespace {

// The hull of the ranges of the given operands; open while one is unknown.
CValRange hullOf(CalcFormat::ICalcValRange &calc, std::initializer_list<CExpression *> operands) {
  CValRange r;
  bool first = true;
  for (CExpression *e : operands) {
    if (!calc.hasValRange(e))
      return CValRange();
    const CValRange &v = calc.getValRange(e);
    if (first) {
      r = v;
      first = false;
      continue;
    }
    r.merge(v);
  }
  return r;
}

exp_ptr atOrigin(exp_ptr e, MatrixOperators::IOp::ILoopifyCallback &callback) {
  MatrixOperators::exp_list at = {make_constsize(CPos(), 0), make_constsize(CPos(), 0)};
  return callback.Loopify(at, MatrixAST::clone(e));
}

exp_ptr binop(const CPos &pos, SO::CBinaryOp *op, exp_ptr a, exp_ptr b) {
  return MatrixOperators::makeop_scalar_binary(pos, op, std::move(a), std::move(b),
                                               Language_Unknown);
}

// The product of the extents of every dimension of `e`.
exp_ptr elementCount(const CPos &pos, exp_ptr e, MatrixOperators::IOp::ILoopifyCallback &callback) {
  dim_t n = std::max<dim_t>(2, e->getSize().getConstNDim(false));
  std::vector<exp_ptr> extents;
  for (dim_t d = 0; d < n; ++d)
    extents.push_back(callback.LoopifySize(e, d));
  return MatrixOperators::makeop_scalar_reducevec(pos, SO::Mul, extents);
}

// Minimums and maximums multiplied, saturating at the unbounded maximum.
CSizeInterval countInterval(const CSizeIntervalVec &iv) {
  double lo = 1, up = 1;
  for (const auto &e : iv) {
    lo *= double(e.Min);
    up *= double(e.Max);
  }
  auto sat = [](double v) {
    return v >= 9223372036854775808.0 ? CSizeInterval::Unbounded : int64_t(v);
  };
  CSizeInterval r;
  r.set(sat(lo), sat(up));
  return r;
}

} // namespace

CDataType CFunc_LinSpace::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage) {
  return CDataType::mergeDataType(node->Pos, types[0], types[1], CDataType::TypeConv_Union, true);
}

void CFunc_LinSpace::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CSizeInterval cols = argumentExtent(calc, node->Child[2].get(), name, 2);
  CSizeInterval one;
  one.set(1, 1);
  CSizeIntervalVec dims = {one, cols};
  CSizeConstVec c = dims.getConstVec();
  if (c.size() == dims.size())
    calc.ref().setConstDimension(c);
  else
    calc.ref().setConstRangeDimension(dims);
}

CValRange CFunc_LinSpace::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  // The points run from a to b in either direction; between whole ends they
  // need not be whole.
  CValRange r = hullOf(calc, {node->Child[0].get(), node->Child[1].get()});
  r.Modulo = std::numeric_limits<double>::quiet_NaN();
  return r;
}

bool CFunc_LinSpace::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                      const SConstPropagationOptions &) {
  return false;
}

void CFunc_LinSpace::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void CFunc_LinSpace::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node,
                             MatrixOperators::exp_list &indices, std::shared_ptr<CFunction>,
                             ILoopifyCallback &callback) {
  const CPos &pos = node->Pos;
  const CDataType t = node->getDT();
  // Integer points come from double arithmetic and convert once: in their
  // own type b - a would saturate (uint8 from 10 down to 0).
  const bool floating = t.Type == CDataType::DataType_Float;
  CDataType w = floating ? t : CDataType::makeDouble();
  if (!floating)
    w.Complex = t.Complex;
  auto cast = [&](exp_ptr e) {
    return MatrixOperators::makeop_typecast(pos, e, w, SO::CastRound_Default);
  };
  exp_ptr a = cast(atOrigin(node->Child[0].ptr(), callback));
  exp_ptr b = cast(atOrigin(node->Child[1].ptr(), callback));
  exp_ptr count = makeCountExtent(pos, atOrigin(node->Child[2].ptr(), callback));
  exp_ptr j = indices.size() > 1 ? indices[1] : make_constsize(pos, 0);
  // The last point is b itself: with one point there is nothing to divide.
  exp_ptr last = binop(pos, SO::Equal,
                       binop(pos, SO::Add, MatrixAST::clone(j), make_constsize(pos, 1)), count);
  exp_ptr steps = binop(pos, SO::Sub, cast(MatrixAST::clone(count)), make_const(pos, 1, w));
  exp_ptr width = binop(pos, SO::Sub, MatrixAST::clone(b), MatrixAST::clone(a));
  // The multiple of the width first, then one division: 3/10 of the way
  // from 0 to 1 is 0.3 itself, as MATLAB gives it; integer points round
  // once, from the exact multiple.
  exp_ptr offset = binop(pos, SO::DivRound, binop(pos, SO::Mul, width, cast(j)), steps);
  exp_ptr point =
      MatrixOperators::makeop_scalar_inlineif(pos, last, b, binop(pos, SO::Add, a, offset));
  slot = floating ? point : MatrixOperators::makeop_typecast(pos, point, t, SO::CastRound_Default);
}

exp_ptr CFunc_LinSpace::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                    ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(dim < 2 && "dim < 2", node.get());
  if (dim == 0)
    return make_constsize(node->Pos, 1);
  return makeCountExtent(node->Pos, atOrigin(node->Child[2].ptr(), callback));
}

unsigned CFunc_LinSpace::LoopifyExpComplexityOp(COperator *) { return 6; }

// ---- CFunc_Toeplitz ----

CDataType CFunc_Toeplitz::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage) {
  return CDataType::mergeDataTypeMulti(node->Pos, types, CDataType::TypeConv_Union, true);
}

void CFunc_Toeplitz::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CExpression *c = node->Child[0].get();
  CExpression *r = node->Child.size() > 1 ? node->Child[1].get() : c;
  if (!calc.hasSize(c) || !calc.hasSize(r)) {
    calc.SCCRecalcBottom();
    return;
  }
  CSizeIntervalVec dims = {countInterval(calc.getSize(c).getConstInterval(false)),
                           countInterval(calc.getSize(r).getConstInterval(false))};
  CSizeConstVec k = dims.getConstVec();
  if (k.size() == dims.size())
    calc.ref().setConstDimension(k);
  else
    calc.ref().setConstRangeDimension(dims);
}

CValRange CFunc_Toeplitz::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  if (node->Child.size() == 1)
    return hullOf(calc, {node->Child[0].get()});
  return hullOf(calc, {node->Child[0].get(), node->Child[1].get()});
}

bool CFunc_Toeplitz::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                      const SConstPropagationOptions &) {
  return false;
}

void CFunc_Toeplitz::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

exp_ptr CFunc_Toeplitz::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                    ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(dim >= 0 && "dim >= 0", node.get());
  if (dim >= 2)
    return make_constsize(node->Pos, 1);
  exp_ptr e = dim == 1 && node->Child.size() > 1 ? node->Child[1].ptr() : node->Child[0].ptr();
  return elementCount(node->Pos, e, callback);
}

void CFunc_Toeplitz::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node,
                             MatrixOperators::exp_list &indices, std::shared_ptr<CFunction> f,
                             ILoopifyCallback &callback) {
  const CPos &pos = node->Pos;
  exp_ptr i = make_sizecast(indices.size() > 0 ? indices[0] : make_constsize(pos, 0));
  exp_ptr j = make_sizecast(indices.size() > 1 ? indices[1] : make_constsize(pos, 0));
  auto element = [&](exp_ptr v, exp_ptr k) {
    return callback.Loopify(callback.Subscription2Index(k, v), v);
  };
  auto cl = [](const exp_ptr &e) { return MatrixAST::clone(e); };
  exp_ptr c = node->Child[0].ptr();
  if (node->Child.size() == 1) {
    // |i - j| without leaving the unsigned size type.
    exp_ptr k = MatrixOperators::makeop_scalar_inlineif(
        pos, binop(pos, SO::LessEqual, cl(i), cl(j)), binop(pos, SO::Sub, cl(j), cl(i)),
        binop(pos, SO::Sub, cl(i), cl(j)));
    exp_ptr el = element(c, k);
    const CDataType &dt = c->getDT();
    if (!dt.Complex) {
      slot = el;
      return;
    }
    // Below the diagonal the conjugate: the element is read once.
    auto tmp = f->getNewLocalVariableScalar(pos, "tmp", dt, {});
    auto use = [&] { return exp_ptr(make_node<CVariableRef>(pos, tmp, UseDef_Use)); };
    exp_ptr value = MatrixOperators::makeop_scalar_inlineif(
        pos, binop(pos, SO::LessEqual, cl(i), cl(j)), use(),
        MatrixOperators::makeop_scalar_unary(pos, SO::Conj, use()));
    auto l = make_node<CLambdaExpr>(pos, value);
    l->Stmts->Statements.push_back(make_assignstatement(pos, tmp, el));
    l->getSize().setType(CSize::SizeType_Scalar);
    slot = l;
    return;
  }
  exp_ptr r = node->Child[1].ptr();
  // Each position stays inside its own vector whichever branch is taken.
  exp_ptr above = binop(pos, SO::Less, cl(i), cl(j));
  exp_ptr kr = MatrixOperators::makeop_scalar_inlineif(
      pos, cl(above), binop(pos, SO::Sub, cl(j), cl(i)), make_constsize(pos, 0));
  exp_ptr kc = MatrixOperators::makeop_scalar_inlineif(pos, cl(above), make_constsize(pos, 0),
                                                       binop(pos, SO::Sub, cl(i), cl(j)));
  exp_ptr er = element(r, kr), ec = element(c, kc);
  const CDataType &dt = node->getDT();
  auto to = [&](exp_ptr e) {
    return MatrixOperators::makeop_typecast_opt(e, dt, Language_Matlab, SO::CastRound_Default);
  };
  slot = MatrixOperators::makeop_scalar_inlineif(pos, above, to(er), to(ec));
}

unsigned CFunc_Toeplitz::LoopifyExpComplexityOp(COperator *) { return 0; }

int CFunc_Toeplitz::Loopify_GetChildExecCount(size_t) { return 2; }
