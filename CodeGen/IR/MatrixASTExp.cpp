/*
 * Builds the expression nodes of the tree and works out what they need at once: how many elements
 * a colon range has, the data type of an operator, and the shape of an array literal. Each
 * construct() runs the base construct first and then fills in size and data type as far as they
 * are known. Operators get their operands before the operator object, since binding it inspects
 * them. Array literals keep a flat row-major list of elements beside their shape, and separate
 * functions translate the column-major subscripts of the language. Changes to shape and element
 * list must go together.
 */
#include "CodeGen/IR/MatrixASTExp.h"

#include <cmath>
#include <sstream>
#include <utility>

#include "CodeGen/IR/OperatorFactory.h"
#include "CodeGen/IR/OpInterface.h"
#include "CodeGen/IR/ConstPropagationOptions.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"

#include "CodeGen/IR/MatrixASTVar.h"

namespace MatrixAST {

void CColonVector::construct(const CPos &pos, std::shared_ptr<CExpression> start,
                             std::shared_ptr<CExpression> stop, std::shared_ptr<CExpression> step) {
  // Neither size nor data type is set here; only the three parts are fixed.
  CExpression::construct(pos, SideEffects_Unknown);
  if (!step) {
    // The implied step sits just before the end of the start.
    CPos p = start->Pos;
    // Columns start at 1, so an end already in column 1 stays there.
    if (p.End.Col > 1)
      --p.End.Col;
    p.Begin = p.End;
    step = make_constdbl(p, 1.0);
  }
  // A part not known to be scalar goes through scalarizeFirst, so the count functions can treat
  // Start, Stop and Step as single values.
  auto scalar = [](std::shared_ptr<CExpression> e) {
    if (e->getSize().isScalar())
      return e;
    return operatorFactory().scalarizeFirst(e->Pos, e);
  };
  Start = scalar(start);
  Stop = scalar(stop);
  Step = scalar(step);
}

// Sign of the step: from its value if constant, else from its value range. A range that touches or
// spans 0 leaves the direction open. A constant 0 is reported as -1.
std::optional<int> CColonVector::getDirection() const {
  if (auto c = get_constant(Step.ptr()))
    return c->getDouble() > 0 ? 1 : -1;
  auto &vr = Step->getVR();
  if (vr.Lower > 0)
    return 1;
  if (vr.Upper < 0)
    return -1;
  return std::nullopt;
}

// Number of elements of start:step:stop, or nullopt if it can't be settled here. Moving the step
// one representable value towards 0 makes the quotient slightly larger, which makes up for
// rounding: for 0:0.1:0.3, 0.3/0.1 gives 2.9999999999999996, but the nudged step gives 3 and so 4
// elements.
std::optional<int> CColonVector::getConstIterationCount(double start, double stop, double step) {
  if (!std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(step))
    return std::nullopt;
  // A step of 0 (or one that vanishes when nudged) gives an empty range.
  const double nudged = std::nextafter(step, 0.0);
  if (nudged == 0)
    return 0;
  const double q = (stop - start) / nudged;
  // A negative quotient means the step leads away from stop: 5:1:1 gives -4 and so no elements.
  // The negated test would catch NaN as well.
  if (!(q >= 0))
    return 0;
  // Must precede the conversion to int, which is undefined for values that don't fit. An
  // overflowed, infinite quotient ends here too.
  if (q + 1 >= 2147483648.0)
    return std::nullopt;
  const int t = int(q) + 1;
  // Adding 1 can round across a whole number: a q just below 4 may give q + 1 == 5 while int(q) +
  // 1 is 4. With the two counts at odds, no constant is claimed.
  if (std::floor(q + 1) != double(t))
    return std::nullopt;
  return t;
}

std::optional<int> CColonVector::getConstIterationCount(std::shared_ptr<CExpression> start,
                                                        std::shared_ptr<CExpression> stop,
                                                        std::shared_ptr<CExpression> step) {
  auto a = get_constant(start), b = get_constant(stop), c = get_constant(step);
  if (!a || !b || !c)
    return std::nullopt;
  return getConstIterationCount(a->getDouble(), b->getDouble(), c->getDouble());
}

namespace {
bool isIntegral(const CExpression &e) {
  auto t = e.getDT().Type;
  return t == CDataType::DataType_Int || t == CDataType::DataType_Weak ||
         t == CDataType::DataType_SizeT;
}
} // namespace

// The 1 that turns a quotient into a count, with a small surplus where the division may round
// down: 0.3/0.1 + 1 truncates to 3, while + 1.00001 gives the right 4. Integral parts need no
// surplus.
double CColonVector::getIterationCountOffset(const CExpression &start, const CExpression &stop,
                                             const CExpression &step) {
  if (isIntegral(start) && isIntegral(stop) && isIntegral(step))
    return 1;
  // Dividing by 1 or -1 doesn't round, and a surplus could add an element: 0:0.999995 has one, but
  // 0.999995 + 1.00001 would truncate to 2.
  auto *c = dyn_cast<const CConstantReal>(&step);
  if (c && std::fabs(c->getDouble()) == 1)
    return 1;
  return 1.00001;
}

// Builds the count as an expression, max((stop - start) / step + offset, 0), converted to the size
// type. If all three parts are constants, the result is a plain constant instead. The parts are
// cloned wherever they enter the new expression, so the caller's nodes stay where they are.
std::shared_ptr<CExpression> CColonVector::getIterationCount(std::shared_ptr<CExpression> start,
                                                             std::shared_ptr<CExpression> stop,
                                                             std::shared_ptr<CExpression> step) {
  // A copy: the parts may be replaced by their double casts below, and the
  // first part's node may go with its old pointer.
  const CPos pos = start->Pos;
  if (auto n = getConstIterationCount(start, stop, step))
    return make_constsize(pos, *n);
  // Chosen before the casts below: whole-number parts keep the offset 1 even when the arithmetic
  // is then done in doubles.
  const double off = getIterationCountOffset(*start, *stop, *step);
  IOperatorFactory &ops = operatorFactory();
  const auto lang = Language_Unknown;
  // Integer classes saturate: stop - start of an int8 range -100:100, or of
  // an unsigned one that counts down or is empty, would not fit its type.
  // Unless the value ranges show that it fits, the count takes the parts as
  // doubles, which hold every such difference exactly.
  const CExpression *intPart = nullptr;
  for (const auto *e : {start.get(), stop.get(), step.get()})
    if (!intPart && e->getDT().Type == CDataType::DataType_Int)
      intPart = e;
  // Lower or upper limit of a part: its constant value, else its value range. Without a format
  // nothing is known, and the infinite limits force the casts below.
  auto bound = [](const std::shared_ptr<CExpression> &e, bool upper) {
    if (auto c = get_constant(e))
      return c->getDouble();
    if (e->Format)
      return upper ? e->getVR().Upper : e->getVR().Lower;
    return upper ? HUGE_VAL : -HUGE_VAL;
  };
  if (intPart) {
    const CDataType &dt = intPart->getDT();
    // The extremes of stop - start: the smallest stop less the largest start, and the reverse.
    // With int8 parts, start in -100..0 and stop in 0..100 give 0..200, which exceeds 127, so the
    // doubles are used.
    const double lo = bound(stop, false) - bound(start, true);
    const double hi = bound(stop, true) - bound(start, false);
    // Negated so that a NaN from infinite limits also leads to the casts.
    if (!(lo >= dt.getMinMaxVal(false) && hi <= dt.getMinMaxVal(true))) {
      const CDataType d = CDataType::makeDouble();
      start = ops.typeCast(start->Pos, MatrixAST::clone(start), d);
      stop = ops.typeCast(stop->Pos, MatrixAST::clone(stop), d);
      step = ops.typeCast(step->Pos, MatrixAST::clone(step), d);
    }
  }
  auto diff =
      ops.scalarBinary(pos, EScalarOp::Sub, MatrixAST::clone(stop), MatrixAST::clone(start), lang);
  auto d = ops.scalarBinary(pos, EScalarOp::DivTrunc, diff, MatrixAST::clone(step), lang);
  auto s = ops.scalarBinary(pos, EScalarOp::Add, d, make_const(pos, off, d->getDT()), lang);
  // A range that runs the wrong way gives a negative value: start 5, stop 1, step 1 make -4 + 1 =
  // -3, which becomes 0.
  auto m =
      ops.scalarBinary(s->Pos, EScalarOp::Max, s, make_const(s->Pos, int64_t(0), s->getDT()), lang);
  m->Pos = s->Pos;
  // Parts that need not be whole (7:-1:4.5 has 3 elements) leave a
  // fraction in the count, which the conversion must drop, not round.
  for (const auto *e : {start.get(), stop.get(), step.get()})
    if (e->getDT().Type == CDataType::DataType_Float && !e->getVR().isDividable(1.0))
      return ops.sizeCastTrunc(m);
  return ops.sizeCast(m);
}

namespace {
// Operator and data type once the operands are in place.
void finishOperator(COperator &node, std::shared_ptr<MatrixOperators::IOp> op) {
  node.SetOp(std::move(op));
  if (!node.Op)
    return;
  for (auto &c : node.Child)
    if (!std::as_const(*c).getDT().isValid())
      return;
  try {
    node.getDT() = node.Op->CalcDataType(&node, Language_Unknown);
  } catch (const exception_qtv &) {
    // The inference passes compute the type again and report there.
  }
}
} // namespace

void COperator::construct(const CPos &pos, std::shared_ptr<MatrixOperators::IOp> op,
                          const std::vector<std::shared_ptr<CExpression>> &operands) {
  CExpression::construct(pos, SideEffects_Unknown);
  Child.reserve(operands.size());
  for (auto &o : operands)
    Child.push_back(o);
  finishOperator(*this, std::move(op));
}

// Operands end at the first null one; anything after it is ignored.
void COperator::construct(const CPos &pos, std::shared_ptr<MatrixOperators::IOp> op,
                          std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b,
                          std::shared_ptr<CExpression> c) {
  // The operator nodes the parser builds come this way: no list in between.
  CExpression::construct(pos, SideEffects_Unknown);
  Child.reserve(!a ? 0 : !b ? 1 : !c ? 2 : 3);
  for (auto *e : {&a, &b, &c}) {
    if (!*e)
      break;
    Child.push_back(std::move(*e));
  }
  finishOperator(*this, std::move(op));
}

COperator::~COperator() {
  // The operands go first, which takes a while; the operator object and the
  // format, released after them, are asked for now so that they are at hand.
  prefetchBytes<true>(nodeBlockOf(Op.get()), 64);
  prefetchBytes<true>(nodeBlockOf(Format.peek()), sizeof(CFormat) + 16);
}

void COperator::prefetch_copied_links() const {
  CExpression::prefetch_copied_links();
  prefetchBytes(nodeBlockOf(Op.get()), 16);
  for (auto &c : Child)
    prefetchBytes(nodeBlockOf(c.get()), 128);
}

// Init comes last, when operator, name and operands are all in place. A null operator clears Op
// but leaves Name as it was.
void COperator::SetOp(std::shared_ptr<MatrixOperators::IOp> op) {
  Op = std::move(op);
  if (!Op)
    return;
  Name = Op->Name();
  for (size_t i = 0; i < Child.size(); ++i)
    QTV_ASSERT_NODE(Child[i] && "Error: Empty child", this);
  Op->Init(this);
}

std::vector<CDataType> COperator::GetChildDataType() const {
  std::vector<CDataType> types;
  for (auto &c : Child)
    types.push_back(c->getDT());
  return types;
}

// The operator may put another expression in the slot; otherwise the node itself is returned.
// `self` keeps the node alive while the slot is overwritten. Op must be set.
std::shared_ptr<CExpression> COperator::ConstPropagation(ELanguage language) {
  auto self = shared_from_this<COperator>();
  std::shared_ptr<CExpression> slot = self;
  Op->ConstPropagation(slot, self, SConstPropagationOptions(language));
  return slot;
}

std::string COperator::getInfo() const { return CNode::getInfo() + "<" + Name + ">"; }

// The copy gets an operator object of its own, so state kept in it isn't shared with the source
// node.
void COperator::post_clone(CNode *source, SCloneInfo &info) {
  if (Op)
    Op = Op->cloneOp();
  CExpression::post_clone(source, info);
}

//-------------------------------------------------------------- array literals

void CNDArray::init(const CSizeConstVec &shape, std::shared_ptr<CExpression> fill) {
  getSize().setConstDimension(shape);
  size_t n = size_t(shape.getNumElements());
  if (Data.size() > n) {
    Data.resize(n);
    return;
  }
  while (Data.size() < n)
    Data.push_back(fill ? MatrixAST::clone(fill) : nullptr);
}

// Row-major position, last index fastest: in a 2x3 array, {1,0} is 1*3 + 0 = 3. The indices aren't
// checked.
int64_t CNDArray::idx2no(const std::vector<int64_t> &idx) const {
  auto &s = getShape();
  int64_t no = 0;
  for (size_t i = 0; i < s.size(); ++i)
    no = no * s[i] + idx[i];
  return no;
}

// Same position as idx2no, but with upper bounds asserted. Indices beyond the array's dimensions
// are ignored.
int64_t CNDArray::getLinearIndex(const CSizeConstVec &idx) const {
  auto &s = getShape();
  QTV_ASSERT(s.size() <= idx.size() && "s.size() <= idx.size()");
  int64_t no = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    QTV_ASSERT(idx[i] < s[i] && "idx[i] < s[i]");
    no = no * s[i] + idx[i];
  }
  return no;
}

// Inverse of idx2no, peeling off the last dimension first: in a 2x3 array, 3 gives {1,0}. An
// extent of 0 yields index 0 instead of a division by zero.
CSizeConstVec CNDArray::no2idx(int64_t no) const {
  auto &s = getShape();
  CSizeConstVec idx = s;
  for (size_t i = s.size(); i-- > 0;) {
    idx[i] = s[i] ? no % s[i] : 0;
    no = s[i] ? no / s[i] : 0;
  }
  return idx;
}

CSizeConstVec CNDArray::linearSubscript2idx(int64_t k) const {
  return linearSubscript2idx(getShape(), k);
}

// Zero-based column-major subscript to index, first dimension fastest: in a 2x3 array, 3 gives 3%2
// = 1, then 1%3 = 1, so {1,1}, where no2idx gives {1,0}. A `k` past the last element wraps around,
// so check it beforehand.
CSizeConstVec CNDArray::linearSubscript2idx(const CSizeConstVec &s, int64_t k) {
  CSizeConstVec idx = s;
  for (size_t i = 0; i < s.size(); ++i) {
    idx[i] = s[i] ? k % s[i] : 0;
    k = s[i] ? k / s[i] : 0;
  }
  return idx;
}

// Inverse of linearSubscript2idx: in a 2x3 array, {1,1} gives 1*2 + 1 = 3. Don't use the result to
// index Data, which is row-major.
int64_t CNDArray::idx2linearSubscript(const CSizeConstVec &idx) const {
  auto &s = getShape();
  int64_t k = 0;
  for (size_t i = s.size(); i-- > 0;)
    k = k * s[i] + idx[i];
  return k;
}

bool CNDArray::in(const CSizeConstVec &idx) const {
  auto &s = getShape();
  QTV_ASSERT(idx.size() >= s.size() && "idx.size() >= s.size()");
  for (size_t i = 0; i < idx.size(); ++i) {
    // Dimensions past the shape have extent 1, so surplus indices must be 0.
    int64_t extent = i < s.size() ? s[i] : 1;
    if (idx[i] < 0 || idx[i] >= extent)
      return false;
  }
  return true;
}

// Rows and the 0x0 array only; an nx1 column with n > 1 is not a vector here.
bool CNDArray::isVector() const {
  auto &s = getShape();
  return s.size() == 2 && (s[0] == 1 || (s[0] == 0 && s[1] == 0));
}

// Takes a row-major position. Only a cell array may hold an element whose data type differs from
// its own.
void CNDArray::linearSet(int64_t no, std::shared_ptr<CExpression> exp) {
  QTV_ASSERT(no >= 0 && size_t(no) < Data.size() && "no < Data.size()");
  QTV_ASSERT_NODE(this->getDT().isCell() || this->getDT() == exp->getDT(),
                  static_cast<const CNode *>(this));
  Data[size_t(no)] = exp;
}

int64_t CNDArray::vectorSize() const {
  QTV_ASSERT(isVector() && "isVector()");
  return int64_t(Data.size());
}

void CNDArray::updateVectorSize(bool column) {
  const int64_t n = int64_t(Data.size());
  getSize().setConstDimension(column ? CSizeConstVec{n, 1} : CSizeConstVec{1, n});
}

void CNDArray::vectorPush(std::shared_ptr<CExpression> e) {
  QTV_ASSERT_NODE(isVector(), static_cast<const CNode *>(this));
  QTV_ASSERT_NODE(this->getDT() == e->getDT(), static_cast<const CNode *>(this));
  Data.push_back(e);
  // The result is a row, so a push onto a 0x0 array makes it 1x1.
  updateVectorSize(false);
}

void CMatrixData::construct(const CPos &pos, const CDataType &dt) {
  CExpression::construct(pos, SideEffects_Unknown);
  getSize().setConstDimension(CSizeConstVec{0, 0});
  getDT() = dt;
}

// An empty list gives 1x0, or 0x1 for a column, not the 0x0 of the form without elements.
void CMatrixData::construct(const CPos &pos,
                            const std::vector<std::shared_ptr<CExpression>> &elements,
                            const CDataType &dt, bool column) {
  CExpression::construct(pos, SideEffects_Unknown);
  for (auto &e : elements) {
    QTV_ASSERT_NODE(e->getSize().isScalar() && "Data[i]->Format->Size.isScalar()", this);
    Data.push_back(e);
  }
  int64_t n = int64_t(Data.size());
  getSize().setConstDimension(column ? CSizeConstVec{n, 1} : CSizeConstVec{1, n});
  getDT() = dt;
}

// Without `fill` the elements are null and the data type stays unset.
void CMatrixData::construct(const CPos &pos, const CSizeConstVec &shape,
                            std::shared_ptr<CExpression> fill) {
  CExpression::construct(pos, SideEffects_Unknown);
  init(shape, fill);
  if (fill)
    getDT() = fill->getDT();
}

void CMatrixData::construct(const CPos &pos, const CSizeConstVec &shape, const CDataType &dt) {
  construct(pos, shape, make_const(CPos(), 0, dt));
  getDT() = dt;
}

// Leaves the elements null for the caller to write, yet advances NextId just as the zero-filled
// form would, so the ids of later nodes don't depend on which form was used.
void CMatrixData::construct(const CPos &pos, const CSizeConstVec &shape, const CDataType &dt,
                            SElementsWritten) {
  // In the order of the filled form: the zero before the array's format,
  // then one copy per element, each copy taking as many ids as the first.
  // The counts depend on the data type alone: the first array of a type
  // makes its zero and one copy to learn them, later ones only count.
  struct SZeroIds {
    CDataType DT;
    int32_t Zero, Copy;
  };
  thread_local std::vector<SZeroIds> learnt;
  const SZeroIds *ids = nullptr;
  for (auto &k : learnt)
    if (k.DT == dt) {
      ids = &k;
      break;
    }
  const size_t n = size_t(shape.getNumElements());
  std::shared_ptr<CExpression> zero;
  if (ids) {
    NextId += ids->Zero;
  } else {
    const int32_t start = NextId;
    zero = make_const(CPos(), 0, dt);
    // An empty array makes no copy to measure, so its type isn't recorded; an entry with Copy left
    // at 0 would make later arrays count too few ids.
    if (n > 0)
      learnt.push_back(SZeroIds{dt, NextId - start, 0});
  }
  CExpression::construct(pos, SideEffects_Unknown);
  getSize().setConstDimension(shape);
  if (n == 0) {
    getDT() = dt;
    return;
  }
  if (zero) {
    const int32_t before = NextId;
    // This clone stands for the first element and the rest are only counted. If a copy takes 2 ids
    // and n is 4, the clone uses 2 and 6 are added; a later array of the type adds all 8.
    zero = MatrixAST::clone(zero);
    learnt.back().Copy = NextId - before;
    NextId += int32_t(n - 1) * learnt.back().Copy;
  } else {
    NextId += int32_t(n) * ids->Copy;
  }
  Data.resize(n);
  getDT() = dt;
}

void CMatrixData::setCast(const CSizeConstVec &idx, std::shared_ptr<CExpression> e,
                          ELanguage language) {
  set(idx, operatorFactory().typeCastOpt(e, getDT(), language));
}

// Appends the characters of a row of char constants to `out`. On false, `out` may already hold
// those before the first other element. An empty row succeeds and adds nothing.
bool CMatrixData::toString(std::string &out) const {
  if (!isVector())
    return false;
  for (auto &e : Data) {
    auto c = dyn_cast<const CConstantChar>(e.get());
    if (!c)
      return false;
    out += char(c->Value);
  }
  return true;
}

void CMultiResult::construct(const CPos &pos, std::shared_ptr<CExpression> first) {
  CExpression::construct(pos, SideEffects_Unknown);
  if (first)
    Results.push_back(first);
  // The size is marked as a multi-result whether or not there is a first result.
  getSize().setType(CSize::SizeType_MultiResult);
}

void CCellData::construct(const CPos &pos) {
  CExpression::construct(pos, SideEffects_Unknown);
  getDT().set(CDataType::DataType_Cell, -1, false, false, -1);
}

void CCellData::construct(const CPos &pos, const CSizeConstVec &shape,
                          std::shared_ptr<CExpression> fill) {
  construct(pos);
  init(shape, fill);
}

void CStructData::construct(const CPos &pos) {
  CExpression::construct(pos, SideEffects_Unknown);
  getSize().setConstDimension(CSizeConstVec{1, 1});
  getDT().set(CDataType::DataType_Struct, -1, false, false, -1);
}

void CMatrix::construct(std::shared_ptr<CExpression> data) {
  CExpression::construct(data->Pos, SideEffects_Unknown);
  QTV_ASSERT_NODE(std::as_const(*data).getSize().isScalar() && "Data->Format->Size.isScalar()",
                  this);
  // Taken before the move, which empties `data`; the node itself lives on in Data.
  CExpression &value = *data;
  Data = std::move(data);
  // The wrapper of a value whose format is promised is promised with it:
  // a literal's value, or no type and range yet.
  const node_shared_ptr<CFormat> &inner = value.Format;
  // Both formats must still be promises. If the inner one is already known, or is itself promised
  // as one by one, its type and range are copied below.
  if (Format.promised() && !Format.promisedLiteral() && inner.promised() &&
      !inner.promisedOneByOne()) {
    if (inner.promisedLiteral())
      Format.promiseLiteral(Format.promisedId(), inner.promisedValue(), true);
    else
      Format.promiseOneByOne(Format.promisedId());
    return;
  }
  getSize().setConstDimension(oneByOneExtents());
  getDT() = value.getDT();
  getVR() = value.getVR();
}

// The order matters: the wrapper takes the full position of `e` first, then `e` shrinks to the
// column before its end. An `e` spanning columns 3 to 8 leaves the matrix at 3 to 8 and itself at
// 7.
std::shared_ptr<CExpression> make_matrix(std::shared_ptr<CExpression> e) {
  auto m = make_node<CMatrix>(e);
  if (e->Pos.End.Col > 1)
    --e->Pos.End.Col;
  e->Pos.Begin = e->Pos.End;
  return m;
}

void CAllInterval::construct(const CPos &pos, std::shared_ptr<CExpression> start,
                             std::shared_ptr<CExpression> stop) {
  CExpression::construct(pos, SideEffects_Unknown);
  Start = start;
  Stop = stop;
  getSize().setType(CSize::SizeType_Scalar);
  // The data type follows the start alone; `stop` has no say in it.
  getDT() = start->getDT();
}

void CDimOf::construct(std::shared_ptr<CExpression> e, int32_t dim) {
  CExpression::construct(e->Pos, SideEffects_Unknown);
  Exp = e;
  Dim = dim;
  getSize().setType(CSize::SizeType_Scalar);
  getDT().setSizeType();
}

void CNDimOf::construct(std::shared_ptr<CExpression> e) {
  CExpression::construct(e->Pos, SideEffects_Unknown);
  Exp = e;
  getSize().setType(CSize::SizeType_Scalar);
  getDT().setSizeType();
}

// Unlike CDimOf and CNDimOf, the result isn't marked as scalar.
void CSizeOf::construct(std::shared_ptr<CExpression> e) {
  CExpression::construct(e->Pos, SideEffects_Unknown);
  Exp = e;
  getDT().setSizeType();
}

void CDimensionRef::construct(int32_t dim) {
  // Refers to a dimension number, not to an expression, so there is no source position to take
  // over.
  CExpression::construct(CPos(), SideEffects_No);
  Dim = dim;
  getSize().setType(CSize::SizeType_Scalar);
  getDT().setSizeType();
}

} // namespace MatrixAST
