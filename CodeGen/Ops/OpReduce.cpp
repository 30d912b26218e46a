#include "CodeGen/Ops/OpReduce.h"

#include <cmath>
#include <limits>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/LoopNest.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/OpCat.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpFor.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

namespace {

CDataType indexType() { return CDataType().setSizeType(); }

void assertMatrix(COperator *node) {
  QTV_ASSERT_NODE(!node->Child[0]->getSize().isScalar() && "!op->Child[0]->getSize().isScalar()",
                  node);
}

// A 1 x 1 real constant hidden in a wrapper or literal, else null.
std::shared_ptr<CConstantReal> scalarConstant(const exp_ptr &e) {
  if (auto c = get_constant(e))
    return c;
  if (auto md = dyn_pointer_cast<CMatrixData>(e))
    if (md->Data.size() == 1 && md->getShape().getNumElements() == 1)
      return get_constant(md->Data[0].ptr());
  return nullptr;
}

// The elements are scalar expressions that need no loop: no operand of
// scalar size reaches the loop nest.
bool isScalarSize(const exp_ptr &e) { return e->getSize().isScalar(); }

// The data type may hold NaN.
bool mayBeNaN(const CDataType &dt) {
  return !dt.isValid() || dt.Type == CDataType::DataType_Float ||
         dt.Type == CDataType::DataType_Fixed || dt.Type < CDataType::DataType_Float;
}

exp_ptr useOf(const CPos &pos, const std::shared_ptr<CVariable> &v) {
  return make_node<CVariableRef>(pos, v, UseDef_Use);
}

// Loop d of the nest runs over extent d of `x`; the loop variables, outermost
// first, index the element.
exp_list boundLoopNest(const std::vector<std::shared_ptr<CCRangeLoop>> &loops, const exp_ptr &x,
                       IOp::ILoopifyCallback &callback, const CPos &pos) {
  exp_list idx;
  for (size_t d = 0; d < loops.size(); ++d) {
    QTV_ASSERT(d < 128 && "dim < 128");
    loops[d]->setEnd(callback.LoopifySize(x, dim_t(d)));
    loops[d]->setWorstCaseTripCount_FromSize(x.get(), dim_t(d));
    idx.push_back(useOf(pos, loops[d]->getVar()));
  }
  return idx;
}

// The index of the first element.
exp_list zeroIndices(size_t n) {
  exp_list r;
  for (size_t i = 0; i < n; ++i)
    r.push_back(make_constsize(CPos(), 0));
  return r;
}

// Any grouping of the operands gives the same value (NaN included).
bool isReorderable(SO::CBinaryOp *op) {
  return op == SO::Min || op == SO::Max || op == SO::LogicalAndStrict ||
         op == SO::LogicalOrStrict || op == SO::LogicalAndSC || op == SO::LogicalOrSC ||
         op == SO::BitAnd || op == SO::BitOr;
}

// The unrolled form of an accumulation over a non-empty list of elements.
exp_ptr combineUnrolled(const CPos &pos, SO::CBinaryOp *op, const exp_ptr &init,
                        std::vector<exp_ptr> elems, const CDataType &dt) {
  // The initial value of min and max only stands for an empty operand (and
  // would swallow -Inf); elsewhere it leads, as in the accumulator loop.
  if (init && op != SO::Min && op != SO::Max)
    elems.insert(elems.begin(), MatrixAST::clone(init));
  exp_ptr r;
  if (isReorderable(op)) {
    r = makeop_scalar_reducevec(pos, op, elems);
  } else {
    // Rounding and saturation depend on the order: the loop's order stays.
    r = elems.front();
    for (size_t i = 1; i < elems.size(); ++i)
      r = makeop_scalar_binary(pos, op, r, elems[i], Language_Unknown);
  }
  return makeop_typecast_opt(pos, r, dt, Language_Unknown, SO::CastRound_Default);
}

// A floating min or max starts at NaN, which the first element replaces:
// a start at the largest finite value would hide -Inf and all-NaN operands.
exp_ptr accumulatorStart(const CPos &pos, SO::CBinaryOp *op, const exp_ptr &init,
                         const CDataType &dt) {
  if (op != SO::Min && op != SO::Max)
    return MatrixAST::clone(init);
  if (dt.Type == CDataType::DataType_Float && !dt.isComplex())
    return make_const(pos, std::numeric_limits<double>::quiet_NaN(), dt);
  // The NaN start of a reduction typed floating before the integer
  // conversion gave it a whole-number type: no such value holds NaN, and
  // its conversion would be 0. The type's own extreme is replaced by every
  // element.
  auto c = get_constant(init);
  if (c && std::isnan(c->getDouble()) && dt.isValid() && !dt.isComplex())
    return make_node<CSpecialConstant>(
        op == SO::Min ? CSpecialConstant::Type_MaxVal : CSpecialConstant::Type_MinVal, dt);
  return MatrixAST::clone(init);
}

// acc = op(acc, element) at the end of `body`.
void appendAccumulate(CBlock &body, const CPos &pos, SO::CBinaryOp *op,
                      const std::shared_ptr<CVariable> &acc, exp_ptr element) {
  body.Statements.push_back(make_assignstatement_cast(
      pos, acc,
      makeop_scalar_binary(pos, op, useOf(pos, acc), std::move(element), Language_Unknown)));
}

// tmp = start. A type's extreme takes its type from where it stands, so
// the assignment carries the accumulator's type itself.
std::shared_ptr<CAssignStatement>
assignStart(const CPos &pos, const std::shared_ptr<CVariable> &tmp, const exp_ptr &start) {
  auto st = make_assignstatement_cast(pos, tmp, start);
  if (dyn_cast<CSpecialConstant>(start.get()))
    st->Exp->getDT() = tmp->getDT();
  return st;
}

} // namespace

//---------------------------------------------------------- balanced combination

exp_ptr makeop_scalar_reducevec(const CPos &pos, SO::CBinaryOp *op,
                                const std::vector<exp_ptr> &list) {
  QTV_ASSERT(!list.empty() && "false");
  std::vector<exp_ptr> cur = list;
  while (cur.size() > 1) {
    std::vector<exp_ptr> next;
    for (size_t i = 0; i + 1 < cur.size(); i += 2)
      next.push_back(makeop_scalar_binary(pos, op, cur[i], cur[i + 1], Language_Unknown));
    if (cur.size() % 2)
      next.push_back(cur.back());
    cur.swap(next);
  }
  return cur.front();
}

namespace {

// One element is combined with nothing, but the result keeps the
// reduction's type (the sum of one logical value is a number).
exp_ptr reducedAlone(const CPos &pos, const exp_ptr &e, const CDataType &type) {
  if (!type.isValid() || !e->getDT().isValid() || e->getDT() == type)
    return e;
  return makeop_typecast_opt(pos, e, type, Language_Unknown, SO::CastRound_Default);
}

} // namespace

exp_ptr makeop_scalar_reducevec(const CPos &pos, SO::CBinaryOp *op,
                                const std::vector<exp_ptr> &list, int32_t value,
                                const CDataType &type) {
  if (list.empty())
    return make_const(pos, value, type);
  if (list.size() == 1)
    return reducedAlone(pos, list[0], type);
  return makeop_scalar_reducevec(pos, op, list);
}

exp_ptr makeop_scalar_reducevec(const CPos &pos, SO::CBinaryOp *op,
                                const std::vector<exp_ptr> &list, exp_ptr e,
                                const CDataType &type) {
  if (list.empty())
    return makeop_typecast_opt(e->Pos, e, type, Language_Unknown, SO::CastRound_Any);
  if (list.size() == 1)
    return reducedAlone(pos, list[0], type);
  return makeop_scalar_reducevec(pos, op, list);
}

//------------------------------------------------------------------ COpReduce

COpReduce::COpReduce(SO::CBinaryOp *op, exp_ptr init, exp_ptr empty)
    : COp(OpType_2), ScalarOp(op), InitVal(std::move(init)),
      EmptyVal(empty ? std::move(empty) : InitVal) {
  OpName = "Reduce(" + op->Name + ")";
}

std::shared_ptr<IOp> COpReduce::cloneOp() const { return make_op<COpReduce>(*this); }

CDataType COpReduce::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage lang) {
  CDataType a = types[0], b = types[0];
  return ScalarOp->CalcDataType(node->Pos, a, b, lang);
}

void COpReduce::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange COpReduce::CalcValRange(COperator *, CalcFormat::ICalcValRange &) { return CValRange(); }

exp_ptr COpReduce::Unroll(COperator *node, const CSizeConstVec &dims) {
  exp_ptr x = node->Child[0].ptr();
  std::vector<exp_ptr> elems;
  if (dims.getNumElements() > 0) {
    for (CEnumArrayElements en(dims); en.valid(); en.next()) {
      exp_ptr e = get_idxvalue0(x.get(), en.index(), true);
      QTV_ASSERT_NODE(e && "node", node);
      elems.push_back(e);
    }
  }
  return make_matrix(makeop_scalar_reducevec(node->Pos, ScalarOp, elems, EmptyVal, node->getDT()));
}

bool COpReduce::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                 const SConstPropagationOptions &) {
  assertMatrix(node.get());
  exp_ptr x = node->Child[0].ptr();
  const CPos &pos = node->Pos;
  if (auto md = dyn_pointer_cast<CMatrixData>(x)) {
    std::vector<exp_ptr> elems;
    for (auto &d : md->Data)
      elems.push_back(d.ptr());
    slot = make_matrix(makeop_scalar_reducevec(pos, ScalarOp, elems, EmptyVal, node->getDT()));
    return true;
  }
  if (auto cv = dyn_pointer_cast<CColonVector>(x);
      cv && (ScalarOp == SO::Min || ScalarOp == SO::Max)) {
    // Only a non-empty vector of known direction whose end is one of its
    // values has its extremes at begin and end.
    auto b = get_constant(cv->Start.ptr()), e = get_constant(cv->Stop.ptr());
    auto s = cv->Step ? get_constant(cv->Step.ptr()) : nullptr;
    if (b && e && s && s->getDouble() != 0) {
      double q = (e->getDouble() - b->getDouble()) / s->getDouble();
      if (std::isfinite(q) && q >= 0 && q == std::floor(q)) {
        bool up = s->getDouble() > 0;
        bool begin = (ScalarOp == SO::Min) == up;
        slot = make_matrix(begin ? cv->Start.ptr() : cv->Stop.ptr());
        return true;
      }
    }
  }
  if (ScalarOp == SO::Max && isop_comp_binary(x.get()) == SO::Sub) {
    auto xn = std::static_pointer_cast<COperator>(x);
    // max(X - c) is max(X) - c for one constant c only. The difference is
    // of scalars, so the new maximum takes the result's shape and X's type:
    // a caller may simplify the difference again before sizes are redone.
    // Only X of known, non-zero count has a scalar maximum.
    const CSize &size = x->getSize().isValid() ? x->getSize() : xn->Child[0]->getSize();
    bool scalar = size.isConst() && size.getConstDimension().getNumElements() > 0;
    auto c = scalarConstant(xn->Child[1].ptr());
    if (c && scalar) {
      auto inner = makeop_reduce(pos, SO::Max, nullptr, xn->Child[0].ptr(), nullptr);
      inner->getSize().setType(CSize::SizeType_Scalar);
      inner->getDT() = xn->Child[0]->getDT();
      slot = makeop_scalar_binary(pos, SO::Sub, inner, c, Language_Unknown);
      return true;
    }
  }
  if (isop_cat(x.get())) {
    auto cn = std::static_pointer_cast<COperator>(x);
    std::vector<exp_ptr> parts;
    for (auto &p : cn->Child)
      parts.push_back(makeop_scalarize_1st(
          cn->Pos, makeop_reduce(cn->Pos, ScalarOp, InitVal, p.ptr(), nullptr)));
    slot = make_matrix(makeop_scalar_reducevec(pos, ScalarOp, parts, EmptyVal, node->getDT()));
    return true;
  }
  if (x->getSize().isConst() && is_constant(x.get(), true)) {
    slot = Unroll(node.get(), x->getSize().getConstDimension());
    return true;
  }
  return false;
}

void COpReduce::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

exp_ptr COpReduce::LoopifyUnrolled(COperator *node, const CSizeConstVec &dims,
                                   ILoopifyCallback &callback) {
  exp_ptr x = node->Child[0].ptr();
  const CPos &pos = node->Pos;
  if (dims.getNumElements() == 0)
    return makeop_typecast_opt(pos, MatrixAST::clone(EmptyVal), node->getDT(), Language_Unknown,
                               SO::CastRound_Default);
  std::vector<exp_ptr> elems;
  for (CEnumArrayElements en(dims); en.valid(); en.next()) {
    exp_list idx;
    for (int64_t i : en.Index)
      idx.push_back(make_constsize(pos, i));
    elems.push_back(callback.Loopify(idx, MatrixAST::clone(x)));
  }
  return combineUnrolled(pos, ScalarOp, InitVal, elems, node->getDT());
}

void COpReduce::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                        std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(node->getDT().isValid() && "op->Format->DataType.isValid()", node);
  exp_ptr x = node->Child[0].ptr();
  const CPos &pos = node->Pos;
  const CDataType dt = node->getDT();
  if (isScalarSize(x)) {
    // One element: combined with the initial value, no loop.
    exp_ptr e = callback.Loopify({}, x);
    exp_ptr r = InitVal ? makeop_scalar_binary(pos, ScalarOp, MatrixAST::clone(InitVal), e,
                                               Language_Unknown)
                        : e;
    slot = makeop_typecast_opt(pos, r, dt, Language_Unknown, SO::CastRound_Default);
    return;
  }
  if (x->getSize().isConst()) {
    CSizeConstVec dims = x->getSize().getConstDimension();
    if (!dims.empty() && callback.CanUnroll(dims.getNumElements(), x)) {
      slot = LoopifyUnrolled(node.get(), dims, callback);
      return;
    }
  }
  if (!f)
    f = callback.getCurFunction();
  const int n = x->getSize().getConstNDim(true);
  auto tmp = f->getNewLocalVariableScalar(pos, "tmp", dt, CSizeConstVec());
  auto lambda = make_node<CLambdaExpr>(pos, useOf(pos, tmp));
  auto cast = [&](const exp_ptr &e) {
    return makeop_typecast_opt(pos, e, dt, Language_Unknown, SO::CastRound_Default);
  };
  // Without an initial value the first element starts the accumulation;
  // the nest visits it once more, which only min and max allow.
  exp_ptr start;
  if (InitVal) {
    start = accumulatorStart(pos, ScalarOp, InitVal, dt);
  } else {
    QTV_ASSERT_NODE((ScalarOp == SO::Min || ScalarOp == SO::Max) && "InitVal", node);
    start = callback.Loopify(zeroIndices(size_t(n)), MatrixAST::clone(x));
  }
  exp_ptr init;
  if (InitVal == EmptyVal)
    init = start;
  else
    init = makeop_scalar_inlineif(pos, Loopify_CompareEmptyMatrix(x, callback),
                                  cast(MatrixAST::clone(EmptyVal)), cast(start));
  lambda->Stmts->Statements.push_back(assignStart(pos, tmp, init));
  lambda->Stmts->Statements.push_back(make_node<CEmptyStatement>(pos, 1));
  std::vector<std::shared_ptr<CCRangeLoop>> loops;
  insertLoopNest(*lambda, n, pos, f, loops, indexType());
  exp_list idx = boundLoopNest(loops, x, callback, pos);
  appendAccumulate(*loops.back()->getBody(), pos, ScalarOp, tmp, callback.Loopify(idx, x));
  lambda->Stmts->Statements.push_back(make_node<CEmptyStatement>(pos, 1));
  (void)indices;
  slot = lambda;
}

unsigned COpReduce::LoopifyExpComplexity(COperator *node) {
  return 10u * unsigned(getExpComplexity(node->Child[0].get()));
}

//-------------------------------------------------------------- COpReduce1Dim

COpReduce1Dim::COpReduce1Dim(SO::CBinaryOp *op, exp_ptr init, dim_t dim)
    : COp(OpType_2), ScalarOp(op), InitVal(std::move(init)), Dim(dim) {
  QTV_ASSERT(dim >= 0 && "dim < 128");
  OpName = "Reduce1Dim(" + op->Name + ")";
}

std::shared_ptr<IOp> COpReduce1Dim::cloneOp() const { return make_op<COpReduce1Dim>(*this); }

CDataType COpReduce1Dim::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                      ELanguage lang) {
  CDataType a = types[0], b = types[0];
  return ScalarOp->CalcDataType(node->Pos, a, b, lang);
}

void COpReduce1Dim::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  const CSize &s = calc.getSize(node->Child[0].get());
  int n = calc.getNDim(node->Child[0].get());
  if (n > 2 && Dim == n - 1)
    --n;
  CSizeIntervalVec iv = s.getConstInterval(false);
  if (n >= 0 && iv.size() > size_t(n))
    iv.resize(size_t(n));
  // Each slice gives one value; the minimum or maximum of a slice of no
  // element is none, as for every slice of a zero extent.
  const bool none = (ScalarOp == SO::Min || ScalarOp == SO::Max) && size_t(Dim) < iv.size() &&
                    iv[size_t(Dim)].isSingle() && iv[size_t(Dim)].Min == 0;
  if (size_t(Dim) < iv.size() && !none)
    iv[size_t(Dim)].set(1, 1);
  CSize &r = calc.ref();
  CSizeConstVec cv = iv.getConstVec();
  if (!iv.empty() && cv.size() == iv.size())
    r.setConstDimension(cv);
  else
    r.setConstRangeDimension(iv);
}

CValRange COpReduce1Dim::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *x = node->Child[0].get();
  if (!calc.hasValRange(x))
    return CValRange();
  const CValRange &r = calc.getValRange(x);
  CSizeIntervalVec iv = calc.getSize(x).getConstInterval(false);
  if (!r.isIntervalFilled() || size_t(Dim) >= iv.size() ||
      iv[size_t(Dim)].Max == CSizeInterval::Unbounded)
    return CValRange();
  // An extent known only within bounds (ones(1, n) for n from 1 to 3) may
  // combine any count of elements between them: the range covers each.
  const CSizeInterval &extent = iv[size_t(Dim)];
  if (extent.Max - extent.Min > 64)
    return CValRange();
  CValRange out =
      ScalarOp->CalcValRangeRepeat(r, size_t(extent.Max), calc.getDT(x), calc.getLang());
  for (int64_t count = std::max<int64_t>(extent.Min, 1); count < extent.Max; ++count)
    out.merge(ScalarOp->CalcValRangeRepeat(r, size_t(count), calc.getDT(x), calc.getLang()));
  // No element gives the initial value; an extremum of none has no element.
  if (extent.Min < 1 && extent.Max >= 1) {
    auto init = dyn_pointer_cast<CConstantReal>(InitVal);
    if (init)
      out.mergeConst(init->getDouble());
    else if (ScalarOp != SO::Min && ScalarOp != SO::Max)
      return CValRange();
  }
  return out;
}

bool COpReduce1Dim::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                     const SConstPropagationOptions &options) {
  exp_ptr x = node->Child[0].ptr();
  if (!x->getSize().isConst())
    return false;
  CSizeConstVec d = x->getSize().getConstDimension();
  if (size_t(Dim) >= d.size() || d[size_t(Dim)] == 1) {
    // Nothing is combined, but the result keeps the reduction's type.
    slot = makeop_typecast_opt(node->Pos, x, node->getDT(), options.Language, SO::CastRound_Any);
    return true;
  }
  if ((ScalarOp == SO::Min || ScalarOp == SO::Max) && d[size_t(Dim)] == 0) {
    // The extremes of no element are an empty array of the same shape.
    slot = make_node<CMatrixData>(node->Pos, d, node->getDT());
    return true;
  }
  // A vector along the dimension reduces whole. Its extents elsewhere are
  // all 1: an empty operand has as many elements as a zero extent too, but
  // gives one result per slice.
  bool vector = true;
  for (size_t k = 0; k < d.size(); ++k)
    vector = vector && (k == size_t(Dim) || d[k] == 1);
  if (vector) {
    auto n = makeop_reduce(node->Pos, ScalarOp, InitVal, x, nullptr);
    n->Format = MatrixAST::clone(node->Format.ptr());
    slot = n;
    return true;
  }
  return false;
}

void COpReduce1Dim::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void COpReduce1Dim::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                            std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(node->getDT().isValid() && "op->Format->DataType.isValid()", node);
  QTV_ASSERT_NODE(Dim < 128 && "dim < 128", node);
  exp_ptr x = node->Child[0].ptr();
  const CPos &pos = node->Pos;
  const CDataType dt = node->getDT();
  if (isScalarSize(x)) {
    // One element: combined with the initial value, no loop.
    exp_ptr e = callback.Loopify({}, x);
    exp_ptr r = InitVal ? makeop_scalar_binary(pos, ScalarOp, MatrixAST::clone(InitVal), e,
                                               Language_Unknown)
                        : e;
    slot = makeop_typecast_opt(pos, r, dt, Language_Unknown, SO::CastRound_Default);
    return;
  }
  if (!f)
    f = callback.getCurFunction();
  // The caller's index expressions stay its own: its other operands use them.
  exp_list idx;
  for (auto &e : indices)
    idx.push_back(MatrixAST::clone(e));
  while (idx.size() <= size_t(Dim))
    idx.push_back(make_constsize(pos, 0));
  if (x->getSize().isConst()) {
    CSizeConstVec dims = x->getSize().getConstDimension();
    int64_t n = size_t(Dim) < dims.size() ? dims[size_t(Dim)] : 1;
    if (n > 0 && callback.CanUnroll(n, x)) {
      std::vector<exp_ptr> elems;
      for (int64_t k = 0; k < n; ++k) {
        exp_list at;
        for (auto &e : idx)
          at.push_back(MatrixAST::clone(e));
        at[size_t(Dim)] = make_constsize(pos, k);
        elems.push_back(callback.Loopify(at, MatrixAST::clone(x)));
      }
      slot = combineUnrolled(pos, ScalarOp, InitVal, elems, dt);
      return;
    }
  }
  auto tmp = f->getNewLocalVariableScalar(pos, "tmp", dt, CSizeConstVec());
  auto i = f->getNewLocalVariableScalar(pos, "i", indexType(), CSizeConstVec());
  auto lambda = make_node<CLambdaExpr>(pos, useOf(pos, tmp));
  exp_ptr begin = make_const(pos, 0, indexType());
  exp_ptr start;
  if (InitVal) {
    start = accumulatorStart(pos, ScalarOp, InitVal, dt);
  } else {
    // Without an initial value the first element along the dimension
    // starts, and the loop begins after it.
    exp_list first;
    for (auto &e : idx)
      first.push_back(MatrixAST::clone(e));
    first[size_t(Dim)] = make_constsize(pos, 0);
    start = callback.Loopify(first, MatrixAST::clone(x));
    begin = make_const(pos, 1, indexType());
  }
  idx[size_t(Dim)] = useOf(pos, i);
  lambda->Stmts->Statements.push_back(assignStart(pos, tmp, start));
  lambda->Stmts->Statements.push_back(make_node<CEmptyStatement>(pos, 1));
  auto loop = make_node<CCRangeLoop>(pos, i, begin, callback.LoopifySize(x, dim_t(Dim)), nullptr);
  loop->setWorstCaseTripCount_FromSize(x.get(), dim_t(Dim));
  appendAccumulate(*loop->getBody(), pos, ScalarOp, tmp, callback.Loopify(idx, x));
  lambda->Stmts->Statements.push_back(loop);
  lambda->Stmts->Statements.push_back(make_node<CEmptyStatement>(pos, 1));
  slot = lambda;
}

exp_ptr COpReduce1Dim::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                   ILoopifyCallback &callback) {
  if (dim == Dim)
    return make_constsize(CPos(), 1);
  return callback.LoopifySize(node->Child[0].ptr(), dim);
}

unsigned COpReduce1Dim::LoopifyExpComplexity(COperator *node) {
  return 10u * unsigned(getExpComplexity(node->Child[0].get()));
}

std::shared_ptr<SOutToken> COpReduce1Dim::COutput(CCompileContext &, COperator *,
                                                  std::vector<std::shared_ptr<SOutToken>> &ops) {
  return ops[0];
}

//------------------------------------------------------------------- COpEqual

COpEqual::COpEqual() : COp(OpType_3) { OpName = "Equal"; }

void COpEqual::Init(COperator *node) {
  COp::Init(node);
  node->getDT() = boolType();
}

std::shared_ptr<IOp> COpEqual::cloneOp() const { return make_op<COpEqual>(*this); }

CDataType COpEqual::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return boolType();
}

void COpEqual::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setConstDimension(1, 1);
}

CValRange COpEqual::CalcValRange(COperator *, CalcFormat::ICalcValRange &) { return CValRange(); }

namespace {
// Equality of two constants: sizes, then values (NaN equals nothing); none
// when an element is not at hand.
std::optional<bool> constEqual(const exp_ptr &a, const exp_ptr &b) {
  auto shape = [](const exp_ptr &e) {
    CSizeConstVec s =
        e->getSize().isScalar() ? CSizeConstVec{1, 1} : e->getSize().getConstDimension();
    while (s.size() > 2 && s.back() == 1)
      s.pop_back();
    return s;
  };
  CSizeConstVec sa = shape(a), sb = shape(b);
  if (sa.empty() || sb.empty())
    return std::nullopt;
  if (sa != sb)
    return false;
  if (sa.getNumElements() == 0)
    return true;
  for (CEnumArrayElements en(sa); en.valid(); en.next()) {
    auto ea = a->getSize().isScalar() ? get_constant(a)
                                      : get_constant(get_idxvalue0(a.get(), en.index(), false));
    auto eb = b->getSize().isScalar() ? get_constant(b)
                                      : get_constant(get_idxvalue0(b.get(), en.index(), false));
    if (!ea || !eb)
      return std::nullopt;
    if (!(ea->getDouble() == eb->getDouble()))
      return false;
  }
  return true;
}
} // namespace

bool COpEqual::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                const SConstPropagationOptions &) {
  exp_ptr a = node->Child[0].ptr(), b = node->Child[1].ptr();
  if (is_constant(a.get(), true) && is_constant(b.get(), true)) {
    if (auto eq = constEqual(a, b)) {
      slot = make_matrix(make_const(node->Pos, *eq ? 1 : 0, boolType()));
      return true;
    }
  }
  // A value equals itself unless it may hold NaN or is computed twice.
  if (!mayBeNaN(a->getDT()) && !mayBeNaN(b->getDT()) && getSideEffects(a.get()) == SideEffects_No &&
      getSideEffects(b.get()) == SideEffects_No && is_structural_equal(a.get(), b.get())) {
    slot = make_const(node->Pos, 1, boolType());
    return true;
  }
  return false;
}

void COpEqual::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

exp_list COpEqual::LoopifySizeTests(COperator *node, ILoopifyCallback &callback) {
  exp_ptr a = node->Child[0].ptr(), b = node->Child[1].ptr();
  int n = std::max<int>(a->getSize().getConstNDim(true), b->getSize().getConstNDim(true));
  exp_list tests;
  for (int d = 0; d < n; ++d)
    tests.push_back(makeop_scalar_binary(node->Pos, SO::Equal, callback.LoopifySize(a, dim_t(d)),
                                         callback.LoopifySize(b, dim_t(d)), Language_Unknown));
  return tests;
}

void COpEqual::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &,
                       std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(node->getDT().isValid() && "op->Format->DataType.isValid()", node);
  exp_ptr a = node->Child[0].ptr(), b = node->Child[1].ptr();
  const CPos &pos = node->Pos;
  if (isScalarSize(a) && isScalarSize(b)) {
    // Two scalars compare directly.
    slot = makeop_scalar_binary(pos, SO::Equal, callback.Loopify({}, a), callback.Loopify({}, b),
                                Language_Unknown);
    return;
  }
  exp_list tests = LoopifySizeTests(node.get(), callback);
  if (!f)
    f = callback.getCurFunction();
  auto tmp = f->getNewLocalVariableScalar(pos, "tmp", node->getDT(), CSizeConstVec());
  auto lambda = make_node<CLambdaExpr>(pos, useOf(pos, tmp));
  lambda->Stmts->Statements.push_back(
      make_assignstatement_cast(pos, tmp, make_const(pos, 1, boolType())));
  lambda->Stmts->Statements.push_back(make_node<CEmptyStatement>(pos, 1));
  std::vector<std::shared_ptr<CCRangeLoop>> loops;
  insertLoopNest(*lambda, int(tests.size()), pos, f, loops, indexType());
  // The nest runs over the extents of a; the size tests before it make
  // them those of b.
  exp_list idx = boundLoopNest(loops, a, callback, pos);
  exp_list idxB;
  for (auto &e : idx)
    idxB.push_back(MatrixAST::clone(e));
  exp_ptr ea = callback.Loopify(idx, a), eb = callback.Loopify(idxB, b);
  appendAccumulate(*loops.back()->getBody(), pos, SO::LogicalAndSC, tmp,
                   makeop_scalar_binary(pos, SO::Equal, ea, eb, Language_Unknown));
  lambda->Stmts->Statements.push_back(make_node<CEmptyStatement>(pos, 1));
  tests.push_back(lambda);
  slot = makeop_scalar_reducevec(pos, SO::LogicalAndSC, tests, 1, CDataType::makeDouble());
}

unsigned COpEqual::LoopifyExpComplexityOp(COperator *) { return 10; }

bool COpEqual::InsertComplexConv(size_t index) { return index != 0; }

//------------------------------------------------------------ sum flattening

void GetPlusMinusMap(exp_ptr e, std::list<exp_ptr> &added, std::list<exp_ptr> &subtracted) {
  auto n = std::dynamic_pointer_cast<COperator>(e);
  if (!n) {
    added.push_back(e);
    return;
  }
  SO::CBinaryOp *b = isop_scalar_binary(e.get());
  if (!b)
    b = isop_comp_binary(e.get());
  if (b == SO::Add) {
    GetPlusMinusMap(n->Child[0].ptr(), added, subtracted);
    GetPlusMinusMap(n->Child[1].ptr(), added, subtracted);
    return;
  }
  if (b == SO::Sub) {
    GetPlusMinusMap(n->Child[0].ptr(), added, subtracted);
    GetPlusMinusMap(n->Child[1].ptr(), subtracted, added);
    return;
  }
  SO::CUnaryOp *u = isop_unary(e.get());
  if (u == SO::Negate) {
    GetPlusMinusMap(n->Child[0].ptr(), subtracted, added);
    return;
  }
  if (u == SO::Identical || isop_scalarize(e.get())) {
    GetPlusMinusMap(n->Child[0].ptr(), added, subtracted);
    return;
  }
  added.push_back(e);
}

namespace {
// Whether GetPlusMinusMap would put a term of e in the subtracted list
// (e itself counted as subtracted when `negated`), without building them.
bool hasSubtractedTerm(const CExpression *e, bool negated) {
  for (;;) {
    auto *n = dyn_cast<COperator>(e);
    if (!n)
      return negated;
    SO::CBinaryOp *b = isop_scalar_binary(e);
    if (!b)
      b = isop_comp_binary(e);
    if (b == SO::Add || b == SO::Sub) {
      if (hasSubtractedTerm(n->Child[0].get(), negated))
        return true;
      e = n->Child[1].get();
      negated = b == SO::Sub ? !negated : negated;
      continue;
    }
    SO::CUnaryOp *u = isop_unary(e);
    if (u == SO::Negate) {
      e = n->Child[0].get();
      negated = !negated;
      continue;
    }
    if (u == SO::Identical || isop_scalarize(e)) {
      e = n->Child[0].get();
      continue;
    }
    return negated;
  }
}
} // namespace

bool OptimizePlusMinus(COperator *node, SO::CBinaryOp *op,
                       bool (*allowed)(COperator *, SO::CBinaryOp *),
                       const SConstPropagationOptions *options) {
  const bool difference = op == SO::Sub || SO::IsCompare(op);
  if (op != SO::Add && !difference)
    return false;
  // Nothing subtracted, nothing to cancel. A chain of additions folded
  // bottom-up was just found so at the level below.
  const CExpression *a0 = node->Child[0].get();
  const bool knownA0 = options && options->AddedOnly == a0 && a0->Id == options->AddedOnlyId;
  if ((knownA0 || !hasSubtractedTerm(a0, false)) &&
      !hasSubtractedTerm(node->Child[1].get(), difference)) {
    if (options && options->KeepAddedOnly && !SO::IsCompare(op)) {
      SO::CBinaryOp *own = isop_scalar_binary(node);
      if (own == op || (!own && isop_comp_binary(node) == op)) {
        options->AddedOnly = node;
        options->AddedOnlyId = node->Id;
      }
    }
    return false;
  }
  if (allowed && !allowed(node, op))
    return false;
  std::list<exp_ptr> added, subtracted;
  exp_ptr a = node->Child[0].ptr(), b = node->Child[1].ptr();
  if (op == SO::Add) {
    GetPlusMinusMap(a, added, subtracted);
    GetPlusMinusMap(b, added, subtracted);
  } else if (op == SO::Sub || SO::IsCompare(op)) {
    GetPlusMinusMap(a, added, subtracted);
    GetPlusMinusMap(b, subtracted, added);
  } else {
    return false;
  }
  // Constants never cancel, nor terms whose removal would drop side effects
  // (rand() - rand() is no 0).
  auto keep = [](const exp_ptr &t) {
    return !is_constant(t.get(), true) && t->getSize().Type != CSize::SizeType_Unknown &&
           getSideEffects(t.get()) == SideEffects_No;
  };
  for (auto &p : added) {
    if (!keep(p))
      continue;
    for (auto &m : subtracted) {
      if (!keep(m) || !is_equal(p.get(), m.get()))
        continue;
      if (p->getSize().isScalar()) {
        exp_ptr zp = make_const(p->Pos, 0, p->getDT()), zm = make_const(m->Pos, 0, m->getDT());
        replace_at_parent(p.get(), zp);
        replace_at_parent(m.get(), zm);
      } else {
        auto z = make_matrix(make_const(p->Pos, 0, p->getDT()));
        z->Format = MatrixAST::clone(p->Format.ptr());
        exp_ptr z2 = MatrixAST::clone(z);
        replace_at_parent(p.get(), z);
        replace_at_parent(m.get(), z2);
      }
      return true;
    }
  }
  return false;
}

} // namespace MatrixOperators
