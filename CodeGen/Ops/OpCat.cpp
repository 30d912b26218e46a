/*
 * Implements concatenation along one dimension, from type and size deduction to loop code.
 * Throughout, extents add up along Dim and have to agree in the other dimensions, where 0x0
 * operands count for nothing. CalcSize does not complain about a mismatch but takes the largest
 * extent; PostSCC reports it later, and mergeConst does so when it joins constants.
 * ConstPropagation flattens nested concatenations and joins neighbouring constants through
 * mergeConst. What remains is turned by Loopify into a chain of conditions that picks the operand
 * an index falls into.
 */
#include "CodeGen/Ops/OpCat.h"

#include <algorithm>
#include <cmath>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpFor.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

namespace {

CDataType indexType() { return CDataType().setSizeType(); }

// Adds two extents without signed overflow: the sum is tested in double first, and one that
// reaches 2^63 becomes Unbounded, as does a sum with an Unbounded part.
int64_t addBound(int64_t a, int64_t b) {
  if (a == CSizeInterval::Unbounded || b == CSizeInterval::Unbounded ||
      double(a) + double(b) >= std::ldexp(1.0, 63))
    return CSizeInterval::Unbounded;
  return a + b;
}

} // namespace

COp_Cat::COp_Cat(dim_t dim) : COp(OpType_2), Dim(dim) {
  QTV_ASSERT(dim >= 0 && "dim < 128");
  // The grammar makes one per bracket row: the name of each dimension is
  // looked up among the kept texts once.
  static CInternedText names[128];
  static bool made[128];
  if (!made[dim]) {
    names[dim] = CInternedText("Cat(" + std::to_string(int(dim)) + ")");
    made[dim] = true;
  }
  OpName = names[dim];
}

// Going through make_op sets the overload bits for the copy as for a new object.
std::shared_ptr<IOp> COp_Cat::cloneOp() const { return make_op<COp_Cat>(*this); }

// MATLAB gives a concatenation of integers of several classes the class of
// the leftmost one ([int8(-100) int16(1000)] is int8, saturating 1000).
// In Scilab each string is one element, so ['ab' 'cd'] is a 1x2 matrix of
// strings; strings here are arrays of char codes, whose concatenation would
// join them into one. The program stops at the brackets instead.
CDataType COp_Cat::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage lang) {
  size_t strings = 0;
  for (const CDataType &t : types)
    strings += t.Type == CDataType::DataType_Char;
  if (lang == MatrixAST::Language_Scilab && strings > 1)
    QTVError::Error.Raise(node->Pos, ErrorInfo_NotSupportedYet,
                          QTVError::SAttr().add("construct", "A matrix of strings"), false);
  const CDataType r =
      CDataType::mergeDataTypeMulti(node->Pos, types, CDataType::TypeConv_Union, false);
  if (lang != MatrixAST::Language_Matlab || r.Type != CDataType::DataType_Int || r.CLanguage)
    return r;
  for (const CDataType &t : types) {
    if (t.Type != CDataType::DataType_Int)
      continue;
    // The leftmost integer operand gives the class, but complexity comes from the merge: a real
    // int8 beside a complex int16 gives a complex int8. Operands of other types are passed over,
    // so a leading double does not decide.
    CDataType left = t;
    left.Complex = r.Complex;
    return left;
  }
  return r;
}

void COp_Cat::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CSize &r = calc.ref();
  if (node->Child.empty()) {
    r.setConstDimension(0, 0);
    return;
  }
  // At least Dim + 1 entries, so that acc[Dim] exists even when the operands have fewer
  // dimensions.
  size_t n = size_t(Dim) + 1;
  for (auto &c : node->Child) {
    // Nothing is known while an operand's size is not.
    if (!calc.getSize(c.get()).isValid()) {
      r.setType(CSize::SizeType_Unknown);
      return;
    }
    n = std::max<size_t>(n, size_t(std::max<int>(0, calc.getSize(c.get()).getConstNDim())));
  }
  QTV_ASSERT(n < 128 && "dim < 128");
  CSizeIntervalVec acc(n);
  for (auto &iv : acc)
    iv.set(0, 0);
  for (auto &c : node->Child) {
    // Example along dimension 1 with operands 0x0, 2x3 and 2x4: the rows are max(0, 2, 2) = 2 and
    // the columns 0 + 3 + 4 = 7, giving 2x7. Starting from 0 is neutral for both the sum and the
    // maximum.
    CSizeIntervalVec v = expandIntervals(calc.getSize(c.get()), n);
    for (size_t d = 0; d < n; ++d) {
      if (d == size_t(Dim)) {
        acc[d].Min = addBound(acc[d].Min, v[d].Min);
        acc[d].Max = addBound(acc[d].Max, v[d].Max);
      } else {
        acc[d].Min = std::max(acc[d].Min, v[d].Min);
        acc[d].Max = std::max(acc[d].Max, v[d].Max);
      }
    }
  }
  // The constant vector covers all dimensions only if each extent is fixed; otherwise the
  // intervals are kept as a range.
  CSizeConstVec cv = acc.getConstVec();
  if (cv.size() == acc.size())
    r.setConstDimension(cv);
  else
    r.setConstRangeDimension(acc);
}

CValRange COp_Cat::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  CValRange r;
  r.Lower = r.Upper = std::nan("");
  r.Modulo = INFINITY;
  // An operand without a known range still takes part, with a default range, because its elements
  // are in the result as well.
  for (auto &c : node->Child)
    r.merge(calc.hasValRange(c.get()) ? calc.getValRange(c.get()) : CValRange());
  return r;
}

// Null means "leave the operands as they are": a shape, the result type or an element is not
// known. Differing extents raise an error instead.
exp_ptr COp_Cat::mergeConst(const CPos &pos, const CDataType &dt, const exp_list &operands,
                            ELanguage lang) {
  std::vector<CSizeConstVec> shapes;
  exp_list kept;
  shapes.reserve(operands.size());
  kept.reserve(operands.size());
  for (auto &o : operands) {
    CSizeConstVec s =
        o->getSize().isScalar() ? CSizeConstVec{1, 1} : o->getSize().getConstDimension();
    if (s.empty())
      return nullptr;
    // Dropped before the extents are compared, since 0x0 beside 2x3 would otherwise count as a
    // mismatch.
    if (s.size() == 2 && s[0] == 0 && s[1] == 0)
      continue;
    kept.push_back(o);
    shapes.push_back(s);
  }
  if (kept.empty())
    return make_node<CMatrixData>(pos, CSizeConstVec{0, 0}, dt);
  // The operand itself is returned, not a copy.
  if (kept.size() == 1)
    return kept.front();
  // The elements are cast to the result's type, which must be known first.
  if (!dt.isDefined())
    return nullptr;
  // Shapes of fewer dimensions extend with extents of 1.
  size_t n = size_t(Dim) + 1;
  for (auto &s : shapes)
    n = std::max(n, s.size());
  for (auto &s : shapes)
    s.resize(n, 1);
  // Along dimension 1, shapes 2x3 and 2x1 give 2x4. The offset below is 0 for the first operand
  // and 3 for the second, whose element (1,0) lands at (1,3).
  CSizeConstVec out = shapes[0];
  for (size_t j = 1; j < kept.size(); ++j)
    for (size_t k = 0; k < n; ++k) {
      if (k == size_t(Dim))
        out[k] += shapes[j][k];
      else if (shapes[j][k] != out[k])
        QTVError::Error.Raise(kept[j]->Pos, CalcFormat::ErrorInfo_DimInconsistent);
    }
  // Every element is written below, each once: the operands' extents add
  // up along Dim and match in every other dimension.
  auto md = make_node<CMatrixData>(pos, out, dt, CMatrixData::SElementsWritten());
  int64_t offset = 0;
  for (size_t j = 0; j < kept.size(); ++j) {
    const exp_ptr &o = kept[j];
    // An operand without elements has nothing to copy, but its extent along Dim still moves the
    // offset.
    if (shapes[j].getNumElements() > 0) {
      for (CEnumArrayElements en(shapes[j]); en.valid(); en.next()) {
        // One index per element: read at the operand's, then moved to the
        // result's.
        CSizeConstVec at = en.index();
        exp_ptr e = o->getSize().isScalar() ? o : get_idxvalue0(o.get(), at, false);
        if (!e)
          return nullptr;
        at[size_t(Dim)] += offset;
        md->setCast(at, MatrixAST::clone(e), lang);
      }
    }
    offset += shapes[j][size_t(Dim)];
  }
  return md;
}

// Returns true even when no value was found, so callers must look at the written result. One
// operand that is not constant is enough to give up.
bool COp_Cat::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  exp_list values;
  for (auto &c : node->Child) {
    exp_ptr v = calc.getValRef(c.get(), false);
    if (!v || !is_constant(v.get(), true))
      return true;
    values.push_back(v);
  }
  if (auto r = mergeConst(node->Pos, node->getDT(), values, calc.getLang()))
    calc.ref() = r;
  return true;
}

bool COp_Cat::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                               const SConstPropagationOptions &options) {
  bool changed = false;
  exp_list ops;
  ops.reserve(node->Child.size());
  for (auto &c : node->Child)
    ops.push_back(c.ptr());
  // Splices operands of an inner concatenation along the same Dim into this one: [[a b] c] becomes
  // a, b, c. The index stays put after a splice, so that deeper nesting is opened too.
  for (size_t i = 0; i < ops.size();) {
    auto inner = isop_cat(ops[i].get());
    if (!inner || inner->Dim != Dim) {
      ++i;
      continue;
    }
    auto in = std::static_pointer_cast<COperator>(ops[i]);
    exp_list sub;
    for (auto &c : in->Child)
      sub.push_back(c.ptr());
    ops.erase(ops.begin() + long(i));
    ops.insert(ops.begin() + long(i), sub.begin(), sub.end());
    changed = true;
  }
  // Joins runs of constants from the back, so that erasing does not shift the positions still to
  // be visited. With x, 1, 2, y, 3 the lone 3 stays, y is stepped over, and 1, 2 become one
  // constant, leaving x, c, y, 3.
  for (size_t end = ops.size(); end > 0;) {
    size_t begin = end;
    while (begin > 0 && is_constant(ops[begin - 1].get()))
      --begin;
    if (end - begin >= 2) {
      exp_list run(ops.begin() + long(begin), ops.begin() + long(end));
      if (auto c = mergeConst(node->Pos, node->getDT(), run, options.Language)) {
        ops.erase(ops.begin() + long(begin) + 1, ops.begin() + long(end));
        ops[begin] = c;
        changed = true;
      }
    }
    // An empty run means the operand before end is not constant, so it is skipped; otherwise the
    // search goes on before the run, whether or not it was joined.
    end = begin == end ? end - 1 : begin;
  }
  if (ops.empty()) {
    slot = make_node<CMatrixData>(node->Pos, CDataType::makeDouble());
    return true;
  }
  // A single operand replaces the whole node and takes over its position.
  if (ops.size() == 1) {
    slot = ops.front();
    slot->Pos = node->Pos;
    return true;
  }
  if (changed)
    node->Child = ops;
  return changed;
}

void COp_Cat::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  // The extents across the concatenation must agree; 0 x 0 operands add
  // nothing.
  CSizeIntervalVec first;
  size_t n = size_t(Dim) + 1;
  for (auto &c : node->Child)
    n = std::max<size_t>(n, size_t(std::max<int>(0, c->getSize().getConstNDim())));
  bool have = false;
  for (auto &c : node->Child) {
    CSizeIntervalVec v = expandIntervals(c->getSize(), n);
    bool empty = v.size() >= 2 && v[0].isequal(0).value_or(false) &&
                 v[1].isequal(0).value_or(false) && (n == 2);
    if (empty)
      continue;
    // The first operand that is not 0x0 sets the extents the later ones are compared with.
    if (!have) {
      first = v;
      have = true;
      continue;
    }
    for (size_t d = 0; d < n; ++d) {
      if (d == size_t(Dim))
        continue;
      // The comparison has three outcomes: equal passes, certainly different raises an error at
      // the operand, and undecided raises the mismatch warning at the node, with the dimension
      // counted from 1.
      auto eq = v[d].isequal(first[d]);
      if (eq && *eq)
        continue;
      if (eq)
        QTVError::Error.Raise(c->Pos, CalcFormat::ErrorInfo_DimInconsistent);
      else
        QTVError::Error.Raise(node->Pos, ErrorInfo_BinDimMismatchWarn,
                              QTVError::SAttr().add("op", "Cat").add("dim", std::to_string(d + 1)),
                              false);
    }
  }
}

void COp_Cat::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

// Builds at run time what CalcSize computes: the sum of the extents along Dim, the maximum
// elsewhere.
exp_ptr COp_Cat::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                             ILoopifyCallback &callback) {
  if (node->Child.empty())
    return make_constsize(CPos(), 0);
  exp_list s;
  for (auto &c : node->Child)
    s.push_back(callback.LoopifySize(c.ptr(), dim));
  if (dim == Dim)
    return makeop_scalar_reducevec(node->Pos, SO::Add, s, 0, indexType());
  return makeop_scalar_reducevec(node->Pos, SO::Max, s, 0, indexType());
}

// Replaces the node by a lambda that fills tmp through an if chain and yields it. For operands of
// length 3 and 2 and index k it reads: if k < 3, tmp = a[k], else tmp = b[k - 3]; so k = 4 gives
// b[1].
void COp_Cat::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                      std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  const CPos &pos = node->Pos;
  if (node->Child.empty()) {
    slot = make_const(pos, 0, node->getDT());
    return;
  }
  if (!f)
    f = callback.getCurFunction();
  auto tmp = f->getNewLocalVariableScalar(pos, "tmp", node->getDT(), CSizeConstVec());
  auto ifs = make_node<CIfStatement>(pos);
  auto lambda = make_node<CLambdaExpr>(pos, make_node<CVariableRef>(pos, tmp, UseDef_Use));
  QTV_ASSERT_NODE(size_t(Dim) < indices.size() && "the index along the dimension", node);
  exp_ptr k = indices[size_t(Dim)];
  // Extents of the operands handled so far. The order matters: off is summed before this operand's
  // extent is added, end after it. Each use clones them, so that no two expressions share nodes.
  exp_list before;
  for (size_t i = 0; i < node->Child.size(); ++i) {
    exp_ptr child = node->Child[i].ptr();
    exp_list offParts, endParts;
    for (auto &b : before)
      offParts.push_back(MatrixAST::clone(b));
    exp_ptr off = makeop_scalar_reducevec(pos, SO::Add, offParts, 0, indexType());
    before.push_back(callback.LoopifySize(child, Dim));
    for (auto &b : before)
      endParts.push_back(MatrixAST::clone(b));
    exp_ptr end = makeop_scalar_reducevec(pos, SO::Add, endParts, 0, indexType());
    exp_list idx;
    for (auto &e : indices)
      idx.push_back(MatrixAST::clone(e));
    idx[size_t(Dim)] =
        makeop_scalar_binary(pos, SO::Sub, MatrixAST::clone(k), off, Language_Unknown);
    // An operand may have fewer dimensions than the result; the surplus trailing indices are cut
    // off for it.
    int nd = child->getSize().getConstNDim(true);
    if (nd >= 0 && idx.size() > size_t(nd))
      idx.resize(size_t(nd));
    exp_ptr elem = callback.Loopify(idx, MatrixAST::clone(child));
    auto block = make_node<CBlock>(pos, make_assignstatement_cast(pos, tmp, elem));
    // The last operand becomes the else branch and needs no test, so tmp is assigned on every
    // path.
    if (i + 1 < node->Child.size())
      ifs->AddIf(pos,
                 makeop_scalar_binary(pos, SO::Less, MatrixAST::clone(k), end, Language_Unknown),
                 block);
    else
      ifs->AddElse(pos, block);
  }
  lambda->Stmts->Statements.push_back(ifs);
  slot = lambda;
}

// Only the operator's own share, 3 per operand, so 12 for four; COp::LoopifyExpComplexity adds the
// operands' costs.
unsigned COp_Cat::LoopifyExpComplexityOp(COperator *node) {
  return 3u * unsigned(node->Child.size());
}

// One operand needs no concatenation and is returned as it is; otherwise the new node is folded at
// once.
exp_ptr makeop_cat(const CPos &pos, dim_t dim, const exp_list &operands) {
  if (operands.size() == 1)
    return operands.front();
  return makeop_cat_noopt(pos, dim, operands)->ConstPropagation(Language_Unknown);
}

std::shared_ptr<COperator> makeop_cat_noopt(const CPos &pos, dim_t dim, const exp_list &operands) {
  return make_node<COperator>(pos, make_op<COp_Cat>(dim), operands);
}

// A node whose operator is not set gives null, like any other expression.
const COp_Cat *isop_cat(const CExpression *e) {
  auto *n = dyn_cast<const COperator>(e);
  return n && n->Op ? cast_cached<COp_Cat>(n->Op.get()) : nullptr;
}

} // namespace MatrixOperators
