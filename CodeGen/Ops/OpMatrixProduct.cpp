#include "CodeGen/Ops/OpMatrixProduct.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

namespace {

constexpr dim_t MaxNDim = 127;

// Cautious: an extent that may be 1 or more is undecided. Plain: only an
// unbounded extent stays undecided.
int cautious(const CSize &s) { return s.isMatrixScalarTri(true); }
int plain(const CSize &s) { return s.isMatrixScalarTri(false); }

exp_ptr child(COperator *node, size_t i) { return node->Child[i].ptr(); }

// The binary rule of a scalar operator over both operands' ranges.
CValRange binaryRange(COperator *node, CalcFormat::ICalcValRange &calc, SO::CBinaryOp *op) {
  calc.ref() = op->CalcValRange(CalcFormat::knownValRange(calc, node->Child[0].get()),
                                CalcFormat::knownValRange(calc, node->Child[1].get()),
                                calc.getDT(node), calc.getLang());
  return calc.ref();
}

// The larger number of dimensions of the operands; false, with the rule
// abandoned, while one is not known. The right operand is read first, as it
// always was: a read leaves its marks even where the rule is abandoned.
bool maxNDim(COperator *node, CalcFormat::ICalcFormat &calc, dim_t &n) {
  dim_t a = 0, b = 0;
  if (!calc.tryNDim(node->Child[1].get(), b) || !calc.tryNDim(node->Child[0].get(), a))
    return false;
  n = std::min(std::max(a, b), MaxNDim);
  return true;
}

// The element-wise division operator of a language, null for another one.
SO::CBinaryOp *divisionOp(ELanguage lang) {
  if (lang == Language_Matlab)
    return SO::DivRound;
  if (lang == Language_Scilab)
    return SO::DivTrunc;
  return nullptr;
}

CSizeInterval exact(int64_t n) {
  CSizeInterval i;
  i.set(n, n);
  return i;
}

// The extent intervals of any size: a scalar is 1x1, an unknown size has none.
CSizeIntervalVec intervals(const CSize &s) {
  switch (s.Type) {
  case CSize::SizeType_Scalar:
    return {exact(1), exact(1)};
  case CSize::SizeType_Unknown:
  case CSize::SizeType_MultiResult:
    return {};
  default:
    return s.getConstInterval(false);
  }
}

// An orderly stop for a construct the compiler does not translate.
[[noreturn]] void unsupported(const COperator *node, const char *text) {
  throw QTVError::CUnsupportedAt(node->Pos, text);
}

void unreachable(COperator *node) {
  // Every node of this class is rewritten after the size calculation.
  QTV_ASSERT_NODE(false && "LoopifyChild: node must have been rewritten by PostCalcSize", node);
}

// An extent product; unbounded once it reaches 2^63.
int64_t mulSaturated(int64_t a, int64_t b) {
  if (double(a) * double(b) >= 9223372036854775808.0)
    return CSizeInterval::Unbounded;
  return a * b;
}

// Operands whose inner extents are 0 or 1 each, one of them read as a
// scalar otherwise: MATLAB's product of a short row and a short column (or
// a short row and a matrix of 0 or 1 rows) is the matrix product, 0 when
// they are empty, which the scalar rule would leave empty. The inner
// extents are taken as equal, as for any product whose extents are not
// known. Scilab's empty is 0x0 and its product stays empty.
bool isShortInnerProduct(const CSize &a, const CSize &b, ELanguage lang) {
  if (lang != Language_Matlab || (plain(a) != 1 && plain(b) != 1))
    return false;
  CSizeIntervalVec ia = intervals(a), ib = intervals(b);
  if (ia.size() != 2 || ib.size() != 2)
    return false;
  auto short0 = [](const CSizeInterval &i) { return i.Min == 0 && i.Max <= 1; };
  return short0(ia[1]) && short0(ib[0]);
}

unsigned tenfold(COperator *node) {
  unsigned cost = 0;
  for (auto &c : node->Child)
    cost += unsigned(getExpComplexity(c.get()));
  return 10 * cost;
}

} // namespace

// ---- Matrix product ----

std::shared_ptr<IOp> COp_MatrixMul::cloneOp() const { return make_op<COp_MatrixMul>(*this); }

CDataType COp_MatrixMul::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage) {
  return CDataType::mergeDataType(node->Pos, types[0], types[1], CDataType::TypeConv_Integer,
                                  false);
}

void COp_MatrixMul::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CExpression *a = node->Child[0].get(), *b = node->Child[1].get();
  dim_t n = 0;
  if (!maxNDim(node, calc, n))
    return;
  if (n >= 0)
    calc.ref().setConstNDim(n);
  int ta = plain(calc.getSize(a)), tb = plain(calc.getSize(b));
  if (isShortInnerProduct(calc.getSize(a), calc.getSize(b), calc.getLang()))
    ta = tb = 0;
  if (ta == 1) {
    calc.copy(b);
    return;
  }
  if (tb == 1) {
    calc.copy(a);
    return;
  }
  if (ta < 0 || tb < 0) {
    // Outside the propagation the result keeps only its number of dimensions.
    if (calc.isSCC())
      calc.RaiseError();
    return;
  }
  CSizeIntervalVec ia = intervals(calc.getSize(a));
  CSizeIntervalVec ib = intervals(calc.getSize(b));
  ia.resize(std::max<size_t>(ia.size(), 2), exact(1));
  ib.resize(std::max<size_t>(ib.size(), 2), exact(1));
  // The inner extents are compared after the size calculation.
  calc.ref().setConstRangeDimension({ia[0], ib[1]});
}

CValRange COp_MatrixMul::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  const CSize *sa = calc.trySize(node->Child[0].get());
  if (!sa)
    return CValRange();
  if (plain(*sa) != 1) {
    const CSize *sb = calc.trySize(node->Child[1].get());
    if (!sb || plain(*sb) != 1 || isShortInnerProduct(*sa, *sb, calc.getLang()))
      return CValRange();
  } else if (CSizeIntervalVec ia = intervals(*sa); ia.size() == 2 && ia[1].Min == 0) {
    // An empty dot product is 0, outside the operands' product range.
    const CSize *sb = calc.trySize(node->Child[1].get());
    if (!sb || isShortInnerProduct(*sa, *sb, calc.getLang()))
      return CValRange();
  }
  return binaryRange(node, calc, SO::Mul);
}

bool COp_MatrixMul::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                     const SConstPropagationOptions &options) {
  COperator *n = node.get();
  if (cautious(n->Child[0]->getSize()) != 1 && cautious(n->Child[1]->getSize()) != 1)
    return false;
  if (isShortInnerProduct(n->Child[0]->getSize(), n->Child[1]->getSize(), options.Language))
    return false;
  slot = makeop_comp_binary(n->Pos, SO::Mul, child(n, 0), child(n, 1));
  return true;
}

void COp_MatrixMul::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot, COperator *node) {
  const CSize &sa = node->Child[0]->getSize(), &sb = node->Child[1]->getSize();
  auto elementWise = [&] {
    slot = makeop_comp_binary(node->Pos, SO::Mul, child(node, 0), child(node, 1));
  };
  int ca = cautious(sa), cb = cautious(sb);
  if (isShortInnerProduct(sa, sb, f ? f->Language : Language_Unknown))
    ca = cb = 0;
  if (ca == 1 || cb == 1)
    return elementWise();
  if (ca < 0 || cb < 0) {
    QTVError::Error.Raise(node->Pos, ErrorInfo_MatrixOpScalar, QTVError::SAttr().add("op", Name()),
                          false);
    int pa = plain(sa), pb = plain(sb);
    if (pa != 0 || pb != 0)
      return elementWise();
  }
  CSizeIntervalVec ia = intervals(sa), ib = intervals(sb);
  if (ia.size() > 2 || ib.size() > 2)
    QTVError::Error.Raise(node->Pos, ErrorInfo_MulHypermatrix);
  ia.resize(std::max<size_t>(ia.size(), 2), exact(1));
  ib.resize(std::max<size_t>(ib.size(), 2), exact(1));
  tristate_t same = ia[1].isequal(ib[0]);
  if (!same)
    QTVError::Error.Raise(node->Pos, ErrorInfo_MulConsCheck);
  else if (!*same)
    QTVError::Error.Raise(node->Pos, ErrorInfo_MulInconsMatrix);
}

void COp_MatrixMul::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                            std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  QTV_ASSERT_NODE(indices.size() == 2 && "MatrixMul: two result indices", node);
  const CPos pos = node->Pos;
  const CDataType dt = node->getDT();
  // Scalars in C whatever the simplification does: the loops read them
  // without indices.
  auto sum = f->getNewLocalVariableScalar(pos, "sum", dt, {});
  auto i = f->getNewLocalVariableScalar(pos, "i", CDataType().setSizeType(), {});

  exp_ptr a = child(node.get(), 0);
  exp_ptr inner = callback.LoopifySize(a, 1);

  auto result = make_node<CLambdaExpr>(pos, make_node<CVariableRef>(pos, sum, UseDef_Use));

  // [r, c] becomes [r, i, c]; LoopifyChild takes each operand's pair out.
  exp_list idx = indices;
  idx.insert(idx.begin() + 1, make_node<CVariableRef>(pos, i, UseDef_Use));
  COp::Loopify(slot, node, idx, f, callback);
  QTV_ASSERT_NODE(slot.get() == node.get(), node);

  auto product = makeop_scalar_binary(pos, SO::Mul, child(node.get(), 0), child(node.get(), 1),
                                      Language_Unknown);
  auto total = makeop_scalar_binary(pos, SO::Add, make_node<CVariableRef>(pos, sum, UseDef_Use),
                                    product, Language_Unknown);
  auto body = make_node<CBlock>(pos, make_assignstatement(pos, sum, total));
  auto loop = make_node<CCRangeLoop>(pos, i, make_constsize(pos, 0), inner, nullptr);
  loop->Body = body;
  loop->setWorstCaseTripCount_FromSize(a.get(), 1);

  auto &stmts = result->Stmts->Statements;
  stmts.push_back(make_assignstatement(pos, sum, make_const(pos, 0.0, dt)));
  stmts.push_back(make_node<CEmptyStatement>(pos, 1));
  stmts.push_back(loop);
  stmts.push_back(make_node<CEmptyStatement>(pos, 1));
  slot = result;
}

void COp_MatrixMul::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t index,
                                 exp_list &indices, ILoopifyCallback &callback) {
  // A takes [r, i], B takes [i, c].
  indices.erase(indices.begin() + (index == 0 ? 2 : 0));
  node->Child[index] = callback.Loopify(indices, child(node.get(), index));
}

exp_ptr COp_MatrixMul::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                   ILoopifyCallback &callback) {
  if (dim == 0)
    return callback.LoopifySize(child(node.get(), 0), 0);
  QTV_ASSERT_NODE(dim == 1 && "MatrixMul: Invalid dimension in LoopifySize", node);
  return callback.LoopifySize(child(node.get(), 1), 1);
}

unsigned COp_MatrixMul::LoopifyExpComplexity(COperator *node) { return tenfold(node); }

int COp_MatrixMul::Loopify_GetChildExecCount(size_t) { return 2; }

// ---- Division ----

std::shared_ptr<IOp> COp_MatrixDiv::cloneOp() const { return make_op<COp_MatrixDiv>(*this); }

CDataType COp_MatrixDiv::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage) {
  return CDataType::mergeDataType(node->Pos, types[0], types[1], CDataType::TypeConv_Integer,
                                  false);
}

void COp_MatrixDiv::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  calc.copy(node->Child[0].get());
}

CValRange COp_MatrixDiv::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  SO::CBinaryOp *op = divisionOp(calc.getLang());
  if (!op || cautious(calc.getSize(node->Child[1].get())) != 1)
    return CValRange();
  return binaryRange(node, calc, op);
}

bool COp_MatrixDiv::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                     const SConstPropagationOptions &options) {
  COperator *n = node.get();
  SO::CBinaryOp *op = divisionOp(options.Language);
  if (!op || cautious(n->Child[1]->getSize()) != 1)
    return false;
  slot = makeop_comp_binary(n->Pos, op, child(n, 0), child(n, 1));
  return true;
}

void COp_MatrixDiv::PostCalcSize(std::shared_ptr<CFunction> f, exp_ptr &slot, COperator *node) {
  tristate_t scalar = intervals(node->Child[1]->getSize()).isscalar(true);
  if (!scalar)
    QTVError::Error.Raise(node->Pos, ErrorInfo_DivScalar);
  if (!*scalar)
    unsupported(node, "Please use mldivide and mrdivide for matrix division");
  ELanguage lang = f ? f->Language : Language_Unknown;
  SO::CBinaryOp *op = lang == Language_Scilab ? SO::DivTrunc : SO::DivRound;
  slot = makeop_comp_binary(node->Pos, op, child(node, 0), child(node, 1));
}

unsigned COp_MatrixDiv::LoopifyExpComplexity(COperator *node) { return tenfold(node); }

void COp_MatrixDiv::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t, exp_list &,
                                 ILoopifyCallback &) {
  unreachable(node.get());
}

// ---- Power ----

std::shared_ptr<IOp> COp_MatrixPow::cloneOp() const { return make_op<COp_MatrixPow>(*this); }

CDataType COp_MatrixPow::CalcDataType(std::vector<CDataType> &types, COperator *node,
                                      ELanguage lang) {
  // The power of scalars is the element-wise one, so it takes that type
  // rule (an integer base keeps its type).
  return SO::Pow->CalcDataType(node->Pos, types[0], types[1], lang);
}

void COp_MatrixPow::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  calc.copy(node->Child[0].get());
}

CValRange COp_MatrixPow::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  if (cautious(calc.getSize(node)) != 1)
    return CValRange();
  return binaryRange(node, calc, SO::Pow);
}

namespace {
// The only element of a constant whose shape is 1x1, else null.
exp_ptr scalarElement(const exp_ptr &v) {
  if (!v)
    return nullptr;
  if (COp::is_const(v))
    return v;
  CSizeConstVec d = v->getSize().getConstDimension();
  if (d.isScalarTri() != 1)
    return nullptr;
  return get_idxvalue0(v.get(), CSizeConstVec{0, 0}, false);
}
} // namespace

bool COp_MatrixPow::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  exp_ptr a = scalarElement(calc.getVal(node->Child[0].get(), false));
  exp_ptr b = scalarElement(calc.getVal(node->Child[1].get(), false));
  if (a && b)
    if (auto r = ConstFolding(SO::Pow, node->Pos, a, b, calc.getLang()))
      calc.ref() = make_matrix(r);
  return true;
}

namespace {
// A known scalar, constant whole exponent n >= 1 turns the power into the
// chain ((base*base)*base)...; only small counts unless the base is
// constant, since its products fold later. Null when the rule does not apply.
exp_ptr unrolledPower(COperator *n) {
  exp_ptr base = child(n, 0), exponent = child(n, 1);
  if (cautious(exponent->getSize()) != 1)
    return nullptr;
  auto c = get_constant(exponent);
  if (!c)
    return nullptr;
  double e = c->getDouble();
  if (!(e >= 1) || e != std::floor(e) || (e > 5 && !is_constant(base.get())))
    return nullptr;
  exp_ptr result = base;
  for (int64_t k = 1; k < int64_t(e); ++k)
    result = makeop_matrixmul(n->Pos, result, MatrixAST::clone(base));
  return result;
}
} // namespace

bool COp_MatrixPow::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                     const SConstPropagationOptions &) {
  COperator *n = node.get();
  exp_ptr base = child(n, 0), exponent = child(n, 1);
  if (cautious(base->getSize()) == 1 && cautious(exponent->getSize()) == 1) {
    slot = makeop_comp_binary(n->Pos, SO::Pow, base, exponent);
    return true;
  }
  exp_ptr result = unrolledPower(n);
  if (!result)
    return false;
  slot = result;
  return true;
}

void COp_MatrixPow::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &slot, COperator *node) {
  int cb = cautious(node->Child[0]->getSize()), ce = cautious(node->Child[1]->getSize());
  // The constant-propagation rewrite may not have run on the tree yet (the
  // propagation folds copies only): a whole power of a matrix still
  // becomes its chain of products here, before it is rejected.
  if (cb == 0 && ce == 1)
    if (exp_ptr result = unrolledPower(node)) {
      slot = result;
      return;
    }
  if (cb == 0 || ce == 0)
    unsupported(node, "Matrix power not yet supported");
  if (cb < 0 || ce < 0)
    QTVError::Error.Raise(node->Pos, ErrorInfo_MatrixOpScalar, QTVError::SAttr().add("op", Name()),
                          false);
  slot = makeop_comp_binary(node->Pos, SO::Pow, child(node, 0), child(node, 1));
}

unsigned COp_MatrixPow::LoopifyExpComplexity(COperator *node) { return tenfold(node); }

void COp_MatrixPow::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t, exp_list &,
                                 ILoopifyCallback &) {
  unreachable(node.get());
}

// ---- Kronecker product ----

std::shared_ptr<IOp> COp_Kronecker::cloneOp() const { return make_op<COp_Kronecker>(*this); }

CDataType COp_Kronecker::CalcDataType(std::vector<CDataType> &types, COperator *node, ELanguage) {
  return CDataType::mergeDataType(node->Pos, types[0], types[1], CDataType::TypeConv_Integer,
                                  false);
}

void COp_Kronecker::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  dim_t n = 0;
  if (!maxNDim(node, calc, n))
    return;
  if (n >= 0)
    calc.ref().setConstNDim(n);
  CSizeIntervalVec ia = intervals(calc.getSize(node->Child[0].get()));
  CSizeIntervalVec ib = intervals(calc.getSize(node->Child[1].get()));
  size_t len = std::max(ia.size(), ib.size());
  ia.resize(len, exact(1));
  ib.resize(len, exact(1));
  CSizeIntervalVec r(len);
  for (size_t d = 0; d < len; ++d) {
    r[d].set(mulSaturated(ia[d].Min, ib[d].Min), mulSaturated(ia[d].Max, ib[d].Max));
  }
  calc.ref().setConstRangeDimension(r);
}

CValRange COp_Kronecker::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  return binaryRange(node, calc, SO::Mul);
}

bool COp_Kronecker::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                     const SConstPropagationOptions &) {
  return false;
}

void COp_Kronecker::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void COp_Kronecker::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                            std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  COperator *n = node.get();
  exp_ptr a = child(n, 0), b = child(n, 1);
  dim_t na = a->getSize().getConstNDim(), nb = b->getSize().getConstNDim();
  dim_t nd = std::max(na, nb);
  exp_list eb;
  for (dim_t v = 0; v < nd; ++v)
    eb.push_back(callback.LoopifySize(b, v));
  // Result index v splits into A's index v / extent and B's index v % extent.
  auto split = [&](dim_t count, const exp_ptr &operand, SO::CBinaryOp *op) {
    exp_list idx;
    for (dim_t v = 0; v < count && size_t(v) < indices.size(); ++v)
      idx.push_back(makeop_scalar_binary(operand->Pos, op, MatrixAST::clone(indices[size_t(v)]),
                                         MatrixAST::clone(eb[size_t(v)]), Language_Unknown));
    return idx;
  };
  exp_list ia = split(na, a, SO::DivTrunc), ib = split(nb, b, SO::CRem);
  exp_ptr ea = callback.Loopify(ia, a);
  exp_ptr eB = callback.Loopify(ib, b);
  slot = makeop_scalar_binary(n->Pos, SO::Mul, ea, eB, Language_Unknown);
}

exp_ptr COp_Kronecker::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                   ILoopifyCallback &callback) {
  return makeop_scalar_binary(node->Pos, SO::Mul, callback.LoopifySize(child(node.get(), 0), dim),
                              callback.LoopifySize(child(node.get(), 1), dim), Language_Unknown);
}

unsigned COp_Kronecker::LoopifyExpComplexityOp(COperator *) { return 2; }

int COp_Kronecker::Loopify_GetChildExecCount(size_t) { return 2; }

// ---- Factories ----

std::shared_ptr<COperator> makeop_matrixmul(const CPos &pos, exp_ptr a, exp_ptr b) {
  return make_node<COperator>(pos, make_op<COp_MatrixMul>(), a, b);
}

std::shared_ptr<COperator> makeop_matrixrdiv(const CPos &pos, exp_ptr a, exp_ptr b) {
  return make_node<COperator>(pos, make_op<COp_MatrixDiv>(), a, b);
}

std::shared_ptr<COperator> makeop_matrixldiv(const CPos &pos, exp_ptr a, exp_ptr b) {
  return make_node<COperator>(pos, make_op<COp_MatrixDiv>(), b, a);
}

std::shared_ptr<COperator> makeop_matrixpow(const CPos &pos, exp_ptr a, exp_ptr b) {
  return make_node<COperator>(pos, make_op<COp_MatrixPow>(), a, b);
}

std::shared_ptr<COperator> makeop_kronecker(const CPos &pos, exp_ptr a, exp_ptr b) {
  return make_node<COperator>(pos, make_op<COp_Kronecker>(), a, b);
}

} // namespace MatrixOperators
