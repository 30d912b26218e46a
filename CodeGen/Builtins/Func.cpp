/*
 * Turns the arguments of built-in calls into constants and extents, and supplies default phase
 * hooks for operators that must be replaced before loops are generated. Count arguments take two
 * routes with the same clamping at zero: argumentExtent works out bounds during compilation, and
 * makeCountExtent builds the expression that computes the extent at run time. COp_ParamSize tries
 * to become an interval during constant propagation and again after the size phase, where failure
 * is reported as an error.
 */
#include "CodeGen/Builtins/Func.h"

#include <iostream>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/BuiltinAdapters.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;

namespace {

// Takes a zero-based index and reports it one-based: index 1 appears as parameter 2 in the
// message.
[[noreturn]] void raiseParam(const CPos &pos, const QTVError::CStaticInfo &info,
                             const std::string &func, uint64_t index) {
  QTVError::Error.Raise(
      pos, info, QTVError::SAttr().add("funcname", func).add("paramno", std::to_string(index + 1)),
      false);
  QTV_ASSERT(false && "an error never returns from the reporter");
}

} // namespace

std::shared_ptr<CExpression> CFunc::GetParameterConst(int index, plain_ptr<COperator> op) {
  exp_ptr arg = op->Child[size_t(index)].ptr();
  if (auto c = get_constant(arg))
    return c;
  // Folding may rewrite the tree it is given, so it runs on a clone and the call keeps its
  // argument as it was.
  exp_ptr copy = MatrixAST::clone(arg);
  MatrixFunc::runConstPropagation(nullptr, copy, std::cout);
  if (auto c = get_constant(copy))
    return c;
  raiseParam(op->Pos, ErrorInfo_ParamConst, name, uint64_t(index));
}

// The steps are floor, clamp, then cast: 2.7 gives 2, and -1.5 becomes -2 and then 0. The clamp
// must precede the cast because the size type is unsigned and cannot hold a negative count.
exp_ptr makeCountExtent(const CPos &pos, exp_ptr v) {
  namespace SO = ScalarOperators;
  const CDataType dbl = CDataType::makeDouble();
  exp_ptr d = MatrixOperators::makeop_typecast_opt(v, dbl, Language_Matlab, SO::CastRound_Default);
  exp_ptr whole = MatrixOperators::makeop_scalar_unary(pos, SO::Floor, d);
  // max(NaN, 0) is 0 (NaN is skipped), as is every negative count.
  exp_ptr n = MatrixOperators::makeop_scalar_binary(pos, SO::Max, whole, make_const(pos, 0, dbl),
                                                    Language_Unknown);
  return make_sizecast(n);
}

// Extent of a size argument, from its constant or its value range; a
// negative count is an empty extent.
CSizeInterval argumentExtent(CalcFormat::ICalcFormat &calc, CExpression *arg,
                             const std::string &func, size_t paramNo) {
  CSizeInterval r;
  // A value that is known but not constant falls through to the range test below.
  if (calc.hasVal(arg, false))
    if (auto c = get_constant(calc.getVal(arg, false))) {
      double v = std::floor(c->getDouble());
      // An extent past the index type is the program's fault (Octave: "out
      // of memory or dimension too large"), and NaN is none at all.
      if (std::isnan(v) || v >= 9223372036854775808.0)
        QTVError::Error.Raise(
            arg->Pos, ErrorInfo_ParamInvalid,
            QTVError::SAttr().add("funcname", func).add("paramno", std::to_string(paramNo + 1)),
            false);
      // The check above keeps v below 2^63, so this conversion is defined. A count of 3.9 was
      // floored to 3 and gives [3, 3]; -2 gives [0, 0].
      int64_t n = v > 0 ? int64_t(v) : 0;
      r.set(n, n);
      return r;
    }
  if (!calc.hasValRange(arg))
    return r;
  const CValRange &vr = calc.getValRange(arg);
  // With 0.0 as the first argument, std::max also turns a NaN bound into 0, since the comparison
  // is false.
  r.set_dbl(std::max(0.0, vr.Lower), std::max(0.0, vr.Upper));
  return r;
}

// ---- Replaced before loop generation ----

bool CFunc_ReplaceInCalcSize::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                               const SConstPropagationOptions &) {
  return false;
}

void CFunc_ReplaceInCalcSize::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *node) {
  // Fails whenever it is reached, so a subclass whose node can survive until here must override
  // this and fill the slot itself.
  QTV_ASSERT_NODE(false && "false", node);
}

unsigned CFunc_ReplaceInCalcSize::LoopifyExpComplexityOp(COperator *node) {
  QTV_ASSERT_NODE(false && "false", node);
  return 0;
}

void CFunc_ReplaceInCalcSize::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t,
                                           exp_list &, ILoopifyCallback &) {
  QTV_ASSERT_NODE(false && "false", node);
}

// ---- Size arguments of pragma built-ins ----

namespace {
CDataType sizeType() { return CDataType().setSizeType(); }
} // namespace

bool COp_ParamSize::Calculate(std::shared_ptr<CFunction> func, exp_ptr &node,
                              plain_ptr<COperator> op, bool raise) {
  exp_ptr arg = op->Child[0].ptr();
  MatrixFunc::runConstPropagation(func, arg, std::cerr);
  // Folding replaces only the local pointer, so a new node has to be stored back for the operator
  // to keep the folded argument.
  if (arg.get() != op->Child[0].get())
    op->Child[0] = arg;
  if (auto range = std::dynamic_pointer_cast<CColonVector>(arg)) {
    // The step does not matter: the interval spans begin to end.
    auto lo = get_constant(range->Start.ptr()), up = get_constant(range->Stop.ptr());
    if (lo && up) {
      // 1:2:8 becomes the interval from 1 to 8, although its last element is 7. Assigning node may
      // release the operator, so op is not used afterwards.
      node = make_node<CAllInterval>(range->Pos, make_sizecast(MatrixAST::clone(lo)),
                                     make_sizecast(MatrixAST::clone(up)));
      return true;
    }
  }
  if (auto c = get_constant(arg)) {
    // A single constant 4 becomes the interval from 4 to 4; two clones give each end a node of its
    // own.
    node = make_node<CAllInterval>(c->Pos, make_sizecast(MatrixAST::clone(c)),
                                   make_sizecast(MatrixAST::clone(c)));
    return true;
  }
  if (raise)
    raiseParam(op->Pos, ErrorInfo_ParamSize, funcName, paramIndex);
  return false;
}

void COp_ParamSize::Init(COperator *node) {
  node->getSize().setType(CSize::SizeType_Scalar);
  node->getDT() = sizeType();
}

// The copy carries funcName and paramIndex, so an error raised from a cloned node still names the
// same argument.
std::shared_ptr<MatrixOperators::IOp> COp_ParamSize::cloneOp() const {
  return MatrixOperators::make_op<COp_ParamSize>(*this);
}

CDataType COp_ParamSize::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return sizeType();
}

void COp_ParamSize::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setType(CSize::SizeType_Scalar);
}

CValRange COp_ParamSize::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool COp_ParamSize::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                     const SConstPropagationOptions &options) {
  // A failed attempt is silent here, because the argument may still become constant before
  // PostCalcSize.
  return Calculate(options.Function, slot, node.get(), false);
}

void COp_ParamSize::PostSCC(std::shared_ptr<CFunction>, COperator *) {}

void COp_ParamSize::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot, COperator *node) {
  // This is the last attempt: the result can be ignored because a non-constant argument raises
  // instead of returning false.
  Calculate(f, slot, node, true);
}

unsigned COp_ParamSize::LoopifyExpComplexityOp(COperator *) { return 0; }
