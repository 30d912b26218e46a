#include "CodeGen/Ops/Calc_Val.h"

#include <iostream>
#include <type_traits>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/IR/CloneSkipping.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/Calc_ValRange.h"

using namespace MatrixAST;

namespace CalcFormat {

namespace {

std::shared_ptr<CExpression> parentExp(CNode *n) {
  return dyn_pointer_cast<CExpression>(n->getParentNode());
}

int64_t unrollThreshold(ICalcFormat &calc) {
  auto f = calc.getFunction();
  if (f && f->hasOptions())
    return f->getOptions().UnrollThreshold.get();
  return 25;
}

// Index vectors of a shape, the last index running fastest.
std::vector<CSizeConstVec> enumerate(const CSizeConstVec &shape) {
  std::vector<CSizeConstVec> out;
  int64_t n = shape.getNumElements();
  if (n <= 0)
    return out;
  CSizeConstVec idx(shape.size(), 0);
  for (int64_t k = 0; k < n; ++k) {
    out.push_back(idx);
    for (size_t d = idx.size(); d-- > 0;) {
      if (++idx[d] < shape[d])
        break;
      idx[d] = 0;
    }
  }
  return out;
}

// The constant extents of a value, or empty.
CSizeConstVec constShape(ICalcFormat &calc, CExpression *e) {
  const CSize &s = calc.getSize(e);
  if (s.isScalar())
    return {1, 1};
  return s.getConstInterval(false).getConstVec();
}

// The integer elements of an index value, minus the origin; false when one
// is no constant.
bool indexValues(ICalcFormat &calc, CExpression *i, int origin, std::vector<int64_t> &out) {
  auto v = calc.getValRef(i, false);
  if (!v)
    return false;
  CSizeConstVec shape = v->getSize().isScalar()
                            ? CSizeConstVec{1, 1}
                            : v->getSize().getConstInterval(false).getConstVec();
  if (shape.empty())
    return false;
  for (auto &idx : enumerate(shape)) {
    auto c = dyn_pointer_cast<CConstantReal>(get_idxvalue0(v, idx, false));
    if (!c && v->getSize().isScalar())
      c = get_constant(v);
    if (!c)
      return false;
    out.push_back(c->getInt64() - origin);
  }
  return true;
}

// Zero-based subscripts inside an array of the given shape; the last
// subscript runs over the remaining dimensions. False for an unknown shape.
bool withinExtent(const CSizeConstVec &shape, const CSizeConstVec &subs) {
  if (shape.empty())
    return false;
  for (size_t p = 0; p < subs.size(); ++p) {
    int64_t extent = 1;
    if (p + 1 < subs.size())
      extent = p < shape.size() ? shape[p] : 1;
    else
      for (size_t d = p; d < shape.size(); ++d)
        extent *= shape[d];
    if (subs[p] < 0 || subs[p] >= extent)
      return false;
  }
  return true;
}

void CalcVal_IndexedAssign(CArrayAccessLValue *acc, ICalcVal &calc) {
  calc.SCCRecalcBottom();
  if (acc->Type != CArrayAccessBase::Type_SubscriptAccess &&
      acc->Type != CArrayAccessBase::Type_LinearAccess)
    return;
  CSizeConstVec subs;
  for (auto &i : acc->Access) {
    auto c = get_constant(calc.getValRef(i.get(), false));
    // An index past what a constant can hold is left to the run time.
    if (!c || !(std::fabs(c->getDouble()) < 9007199254740992.0))
      return;
    subs.push_back(c->getInt64() - acc->getIndexOrigin());
    // An index below 1 names no element: its diagnostic is not the fold's.
    if (subs.back() < 0)
      return;
  }
  auto o = calc.getValRef(acc->VarUse.get(), false);
  auto parent = parentExp(acc);
  auto a = parent ? calc.getValRef(parent, false) : nullptr;
  auto elem = dyn_pointer_cast<CConstantReal>(a);
  if (!elem)
    elem = dyn_pointer_cast<CConstantReal>(get_idxvalue0(a, {0, 0}, true));
  if (!o || !elem)
    return;
  CSizeConstVec d = calc.getSize(acc->VarUse.get()).getConstDimension();
  if (acc->Type == CArrayAccessBase::Type_LinearAccess) {
    if (subs.size() != 1 || d.empty())
      return;
    int64_t l = subs[0];
    if (l < 0)
      return;
    CSizeConstVec s(d.size(), 0);
    for (size_t k = 0; k < d.size(); ++k) {
      s[k] = d[k] ? l % d[k] : 0;
      l = d[k] ? l / d[k] : l;
    }
    if (l > 0) {
      // Beyond the array: only a vector or an empty array grows.
      if (d.size() != 2)
        return;
      int64_t lin = subs[0];
      if (d[0] == 0 && d[1] == 0)
        s = calc.getLang() == Language_Scilab ? CSizeConstVec{lin, 0} : CSizeConstVec{0, lin};
      else if (d[1] == 1 && calc.getLang() == Language_Scilab)
        s = {lin, 0}; // Scilab grows a scalar along the rows, as the size does
      else if (d[0] == 1)
        s = {0, lin};
      else if (d[1] == 1)
        s = {lin, 0};
      else
        return;
    }
    subs = s;
  }
  if (subs.size() != d.size())
    return;
  CSizeConstVec shape(d.size());
  double grown = 1, old = 1;
  for (size_t k = 0; k < d.size(); ++k) {
    shape[k] = std::max(d[k], subs[k] + 1);
    grown *= double(shape[k]);
    old *= double(d[k]);
  }
  // A constant grows element by element only within the unroll threshold:
  // x(1e6) = 7 is a large array for the run time, not a literal of a
  // million elements.
  if (grown > old && grown > double(unrollThreshold(calc)))
    return;
  auto arr = make_node<CMatrixData>(acc->Pos, shape, acc->getDT());
  for (auto &idx : enumerate(d))
    if (auto e = get_idxvalue0(o, idx, true))
      arr->set(idx, MatrixAST::clone(e));
  // The stored element converts to the array's type at once (rounded and
  // saturated in MATLAB, wrapped in Scilab).
  if (auto c = ScalarOperators::CastConstant(
          std::static_pointer_cast<CConstantReal>(MatrixAST::clone(elem)), arr->getDT(),
          calc.getLang(), ScalarOperators::CastRound_Default))
    arr->set(subs, c);
  else
    arr->setCast(subs, MatrixAST::clone(elem), calc.getLang());
  calc.ref() = arr;
}

void CalcVal_ArrayAccess(CArrayAccess *acc, ICalcVal &calc) {
  auto kind = calc.getDT(acc->Exp.get()).Type;
  if (kind == CDataType::DataType_Struct || kind == CDataType::DataType_FunctionHandle)
    return;
  if (acc->Type == CArrayAccessBase::Type_CArrayAccess) {
    auto ref = dyn_pointer_cast<CVariableRef>(acc->Exp.ptr());
    auto var = ref ? ref->getVar() : nullptr;
    if (!var || !var->Const || !var->Init)
      return;
    std::shared_ptr<CExpression> node = var->Init.ptr();
    for (size_t k = acc->Access.size(); k-- > 0;) {
      auto c = get_constant(calc.getValRef(acc->Access[k].get(), false));
      auto init = dyn_pointer_cast<CCVarInit>(node);
      if (!c || !init || c->getInt64() < 0 || size_t(c->getInt64()) >= init->Initializers.size())
        return;
      node = init->Initializers[size_t(c->getInt64())].ptr();
    }
    if (is_constant(node))
      calc.ref() = node;
    return;
  }
  CSizeConstVec own = constShape(calc, acc);
  if (own.empty()) {
    calc.SCCRecalcBottom();
    return;
  }
  if (own.getNumElements() > unrollThreshold(calc))
    return;
  std::vector<std::vector<int64_t>> idx;
  for (auto &i : acc->Access) {
    idx.emplace_back();
    if (!indexValues(calc, i.get(), acc->getIndexOrigin(), idx.back()))
      return;
  }
  auto x = calc.getValRef(acc->Exp.get(), false);
  if (!x)
    return;
  if (acc->Type == CArrayAccessBase::Type_SubscriptAccess) {
    CSizeConstVec subs;
    for (auto &v : idx) {
      if (v.size() != 1)
        return;
      subs.push_back(v[0]);
    }
    // A read past the extent has no value: it stays a read, for the bounds
    // check to report.
    if (!withinExtent(constShape(calc, acc->Exp.get()), subs))
      return;
    auto e = get_idxvalue0(x, subs, true);
    if (!e)
      return;
    calc.ref() = make_node<CMatrix>(MatrixAST::clone(e));
    return;
  }
  if (acc->Type != CArrayAccessBase::Type_LinearAccess || idx.size() != 1)
    return;
  // A list of element reads of a variable folds no value: it only hides the
  // read of the array from the read-write check and the loop generator.
  if (dyn_cast<CVariableRef>(x.get()) && own.getNumElements() > 1)
    return;
  CSizeConstVec xs = constShape(calc, acc->Exp.get());
  if (xs.empty() || xs.getNumElements() < 1)
    return;
  auto arr = make_node<CMatrixData>(acc->Pos, own, acc->getDT());
  auto positions = enumerate(own);
  for (size_t k = 0; k < positions.size(); ++k) {
    if (k >= idx[0].size())
      return;
    int64_t l = idx[0][k];
    if (l < 0 || l >= xs.getNumElements())
      return;
    // Source linear subscripts run column-major; no array of x's shape is
    // made for them, which for a large x would not fit.
    auto e = get_idxvalue0(x, CNDArray::linearSubscript2idx(xs, l), true);
    if (!e)
      return;
    arr->set(positions[k], MatrixAST::clone(e));
  }
  calc.ref() = arr;
}

void CalcVal_DimOf(CDimOf *d, ICalcVal &calc) {
  auto iv = calc.getSize(d->Exp.get()).getConstInterval(false);
  if (iv.empty()) {
    // In place (constant propagation before the sizes are known) there is
    // simply no value yet; only the lattice abandons the rule.
    if (calc.isSCC())
      calc.RaiseError();
    return;
  }
  if (d->Dim < 0)
    return;
  if (size_t(d->Dim) >= iv.size()) {
    calc.ref() = make_constsize(CPos(), 1);
    return;
  }
  if (!iv[size_t(d->Dim)].isUnknown())
    calc.ref() = iv[size_t(d->Dim)].getExp();
}

// Computes what a constant value's format still lacks, operands first.
void completeFormat(std::shared_ptr<CExpression> e, std::shared_ptr<CFunction> f) {
  CVisitor_GetChildren children;
  e->accept(&children);
  for (auto &c : children.Children)
    if (auto ce = dyn_pointer_cast<CExpression>(c))
      completeFormat(ce, f);
  if (!e->getDT().isValid())
    CalcDataTypeInPlace(e, f);
  if (!e->getSize().isValid()) {
    ICalcSize_InPlace sc(f, e, 0, std::cerr);
    CalcSize(e, sc);
  }
  if (!e->getVR().Computed) {
    ICalcValRange_InPlace vc(f, e, 0, std::cerr);
    CalcValRange(e, vc);
  }
}

// The first class of the value rules below that a node belongs to, as its
// number in this list (0 for none): one look-up per node instead of a
// chain of casts.
template <class... T> struct SRValueClasses {
  template <class U> static constexpr uint32_t number() {
    uint32_t k = 0, found = 0;
    ((++k, found = found == 0 && std::is_same<U, T>::value ? k : found), ...);
    return found;
  }
  static uint32_t classify(const CNode *n) {
    uint32_t k = 0, found = 0;
    ((++k, found = found == 0 && dynamic_cast<const T *>(n) ? k : found), ...);
    return found;
  }
};
using RValueClasses = SRValueClasses<COperator, CAssignExpression, CArrayAccess, CAllInterval,
                                     CColonVector, CMatrix, CMatrixData, CArrayAccessEndKeyword,
                                     CParameterExpression, CDimOf, CForReference>;

uint32_t rvalueClassOf(const CNode *n) { return TNodeClassCache<&RValueClasses::classify>::get(n); }

template <class T> T *as(CNode *n, uint32_t k) {
  return k == RValueClasses::number<T>() ? static_cast<T *>(n) : nullptr;
}

} // namespace

bool IsFormatComplete(std::shared_ptr<CExpression> e) {
  return e->getDT().Type > CDataType::DataType_Invalid && e->getSize().hasConstFullInterval() &&
         e->getVR().Computed;
}

namespace {
// A rule's last step: e's value into the result; an abandoned read leaves it.
void valueOf(plain_ptr<CExpression> e, ICalcVal &calc) {
  exp_ptr v;
  if (calc.tryValRef(e, false, v))
    calc.ref() = v;
}
} // namespace

void CalcVal_LValue(plain_ptr<CNode> node, ICalcVal &calc) {
  CNode *n = node.get();
  QTV_ASSERT_NODE(n && "false", n);
  // The value of the parent into the result; an abandoned read leaves it.
  auto parentVal = [&]() {
    auto p = parentExp(n);
    exp_ptr v;
    if (p && !calc.tryValRef(p, false, v))
      return;
    calc.ref() = v;
  };
  if (dyn_cast<CStructAccess>(n))
    return parentVal();
  if (auto *ref = dyn_cast<CVariableRef>(n)) {
    if (ref->UseDef == UseDef_Update)
      return;
    auto var = ref->getVar();
    QTV_ASSERT_NODE(var && "var", n);
    if (var->NoPropagation.NoConstPropagation)
      return;
    return parentVal();
  }
  if (auto *p = dyn_cast<CParameterExpression>(n)) {
    if (p->NoPropagation.NoConstPropagation)
      return;
    if (auto c = p->Connected.lock())
      valueOf(c, calc);
    return;
  }
  if (dyn_cast<CEmptyLValue>(n) || dyn_cast<CMultiResult>(n))
    return;
  if (auto *acc = dyn_cast<CArrayAccessLValue>(n))
    return CalcVal_IndexedAssign(acc, calc);
  QTV_ASSERT_NODE(false && "false", n);
}

void CalcVal_RValue(plain_ptr<CNode> node, ICalcVal &calc) {
  CNode *n = node.get();
  if (!n)
    return;
  const uint32_t k = rvalueClassOf(n);
  if (auto *op = as<COperator>(n, k)) {
    if (op->Op->CalcVal(op, calc))
      return;
    return CalcVal_Operator_ConstPropagation(op, calc);
  }
  if (auto *a = as<CAssignExpression>(n, k))
    return valueOf(a->Right.get(), calc);
  if (auto *acc = as<CArrayAccess>(n, k))
    return CalcVal_ArrayAccess(acc, calc);
  if (auto *ai = as<CAllInterval>(n, k)) {
    if (calc.isSCC())
      calc.ref() = make_node<CAllInterval>(ai->Pos, calc.getVal(ai->Start.get(), false),
                                           calc.getVal(ai->Stop.get(), false));
    return;
  }
  if (auto *cv = as<CColonVector>(n, k)) {
    if (is_constant(cv))
      return;
    auto start = calc.getVal(cv->Start.get(), false), stop = calc.getVal(cv->Stop.get(), false),
         step = calc.getVal(cv->Step.get(), false);
    if (!start || !stop || !step)
      return;
    auto v = make_node<CColonVector>(cv->Pos, start, stop, step);
    ICalcDataType_InPlace dc(calc.getFunction(), v, calc.getDebugLevel(), calc.getDebugOut());
    CalcDataType(v, dc);
    ICalcSize_InPlace sc(calc.getFunction(), v, calc.getDebugLevel(), calc.getDebugOut());
    CalcSize(v, sc);
    calc.ref() = v;
    return;
  }
  if (auto *m = as<CMatrix>(n, k)) {
    if (!calc.isSCC())
      return;
    auto d = calc.getVal(m->Data.get(), false);
    if (!d)
      return;
    auto v = make_node<CMatrix>(d);
    v->getSize() = MatrixAST::clone(m->getSize());
    calc.ref() = v;
    return;
  }
  if (auto *md = as<CMatrixData>(n, k)) {
    if (!calc.isSCC())
      return;
    auto v = MatrixAST::clone(md->shared_from_this<CMatrixData>());
    for (size_t i = 0; i < md->Data.size(); ++i) {
      auto e = calc.getVal(md->Data[i].get(), false);
      if (!e)
        return;
      v->linearSet(int64_t(i), e);
    }
    calc.ref() = v;
    return;
  }
  if (auto *end = as<CArrayAccessEndKeyword>(n, k)) {
    calc.SCCRecalcBottom();
    auto acc = end->Access.lock();
    if (!acc)
      return;
    auto x = acc->getUseExp();
    if (end->Dim == -1)
      CalcVal_ReduceSize(x, ScalarOperators::Mul, calc);
    else
      CalcVal_SizeDim(x, end->Dim, calc);
    return;
  }
  if (auto *p = as<CParameterExpression>(n, k)) {
    if (!p->NoPropagation.NoConstPropagation)
      valueOf(p->Exp.get(), calc);
    return;
  }
  if (auto *d = as<CDimOf>(n, k))
    return CalcVal_DimOf(d, calc);
  if (auto *fr = as<CForReference>(n, k)) {
    if (fr->Type == CForReference::Type_Range) {
      if (auto x = fr->getRefExp())
        valueOf(x, calc);
      return;
    }
    if (fr->Type == CForReference::Type_Size)
      QTV_ASSERT(false && "false");
    return;
  }
}

void CalcVal(plain_ptr<CNode> node, ICalcVal &calc) {
  if (node && isLValueNode(node.get()))
    CalcVal_LValue(node, calc);
  else
    CalcVal_RValue(node, calc);
  auto &v = calc.ref();
  if (!calc.Abandoned && v && !IsFormatComplete(v) && is_constant(v, true)) {
    completeFormat(v, calc.getFunction());
    QTV_ASSERT_NODE(IsFormatComplete(v) && "CalcFormat::IsFormatComplete(exp)", v.get());
  }
}

void CalcVal_Operator_ConstPropagation(plain_ptr<COperator> op, ICalcVal &calc) {
  // A copy of a user call counts as one more caller of its function, which
  // cuts the parameter links of the real call: such a node has no value.
  CVisitor_Contains<CFuncCallUser> call;
  call.visit_any(op.get(), "");
  if (call.Found)
    return;
  auto n = op->shared_from_this<COperator>();
  // The operands that take their values are not copied: their copies would
  // be thrown away at once. Which they are is read before the copy, whose
  // ids come before those of the values.
  std::vector<std::shared_ptr<CExpression> *> skipped;
  std::vector<bool> takesValue;
  auto mark = [&](auto &from) {
    for (auto &slot : from) {
      CExpression *a = slot.get();
      const bool value = a && calc.hasVal(a, false) && calc.getValRef(a, false);
      takesValue.push_back(value);
      if (value)
        skipped.push_back(&slot.raw());
    }
  };
  mark(n->Child);
  if (auto *params = n->OpParam.box())
    mark(*params);
  auto c = std::static_pointer_cast<COperator>(MatrixAST::cloneSkipping(n.get(), skipped));
  if (calc.hasSize(n.get()))
    c->getSize() = MatrixAST::clone(calc.getSize(n.get()));
  if (calc.hasDT(n.get()))
    c->getDT() = calc.getDT(n.get());
  // The copy's operands stand where the original's do, in the order a walk
  // of the operator visits them: no walk of either is needed.
  size_t at = 0;
  std::vector<exp_ptr> replaced;
  auto fill = [&](auto &from, auto &to) {
    for (size_t k = 0; k < from.size() && k < to.size(); ++k) {
      CExpression *a = from[k].get();
      if (takesValue[at++]) {
        auto v = calc.getVal(a, false);
        QTV_ASSERT_NODE(v && "an operand of a value has one", a);
        // As a replacing walk does: the slot takes the value, then its
        // owner binds it. A copy made after all goes when the copy does.
        if (to[k].raw())
          replaced.push_back(std::move(to[k].raw()));
        to[k].raw() = v;
        c->member_assigned(v.get());
        continue;
      }
      CExpression *b = to[k].get();
      if (!a || !b)
        continue;
      if (calc.hasSize(a))
        b->getSize() = MatrixAST::clone(calc.getSize(a));
      if (calc.hasDT(a))
        b->getDT() = calc.getDT(a);
    }
  };
  fill(n->Child, c->Child);
  if (auto *params = n->OpParam.box())
    if (auto *copies = c->OpParam.box())
      fill(*params, *copies);
  SConstPropagationOptions options(calc.getFunction());
  if (!calc.getFunction())
    options = SConstPropagationOptions(calc.getLang());
  std::shared_ptr<CNode> slot = c;
  for (int steps = 0;; ++steps) {
    if (!doConstPropagation(slot, options))
      return;
    QTV_ASSERT(steps < 10 && "false && \"Infinite loop in doConstPropagation\"");
    calc.ref() = dyn_pointer_cast<CExpression>(slot);
  }
}

bool doConstPropagation(std::shared_ptr<CNode> &node, const SConstPropagationOptions &options) {
  if (!node)
    return false;
  if (auto op = dyn_pointer_cast<COperator>(node)) {
    exp_ptr slot = op;
    bool changed = op->Op->ConstPropagation(slot, op, options);
    node = slot;
    return changed;
  }
  if (auto m = dyn_pointer_cast<CMatrix>(node)) {
    std::shared_ptr<CNode> d = m->Data.ptr();
    bool changed = doConstPropagation(d, options);
    if (changed)
      m->Data = std::static_pointer_cast<CExpression>(d);
    return changed;
  }
  if (auto md = dyn_pointer_cast<CMatrixData>(node)) {
    bool any = false;
    for (size_t i = 0; i < md->Data.size(); ++i) {
      std::shared_ptr<CNode> e = md->Data[i].ptr();
      if (doConstPropagation(e, options)) {
        md->linearSet(int64_t(i), std::static_pointer_cast<CExpression>(e));
        any = true;
      }
    }
    return any;
  }
  return false;
}

void CalcVal_SizeDim(plain_ptr<CExpression> e, int dim, ICalcVal &calc) {
  auto f = calc.getDimFormula(e, dim_t(dim));
  if (!is_constant(f) && calc.Mode == 0)
    return;
  auto cast = make_sizecastopt(MatrixAST::clone(f));
  auto m = make_node<CMatrix>(cast);
  m->Pos = cast->Pos;
  if (m->Pos.End.Col > 1)
    --m->Pos.End.Col;
  calc.ref() = m;
}

void CalcVal_ReduceSize(plain_ptr<CExpression> e, ScalarOperators::CBinaryOp *op, ICalcVal &calc) {
  CSize s = MatrixAST::clone(calc.getSize(e));
  if (s.Type < CSize::SizeType_Exp || s.Type > CSize::SizeType_ConstInterval)
    return;
  if (calc.Mode == 0 && !s.hasConst())
    return;
  // Constant extents fold here at once; others stay a reduction node.
  auto c = s.getConstInterval(false).getConstVec();
  if (!c.empty() && s.hasConst()) {
    exp_ptr acc = make_constdbl(e->Pos, double(c[0]));
    for (size_t k = 1; k < c.size(); ++k)
      acc = MatrixOperators::makeop_scalar_binary(
          e->Pos, op, acc, make_constdbl(e->Pos, double(c[k])), calc.getLang());
    // A 1x1 value, as the folded reduction gives: a scalar-kind constant
    // would not fit the 1x1 node it stands for (a Scalarize over "end").
    calc.ref() = make_matrix(acc);
    return;
  }
  auto init = make_constsize(e->Pos, op == ScalarOperators::Mul ? 1 : 0);
  calc.ref() = MatrixOperators::makeop_reduce(
      e->Pos, op, init, make_sizecastopt(MatrixAST::clone(s.getExp())), nullptr);
}

} // namespace CalcFormat
