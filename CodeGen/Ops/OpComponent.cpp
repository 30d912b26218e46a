/*
 * Wraps scalar operators so that they work on whole matrices, element by element. During analysis
 * the operator classes take type and value range mostly from the scalar operator they hold, work
 * out the broadcast result size, and fold or rewrite constant operands. Once sizes are settled,
 * PostSCC records which operand is broadcast, in ScalarMode for the plain binary form and in
 * ExpandDims for the per-dimension forms. Loopify, LoopifySize and LoopifyChild of the binary and
 * inline-if classes read that record, so PostSCC has to run before them. Loopify then replaces the
 * matrix node by a scalar node whose operands are read at the loop subscripts, with 0 in broadcast
 * dimensions.
 */
#include "CodeGen/Ops/OpComponent.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/OpFor.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

namespace {

// Element-wise operators work on matrices; scalars belong to the scalar
// nodes. The front-end still hands bare scalars (constants) to the
// element-wise factories, so the check is kept for when it wraps them.
constexpr bool CheckMatrixOperands = false;

// "Comp(name)", kept by scalar operator: the grammar makes one of these
// operators for nearly every operator it reads, and building and looking up
// the text each time costs more than the rest of the operator object. The
// scalar operators live for the whole run; the name is compared, so that a
// renamed one gets its own text.
CInternedText componentName(const SO::COp &scalar) {
  // One table serves all calls, keyed by the address of the scalar operator, and entries are never
  // removed. The text is returned by value, so callers hold no reference into the table.
  static std::unordered_map<const SO::COp *, std::pair<std::string, CInternedText>> kept;
  auto [it, fresh] = kept.try_emplace(&scalar);
  auto &[name, text] = it->second;
  if (fresh || name != scalar.Name) {
    name = scalar.Name;
    text = CInternedText("Comp(" + name + ")");
  }
  return text;
}

void assertMatrix(COperator *node, size_t i) {
  if (!CheckMatrixOperands)
    return;
  // The string literals are never null and so do not alter the condition; they only carry text
  // that tells which operand failed.
  QTV_ASSERT_NODE(
      !node->Child[i]->getSize().isScalar() &&
          (i == 0 ? "!op->Child[0]->getSize().isScalar()" : "!op->Child[1]->getSize().isScalar()"),
      node);
}

// Narrows a dimension number or count to dim_t: 127 passes, 128 trips the assertion. Some callers
// drop the result and use the call for the range check alone.
dim_t toDim(size_t d) {
  QTV_ASSERT(d < 128 && "dim < 128");
  return dim_t(d);
}

// Largest dimension count among the operands. A negative count is raised to 0 first, as the cast
// to size_t would otherwise turn it into a huge number.
size_t maxNDim(CalcFormat::ICalcSize &calc, COperator *node) {
  size_t n = 0;
  for (auto &c : node->Child)
    n = std::max<size_t>(n, size_t(std::max<int>(0, calc.getSize(c.get()).getConstNDim())));
  return n;
}

// Stores the merged size as a constant shape when the constant vector covers every interval, and
// as ranges otherwise. An empty vector takes the range path: its constant vector is empty too, so
// comparing the lengths alone would pass it as constant.
void setIntervals(CSize &r, const CSizeIntervalVec &v) {
  CSizeConstVec cv = v.getConstVec();
  if (!v.empty() && cv.size() == v.size())
    r.setConstDimension(cv);
  else
    r.setConstRangeDimension(v);
}

// Expansion: the intervals of all operands merged as element-wise operators
// broadcast them.
void expansionSize(COperator *node, CalcFormat::ICalcSize &calc) {
  // Nothing is known while an operand's size is not.
  for (auto &c : node->Child) {
    // A size that is not available yet leaves the result untouched, whereas one that is available
    // but invalid makes the result Unknown.
    const CSize *s = calc.trySize(c.get());
    if (!s)
      return;
    if (!s->isValid()) {
      calc.ref().setType(CSize::SizeType_Unknown);
      return;
    }
  }
  // Operands of one constant shape, or scalars beside them (most element-
  // wise operators): the shape is the result, as the merge below finds it,
  // without the interval vectors.
  const CSizeConstSlot *shape = nullptr;
  // For 3 x 4, a scalar and 3 x 4 the shape stays 3 x 4 and is the result. For 3 x 4 and 1 x 4 the
  // shapes differ, so the shape is dropped and the interval merge decides. Operands that are all
  // scalars leave the shape null and go to the merge as well.
  for (auto &c : node->Child) {
    const CSize &s = calc.getSize(c.get());
    if (s.isScalar())
      continue;
    if (!s.isConst() || s.Dim.empty() || (shape && !(s.Dim == *shape))) {
      shape = nullptr;
      break;
    }
    shape = &s.Dim;
  }
  if (shape) {
    calc.ref().setConstDimension(*shape);
    return;
  }
  // The merge needs interval vectors of one length, so each operand is padded to the largest
  // dimension count before it is merged into the first.
  size_t n = maxNDim(calc, node);
  toDim(n);
  CSizeIntervalVec r = expandIntervals(calc.getSize(node->Child[0].get()), n);
  for (size_t i = 1; i < node->Child.size(); ++i)
    r.mergeExpansion(expandIntervals(calc.getSize(node->Child[i].get()), n));
  setIntervals(calc.ref(), r);
}

// Element count up to which the binary CalcVal folds constants into a literal. A node that sits in
// no function has no options to read and gets 25.
int64_t unrollThreshold(COperator *node) {
  auto f = node->findParent<CFunction>();
  return f ? int64_t(f->getOptions().UnrollThreshold.get()) : 25;
}

// Flags of the dimensions in which the operand has extent 1 for certain.
std::vector<bool> singletonFlags(const CSizeIntervalVec &v) {
  std::vector<bool> f(v.size());
  for (size_t d = 0; d < v.size(); ++d) {
    // The answer may be missing when the extent is not known. That counts as false, so an extent
    // that merely might be 1 is not marked for broadcasting.
    auto s = v[d].issingletondim(false);
    f[d] = s && *s;
  }
  return f;
}

// Compares one dimension of two operands. Extents known to be equal pass in silence, extents known
// to differ raise the mismatch, and undecided ones raise its warning form.
void compareDim(const CPos &pos, const char *opName, const CSizeInterval &a, const CSizeInterval &b,
                size_t d) {
  auto eq = a.isequal(b);
  if (eq && *eq)
    return;
  QTVError::SAttr attr;
  // Dimensions are counted from 0 here and from 1 in the message, so d = 0 is reported as 1.
  attr.add("op", opName).add("dim", std::to_string(d + 1));
  QTVError::Error.Raise(pos, eq ? ErrorInfo_BinDimMismatch : ErrorInfo_BinDimMismatchWarn, attr,
                        false);
}

// Replaces the indices of the broadcast dimensions by 0 and lowers the operand.
template <class F>
exp_ptr loopifyReducedOperand(COperator *node, size_t index, exp_list &indices,
                              IOp::ILoopifyCallback &callback, F reduced) {
  // The subscripts belong to the result and may outnumber the operand's dimensions; the surplus
  // trailing ones are cut off. With subscripts i, j, k, an operand of two dimensions that is
  // broadcast in the first is read at 0, j.
  dim_t ndim = node->Child[index]->getSize().getConstNDim(true);
  QTV_ASSERT_NODE((int)indices.size() >= ndim && "(int)DimSize.size() >= ndim", node);
  indices.resize(size_t(std::max<int>(0, ndim)));
  for (size_t d = 0; d < indices.size(); ++d)
    if (reduced(toDim(d)))
      indices[d] = make_constsize(CPos(), 0);
  return callback.Loopify(indices, node->Child[index].ptr());
}

template <class F>
void loopifyReduced(std::shared_ptr<COperator> node, size_t index, exp_list &indices,
                    IOp::ILoopifyCallback &callback, F reduced) {
  // Unlike loopifyOperands, this hangs the lowered operand back into the operator, which stays in
  // the tree.
  node->Child[index] = loopifyReducedOperand(node.get(), index, indices, callback, reduced);
}

// The loopified operands of an element-wise operator that its scalar form
// replaces. They go straight into the scalar node: hung back into the
// operator first, a subtree built for no statement yet would be linked to
// the operator's statement and unlinked again at every level of a deep
// chain. The replaced operand still loses its parent and the new one takes
// the operator's position, as that hanging did.
template <class F>
exp_list loopifyOperands(COperator *node, const exp_list &indices, IOp::ILoopifyCallback &callback,
                         F operand) {
  exp_list out;
  out.reserve(node->Child.size());
  // The callback receives the operand's number and a private copy of the subscripts, which it may
  // shorten or overwrite without touching those of the next operand.
  for (size_t i = 0; i < node->Child.size(); ++i) {
    // Every operand gets index expressions that no other part of the tree owns.
    exp_list copy;
    copy.reserve(indices.size());
    for (auto &e : indices)
      copy.push_back(MatrixAST::clone(e));
    exp_ptr e = operand(i, copy);
    // If lowering hands back the same node, there is nothing to detach and it keeps its parent
    // link.
    if (e.get() != node->Child[i].get())
      node->member_remove(plain_ptr<CNode>(node->Child[i].get()));
    if (e && node->Pos.isKnown())
      ExpUpdatePos(e, node->Pos);
    out.push_back(std::move(e));
  }
  return out;
}

// Constant folding of a value element by element into a literal of `shape`.
template <class F>
exp_ptr foldElements(const CPos &pos, const CSizeConstVec &shape, const CDataType &dt, F element) {
  // A shape such as 0 x 3 gives an empty literal without calling element at all. If element
  // returns null for one index, the whole fold is given up and the partly filled literal is
  // dropped, so callers must test the result.
  auto out = make_node<CMatrixData>(pos, shape, dt);
  if (shape.getNumElements() == 0)
    return out;
  for (CEnumArrayElements en(shape); en.valid(); en.next()) {
    exp_ptr v = element(en.index());
    if (!v)
      return nullptr;
    out->set(en.index(), v);
  }
  return out;
}

} // namespace

// Pads the size with extents of exactly 1 up to n dimensions: 3 x 4 with n = 3 becomes 3 x 4 x 1.
// A smaller n would cut dimensions off, so callers pass the largest dimension count of all the
// operands.
CSizeIntervalVec expandIntervals(const CSize &size, size_t n) {
  CSizeIntervalVec v = size.getConstInterval(false);
  CSizeInterval one;
  one.set(1, 1);
  v.resize(n, one);
  return v;
}

//---------------------------------------------------------- COpComponentUnary

COpComponentUnary::COpComponentUnary(SO::CUnaryOp *op) : COp(OpType_3), ScalarOp(op) {
  OpName = componentName(*op);
}

std::shared_ptr<IOp> COpComponentUnary::cloneOp() const {
  return make_op<COpComponentUnary>(*this);
}

CDataType COpComponentUnary::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                          ELanguage) {
  // Unary plus is arithmetic: +true and +'a' are doubles, as their
  // negations are.
  if (Plus)
    return SO::Negate->CalcDataType(node->Pos, types[0]);
  return ScalarOp->CalcDataType(node->Pos, types[0]);
}

// A unary operator changes no extents, so the result takes the operand's size whole.
void COpComponentUnary::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  calc.copy(node->Child[0].get());
}

CValRange COpComponentUnary::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CExpression *a = node->Child[0].get();
  return ScalarOp->CalcValRange(CalcFormat::knownValRange(calc, a), calc.getDT(node), calc.getDT(a),
                                calc.getLang());
}

// Each path returns true; whether a value was found shows only in calc.ref(), which is set after a
// complete fold and left alone otherwise.
bool COpComponentUnary::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  if (node->getDT().isComplex() ? !ScalarOp->canEvalComplex() : !ScalarOp->canEval())
    return true;
  exp_ptr v = calc.getValRef(node->Child[0].get(), false);
  if (!v || !is_constant(v.get(), true))
    return true;
  // The plus of a logical or char value changes the type, which the
  // element-wise folding keeps: the cast its propagation puts in folds.
  if (Plus && v->getDT() != node->getDT())
    return true;
  // An empty shape means there are no constant extents to enumerate, so nothing is folded.
  CSizeConstVec shape = v->getSize().getConstDimension();
  if (shape.empty())
    return true;
  const ELanguage lang = calc.getLang();
  // Each element is fetched from the constant operand and folded by itself. One that cannot be
  // fetched yields null, which ends the fold.
  exp_ptr r = foldElements(node->Pos, shape, node->getDT(), [&](const CSizeConstVec &idx) {
    exp_ptr e = get_idxvalue0(v.get(), idx, false);
    return e ? ConstFolding(ScalarOp, e->Pos, e, lang) : nullptr;
  });
  if (r)
    calc.ref() = r;
  return true;
}

bool COpComponentUnary::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                         const SConstPropagationOptions &options) {
  assertMatrix(node.get(), 0);
  // The general propagation goes first; the rewrites below apply when it has made no change.
  if (COp::ConstPropagation(slot, node, options))
    return true;
  exp_ptr x = node->Child[0].ptr();
  // For an operand that is a CMatrix around one scalar expression, the operator moves inside onto
  // that expression. The new node gets its own copy of the size, since it has not been through
  // size inference.
  if (auto m = dyn_pointer_cast<CMatrix>(x)) {
    auto n = make_node<CMatrix>(makeop_scalar_unary(node->Pos, ScalarOp, m->Data.ptr()));
    n->getSize() = clone(x->getSize());
    slot = n;
    return true;
  }
  // Cases in which the operator leaves the values as they are: Identical, Conj on a type known not
  // to be complex, and the four rounding operators when the value range says that the values are
  // multiples of 1.
  bool same = ScalarOp == SO::Identical;
  same = same || (ScalarOp == SO::Conj && node->getDT().isValid() && !node->getDT().isComplex());
  same = same || ((ScalarOp == SO::Round || ScalarOp == SO::Trunc || ScalarOp == SO::Ceil ||
                   ScalarOp == SO::Floor) &&
                  x->getVR().isDividable(1.0));
  if (!same)
    return false;
  // Equal values may still differ in type: unary plus on a logical operand has the type that
  // Negate would give. A cast then stands in for the operator; with equal types, or one not valid
  // yet, the operand itself does.
  const CDataType &t = node->getDT();
  if (t.isValid() && x->getDT().isValid() && t != x->getDT())
    slot = makeop_typecast(node->Pos, x, t, SO::CastRound_Default);
  else
    slot = x;
  return true;
}

void COpComponentUnary::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void COpComponentUnary::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                                std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  // Nothing is broadcast here, so the operand is read at the same subscripts as the result.
  exp_list ops = loopifyOperands(node.get(), indices, callback, [&](size_t i, exp_list &idx) {
    return callback.Loopify(idx, node->Child[i].ptr());
  });
  slot = makeop_scalar_unary(node->Pos, ScalarOp, ops[0]);
}

exp_ptr COpComponentUnary::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) {
  return callback.LoopifySize(node->Child[0].ptr(), dim);
}

unsigned COpComponentUnary::LoopifyExpComplexityOp(COperator *) {
  return unsigned(ScalarOp->Complexity);
}

void COpComponentUnary::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t index,
                                     exp_list &indices, ILoopifyCallback &callback) {
  // The subscripts pass through unchanged and the operator stays in place with its operand
  // lowered.
  node->Child[index] = callback.Loopify(indices, node->Child[index].ptr());
}

//----------------------------------------------------- COpComponentBinaryBase

COpComponentBinaryBase::COpComponentBinaryBase(SO::CBinaryOp *op) : COp(OpType_3), ScalarOp(op) {
  OpName = componentName(*op);
}

CDataType COpComponentBinaryBase::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                               ELanguage lang) {
  return ScalarOp->CalcDataType(node->Pos, types[0], types[1], lang);
}

void COpComponentBinaryBase::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  expansionSize(node, calc);
}

CValRange COpComponentBinaryBase::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  // The own type is read before the operands: when it is not known, no
  // operand read is noted.
  const ELanguage lang = calc.getLang();
  const CDataType *dt = calc.tryDT(node);
  if (!dt)
    return CValRange();
  CValRange b = CalcFormat::knownValRange(calc, node->Child[1].get());
  CValRange a = CalcFormat::knownValRange(calc, node->Child[0].get());
  return ScalarOp->CalcValRange(a, b, *dt, lang);
}

bool COpComponentBinaryBase::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  // The scalar operator must be able to evaluate in the result's domain. Complex is let through by
  // name, because it builds a complex value from its operands even if it does not report complex
  // evaluation.
  const CDataType &t = node->getDT();
  if (t.isComplex() ? !(ScalarOp->canEvalComplex() || ScalarOp == SO::Complex)
                    : !ScalarOp->canEval())
    return true;
  exp_ptr a, b;
  // If either operand's value is not available the method ends without a result; calc.ref() is set
  // only at the very end.
  if (!calc.tryValRef(node->Child[0].get(), false, a) ||
      !calc.tryValRef(node->Child[1].get(), false, b))
    return true;
  if (!a || !b || !is_constant(a.get(), true) || !is_constant(b.get(), true))
    return true;
  // Bare scalars count as 1 x 1, so the shape logic below has a single form to deal with.
  CSizeConstVec sa =
      a->getSize().isScalar() ? CSizeConstVec{1, 1} : a->getSize().getConstDimension();
  CSizeConstVec sb =
      b->getSize().isScalar() ? CSizeConstVec{1, 1} : b->getSize().getConstDimension();
  if (sa.empty() || sb.empty())
    return true;
  // An operand with one element is repeated over the other's shape: 1 x 1 with 2 x 3 gives 2 x 3.
  // When both have one element, the first operand's shape is used.
  const bool scalarA = sa.getNumElements() == 1, scalarB = sb.getNumElements() == 1;
  const CSizeConstVec &shape = (scalarA && !scalarB) ? sb : sa;
  // Two larger operands must agree exactly. A pair such as 1 x 3 and 2 x 1 is not folded here,
  // even for the operator that expands single dimensions.
  if (!scalarA && !scalarB && sa != sb)
    return true;
  // Keeps large literals out of the tree: with a threshold of 25, a 5 x 5 result is folded and a 5
  // x 6 one is not.
  if (shape.getNumElements() > unrollThreshold(node))
    return true;
  const ELanguage lang = calc.getLang();
  auto elem = [](const exp_ptr &v, bool scalar, const CSizeConstVec &idx) -> exp_ptr {
    if (v->getSize().isScalar())
      return v;
    // A one-element operand is read at all-zero subscripts whatever the result index is, which
    // repeats its value.
    return get_idxvalue0(v.get(), scalar ? CSizeConstVec(idx.size(), 0) : idx, false);
  };
  exp_ptr r = foldElements(node->Pos, shape, t, [&](const CSizeConstVec &idx) -> exp_ptr {
    exp_ptr ea = elem(a, scalarA, idx), eb = elem(b, scalarB, idx);
    if (!ea || !eb)
      return nullptr;
    return ConstFolding(ScalarOp, node->Pos, ea, eb, lang);
  });
  if (r)
    calc.ref() = r;
  return true;
}

bool COpComponentBinaryBase::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                              const SConstPropagationOptions &options) {
  assertMatrix(node.get(), 0);
  assertMatrix(node.get(), 1);
  exp_ptr a = node->Child[0].ptr(), b = node->Child[1].ptr();
  const ELanguage lang = Language_Unknown;
  auto ma = dyn_pointer_cast<CMatrix>(a), mb = dyn_pointer_cast<CMatrix>(b);
  // A range shifted by a constant stays a range rather than becoming a
  // literal of all its values.
  auto ca = dyn_pointer_cast<CColonVector>(a), cb = dyn_pointer_cast<CColonVector>(b);
  // Shifting both ends moves each value and keeps the step: (1:5) + 2 becomes 3:7 and (1:5) - 1
  // becomes 0:4. This must come before the general propagation, which could turn the range into a
  // literal. The range node is changed in place, and the second use of the constant is cloned so
  // that each end owns its operand.
  if (ca && mb && is_const(mb->Data) && (ScalarOp == SO::Add || ScalarOp == SO::Sub)) {
    exp_ptr c = mb->Data.ptr();
    exp_ptr start = ca->Start.ptr(), stop = ca->Stop.ptr();
    ca->Start = makeop_scalar_binary(start->Pos, ScalarOp, start, c, lang);
    ca->Stop = makeop_scalar_binary(stop->Pos, ScalarOp, stop, MatrixAST::clone(c), lang);
    // The values moved: what was known of them no longer holds.
    ca->getVR() = CValRange();
    slot = ca;
    return true;
  }
  // With the constant on the left only Add qualifies. Subtraction would also turn the direction
  // round: 10 - (1:3) is 9, 8, 7, which shifting the two ends cannot express.
  if (ma && cb && is_const(ma->Data) && ScalarOp == SO::Add) {
    exp_ptr c = ma->Data.ptr();
    exp_ptr start = cb->Start.ptr(), stop = cb->Stop.ptr();
    cb->Start = makeop_scalar_binary(start->Pos, ScalarOp, c, start, lang);
    cb->Stop = makeop_scalar_binary(stop->Pos, ScalarOp, MatrixAST::clone(c), stop, lang);
    cb->getVR() = CValRange();
    slot = cb;
    return true;
  }
  if (COp::ConstPropagation(slot, node, options))
    return true;
  // Two CMatrix operands of equal constant format: the operator is applied to the scalar
  // expressions inside, and the result is wrapped again with a copy of the first operand's size.
  if (ma && mb && is_constformat_equal(a.get(), b.get())) {
    auto n = make_node<CMatrix>(
        makeop_scalar_binary(node->Pos, ScalarOp, ma->Data.ptr(), mb->Data.ptr(), lang));
    n->getSize() = clone(a->getSize());
    slot = n;
    return true;
  }
  // Two literals of the same format are combined position by position into a literal of scalar
  // nodes. Unlike CalcVal, this path has no element limit and does not ask for constant elements.
  auto da = dyn_pointer_cast<CMatrixData>(a), db = dyn_pointer_cast<CMatrixData>(b);
  if (da && db && is_constformat_equal(a.get(), b.get())) {
    auto n = make_node<CMatrixData>(node->Pos, da->getShape(), node->getDT());
    for (size_t k = 0; k < da->Data.size(); ++k)
      n->Data[k] =
          makeop_scalar_binary(node->Pos, ScalarOp, da->Data[k].ptr(), db->Data[k].ptr(), lang);
    slot = n;
    return true;
  }
  // A small whole exponent becomes repeated multiplication. For 3 the loop runs twice and gives (a
  // .* a) .* a; for 1 it does not run and the result is a itself. Each further factor is a clone,
  // because a node has one place in the tree. The floor test makes the later conversion to int
  // exact.
  if (ScalarOp == SO::Pow && b->getSize().isMatrixScalar(true)) {
    if (auto n = get_constant(b)) {
      double v = n->getDouble();
      if (v >= 1 && v <= 5 && v == std::floor(v)) {
        exp_ptr r = a;
        for (int k = 1; k < int(v); ++k)
          r = makeop_comp_binary(node->Pos, SO::Mul, r, MatrixAST::clone(a));
        slot = r;
        return true;
      }
    }
  }
  // A shift whose direction is known from the range of b becomes a one-way shift. With 32 bits, a
  // range of 0 to 3 gives a left shift, and -4 to -1 gives a right shift by the negated amount, 1
  // to 4. Ranges that span both signs or reach the full width stay as they are. The type test
  // relies on the integer types lying together in the enumeration.
  const CDataType &t = node->getDT();
  if (ScalarOp == SO::BitShift && t.Type >= CDataType::DataType_Int &&
      t.Type <= CDataType::DataType_SizeT) {
    const CValRange &r = b->getVR();
    // Held as a double, like the range bounds it is compared with, so that -B is an ordinary
    // negative number.
    const double B = t.Bits;
    if (r.Lower >= 0 && r.Upper < B) {
      slot = makeop_comp_binary(node->Pos, SO::BitLShift, a, b);
      return true;
    }
    if (r.Lower > -B && r.Upper <= 0) {
      slot =
          makeop_comp_binary(node->Pos, SO::BitRShift, a, makeop_comp_unary(b->Pos, SO::Negate, b));
      return true;
    }
  }
  // inf - inf is NaN, not 0: equal terms cancel only where that is exact.
  return OptimizePlusMinus(node.get(), ScalarOp, mayCancelTerms, &options);
}

void COpComponentBinaryBase::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void COpComponentBinaryBase::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node,
                                     exp_list &indices, std::shared_ptr<CFunction> f,
                                     ILoopifyCallback &callback) {
  // performChildDimReduction is virtual, so the derived class decides which subscripts become 0.
  // With a matrix A and a 1 x 1 operand s, the result is built from A at i, j and s at 0, 0.
  exp_list ops = loopifyOperands(node.get(), indices, callback, [&](size_t i, exp_list &idx) {
    return loopifyReducedOperand(node.get(), i, idx, callback,
                                 [&](dim_t d) { return performChildDimReduction(i, d); });
  });
  slot = makeop_scalar_binary(node->Pos, ScalarOp, ops[0], ops[1], Language_Unknown);
}

exp_ptr COpComponentBinaryBase::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                            ILoopifyCallback &callback) {
  // An operand that is broadcast in this dimension has extent 1 there, so the other one tells the
  // result's extent. For 1 x 4 with 3 x 1, dimension 0 asks operand 1 and gets 3, and dimension 1
  // asks operand 0 and gets 4.
  size_t i = performChildDimReduction(0, dim) ? 1 : 0;
  return callback.LoopifySize(node->Child[i].ptr(), dim);
}

// The dimension -1 asks whether the operand is broadcast in all dimensions. Such an operand is the
// same for each element of the result, so its cost is left out of the sum.
unsigned COpComponentBinaryBase::LoopifyExpComplexity(COperator *node) {
  unsigned cost = unsigned(ScalarOp->Complexity);
  for (size_t i = 0; i < node->Child.size(); ++i)
    if (!performChildDimReduction(i, -1))
      cost += unsigned(getExpComplexity(node->Child[i].get()));
  return cost;
}

// The dimension -2 asks whether the operand is broadcast in at least one dimension. The 2 then
// means that its elements are read repeatedly; it is not the real number of reads.
int COpComponentBinaryBase::Loopify_GetChildExecCount(size_t index) {
  return performChildDimReduction(index, -2) ? 2 : 1;
}

void COpComponentBinaryBase::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t index,
                                          exp_list &indices, ILoopifyCallback &callback) {
  loopifyReduced(node, index, indices, callback,
                 [&](dim_t d) { return performChildDimReduction(index, d); });
}

//--------------------------------------------------------- COpComponentBinary

std::shared_ptr<IOp> COpComponentBinary::cloneOp() const {
  return make_op<COpComponentBinary>(*this);
}

void COpComponentBinary::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  const CSize &s0 = node->Child[0]->getSize(), &s1 = node->Child[1]->getSize();
  // The answers have three states: 1 for certainly 1 x 1, 0 for certainly not, and another value
  // for undecided.
  int t0 = s0.isMatrixScalarTri(true), t1 = s1.isMatrixScalarTri(true);
  const char *op = ScalarOp->Name.c_str();
  if (t0 != 0 || t1 != 0) {
    // A certain 1 x 1 operand settles the mode at once, the second operand being looked at first,
    // so two 1 x 1 operands give mode 3. Otherwise at least one is undecided: mode 4 if that is
    // operand 0 alone, 5 if it is operand 1 alone, 6 if both.
    if (t1 == 1) {
      ScalarMode = 3;
    } else if (t0 == 1) {
      ScalarMode = 2;
    } else {
      // A value that starts 1 x 1 and grows in a loop: it is broadcast
      // while it is 1 x 1 and matches the other operand afterwards.
      ScalarMode = t1 == 0 ? 4 : t0 == 0 ? 5 : 6;
    }
    return;
  }
  // Neither operand can be 1 x 1, so their shapes have to match, and the rest of the method only
  // reports where they do not. Trailing extents of 1 are ignored and the count is at least 2, so 3
  // x 4 x 1 agrees with 3 x 4.
  ScalarMode = 1;
  auto nd = [](const CSize &s) {
    return std::max<int>(2, s.getConstNDim_IgnoreTrailingSingleton(false));
  };
  if (nd(s0) != nd(s1)) {
    QTVError::Error.Raise(node->Pos, ErrorInfo_BinNumDimMismatch, QTVError::SAttr().add("op", op),
                          false);
    // With different dimension counts, comparing single dimensions would only add further messages
    // about the same operands.
    return;
  }
  CSizeIntervalVec i0 = s0.getConstInterval(false), i1 = s1.getConstInterval(false);
  for (size_t d = 0; d < std::min(i0.size(), i1.size()); ++d)
    compareDim(node->Pos, op, i0[d], i1[d], d);
}

// True for an operand whose being 1 x 1 is decided by the generated code: operand 0 in mode 4,
// operand 1 in mode 5, both in mode 6.
bool COpComponentBinary::runTimeScalar(size_t operand) const {
  return ScalarMode == 6 || (ScalarMode == 4 && operand == 0) || (ScalarMode == 5 && operand == 1);
}

// The operand's subscripts, each 0 where its extent is 1 at run time: when
// it is 1 x 1 every element reads its only one; otherwise its extents equal
// the result's and the subscripts stay.
static exp_ptr loopifyRunTimeScalar(COperator *node, size_t index, exp_list &indices,
                                    IOp::ILoopifyCallback &callback) {
  exp_ptr operand = node->Child[index].ptr();
  dim_t ndim = operand->getSize().getConstNDim(true);
  QTV_ASSERT_NODE((int)indices.size() >= ndim && "(int)DimSize.size() >= ndim", node);
  indices.resize(size_t(std::max<int>(0, ndim)));
  for (size_t d = 0; d < indices.size(); ++d) {
    const CPos &pos = node->Pos;
    // Builds the choice "extent is 1 ? 0 : subscript" for each dimension. The extents are
    // requested before the operand itself is handed to Loopify, while it is still the matrix
    // expression they refer to.
    exp_ptr one = makeop_scalar_binary(pos, SO::Equal, callback.LoopifySize(operand, toDim(d)),
                                       make_constsize(pos, 1), Language_Unknown);
    indices[d] = makeop_scalar_inlineif(pos, one, make_constsize(pos, 0), indices[d]);
  }
  return callback.Loopify(indices, operand);
}

void COpComponentBinary::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                                 std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  // Modes 1 to 3 are settled before lowering and need no run-time test, so the base class handles
  // them.
  if (ScalarMode < 4) {
    COpComponentBinaryBase::Loopify(slot, node, indices, f, callback);
    return;
  }
  exp_list ops = loopifyOperands(node.get(), indices, callback, [&](size_t i, exp_list &idx) {
    if (runTimeScalar(i))
      return loopifyRunTimeScalar(node.get(), i, idx, callback);
    // The operand that is certainly not 1 x 1 keeps all its subscripts.
    return loopifyReducedOperand(node.get(), i, idx, callback, [](dim_t) { return false; });
  });
  slot = makeop_scalar_binary(node->Pos, ScalarOp, ops[0], ops[1], Language_Unknown);
}

exp_ptr COpComponentBinary::LoopifySize(exp_ptr &slot, std::shared_ptr<COperator> node, dim_t dim,
                                        ILoopifyCallback &callback) {
  if (ScalarMode < 4)
    return COpComponentBinaryBase::LoopifySize(slot, node, dim, callback);
  // In modes 4 and 5 one operand is certainly not 1 x 1, and it gives the extent: operand 1 in
  // mode 4, operand 0 in mode 5.
  if (ScalarMode != 6)
    return callback.LoopifySize(node->Child[runTimeScalar(0) ? 1 : 0].ptr(), dim);
  // Either may be the 1 x 1 one: the extent of the other where it is 1.
  const CPos &pos = node->Pos;
  // For 1 x 1 with 3 x 4, dimension 0 finds extent 1 in operand 0 and takes 3 from operand 1. If
  // both are 1 x 1 the answer is 1 either way. The extent of operand 0 is requested twice, so that
  // the comparison and the result each get their own expression.
  exp_ptr one =
      makeop_scalar_binary(pos, SO::Equal, callback.LoopifySize(node->Child[0].ptr(), dim),
                           make_constsize(pos, 1), Language_Unknown);
  return makeop_scalar_inlineif(pos, one, callback.LoopifySize(node->Child[1].ptr(), dim),
                                callback.LoopifySize(node->Child[0].ptr(), dim));
}

int COpComponentBinary::Loopify_GetChildExecCount(size_t index) {
  // While the operand is 1 x 1 at run time its one element serves the whole result, so it has to
  // be counted as read repeatedly.
  if (runTimeScalar(index))
    return 2;
  return COpComponentBinaryBase::Loopify_GetChildExecCount(index);
}

void COpComponentBinary::LoopifyChild(exp_ptr &slot, std::shared_ptr<COperator> node, size_t index,
                                      exp_list &indices, ILoopifyCallback &callback) {
  if (!runTimeScalar(index)) {
    COpComponentBinaryBase::LoopifyChild(slot, node, index, indices, callback);
    return;
  }
  node->Child[index] = loopifyRunTimeScalar(node.get(), index, indices, callback);
}

// A 1 x 1 operand is broadcast in all dimensions or in none, so the dimension is ignored and the
// queries -1 and -2 get the same answer. Modes 4 to 6 say false because their subscripts are
// chosen at run time. A mode outside 1 to 6 trips the assertion, so PostSCC must have set it.
bool COpComponentBinary::performChildDimReduction(size_t operand, dim_t) const {
  switch (ScalarMode) {
  case 1:
  case 4:
  case 5:
  case 6:
    return false;
  case 2:
    return operand == 0;
  case 3:
    return operand == 1;
  }
  QTV_ASSERT(false && "false");
  return false;
}

//-------------------------------------------- COpComponentBinary_DimExpansion

std::shared_ptr<IOp> COpComponentBinary_DimExpansion::cloneOp() const {
  return make_op<COpComponentBinary_DimExpansion>(*this);
}

void COpComponentBinary_DimExpansion::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  size_t n = 0;
  for (auto &c : node->Child)
    n = std::max<size_t>(n, size_t(std::max<int>(0, c->getSize().getConstNDim())));
  toDim(n);
  // Both sizes are padded to the same length, so a missing trailing dimension counts as extent 1
  // and can be broadcast: 3 x 4 with 3 x 4 x 5 repeats the first operand in the third dimension.
  CSizeIntervalVec i0 = expandIntervals(node->Child[0]->getSize(), n);
  CSizeIntervalVec i1 = expandIntervals(node->Child[1]->getSize(), n);
  ExpandDims[0] = singletonFlags(i0);
  ExpandDims[1] = singletonFlags(i1);
  CheckExpansion(node->Pos, ScalarOp->Name.c_str(), i0, i1, ExpandDims[0], ExpandDims[1]);
  // Where both extents are 1 nothing is repeated, so both flags are cleared. For 1 x 4 with 1 x 1,
  // dimension 0 is cleared for both, and operand 1 stays flagged in dimension 1 alone.
  for (size_t d = 0; d < n; ++d)
    if (ExpandDims[0][d] && ExpandDims[1][d])
      ExpandDims[0][d] = ExpandDims[1][d] = false;
}

void COpComponentBinary_DimExpansion::CheckExpansion(CPos pos, const char *opName,
                                                     CSizeIntervalVec &size0,
                                                     CSizeIntervalVec &size1,
                                                     std::vector<bool> &expand0,
                                                     std::vector<bool> &expand1) {
  // Only dimensions that neither operand broadcasts have to match. The loop stops at the shortest
  // of the four vectors, so none is read past its end.
  size_t n = std::min({size0.size(), size1.size(), expand0.size(), expand1.size()});
  for (size_t d = 0; d < n; ++d)
    if (!expand0[d] && !expand1[d])
      compareDim(pos, opName, size0[d], size1[d], d);
}

bool COpComponentBinary_DimExpansion::performChildDimReduction(size_t operand, dim_t dim) const {
  // A dimension from 0 up asks about that dimension alone, and one beyond the flags counts as not
  // broadcast; -1 asks for all and -2 for at least one. With no flags at all, -1 yields true and
  // -2 false.
  const std::vector<bool> &f = ExpandDims[operand];
  if (dim >= 0)
    return size_t(dim) < f.size() && f[size_t(dim)];
  if (dim == -1)
    return std::all_of(f.begin(), f.end(), [](bool b) { return b; });
  if (dim == -2)
    return std::any_of(f.begin(), f.end(), [](bool b) { return b; });
  QTV_ASSERT(false && "false");
  return false;
}

//------------------------------------------------------- COpComponentInlineIf

COpComponentInlineIf::COpComponentInlineIf() : COp(OpType_3) { OpName = "Comp(InlineIf)"; }

std::shared_ptr<IOp> COpComponentInlineIf::cloneOp() const {
  return make_op<COpComponentInlineIf>(*this);
}

CDataType COpComponentInlineIf::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                             ELanguage) {
  CDataType dt =
      CDataType::mergeDataType(node->Pos, types[1], types[2], CDataType::TypeConv_Union, false);
  // The merged type is written back into the caller's list for both branches; the condition's
  // entry keeps its type.
  types[1] = types[2] = dt;
  return dt;
}

void COpComponentInlineIf::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  // The condition takes part in the broadcast like the branches, so a 3 x 4 condition with two
  // scalar branches gives a 3 x 4 result.
  expansionSize(node, calc);
}

CValRange COpComponentInlineIf::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  // Any element may come from either branch, so the result covers both ranges. The condition's
  // values never reach the result.
  CValRange r = CalcFormat::knownValRange(calc, node->Child[1].get());
  r.merge(CalcFormat::knownValRange(calc, node->Child[2].get()));
  return r;
}

// Reports true without setting a value, so this operator is not folded to a constant here.
bool COpComponentInlineIf::CalcVal(COperator *, CalcFormat::ICalcVal &) { return true; }

bool COpComponentInlineIf::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                            const SConstPropagationOptions &) {
  // The base class is not called, so this operator also gets none of the general propagation.
  return false;
}

void COpComponentInlineIf::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  // The result's own dimension count is included, so the flags cover each subscript the result can
  // have.
  size_t n = size_t(std::max<int>(0, node->getSize().getConstNDim()));
  for (auto &c : node->Child)
    n = std::max<size_t>(n, size_t(std::max<int>(0, c->getSize().getConstNDim())));
  toDim(n);
  CSizeIntervalVec iv[3];
  for (size_t i = 0; i < 3; ++i) {
    iv[i] = expandIntervals(node->Child[i]->getSize(), n);
    ExpandDims[i] = singletonFlags(iv[i]);
  }
  const char *name = "InlineIf";
  // All three pairs are checked, since each check skips the dimensions that one of its two
  // operands broadcasts. If the condition is 1 x 1, only the last check can find that the branches
  // disagree.
  COpComponentBinary_DimExpansion::CheckExpansion(node->Pos, name, iv[0], iv[1], ExpandDims[0],
                                                  ExpandDims[1]);
  COpComponentBinary_DimExpansion::CheckExpansion(node->Pos, name, iv[0], iv[2], ExpandDims[0],
                                                  ExpandDims[2]);
  COpComponentBinary_DimExpansion::CheckExpansion(node->Pos, name, iv[1], iv[2], ExpandDims[1],
                                                  ExpandDims[2]);
  // Flags are cleared only where all three extents are 1. If two are 1 and the third is larger,
  // those two are repeated and keep their flags.
  for (size_t d = 0; d < n; ++d)
    if (ExpandDims[0][d] && ExpandDims[1][d] && ExpandDims[2][d])
      ExpandDims[0][d] = ExpandDims[1][d] = ExpandDims[2][d] = false;
}

void COpComponentInlineIf::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void COpComponentInlineIf::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node,
                                   exp_list &indices, std::shared_ptr<CFunction> f,
                                   ILoopifyCallback &callback) {
  exp_list ops = loopifyOperands(node.get(), indices, callback, [&](size_t i, exp_list &idx) {
    // A dimension beyond the recorded flags keeps its subscript.
    const std::vector<bool> &e = ExpandDims[i];
    return loopifyReducedOperand(node.get(), i, idx, callback,
                                 [&](dim_t d) { return size_t(d) < e.size() && e[size_t(d)]; });
  });
  slot = makeop_scalar_inlineif(node->Pos, ops[0], ops[1], ops[2]);
}

exp_ptr COpComponentInlineIf::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                          ILoopifyCallback &callback) {
  auto repeated = [&](size_t i) {
    return dim >= 0 && size_t(dim) < ExpandDims[i].size() && ExpandDims[i][size_t(dim)];
  };
  // Takes the first operand that is not broadcast in this dimension. Operand 2 needs no test:
  // PostSCC clears the flags where all three have extent 1, so if the first two are repeated, the
  // third is not.
  size_t i = !repeated(0) ? 0 : !repeated(1) ? 1 : 2;
  return callback.LoopifySize(node->Child[i].ptr(), dim);
}

unsigned COpComponentInlineIf::LoopifyExpComplexityOp(COperator *) { return 1; }

void COpComponentInlineIf::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t index,
                                        exp_list &indices, ILoopifyCallback &callback) {
  const std::vector<bool> &f = ExpandDims[index];
  // Works by the same flags as Loopify, but the operator stays and only the chosen operand is
  // replaced by its lowered form.
  loopifyReduced(node, index, indices, callback,
                 [&](dim_t d) { return size_t(d) < f.size() && f[size_t(d)]; });
}

//------------------------------------------------------------------ factories

std::shared_ptr<COperator> makeop_comp_uplus(const CPos &pos, exp_ptr a) {
  // The scalar operator passes the value through, and Plus makes CalcDataType use the type rule of
  // Negate. ConstPropagation later removes the operator, leaving the operand or a cast of it.
  auto op = make_op<COpComponentUnary>(SO::Identical);
  op->Plus = true;
  return make_node<COperator>(pos, std::move(op), std::move(a));
}

std::shared_ptr<COperator> makeop_comp_unary(const CPos &pos, SO::CUnaryOp *op, exp_ptr a) {
  return make_node<COperator>(pos, make_op<COpComponentUnary>(op), std::move(a));
}

std::shared_ptr<COperator> makeop_comp_binary(const CPos &pos, SO::CBinaryOp *op, exp_ptr a,
                                              exp_ptr b) {
  QTV_ASSERT_NODE(!CheckMatrixOperands || !a->getSize().isScalar(), a);
  QTV_ASSERT_NODE(!CheckMatrixOperands || !b->getSize().isScalar(), b);
  // This form broadcasts an operand that is 1 x 1 as a whole; otherwise PostSCC expects equal
  // extents and reports 1 x 4 with 3 x 4 as a mismatch.
  return make_node<COperator>(pos, make_op<COpComponentBinary>(op), std::move(a), std::move(b));
}

std::shared_ptr<COperator> makeop_comp_binary_autoexpand(const CPos &pos, SO::CBinaryOp *op,
                                                         exp_ptr a, exp_ptr b) {
  QTV_ASSERT_NODE(!CheckMatrixOperands || !a->getSize().isScalar(), a);
  QTV_ASSERT_NODE(!CheckMatrixOperands || !b->getSize().isScalar(), b);
  // This form decides for each dimension separately, so 1 x 4 with 3 x 1 is accepted and gives 3 x
  // 4.
  return make_node<COperator>(pos, make_op<COpComponentBinary_DimExpansion>(op), a, b);
}

std::shared_ptr<COperator> makeop_comp_inlineif(const CPos &pos, exp_ptr cond, exp_ptr a,
                                                exp_ptr b) {
  return make_node<COperator>(pos, make_op<COpComponentInlineIf>(), cond, a, b);
}

} // namespace MatrixOperators
