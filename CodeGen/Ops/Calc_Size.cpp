/*
 * Works out the dimensions of expression nodes and later checks and rewrites the nodes that depend
 * on them. CalcSize sends a node to the rule for targets or the rule for values; the rule reads
 * operand sizes, values and value ranges through the calculator and writes to calc.ref(), and one
 * that returns without writing leaves the size unsettled. A size is held either as an interval per
 * extent or as an extent expression, which CalcSize then folds. PostCalcSize relies on sizes
 * already computed: it pairs the dimensions of assignments, normalizes subscripts and reports
 * mismatches.
 */
#include "CodeGen/Ops/Calc_Size.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpFor.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc_DataType.h"

using namespace MatrixAST;

namespace CalcFormat {

// Tells along which extent a write through one index can lengthen the variable: 0 for rows, 1 for
// columns, -1 when the size stays, and no value when the intervals cannot decide. In MATLAB a 1 x
// 3 variable gives 1, a 5 x 1 variable gives 0 and a 3 x 4 one gives -1.
std::optional<int> getLinearAccessGrowingDim(CArrayAccessLValue &acc, ICalcSize &calc,
                                             bool optimistic) {
  QTV_ASSERT(acc.Type == CArrayAccessBase::Type_LinearAccess && "Type == Type_LinearAccess");
  if (acc.FixedSize)
    return -1;
  if (calc.getNDim(acc.VarUse.get()) > 2)
    return -1;
  auto iv = calc.getSize(acc.VarUse.get()).getConstInterval(false);
  if (iv.size() < 2)
    return std::nullopt;
  const bool matlab = calc.getLang() == Language_Matlab;
  auto isEmpty = [](const CSizeInterval &i) { return i.Min == 0 && i.Max == 0; };
  // One extent that is surely 0 is enough to settle the direction, so this stands before the tests
  // for an extent of 1, which a 0 would fail.
  if (isEmpty(iv[0]) || isEmpty(iv[1]))
    return matlab ? 1 : 0;
  auto r = iv[0].issingletondim(optimistic);
  auto c = iv[1].issingletondim(optimistic);
  // MATLAB grows a scalar or a row along the columns; Scilab tests the
  // columns first and grows a scalar along the rows.
  auto first = matlab ? r : c, second = matlab ? c : r;
  const int firstDim = matlab ? 1 : 0, secondDim = matlab ? 0 : 1;
  // The second extent may not decide while the first is open: if the first turns out to be 1, it
  // wins.
  if (!first)
    return std::nullopt;
  if (*first)
    return firstDim;
  if (!second)
    return std::nullopt;
  if (*second)
    return secondDim;
  // Neither extent is 1, so a linear write has no direction to grow in and the size is kept.
  return -1;
}

// A linear index reads one element only when it surely has one: an index
// whose extents are at most 1 may still be empty at run time (y(1:m) with
// m < 1).
bool isSurelyScalarIndex(ICalcFormat &calc, CExpression *i) {
  const CSize &s = calc.getSize(i);
  if (s.isScalar())
    return true;
  auto iv = s.getConstInterval(false);
  // The lower bound of the element count excludes an empty index: extents of 1 and 0..1 multiply
  // to 0..1, whose minimum 0 fails the test.
  return iv.isscalar(true) == true && iv.calcMulReduction().Min >= 1;
}

// The dimension a linear index lists its elements along. One whose extents
// are at most 1 but may be 0 lists along its only extent that is not surely
// 1, so it orients its result as a longer index does.
std::optional<dim_t> getLinearIndexDim(ICalcFormat &calc, CExpression *i, EStrict strict) {
  auto a = getSingleNonSingletonDim(calc, i, strict);
  // A dimension already found, or an undecided answer, passes through; the search below refines -1
  // alone.
  if (!a || *a != -1)
    return a;
  auto iv = calc.getSize(i).getConstInterval(false);
  dim_t r = -1;
  for (size_t d = 0; d < iv.size(); ++d) {
    if (iv[d].Min == 1 && iv[d].Max == 1)
      continue;
    // An extent that can exceed 1 or is surely 0, or a second extent of 0..1, leaves no single
    // direction. Extents 1 and 0..1 return 1, while 0..1 and 0..1 return -1.
    if (iv[d].Max != 1 || r != -1)
      return dim_t(-1);
    r = dim_t(d);
  }
  return r;
}

namespace {

constexpr int64_t Unbounded = CSizeInterval::Unbounded;
// The special-call kind of "zqv_size".
constexpr auto SizePragmaKind = ESpecialFuncType(2);

CSizeInterval interval(int64_t lo, int64_t up) {
  CSizeInterval i;
  i.set(lo, up);
  return i;
}

// The dimension count is taken from the vector's length, so the count and the extents cannot
// disagree.
void setIntervals(CSize &s, const CSizeIntervalVec &iv) {
  s.setConstNDim(dim_t(iv.size()));
  s.setConstRangeDimension(iv);
}

std::shared_ptr<CExpression> parentExp(CNode *n) {
  return dyn_pointer_cast<CExpression>(n->getParentNode());
}

std::shared_ptr<CFuncCallSpecial> livePragma(CExpression *e) {
  return e->Format ? e->Format->SizePragma.lock() : nullptr;
}

// Folds e in place; the folding traces itself only above debug level 1.
void constPropagate(ICalcFormat &calc, exp_ptr &e) {
  if (!e)
    return;
  CVisitor_ConstPropagation fold(calc.getFunction(), calc.getDebugOut());
  fold.Options.DebugLevel = calc.getDebugLevel() > 1 ? 1 : 0;
  fold.start(e);
}

// An extent expression is one value; nodes built without a size get that.
exp_ptr asScalar(exp_ptr e) {
  if (e && !e->getSize().isValid())
    e->getSize().setType(CSize::SizeType_Scalar);
  return e;
}

// Constant extents fold at once.
exp_ptr sizeCastFolded(exp_ptr e) {
  // Just a whole, non-negative constant is taken as an extent: 3.0 becomes 3, while 2.5 or -1
  // fails the test and goes through the cast.
  if (auto c = get_constant(e))
    if (c->getDouble() >= 0 && double(c->getInt64()) == c->getDouble())
      return make_constsize(e->Pos, c->getInt64());
  return asScalar(make_sizecast(e));
}

// A colon vector of constant parts counts as a constant too.
bool isConstArg(const exp_ptr &v) {
  if (!v)
    return false;
  // A missing step does not make the vector variable, but a step that is present has to be
  // constant as well.
  if (auto cv = dyn_pointer_cast<CColonVector>(v))
    return is_constant(cv->Start.get(), true) && is_constant(cv->Stop.get(), true) &&
           (!cv->Step || is_constant(cv->Step.get(), true));
  return is_constant(v, true);
}

// The element count or the largest index along one subscript.
exp_ptr CalculateAccessSize(ICalcSize &calc, plain_ptr<CExpression> i) {
  using namespace MatrixOperators;
  const CPos &pos = i->Pos;
  // The positions set in a mask are not known from its size, so its element count serves as the
  // largest index: a 1 x 5 mask asks for an extent of 5.
  if (calc.getDT(i).Type == CDataType::DataType_Bool) {
    exp_ptr n = makeop_reduce(pos, ScalarOperators::Mul, make_constsize(pos, 1),
                              MatrixAST::clone(calc.getSize(i).getExp()), make_constsize(pos, 0));
    constPropagate(calc, n);
    return makeop_scalarize_1st(pos, n);
  }
  if (calc.hasValRange(i)) {
    const CValRange &vr = calc.getValRange(i);
    // The negated comparison also catches bounds that are not numbers. Such a range holds no
    // index, so it asks for 0 and leaves the old extent when the maximum is taken.
    if (!(vr.Lower <= vr.Upper))
      return make_constsize(pos, 0);
    // The upper bound must lie below 2^63, or the conversion to int64_t would be undefined.
    if (std::isfinite(vr.Upper) && vr.Upper < 9223372036854775808.0) {
      // Indices start at 1, so a range of 0..7 becomes 1..7, and an infinite lower bound becomes
      // 1.
      int64_t lo = std::isfinite(vr.Lower) ? std::max<int64_t>(1, int64_t(vr.Lower)) : 1;
      // The extent stands for some value within the interval, so no expression over the index
      // values has to be built.
      auto ai = make_node<CAllInterval>(pos, make_constsize(pos, lo),
                                        make_constsize(pos, int64_t(vr.Upper)));
      ai->getSize().setType(CSize::SizeType_Scalar);
      return ai;
    }
  }
  // Without a usable range the largest index is computed from the values themselves. The reduction
  // works with 0 as its base, so an index without elements asks for no growth.
  exp_ptr m = makeop_reduce(pos, ScalarOperators::Max, make_constsize(pos, 0),
                            make_sizecast(calc.getVal(i, false)), make_constsize(pos, 0));
  constPropagate(calc, m);
  return makeop_scalarize_1st(pos, m);
}

// The structure whose field an access selects is one element. Before the
// variables pass settles data types only its place in the access tells.
bool isStructOfAccess(CVariableRef *ref, const CVariable *var) {
  auto sa = ref->getParent<CStructAccess>();
  if (!sa || !var)
    return false;
  return var->isStruct() || sa->StructVar.get() == ref;
}

void CalcSize_VariableRef(CVariableRef *ref, ICalcSize &calc) {
  CSize &r = calc.ref();
  if (ref->UseDef == UseDef_Pseudo)
    return r.setType(CSize::SizeType_Void);
  auto var = ref->getVar();
  // Tested ahead of the assertion below, so a reference to the structure passes whether it is a
  // use or a definition.
  if (isStructOfAccess(ref, var.get())) {
    r.setConstNDim(2);
    return r.setConstDimension(1, 1);
  }
  QTV_ASSERT_NODE(ref->isUse() && "node2->isUse()", ref);
  if (ref->Element == CVariableRef::Element_Data) {
    // During the propagation the variable's own size is not the source: the size comes from the
    // definition that reaches this use. In other cases the variable's size is read.
    if (ref->SSADef && calc.isSCC())
      return calc.copyLast(ref->SSADef.get());
    if (!var || !var->getSize().isValid())
      return;
    // Intervals are copied and not extent expressions, so an extent known just as an expression
    // arrives here as its bounds.
    auto iv = var->getSize().getConstInterval(false);
    if (iv.empty())
      return;
    return setIntervals(r, iv);
  }
  if (ref->Element == CVariableRef::Element_Size && var) {
    // The size of a variable is itself a row vector with one entry per dimension: for a variable
    // of three dimensions the result is 1 x 3.
    dim_t n = var->getSize().getConstNDim(true);
    r.setConstNDim(2);
    r.setConstDimension(1, n);
  }
}

// Bounds the length of a range by counting iterations at the extreme ends of the ranges of start,
// stop and step. A step whose sign is open leaves low and high unset, and then at best a row of
// open length results.
void CalcSize_ColonVector(CColonVector *cv, ICalcSize &calc) {
  CSize &r = calc.ref();
  calc.SCCRecalcBottom();
  CSizeIntervalVec iv = {interval(1, 1), interval(0, Unbounded)};
  const CValRange s = getColonPartRange(calc, cv, cv->Step.get());
  const CValRange t = getColonPartRange(calc, cv, cv->Start.get());
  const CValRange p = getColonPartRange(calc, cv, cv->Stop.get());
  auto count = [](double a, double b, double c) {
    return CColonVector::getConstIterationCount(a, b, c);
  };
  std::optional<int> low, high;
  if (s.Lower > 0) {
    // The fewest elements come from the latest start, the earliest stop and the longest step. With
    // start 1..2, stop 5..6 and step 1, low counts 2:5, which is 4, and high counts 1:6, which is
    // 6.
    low = count(t.Upper, p.Lower, s.Upper);
    high = count(t.Lower, p.Upper, s.Lower);
  } else if (s.Upper < 0) {
    // For a falling range the ends swap roles. With start 9..10, stop 1..2 and step -1, low counts
    // from 9 down to 2, which is 8, and high from 10 down to 1, which is 10.
    low = count(t.Lower, p.Upper, s.Lower);
    high = count(t.Upper, p.Lower, s.Upper);
  } else if (s.Lower == 0 && s.Upper == 0) {
    // A step of 0 makes the range empty, whatever its ends.
    low = high = 0;
  }
  if (low && high) {
    iv[1] = interval(*low, *high);
    // Scilab's empty range is the 0 x 0 matrix, not an empty row: one
    // that may be empty may have no row.
    if (*low == 0 && calc.getLang() == Language_Scilab)
      iv[0] = interval(0, *high == 0 ? 0 : 1);
    return setIntervals(r, iv);
  }
  // With no usable count the open row is given just when the three parts have values; otherwise
  // the size stays unsettled.
  if (calc.hasVal(cv->Start.get(), true) && calc.hasVal(cv->Stop.get(), true) &&
      calc.hasVal(cv->Step.get(), true))
    setIntervals(r, iv);
}

// Each kind of access has its own shape rule. With subscripts the result has one extent per
// subscript; with a linear index the shape depends on the language and on the orientation of both
// the value and the index.
void CalcSize_ArrayAccess(CArrayAccess *acc, ICalcSize &calc) {
  CSize &r = calc.ref();
  switch (acc->Type) {
  case CArrayAccessBase::Type_CArrayAccess:
    return r.setType(CSize::SizeType_Scalar);
  case CArrayAccessBase::Type_SubscriptAccess: {
    CSizeIntervalVec iv;
    for (auto &idx : acc->Access) {
      const CSize &s = calc.getSize(idx.get());
      // A subscript contributes its element count whatever its own shape, so a(1:3, [2 4]) is 3 x
      // 2.
      iv.push_back(s.isScalar() ? interval(1, 1) : s.getConstInterval(false).calcMulReduction());
    }
    // Going from the back keeps the positions still to be visited aligned with acc->Access after
    // an erase. The loop stops above index 1, so at least the first two extents remain: 4 x 1 x 1
    // becomes 4 x 1.
    if (acc->DropSingletonDims)
      for (size_t n = iv.size(); n-- > 2;)
        if (iv.issingletondim_warn(!calc.isSCC(), dim_t(n), acc->Access[n].get(),
                                   &ErrorInfo_ArrayAccessDimEqual1) == true)
          iv.erase(iv.begin() + long(n));
    return setIntervals(r, iv);
  }
  case CArrayAccessBase::Type_LinearAccess: {
    QTV_ASSERT(!acc->Access.empty() && "node2->Access.size()");
    auto *i = acc->Access[0].get();
    bool fullWidth = !acc->FullWidthAccess.empty() && acc->FullWidthAccess[0];
    auto ii = calc.getSize(i).getConstInterval(false);
    bool scalar = isSurelyScalarIndex(calc, i);
    // Outside MATLAB the result is a vector even when the index is a matrix: its length is the
    // index's element count, and it is a row just when the value is one. Three indices give 1 x 3
    // from a 1 x 5 value and 3 x 1 from a 4 x 4 one.
    if (calc.getLang() != Language_Matlab) {
      CSizeInterval n = ii.calcMulReduction();
      if (calc.getSize(i).isScalar())
        n = interval(1, 1);
      if (fullWidth)
        return setIntervals(r, {n, interval(1, 1)});
      if (scalar)
        return setIntervals(r, {interval(1, 1), interval(1, 1)});
      // No value means that the orientation could not be settled, so the rule gives up instead of
      // picking one.
      auto d = getSingleNonSingletonDim(calc, acc->Exp.get(), Strict_Assume);
      if (!d)
        return calc.RaiseError();
      if (*d == 1)
        return setIntervals(r, {interval(1, 1), n});
      return setIntervals(r, {n, interval(1, 1)});
    }
    // Tested ahead of the scalar case and of the orientation search, so a ":" takes the shape of
    // its index node and never that of the value.
    if (fullWidth)
      return calc.copyLast(i);
    if (scalar) {
      setIntervals(r, {interval(1, 1), interval(1, 1)});
      return;
    }
    // Strict_Assume settles a doubtful shape without a message; PostCalcSize_ReadAccess repeats
    // the search with Strict_Warn.
    auto a = getLinearIndexDim(calc, i, Strict_Assume);
    auto b = getSingleNonSingletonDim(calc, acc->Exp.get(), Strict_Assume);
    if (!a || !b)
      return calc.RaiseError();
    if (*a != -1 && *b != -1) {
      // The orientation of the value, the length of the index.
      CSizeIntervalVec iv(size_t(std::max<int>(2, *b + 1)), interval(1, 1));
      // For a 5 x 1 value and a 1 x 3 index, b is 0 and a is 1, so the extent 3 lands in the first
      // place and the result is 3 x 1.
      iv[size_t(*b)] = ii[size_t(*a)];
      return setIntervals(r, iv);
    }
    // When the value or the index is no vector, the result has the shape of the index.
    return calc.copyLast(i);
  }
  case CArrayAccessBase::Type_CellAccess:
    // A brace access reads a cell, which is the user's error once the value
    // is known; an undefined value stays without a size, for the check of
    // undefined names to report.
    if (calc.hasSize(acc->Exp.get()))
      QTVError::Error.Raise(acc->Pos, ErrorInfo_CellNotSupported);
    return;
  default:
    QTV_ASSERT(false && "false");
  }
}

// Joins the sizes of the values that meet at this node, so that the result covers each of them: 1
// x 3 and 1 x 5 give 1 x 3..5.
void CalcSize_PiPhi(CPiPhi *phi, ICalcSize &calc) {
  CSize &r = calc.ref();
  if (phi->Use.empty())
    return;
  // Outside the propagation a scalar first operand settles the result, and the other operands are
  // not looked at.
  if (!calc.isSCC() && calc.getSizeUndef(phi->Use[0].get()).isScalar())
    return r.setType(CSize::SizeType_Scalar);
  // The largest dimension count among the operands is used, and it is set apart from the merged
  // extents.
  dim_t nd = -1;
  for (auto &u : phi->Use)
    nd = std::max(nd, calc.getNDim(u.get()));
  CSizeIntervalVec iv = calc.getSizeUndef(phi->Use[0].get()).getConstInterval(false);
  for (size_t k = 1; k < phi->Use.size(); ++k)
    iv.merge(calc.getSizeUndef(phi->Use[k].get()).getConstInterval(false));
  r.setConstNDim(nd);
  r.setConstRangeDimension(iv);
}

// Narrows the size of a value by a comparison known to hold for it, either on the whole size
// vector (Dim is -1) or on one dimension. Whenever the bound cannot be matched to the value's
// dimensions, the value's size is passed on unchanged.
void CalcSize_PiSize(CPiSize *pi, ICalcSize &calc) {
  CSize &r = calc.ref();
  // A bound that is no constant extent refines nothing: the value keeps
  // its size.
  if (!pi->Size || !calc.hasVal(pi->Size.get(), false))
    return calc.copyLast(pi->Exp.get());
  CSizeConstVec v = exp_to_constvector(calc.getVal(pi->Size.get(), false));
  if (v.empty())
    return calc.copyLast(pi->Exp.get());
  size_t n;
  if (pi->Dim == -1) {
    n = v.size();
  } else {
    // A bound on one dimension has to be a single number; it is spread into a vector in which -1
    // marks the dimensions without a bound.
    if (v.size() != 1)
      return calc.copyLast(pi->Exp.get());
    int64_t x = v[0];
    dim_t nd = calc.getNDim(pi->Exp.get());
    // An unknown dimension count becomes 0, since a negative one would turn into a huge length in
    // the conversion.
    n = nd > 0 ? size_t(nd) : 0;
    v.assign(n, -1);
    if (size_t(pi->Dim) < n)
      v[size_t(pi->Dim)] = x;
  }
  CSizeIntervalVec b(n);
  if (calc.hasSize(pi->Exp.get())) {
    const CSize &s = calc.getSize(pi->Exp.get());
    if (s.Type != CSize::SizeType_Undef && s.Type != CSize::SizeType_UndefWeak) {
      b = s.getConstInterval(false);
      // Bounds and extents are paired by position below, so a differing count ends the refinement.
      if (b.size() != n)
        return calc.copyLast(pi->Exp.get());
    }
  }
  CSizeIntervalVec a(n);
  for (size_t k = 0; k < n; ++k) {
    int64_t x = v[k];
    // An entry of -1 leaves the default open interval in place, so the intersection keeps the
    // known extent.
    if (x == -1)
      continue;
    if (pi->Relation == ScalarOperators::Equal)
      a[k] = interval(x, x);
    else if (pi->Relation == ScalarOperators::GreaterEqual)
      a[k] = interval(x, Unbounded);
    else if (pi->Relation == ScalarOperators::LessEqual)
      a[k] = interval(0, x);
    else
      QTV_ASSERT(false && "false");
  }
  for (size_t k = 0; k < n; ++k) {
    // The known extent and the bound are intersected: 1..10 with a bound of at least 4 gives
    // 4..10.
    CSizeInterval c = interval(std::max(b[k].Min, a[k].Min), std::min(b[k].Max, a[k].Max));
    // If the two exclude each other, the comparison wins, because an interval must not end below
    // its start: 1..2 with a bound of exactly 5 gives 5..5.
    b[k] = c.Min <= c.Max ? c : a[k];
  }
  setIntervals(r, b);
}

void CalcSize_ForReference(CForReference *fr, ICalcSize &calc) {
  if (fr->Type == CForReference::Type_Range)
    return calc.copyLast(fr->getRefExp());
  if (fr->Type == CForReference::Type_Iterator) {
    auto iv = calc.getSize(fr->getRefExp()).getConstInterval(false);
    if (iv.empty())
      return;
    // The reference covers one step along the first extent and keeps the rest, so over a 4 x 3
    // value it is 1 x 3.
    iv[0] = interval(1, 1);
    return setIntervals(calc.ref(), iv);
  }
  QTV_ASSERT(false && "false");
}

} // namespace

void CalcSize_Override(plain_ptr<CFuncCallSpecial> call, ICalcSize &calc) {
  QTV_ASSERT_NODE(call->Kind == SizePragmaKind && "false", call.get());
  size_t n = call->ParamIn.size();
  // Argument 0 is no extent, so n arguments describe n - 1 dimensions, and the loop below starts
  // at 1.
  calc.ref().setConstNDim(dim_t(n > 0 ? n - 1 : 0));
  auto opt = call->Attributes.find("noscalar");
  bool noscalar = opt != call->Attributes.end() && opt->second == "1";
  std::vector<exp_ptr> extents;
  for (size_t k = 1; k < n; ++k) {
    auto v = calc.getVal(call->ParamIn[k].get(), false);
    // Extents have to be constant here. The message counts arguments from 1, hence k + 1.
    if (!isConstArg(v))
      QTVError::Error.Raise(
          call->Pos, ErrorInfo_ParamConst,
          QTVError::SAttr().add("funcname", "zqv_size").add("paramno", std::to_string(k + 1)),
          false);
    // The two ends become the bounds of the extent. A step has to be constant but plays no further
    // part: 1:2:9 means 1..9.
    if (auto cv = dyn_pointer_cast<CColonVector>(v)) {
      auto ai = make_node<CAllInterval>(call->Pos, sizeCastFolded(MatrixAST::clone(cv->Start)),
                                        sizeCastFolded(MatrixAST::clone(cv->Stop)));
      ai->Flag = noscalar;
      ai->getSize().setType(CSize::SizeType_Scalar);
      extents.push_back(ai);
    } else if (auto m = dyn_pointer_cast<CMatrix>(v)) {
      extents.push_back(sizeCastFolded(MatrixAST::clone(m->Data)));
    } else {
      QTVError::Error.Raise(
          call->Pos, ErrorInfo_ParamInvalid,
          QTVError::SAttr().add("funcname", "zqv_size").add("paramno", std::to_string(k + 1)),
          false);
    }
  }
  // Every extent is one value, also a cast whose size is not computed yet.
  for (auto &x : extents)
    if (!x->getSize().isValid())
      x->getSize().setType(CSize::SizeType_Scalar);
  calc.ref().setDimension(extents);
}

// The first matching test decides, so a derived class has to stand before its base. A special call
// that no rule of its own settles goes on to the test for CFuncCall.
void CalcSize_RValue(plain_ptr<CExpression> node, ICalcSize &calc) {
  CExpression *e = node.get();
  if (calc.UseSizePragma)
    if (auto p = livePragma(e))
      return calc.copyLast(p);
  if (auto *a = dyn_cast<CAssignExpression>(e))
    return calc.copyLast(a->Right.get());
  if (auto *ref = dyn_cast<CVariableRef>(e))
    return CalcSize_VariableRef(ref, calc);
  // Operators bring their own size rule, so a new operator needs no branch here.
  if (auto *op = dyn_cast<COperator>(e))
    return op->Op->CalcSize(op, calc);
  if (auto *cv = dyn_cast<CColonVector>(e))
    return CalcSize_ColonVector(cv, calc);
  if (auto *acc = dyn_cast<CArrayAccess>(e))
    return CalcSize_ArrayAccess(acc, calc);
  if (auto *sa = dyn_cast<CStructAccess>(e))
    return calc.copyLast(sa->Exp.get());
  if (dyn_cast<CConstantReal>(e) || dyn_cast<CNDimOf>(e) || dyn_cast<CDimOf>(e))
    return calc.ref().setType(CSize::SizeType_Scalar);
  // The length of a size vector is the dimension count of its operand, kept as an expression
  // because that count need not be constant at this point.
  if (auto *so = dyn_cast<CSizeOf>(e)) {
    calc.ref().setConstNDim(2);
    calc.ref().setDimension(make_constsize(CPos(), 1),
                            make_node<CNDimOf>(MatrixAST::clone(so->Exp.ptr())));
    return;
  }
  if (auto *p = dyn_cast<CParameterExpression>(e))
    return calc.copyLast(p->Exp.get());
  if (auto *sp = dyn_cast<CFuncCallSpecial>(e)) {
    if (sp->Kind == SizePragmaKind)
      return CalcSize_Override(sp, calc);
    // The other special calls keep the shape their built-in gave them.
    if (sp->getDT().Type != CDataType::DataType_Void && sp->getSize().isValid()) {
      calc.ref() = sp->getSize();
      return;
    }
  }
  if (auto *call = dyn_cast<CFuncCall>(e)) {
    // As a value, a call stands for its first output; a call whose result is not used, or that has
    // no outputs, is void.
    if (call->useReturn() && !call->ParamOut.empty())
      return calc.copyLast(call->ParamOut[0].get());
    return calc.ref().setType(CSize::SizeType_Void);
  }
  if (auto *phi = dyn_cast<CPiPhi>(e))
    return CalcSize_PiPhi(phi, calc);
  if (auto *ps = dyn_cast<CPiSize>(e))
    return CalcSize_PiSize(ps, calc);
  if (auto *pi = dyn_cast<CPiExpression>(e))
    return calc.copyLast(pi->Exp.get());
  if (auto *fr = dyn_cast<CForReference>(e))
    return CalcSize_ForReference(fr, calc);
  // A cell literal has no size rule: cells are the user's error.
  if (dyn_cast<CCellData>(e))
    return QTVError::Error.Raise(e->Pos, ErrorInfo_CellNotSupported);
  QTV_ASSERT_NODE(false && "false", e);
}

// The propagation takes sizes as intervals only. An indexed assignment gives
// each extent the larger of the variable's extent and the largest index
// along it: within the variable the size stays, past it the variable grows
// (a(:, end + 1) = b). A ":" keeps a non-empty extent; over an empty one it
// takes the right side's, which has no interval rule here.
void CalcSize_IndexedWithin(CArrayAccessLValue *acc, ICalcSize &calc) {
  CVariableRef *use = acc->VarUse.get();
  CSizeIntervalVec iv = calc.getSize(use).getConstInterval(false);
  // Subscripts and extents are paired by position, so a differing count leaves the size unsettled.
  if (iv.size() != acc->Access.size())
    return;
  for (size_t k = 0; k < iv.size(); ++k) {
    CExpression *i = acc->Access[k].get();
    if (k < acc->FullWidthAccess.size() && acc->FullWidthAccess[k]) {
      // The extent may be 0 here, and then the right side would decide it.
      if (iv[k].Min < 1)
        return;
      continue;
    }
    if (!calc.hasValRange(i) || !calc.hasSize(i))
      return;
    const CValRange &vr = calc.getValRange(i);
    const CSize &s = calc.getSize(i);
    // The least number of elements the index can have tells whether its lower bound is surely
    // reached.
    const int64_t minCount = s.isScalar() ? 1 : s.getConstInterval(false).calcMulReduction().Min;
    // An empty index selects nothing; any other must stay in the extent.
    if (!(vr.Lower <= vr.Upper)) {
      // An empty value range is believed just when the size also says that the index has no
      // elements; if the two disagree, the size stays unsettled.
      if (s.isScalar() || s.getConstInterval(false).calcMulReduction().Max != 0)
        return;
      continue;
    }
    // An index vector that may be empty need not reach its lower bound.
    const double lo =
        minCount > 0 ? std::max(double(iv[k].Min), std::ceil(vr.Lower)) : double(iv[k].Min);
    // Indices are whole, so the bounds are rounded inward. With an extent of 3, a sure index of 4
    // gives 4..4, while a vector that may be empty with values in 1..6 gives 3..6.
    const double hi = std::max(double(iv[k].Max), std::floor(vr.Upper));
    iv[k].set_dbl(lo, hi);
  }
  // Written once the loop has passed each subscript, so an early return leaves no half-updated
  // size.
  setIntervals(calc.ref(), iv);
}

// Sizes of assignment targets. Plain variables, fields and empty targets take the size of the
// enclosing expression, while indexed targets start from the size the variable had before the
// write and enlarge it where an index reaches past it.
void CalcSize_LValue(plain_ptr<CExpression> node, ICalcSize &calc) {
  using namespace MatrixOperators;
  CExpression *e = node.get();
  if (calc.UseSizePragma)
    if (auto p = livePragma(e))
      return CalcSize_Override(p, calc);
  if (auto *ref = dyn_cast<CVariableRef>(e)) {
    QTV_ASSERT_NODE(ref->isDef() && "node2->isDef()", e);
    auto var = ref->getVar();
    if (isStructOfAccess(ref, var.get())) {
      calc.ref().setConstNDim(2);
      return calc.ref().setConstDimension(1, 1);
    }
    // The parent assignment takes its size from its right side, so the size travels from the
    // source through the assignment to the variable defined here.
    return calc.copyLast(parentExp(e));
  }
  if (auto *acc = dyn_cast<CArrayAccessLValue>(e)) {
    calc.SCCRecalcBottom();
    QTV_ASSERT_NODE(!acc->Access.empty() && "node2->Access.size()", e);
    CVariableRef *use = acc->VarUse.get();
    if (acc->Type == CArrayAccessBase::Type_SubscriptAccess) {
      // A variable of fixed size cannot grow, so the write keeps the size it had.
      if (acc->FixedSize)
        return calc.copyLast(use);
      // The propagation takes the interval rule; the extent expressions built below serve the pass
      // outside it.
      if (calc.isSCC())
        return CalcSize_IndexedWithin(acc, calc);
      std::vector<exp_ptr> need;
      for (auto &i : acc->Access)
        need.push_back(CalculateAccessSize(calc, i.get()));
      auto row = make_node<CMatrixData>(e->Pos, need, CDataType().setSizeType());
      // The new size is the element-wise maximum of the old size and the largest indices: writing
      // a(5, 2) into a 3 x 4 variable gives max([3 4], [5 2]), which is 5 x 4.
      auto grown = makeop_comp_binary(e->Pos, ScalarOperators::Max,
                                      MatrixAST::clone(calc.getSize(use).getExp()), row);
      calc.ref().setConstNDim(calc.getNDim(use));
      return calc.ref().setExp(grown, true);
    }
    if (acc->Type == CArrayAccessBase::Type_LinearAccess) {
      dim_t nd = calc.getNDim(use);
      // An undecided direction leaves the size unsettled, while -1 means that the write stays
      // within the variable.
      auto g = getLinearAccessGrowingDim(*acc, calc, false);
      if (!g)
        return;
      if (*g == -1)
        return calc.copyLast(use);
      auto m = makeop_scalar_binary(
          e->Pos, ScalarOperators::Max, CalculateAccessSize(calc, acc->Access[0].get()),
          asScalar(MatrixAST::clone(calc.getDimFormula(use, dim_t(*g)))), Language_Unknown);
      std::vector<exp_ptr> row = {make_constsize(e->Pos, 1), make_constsize(e->Pos, 1)};
      // The extent that does not grow is set to 1, also for a variable that was empty. Writing
      // v(5) to a 1 x 3 row gives g = 1 and an extent of max(5, 3), so 1 x 5.
      row[size_t(*g)] = m;
      calc.ref().setConstNDim(nd);
      return calc.ref().setExp(make_node<CMatrixData>(e->Pos, row, CDataType().setSizeType()),
                               true);
    }
    // A write in braces: cell arrays have no size rule of their own.
    QTVError::Error.Raise(e->Pos, ErrorInfo_NotSupportedYet,
                          QTVError::SAttr().add("construct", "An assignment to a cell element"),
                          false);
    return;
  }
  if (dyn_cast<CStructAccess>(e) || dyn_cast<CEmptyLValue>(e))
    return calc.copyLast(parentExp(e));
  if (auto *p = dyn_cast<CParameterExpression>(e)) {
    // The connected expression is held weakly; if it is gone, the parameter's size stays
    // unsettled.
    if (auto c = p->Connected.lock())
      calc.copyLast(c);
    return;
  }
  if (dyn_cast<CMultiResult>(e))
    return;
  QTV_ASSERT_NODE(false && "Unsupported LValue", e);
}

// Entry point for one node: picks the rule by the side of the assignment the node is on, then
// simplifies the result if it is an extent expression.
void CalcSize(plain_ptr<CExpression> node, ICalcSize &calc) {
  if (isLValueNode(node.get()))
    CalcSize_LValue(node, calc);
  else
    CalcSize_RValue(node, calc);
  CSize &r = calc.ref();
  // Intervals and scalars have nothing to fold. An abandoned calculation is left as it stands, and
  // SizeSimplify of 0 turns the simplification off.
  if (calc.Abandoned || calc.SizeSimplify == 0 || r.Type != CSize::SizeType_Exp)
    return;
  exp_ptr e = r.Exp.ptr();
  constPropagate(calc, e);
  // The folding may replace the root of the expression, and then the size has to be pointed at the
  // new one.
  if (e != r.Exp.ptr())
    r.Exp = e;
  r.optimize(calc.SizeSimplify == 1);
}

// Folds a formula and returns it if a constant remains. Otherwise the result is null, and info is
// raised unless it is ErrorInfo_None, so callers must take null as "not proven" and not as
// "false".
exp_ptr ResolveFormula(ICalcFormat &calc, const CPos &pos, exp_ptr formula,
                       const QTVError::CStaticInfo &info, const QTVError::SAttr &attr) {
  constPropagate(calc, formula);
  if (calc.getDebugLevel() > 0)
    calc.getDebugOut() << formula->getInfo() << std::endl;
  if (is_constant(formula, true))
    return formula;
  // ErrorInfo_None is recognized by its address, so a copy of it would not pass the first test.
  if (&info != &ErrorInfo_None && info.Type != QTVError::EType_None)
    QTVError::Error.Raise(pos, info, attr, false);
  return nullptr;
}

// Bounds an extent given as an expression: a constant 4 gives 4..4, anything else the value range
// of the expression.
CSizeInterval getSizeIntervalFromExp(plain_ptr<CExpression> e, ICalcFormat &calc) {
  CSizeInterval r;
  if (calc.hasVal(e, false))
    if (auto c = get_constant(calc.getVal(e, false))) {
      int64_t v = c->getInt64();
      QTV_ASSERT(v >= 0 && "v >= 0");
      r.set(v, v);
    }
  // An upper bound that is still open shows that no constant was found above.
  if (r.Max == Unbounded) {
    const CValRange &vr = calc.getValRange(e);
    r.set_dbl(vr.Lower, vr.Upper);
  }
  return r;
}

// Reads a size vector as one interval per entry. An empty result means that the expression is not
// surely a row of at least 2 entries with a length bound of at most 32.
CSizeIntervalVec getSizeIntervalVecFromExp(plain_ptr<CExpression> e, ICalcFormat &calc) {
  auto iv = calc.getSize(e).getConstInterval(false);
  if (iv.size() < 2 || !(iv[0].Min == 1 && iv[0].Max == 1) || !(iv[1].Min > 1) ||
      !(iv[1].Max <= 32))
    return {};
  // The longest possible length is used, so a vector of 2..4 entries yields four intervals.
  CSizeIntervalVec r(size_t(iv[1].Max));
  if (calc.hasVal(e, false)) {
    auto v = calc.getVal(e, false);
    // Entry k stands in row 0, column k, both counted from 0; an entry that is no constant keeps
    // its open interval.
    for (size_t k = 0; k < r.size(); ++k)
      if (auto c = get_constant(get_idxvalue0(v, CSizeConstVec{0, int64_t(k)}, false)))
        r[k].set(c->getInt64(), c->getInt64());
  }
  bool open = std::any_of(r.begin(), r.end(), [](auto &i) { return i.Max == Unbounded; });
  // The value range describes the vector as a whole, so one open entry puts each entry on it, also
  // those found constant above: [3 n] with values in 1..10 gives 1..10 twice.
  if (open) {
    const CValRange &vr = calc.getValRange(e);
    for (auto &i : r)
      i.set_dbl(vr.Lower, vr.Upper);
  }
  return r;
}

// Finds the direction of a vector: the one dimension whose extent is not 1. The answer is -1 when
// there is none or when several are sure, so 1 x 7 gives 1 while 1 x 1 and 3 x 4 give -1. Without
// a size, or in doubt under the default strictness, there is no value.
std::optional<dim_t> getSingleNonSingletonDim(ICalcFormat &calc, plain_ptr<CExpression> e,
                                              EStrict strict) {
  if (!calc.hasSize(e))
    return std::nullopt;
  // A scalar gives two extents of 1.
  auto iv = calc.getSize(e).getConstInterval(false);
  if (iv.empty())
    return dim_t(-1);
  std::vector<dim_t> candidates;
  int sure = 0;
  for (size_t d = 0; d < iv.size(); ++d) {
    // issingletondim(true) is the strict test, (false) the optimistic one.
    auto st = iv[d].issingletondim(true);
    if (st == false) {
      candidates.push_back(dim_t(d));
      ++sure;
    } else if (!st) {
      // An extent the first test leaves open drops out when the second takes it for 1; otherwise
      // it stays a candidate without counting as sure.
      auto op = iv[d].issingletondim(false);
      if (!op || *op == false)
        candidates.push_back(dim_t(d));
    }
  }
  if (candidates.empty())
    return dim_t(-1);
  if (candidates.size() == 1)
    return candidates[0];
  // Two extents that are surely not 1 make the value no vector, whatever the doubtful ones turn
  // out to be, so strictness plays no part.
  if (sure > 1)
    return dim_t(-1);
  switch (strict) {
  case Strict_Warn:
    QTVError::Error.Raise(e->Pos, ErrorInfo_SingleSingleton);
    return dim_t(-1);
  case Strict_Assume:
    return dim_t(-1);
  default:
    return std::nullopt;
  }
}

// Finds the first dimension whose extent is not 1, the one MATLAB's reductions work along by
// default. Unlike getSingleNonSingletonDim, it gives 0 for a 3 x 4 value, since later wide extents
// do not matter.
std::optional<dim_t> Matlab_GetFirstNonSingleton(ICalcFormat &calc, plain_ptr<CExpression> e,
                                                 EStrict strict) {
  if (!calc.hasSize(e))
    return std::nullopt;
  // A scalar gives two extents of 1.
  auto iv = calc.getSize(e).getConstInterval(false);
  if (iv.empty())
    return dim_t(-1);
  std::vector<dim_t> list;
  for (size_t d = 0; d < iv.size(); ++d) {
    auto st = iv[d].issingletondim(true);
    if (st == true)
      continue;
    if (st == false) {
      // No doubtful extent came before this one, so it is surely the first. After a doubtful one
      // it is just a further candidate, and the strictness decides below.
      if (list.empty())
        return dim_t(d);
      list.push_back(dim_t(d));
      continue;
    }
    if (!iv[d].issingletondim(false))
      return std::nullopt;
    list.push_back(dim_t(d));
  }
  // With extents of 1 throughout, the last dimension is returned, so a 1 x 1 value gives 1.
  if (list.empty())
    return dim_t(iv.size() - 1);
  if (list.size() == 1)
    return list[0];
  switch (strict) {
  case Strict_Warn:
    // The first candidate is assumed, and the message names it counted from 1. With extents m x 5
    // and m in doubt, the candidates are 0 and 1 and the answer is 0.
    QTVError::Error.Raise(e->Pos, ErrorInfo_WarnDetectSingleton,
                          QTVError::SAttr().add("dim", std::to_string(list[0] + 1)), false);
    return list[0];
  case Strict_Assume:
    return list[0];
  default:
    return std::nullopt;
  }
}

} // namespace CalcFormat

namespace MatrixAST {

std::shared_ptr<CExpression> make_sizecastopt(std::shared_ptr<CExpression> e) {
  return MatrixOperators::makeop_typecast_opt(
      e, CDataType().set(CDataType::DataType_Float, 64, false, false, -1), Language_Matlab,
      ScalarOperators::CastRound_Any);
}

std::shared_ptr<CExpression> make_sizecastsigned(std::shared_ptr<CExpression> e) {
  // The width stays that of the size type; just the signedness changes, so a difference of extents
  // such as 2 - 5 can be held.
  CDataType dt = CDataType().setSizeType();
  dt.Type = CDataType::DataType_Int;
  dt.Unsigned = false;
  return MatrixOperators::makeop_typecast_opt(e, dt, Language_Matlab,
                                              ScalarOperators::CastRound_Any);
}

} // namespace MatrixAST

//------------------------------------------------------------ post-processing

namespace CalcFormat {

namespace {

bool isBoolExp(CExpression *e) { return e->getDT().Type == CDataType::DataType_Bool; }

void raiseLogicalIndices(CArrayAccessBase *acc) {
  for (auto &i : acc->Access)
    if (isBoolExp(i.get()))
      QTVError::Error.Raise(i->Pos, ErrorInfo_ArrayAccessLogical);
}

// A formula that does not fold to a constant counts as not true, so undecided checks take the
// cautious branch in the callers.
bool constTrue(const exp_ptr &e) {
  auto c = get_constant(e);
  return c && c->getBool();
}

// Settles how a read access is carried out once the sizes are known. For a linear index it records
// the direction of index and value; for subscripts it makes their count equal to the value's
// dimension count and then computes the size again.
void PostCalcSize_ReadAccess(ICalcSize &calc, CArrayAccess *acc) {
  CExpression *x = acc->Exp.get();
  if (acc->Type == CArrayAccessBase::Type_LinearAccess) {
    CExpression *i = acc->Access[0].get();
    bool fullWidth = !acc->FullWidthAccess.empty() && acc->FullWidthAccess[0];
    if (fullWidth) {
      calc.copy(i);
    } else if (!isSurelyScalarIndex(calc, i)) {
      auto a = getLinearIndexDim(calc, i, Strict_Warn);
      auto b = getSingleNonSingletonDim(calc, x, Strict_Warn);
      if (!a || !b)
        return calc.RaiseError();
      if (*a != -1 && *b != -1) {
        // Both directions are recorded just for a vector indexed by a vector, the case in which
        // CalcSize_ArrayAccess gives the result the value's orientation.
        acc->IndexVectorDim = *a;
        acc->ExpVectorDim = *b;
      }
    }
  } else {
    const CSize &xs = calc.getSize(x);
    size_t c = acc->Access.size();
    // t leaves out trailing extents of 1 and n counts them, so a 3 x 4 x 1 value has t = 2 and n =
    // 3. The loop below lowers m, the number of subscripts that count, but never under 2.
    dim_t t = xs.getConstNDim_IgnoreTrailingSingleton(true);
    dim_t n = xs.getConstNDim(true);
    size_t m = c;
    // Trailing subscripts of exactly 1 do not count; the whole 64-bit
    // value is tested, so 2^32 + 1 is no 1. A colon past the dimensions
    // spans their single element, as a 1 does.
    while (c >= 3 && m > 2) {
      if (n >= 0 && int64_t(m) > int64_t(n) && m - 1 < acc->FullWidthAccess.size() &&
          acc->FullWidthAccess[m - 1]) {
        --m;
        continue;
      }
      auto k = get_constant(calc.getVal(acc->Access[m - 1].get(), false));
      if (!k || k->getDouble() != 1.0 || k->getInt64() != 1)
        break;
      --m;
    }
    // There must be a subscript for each dimension up to t, and no more than n that count. For a 3
    // x 4 value a(2,3,1) passes, because m drops to 2; for a 3 x 4 x 5 value a(2,3) fails, because
    // 2 is less than 3.
    if (int64_t(c) < int64_t(t) || int64_t(m) > int64_t(n)) {
      if (xs.hasConstPartialInterval())
        QTVError::Error.Raise(x->Pos, ErrorInfo_ExpSizeNote,
                              QTVError::SAttr().add("size", xs.format()), true);
      QTVError::Error.Raise(acc->Pos, ErrorInfo_ArrayAccessEqual);
    }
    // Later steps get exactly one subscript per dimension: surplus ones are dropped and missing
    // ones filled with 1, so a(2,3) on a 3 x 4 x 1 value becomes a(2,3,1).
    if (n >= 0 && size_t(n) != c) {
      std::vector<std::pair<exp_ptr, bool>> keep;
      for (size_t k = 0; k < size_t(n) && k < c; ++k)
        keep.emplace_back(acc->Access[k].ptr(),
                          k < acc->FullWidthAccess.size() && acc->FullWidthAccess[k]);
      while (keep.size() < size_t(n))
        keep.emplace_back(MatrixAST::clone(make_matrix(make_constdbl(acc->Pos, 1.0))), false);
      // keep holds shared pointers, so the subscripts outlive the clearing and can be added again
      // in order.
      acc->Access.clear();
      acc->FullWidthAccess.clear();
      for (auto &k : keep)
        acc->addAccess(k.first, -1, k.second);
    }
    // The list of subscripts may have changed above, and the size has to match the new one.
    CalcSize(acc, calc);
  }
  if (acc->Type != CArrayAccessBase::Type_CArrayAccess)
    raiseLogicalIndices(acc);
}

void PostCalcSize_IndexedAssign(ICalcSize &calc, CArrayAccessLValue *acc) {
  // The original kind is remembered because the access may be rewritten just below, and the
  // dimension check after it is meant for accesses written with subscripts.
  auto kind = acc->Type;
  if (kind == CArrayAccessBase::Type_LinearAccess && !acc->Access.empty() &&
      !isBoolExp(acc->Access[0].get())) {
    auto g = getLinearAccessGrowingDim(*acc, calc, false);
    if (g && *g != -1) {
      acc->Type = CArrayAccessBase::Type_SubscriptAccess;
      // The added subscript 1 goes to the dimension that does not grow and is marked as full
      // width. For g = 1, v(5) becomes v(1,5); for g = 0 it becomes v(5,1).
      acc->addAccess(make_matrix(make_constsize(acc->Pos, 1)), 1 - *g, true);
    }
  }
  if (kind == CArrayAccessBase::Type_CArrayAccess || kind == CArrayAccessBase::Type_SubscriptAccess)
    if (int64_t(calc.getNDim(acc->VarDef.get())) != int64_t(acc->Access.size()))
      QTVError::Error.Raise(acc->Pos, ErrorInfo_ArrayAccessEqual);
  // Tests the current type and not the remembered kind, so a linear access that was just rewritten
  // is covered too.
  if (acc->Type == CArrayAccessBase::Type_SubscriptAccess)
    raiseLogicalIndices(acc);
}

// The number of elements a subscript selects; a constant when its size is.
exp_ptr regionExtent(ICalcSize &calc, const CPos &pos, CExpression *s) {
  using namespace MatrixOperators;
  const CSize &size = calc.getSize(s);
  if (size.isScalar())
    return make_constsize(pos, 1);
  auto c = size.getConstInterval(false).getConstVec();
  if (!c.empty())
    return make_constsize(pos, c.getNumElements());
  // With no constant count the extents are multiplied in an expression, which may still fold to a
  // constant.
  exp_ptr n = makeop_reduce(pos, ScalarOperators::Mul, make_constsize(pos, 1),
                            MatrixAST::clone(size.getExp()), make_constsize(pos, 1));
  exp_ptr sc = makeop_scalarize_1st(pos, n);
  constPropagate(calc, sc);
  return asScalar(sc);
}

// The number of dimensions of an operand of an assignment; an unsettled one
// (an assignment explained before its diagnostic) gives the rule up.
dim_t settledNDim(ICalcSize &calc, CExpression *e) {
  // The count of -1 is returned after the error is raised, so the callers' loops up to it do not
  // run.
  dim_t n = calc.getSize(e).getConstNDim(false);
  if (n == -1)
    calc.RaiseError();
  return n;
}

// The first dimension of more than one element, counted from 1; 1 when none.
int firstWideDim(const CSizeConstVec &c) {
  for (size_t d = 0; d < c.size(); ++d)
    if (c[d] != 1)
      return int(d) + 1;
  return 1;
}

// A linear target takes its values in order: one scalar for all, or one per
// selected element. The lowering reads a matrix source at the positions of
// the index, so an element count that differs would read past the source,
// and a mask selects fewer elements than it has positions.
void checkLinearSource(ICalcSize &calc, const CPos &pos, CExpression *index, exp_ptr right) {
  const CSize &size = calc.getSize(right);
  if (size.isScalar())
    return;
  const CSizeConstVec rc = size.getConstInterval(false).getConstVec();
  if (!rc.empty() && rc.getNumElements() == 1)
    return;
  // A source whose size is settled only when it runs is read element by
  // element under a mask too: only a proven scalar is safe there.
  if (rc.empty()) {
    // Without a mask, a source of unknown size is let through, since there is no element count to
    // compare.
    if (!isBoolExp(index))
      return;
    // ErrorInfo_None keeps an undecided formula quiet, because the mask message below reports the
    // case.
    auto f =
        ResolveFormula(calc, pos, MatrixOperators::make_scalar_compare_formula(calc, right, false),
                       ErrorInfo_None, QTVError::SAttr());
    if (constTrue(f))
      return;
  }
  // "v(i) = []" deletes elements, which the compiler does not build.
  if (rc == CSizeConstVec{0, 0})
    QTVError::Error.Raise(
        pos, ErrorInfo_NotSupportedYet,
        QTVError::SAttr().add("construct", "A deletion of elements by an assignment of []"), false);
  if (isBoolExp(index))
    QTVError::Error.Raise(
        pos, ErrorInfo_NotSupportedYet,
        QTVError::SAttr().add("construct", "An assignment of a matrix through a logical mask"),
        false);
  const CSizeConstVec ic = calc.getSize(index).getConstInterval(false).getConstVec();
  // Element counts are compared and not shapes, so a 1 x 6 source fits a 2 x 3 index. An index
  // without a constant size is not checked.
  if (ic.empty() || rc.getNumElements() == ic.getNumElements())
    return;
  auto attr = QTVError::SAttr()
                  .add("dimr", std::to_string(firstWideDim(rc)))
                  .add("diml", std::to_string(firstWideDim(ic)));
  QTVError::Error.Raise(pos, ErrorInfo_AssignDimNotEqual, attr, false);
}

// Pairs the dimensions of the target region with those of the source. LeftDims and RightDims list
// in order the dimensions not proven to be 1, and entry k of one belongs to entry k of the other.
// For a(2, 1:3) = b with a 3 x 1 b, they hold 1 and 0.
void PostCalcSize_LValueAssign(ICalcSize &calc, std::shared_ptr<CAssignExpression> assign,
                               std::shared_ptr<CExpression> left) {
  using namespace MatrixOperators;
  const CPos &pos = assign->Pos;
  // The lists are appended to below, so they have to start empty, also when the call for a
  // structure access repeats with the inner target.
  assign->LeftDims.clear();
  assign->RightDims.clear();
  CExpression *right = assign->Right.get();
  if (auto acc = dyn_pointer_cast<CArrayAccessLValue>(left)) {
    if (acc->Type == CArrayAccessBase::Type_SubscriptAccess) {
      std::vector<exp_ptr> region;
      for (size_t i = 0; i < acc->Access.size(); ++i) {
        CExpression *s = acc->Access[i].get();
        auto f = ResolveFormula(
            calc, pos, make_scalar_compare_formula(calc, acc->Access[i].ptr(), false),
            ErrorInfo_AssignLeftDimScalar, QTVError::SAttr().add("dim", std::to_string(i + 1)));
        // A subscript that is not proven scalar, even an undecided one, counts as a dimension of
        // the region.
        if (constTrue(f))
          continue;
        assign->LeftDims.push_back(i);
        region.push_back(regionExtent(calc, pos, s));
      }
      dim_t rn = settledNDim(calc, right);
      for (dim_t j = 0; j < rn; ++j) {
        auto f = ResolveFormula(calc, pos,
                                makeop_scalar_binary(pos, ScalarOperators::Equal,
                                                     asScalar(calc.getDimFormula(right, j)),
                                                     make_constsize(pos, 1), Language_Unknown),
                                ErrorInfo_AssignRightDimScalar,
                                QTVError::SAttr().add("dim", std::to_string(j + 1)));
        if (!constTrue(f))
          assign->RightDims.push_back(uint64_t(j));
      }
      // No entry means that the source is a single value, which fills the whole region, so there
      // is nothing to compare.
      if (!assign->RightDims.empty()) {
        // "v(i) = []" deletes elements, which the compiler does not build.
        if (calc.getSize(right).getConstInterval(false).getConstVec() == CSizeConstVec{0, 0})
          QTVError::Error.Raise(
              pos, ErrorInfo_NotSupportedYet,
              QTVError::SAttr().add("construct", "A deletion of elements by an assignment of []"),
              false);
        // The loop below reads both lists with one index, so their lengths have to agree first.
        if (assign->RightDims.size() != assign->LeftDims.size())
          QTVError::Error.Raise(pos, ErrorInfo_AssignDimNoMatch);
        for (size_t k = 0; k < assign->LeftDims.size(); ++k) {
          auto attr = QTVError::SAttr()
                          .add("dimr", std::to_string(assign->RightDims[k] + 1))
                          .add("diml", std::to_string(assign->LeftDims[k] + 1));
          // Paired extents must be equal. If this cannot be decided, ErrorInfo_AssignDimCheck is
          // raised; a constant false is a definite mismatch and is reported below. The region's
          // extent is cloned because the original goes into the node's size afterwards.
          auto f = ResolveFormula(
              calc, pos,
              makeop_scalar_binary(pos, ScalarOperators::Equal,
                                   asScalar(calc.getDimFormula(right, dim_t(assign->RightDims[k]))),
                                   MatrixAST::clone(region[k]), Language_Unknown),
              ErrorInfo_AssignDimCheck, attr);
          auto c = get_constant(f);
          if (c && !c->getBool())
            QTVError::Error.Raise(pos, ErrorInfo_AssignDimNotEqual, attr, false);
        }
      }
      // A size has at least two extents, so the region of a(2, 1:3), which holds just the 3,
      // becomes 3 x 1.
      while (region.size() < 2)
        region.push_back(make_constsize(pos, 1));
      calc.ref().setConstNDim(dim_t(region.size()));
      calc.ref().setDimension(region);
      return;
    }
    if (acc->Type == CArrayAccessBase::Type_LinearAccess) {
      checkLinearSource(calc, pos, acc->Access[0].get(), assign->Right.ptr());
      calc.copy(acc->Access[0].get());
      // The source was checked by element count, so the dimensions are paired one to one here,
      // without comparing their extents.
      assign->DimsMapped = true;
      dim_t n = settledNDim(calc, right);
      for (dim_t d = 0; d < n; ++d) {
        assign->LeftDims.push_back(uint64_t(d));
        assign->RightDims.push_back(uint64_t(d));
      }
      return;
    }
    QTV_ASSERT(false && "false");
    return;
  }
  if (auto ref = dyn_pointer_cast<CVariableRef>(left)) {
    dim_t n = settledNDim(calc, ref.get());
    // The variable takes its size from this right side, so differing dimension counts would mean
    // that the sizes were computed inconsistently.
    QTV_ASSERT_NODE(n == settledNDim(calc, right) &&
                        "CS.get(Exp).getConstNDim() == CS.get(node2->Right).getConstNDim()",
                    left.get());
    for (dim_t d = 0; d < n; ++d) {
      assign->LeftDims.push_back(uint64_t(d));
      assign->RightDims.push_back(uint64_t(d));
    }
    calc.copy(ref);
    return;
  }
  if (auto sa = dyn_pointer_cast<CStructAccess>(left))
    return PostCalcSize_LValueAssign(calc, assign, sa->Exp.ptr());
  QTV_ASSERT_NODE(false && "false", assign.get());
}

} // namespace

// Runs the checks and rewrites that need final sizes. The node is passed by reference because an
// operator may put another node in its place, so callers must go on with the updated pointer.
void PostCalcSize(std::shared_ptr<CNode> &node, std::shared_ptr<CFunction> function) {
  auto e = dyn_pointer_cast<CExpression>(node);
  if (!e)
    return;
  if (auto op = dyn_pointer_cast<COperator>(e)) {
    // The rule may replace slot while op keeps the operator alive for the length of the call.
    exp_ptr slot = op;
    op->Op->PostCalcSize(function, slot, op.get());
    // The replacement needs data types and sizes of its own, so they are computed for its whole
    // subtree.
    if (slot != op) {
      node = slot;
      CalcFormatInPlace_Recursive(slot, function);
    }
    return;
  }
  // The size access is made only for the rules that use it: most nodes are
  // operators and plain terms.
  auto *x = e.get();
  if (auto *a = dyn_cast<CAssignExpression>(x)) {
    ICalcSize_InPlace calc(function, e, 0, std::cerr);
    return PostCalcSize_LValueAssign(calc, std::static_pointer_cast<CAssignExpression>(e),
                                     a->Left.ptr());
  }
  if (auto *acc = dyn_cast<CArrayAccess>(x)) {
    ICalcSize_InPlace calc(function, e, 0, std::cerr);
    return PostCalcSize_ReadAccess(calc, acc);
  }
  if (auto *lv = dyn_cast<CArrayAccessLValue>(x)) {
    ICalcSize_InPlace calc(function, e, 0, std::cerr);
    return PostCalcSize_IndexedAssign(calc, lv);
  }
  if (dyn_cast<CMultiResult>(x))
    QTVError::Error.Raise(e->Pos, ErrorInfo_MultiLValue);
  // Size arguments of a library call stand in the extents of its outputs:
  // one that stays unknown reports the argument.
  std::vector<CFormat *> formats;
  if (auto p = dyn_pointer_cast<CParameterExpression>(e)) {
    // An output argument is looked at alone when it is the node given; for the library call itself
    // the outputs are gone through together.
    if (p->IO == InOut_Out && dyn_pointer_cast<CFuncCallLibrary>(p->getParentNode()))
      formats.push_back(p->Format.get());
  } else if (auto call = dyn_pointer_cast<CFuncCallLibrary>(e)) {
    for (auto &p : call->ParamOut)
      formats.push_back(p ? p->Format.get() : nullptr);
  }
  for (CFormat *f : formats) {
    if (!f || !f->Size.Exp)
      continue;
    for (auto &op : CVisitor_List<COperator>(f->Size.Exp.get(), Recursion_All).List) {
      // The slot is local and is not written back, so a replacement does not change the extent
      // expression; the rule runs for what it reports.
      exp_ptr slot = op;
      op->Op->PostCalcSize(function, slot, op.get());
    }
  }
}

} // namespace CalcFormat
