/*
 * Describes the size of an expression and keeps it, with data type and value range, in a format
 * node hung below the expression. A CSize is a tagged value: Type says whether the extents are in
 * Dim, in Intervals, in the expression Exp or known only by their number, and the queries
 * translate between these forms. Setting Exp notifies the owning format, which updates the bare
 * flag of its expression. An expression outside any statement starts with a promised format, made
 * on first use by makePromisedFormat. The member_assigned methods pass statement links down to
 * newly hung children.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixAST_Format.h"

#include <algorithm>
#include <cmath>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/OperatorFactory.h"

#include "CodeGen/IR/Visitor_ExpStatement.h"
#include "CodeGen/IR/MatrixASTStmt.h"

namespace MatrixAST {

// Debugging aid: 0 turns it off. Otherwise it names a format, or the expression a format is made
// for, whose DataType is then watched.
int32_t CFormat::BreakDataTypeId = 0;

namespace {

std::shared_ptr<CExpression> constsize(int64_t n) { return make_constsize(CPos(), n); }

const CDataType &sizeType() {
  static CDataType dt;
  dt.setSizeType();
  return dt;
}

// An extent read from a double constant; +infinity is unbounded.
int64_t toExtent(double v) {
  if (v >= 9223372036854775808.0)
    return CSizeInterval::Unbounded;
  return int64_t(v);
}

// The interval an extent expression stands for.
CSizeInterval get_constantinterval(std::shared_ptr<CNode> e) {
  CSizeInterval r;
  if (auto c = dyn_pointer_cast<CConstantReal>(e)) {
    int64_t v = toExtent(c->getDouble());
    r.set(v, v);
    return r;
  }
  if (auto ai = dyn_pointer_cast<CAllInterval>(e)) {
    auto lo = get_constant(ai->Start.ptr());
    auto up = get_constant(ai->Stop.ptr());
    if (lo && up) {
      int64_t l = toExtent(lo->getDouble()), u = toExtent(up->getDouble());
      // A range that runs backwards is empty: start 5 and stop 3 give the extent [0, 0].
      if (u >= l)
        r.set(l, u);
      else
        r.set(0, 0);
      r.Flag = ai->Flag;
    }
    return r;
  }
  if (auto m = dyn_pointer_cast<CMatrix>(e))
    if (m->getSize().isMatrixScalar(false))
      return get_constantinterval(m->Data.ptr());
  return r;
}

} // namespace

CSize &CSize::operator=(const CSize &o) {
  Type = o.Type;
  NDim = o.NDim;
  Exp = o.Exp;
  Dim = o.Dim;
  Intervals = o.Intervals;
  return *this;
}

// Only Intervals is moved. Type, NDim, Exp and Dim are copied, so the source keeps those.
CSize &CSize::operator=(CSize &&o) {
  Type = o.Type;
  NDim = o.NDim;
  Exp = o.Exp;
  Dim = o.Dim;
  Intervals = std::move(o.Intervals);
  return *this;
}

void CSize::clearExp() {
  // Emptying an empty slot would tell the format twice that nothing changed:
  // every literal and constant the grammar makes sets its size.
  if (Exp)
    Exp = std::shared_ptr<CExpression>();
}

// NDim is not reset. setExp can thus rely on a count set earlier, but a query must go by Type
// first.
void CSize::setType(EType t) {
  clearExp();
  Dim.clear();
  Intervals.clear();
  Type = t;
}

// -1 stands for an unknown number of dimensions. It goes before setDimension, which asserts that
// NDim matches the number of extents.
void CSize::setConstNDim(dim_t n) {
  QTV_ASSERT(n >= -1 && n <= 64 && "NDim >= -1 && NDim <= 64");
  NDim = n;
  Type = SizeType_NDim;
}

void CSize::setConstDimension(const CSizeConstVec &v) {
  clearExp();
  Dim.clear();
  Intervals.clear();
  Type = SizeType_Const;
  Dim = v;
}

void CSize::setConstDimension(const CSizeConstSlot &v) {
  clearExp();
  Intervals.clear();
  Type = SizeType_Const;
  Dim = v;
}

// -1 leaves an extent out: (3, -1) gives the single extent 3 and (-1, -1) gives an empty list.
void CSize::setConstDimension(int64_t rows, int64_t cols) {
  CSizeConstVec v;
  if (rows != -1)
    v.push_back(rows);
  if (cols != -1)
    v.push_back(cols);
  setConstDimension(v);
}

// Lower bounds must not be negative. The cast to void keeps r used where the assertion expands to
// nothing.
void CSize::setConstRangeDimension(const CSizeIntervalVec &v) {
  for (auto &r : v) {
    QTV_ASSERT(r.Min >= 0 && "r.lower() >= 0");
    (void)r;
  }
  clearExp();
  Dim.clear();
  Intervals.clear();
  Type = SizeType_ConstInterval;
  Intervals = v;
}

// Exp is a row holding one element per dimension. getExp and getDim assert that what they return
// has the size type, so the expression must not keep an unknown type.
void CSize::setExp(std::shared_ptr<CExpression> e, bool checkNDim) {
  if (checkNDim)
    QTV_ASSERT(NDim != -1 && "NDim != -1");
  Type = SizeType_Exp;
  Dim.clear();
  Exp = e;
  operatorFactory().unknownTypesToSize(e.get());
}

void CSize::setDimension(const std::vector<std::shared_ptr<CExpression>> &dims) {
  QTV_ASSERT(NDim == dim_t(dims.size()) && "NDim == Dim.size()");
  setExp(make_node<CMatrixData>(CPos(), dims, sizeType()));
}

void CSize::setDimension(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b) {
  setDimension(make_expvector(a, b));
}

// The first null ends the list, so (a, null, c) gives only a. Callers with fewer than four extents
// rely on this.
std::vector<std::shared_ptr<CExpression>> CSize::make_expvector(std::shared_ptr<CExpression> a,
                                                                std::shared_ptr<CExpression> b,
                                                                std::shared_ptr<CExpression> c,
                                                                std::shared_ptr<CExpression> d) {
  std::vector<std::shared_ptr<CExpression>> v;
  for (auto &e : {a, b, c, d}) {
    if (!e)
      break;
    v.push_back(e);
  }
  return v;
}

// Returns -1 for an unknown count, or asserts if mustKnow is set. A scalar has 0 dimensions here,
// whereas getConstInterval describes it as 1 x 1.
dim_t CSize::getConstNDim(bool mustKnow) const {
  switch (Type) {
  case SizeType_Undef:
  case SizeType_UndefWeak:
  case SizeType_MultiResult:
    return 2;
  case SizeType_Scalar:
    return 0;
  case SizeType_Exp: {
    if (NDim != -1)
      return NDim;
    // The size expression is a row, so its own second extent is the number of dimensions: a 1 x 3
    // row describes a three-dimensional size.
    auto d = Exp ? Exp->getSize().getConstDimension() : CSizeConstVec();
    if (d.size() >= 2)
      return dim_t(d[1]);
    QTV_ASSERT((!mustKnow) && "false");
    return -1;
  }
  case SizeType_Const:
    return dim_t(Dim.size());
  case SizeType_ConstInterval:
    return dim_t(Intervals.size());
  default:
    QTV_ASSERT((NDim != -1 || !mustKnow) && "false");
    return NDim;
  }
}

// Drops extents of 1 from the end but keeps the first two: 4 x 3 x 1 x 1 counts as 2 and 4 x 1
// stays 2. An interval goes only if it is exactly [1, 1]. Other forms answer with NDim alone.
dim_t CSize::getConstNDim_IgnoreTrailingSingleton(bool mustKnow) const {
  if (Type == SizeType_Const) {
    size_t n = Dim.size();
    while (n > 2 && Dim[n - 1] == 1)
      --n;
    return dim_t(n);
  }
  if (Type == SizeType_ConstInterval) {
    size_t n = Intervals.size();
    while (n > 2 && Intervals[n - 1].Min == 1 && Intervals[n - 1].Max == 1)
      --n;
    return dim_t(n);
  }
  QTV_ASSERT((NDim != -1 || !mustKnow) && "false");
  return NDim;
}

std::shared_ptr<CExpression> CSize::getNDim() const {
  switch (Type) {
  case SizeType_Undef:
  case SizeType_UndefWeak:
    return constsize(2);
  case SizeType_Scalar:
    return constsize(0);
  case SizeType_Exp:
    // The column count of the size row, as a constant where it is known and as a formula
    // otherwise.
    return getDimFormula(Exp.ptr(), 1);
  case SizeType_Const:
    return constsize(int64_t(Dim.size()));
  case SizeType_ConstInterval:
    return constsize(int64_t(Intervals.size()));
  default:
    QTV_ASSERT(false && "false");
    return nullptr;
  }
}

// A scalar gives an empty vector as well, so an empty result does not by itself mean that the size
// is unknown.
CSizeConstVec CSize::getConstDimension() const {
  switch (Type) {
  case SizeType_Const:
    return Dim;
  case SizeType_ConstInterval:
    return Intervals.getConstVec();
  case SizeType_Exp:
    return exp_to_constvector(Exp.get());
  case SizeType_Undef:
  case SizeType_UndefWeak:
    return CSizeConstVec{0, 0};
  default:
    return {};
  }
}

// The common form of the queries below: one interval per dimension, or an empty vector where
// nothing usable is known. With bounded set, a single extent without an upper limit discards the
// whole result.
CSizeIntervalVec CSize::getConstInterval(bool bounded) const {
  CSizeIntervalVec r;
  switch (Type) {
  case SizeType_Undef:
  case SizeType_UndefWeak: {
    CSizeInterval z;
    z.set(0, 0);
    r = {z, z};
    break;
  }
  case SizeType_NDim:
    // Only the count is known, so each dimension gets a default-made interval; such a result is of
    // no use to a caller who wants bounds.
    if (bounded || NDim <= 0)
      return {};
    r.resize(size_t(NDim));
    break;
  case SizeType_Exp:
    if (auto md = dynamic_pointer_cast<CMatrixData>(Exp)) {
      QTV_ASSERT(md->isVector() && "md->isVector()");
      for (auto &e : md->Data)
        r.push_back(get_constantinterval(e.ptr()));
    } else if (auto m = dynamic_pointer_cast<CMatrix>(Exp)) {
      // A CMatrix repeats one value, so its size gives the number of dimensions and its element
      // the extent: a 1 x 3 matrix of 4 means 4 x 4 x 4.
      auto cf = m->getSize().getConstDimension();
      if (cf.empty())
        return {};
      QTV_ASSERT(cf[0] == 1 && "cf[0] == 1");
      auto one = get_constantinterval(m->Data.ptr());
      r.assign(cf.size() > 1 ? size_t(cf[1]) : 1, one);
    } else {
      return {};
    }
    break;
  case SizeType_Const:
    for (auto d : Dim) {
      CSizeInterval i;
      i.set(d, d);
      r.push_back(i);
    }
    break;
  case SizeType_ConstInterval:
    r = Intervals.get();
    break;
  case SizeType_Scalar: {
    CSizeInterval one;
    one.set(1, 1);
    r = {one, one};
    break;
  }
  case SizeType_Void:
    return {};
  default:
    // Nothing is known of an unknown size or a list of results.
    return {};
  }
  if (bounded && !r.isbound())
    return {};
  return r;
}

// Asks whether the extents can be read as plain numbers. Scalar and undefined sizes answer false,
// though hasConstFullInterval accepts them.
bool CSize::hasConst() const {
  switch (Type) {
  case SizeType_Const:
    return true;
  case SizeType_ConstInterval:
    for (auto &i : Intervals)
      if (!i.isSingle())
        return false;
    return true;
  case SizeType_Exp:
    return !getConstDimension().empty();
  default:
    return false;
  }
}

bool CSize::hasConstFullInterval() const {
  switch (Type) {
  case SizeType_Exp: {
    auto iv = getConstInterval(true);
    return !iv.empty() && iv.isbound();
  }
  case SizeType_Const:
  case SizeType_Void:
  case SizeType_Undef:
  case SizeType_UndefWeak:
  case SizeType_Scalar:
    return true;
  case SizeType_ConstInterval:
    return Intervals.isbound();
  default:
    return false;
  }
}

// Unlike hasConstFullInterval, accepts extents without an upper limit.
bool CSize::hasConstPartialInterval() const {
  switch (Type) {
  case SizeType_Const:
  case SizeType_ConstInterval:
    return true;
  case SizeType_Exp:
    return !getConstInterval(false).empty();
  default:
    return false;
  }
}

// Simplifies in two steps, the second picking up what the first produced. An expression of
// constants 3 and 4 becomes intervals and then the constant 3 x 4, while 3 by 1..8 stops at
// intervals. If no intervals can be had, the expression stays.
void CSize::optimize(bool bounded) {
  if (Type == SizeType_Exp) {
    auto iv = getConstInterval(bounded);
    if (!iv.empty())
      setConstRangeDimension(iv);
  }
  if (Type == SizeType_ConstInterval && hasConst())
    setConstDimension(Intervals.getConstVec());
}

// No value means undecided. An unknown size counts as scalar here, whereas an undefined one or a
// mere dimension count stays undecided.
std::optional<bool> CSize::isMatrixScalarOptional(bool optimistic) const {
  switch (Type) {
  case SizeType_Unknown:
  case SizeType_Scalar:
    return true;
  case SizeType_Exp:
    return getConstDimension().isScalarOptional();
  case SizeType_Const:
    return Dim.isScalarOptional();
  case SizeType_ConstInterval:
    return Intervals.isscalar(optimistic);
  default:
    return std::nullopt;
  }
}

// The same answer as an int: 1 for scalar, 0 for not scalar, -1 for undecided.
int CSize::isMatrixScalarTri(bool optimistic) const {
  auto r = isMatrixScalarOptional(optimistic);
  return r ? int(*r) : -1;
}

bool CSize::isMatrixScalar(bool optimistic) const {
  return isMatrixScalarOptional(optimistic).value_or(false);
}

// Lists the extents as expressions. An empty result means they cannot be listed one by one, for
// instance because Exp is not a plain vector. Interval sizes must not come here.
std::vector<std::shared_ptr<CExpression>> CSize::getDimension() const {
  std::vector<std::shared_ptr<CExpression>> r;
  switch (Type) {
  case SizeType_Exp:
    if (auto md = dynamic_pointer_cast<CMatrixData>(Exp))
      if (md->isVector())
        for (auto &e : md->Data)
          r.push_back(e.ptr());
    break;
  case SizeType_Const:
    for (auto d : Dim)
      r.push_back(constsize(d));
    break;
  case SizeType_ConstInterval:
    QTV_ASSERT(false && "false");
    break;
  default:
    break;
  }
  return r;
}

// d counts from 0. The result may be a constant, an element of Exp itself or a range node, so a
// caller that hangs it elsewhere should clone it, as getDimFormula does.
std::shared_ptr<CExpression> CSize::getDim(dim_t d, bool mustKnow) const {
  if (Type == SizeType_Unknown) {
    QTV_ASSERT(!mustKnow && "false");
    return nullptr;
  }
  dim_t n = getConstNDim(false);
  // Every dimension past the last has extent 1: a 3 x 4 size gives 1 for d = 2, and a scalar, with
  // 0 dimensions, gives 1 for any d. It also keeps the indexing below in range.
  if (n != -1 && d >= n)
    return constsize(1);
  switch (Type) {
  case SizeType_Exp: {
    auto val = get_idxvalue0(Exp.get(), CSizeConstVec{0, d}, false);
    if (val) {
      QTV_ASSERT(val->Format->DataType == CDataType().setSizeType() &&
                 "val->Format->DataType == CDataType().setSizeType()");
      return val;
    }
    break;
  }
  case SizeType_Const:
    return constsize(Dim[size_t(d)]);
  case SizeType_ConstInterval: {
    auto &i = Intervals[size_t(d)];
    if (i.isSingle())
      return constsize(i.Min);
    return make_node<CAllInterval>(CPos(), constsize(i.Min), constsize(i.Max));
  }
  case SizeType_Undef:
  case SizeType_UndefWeak:
    return constsize(0);
  default:
    break;
  }
  QTV_ASSERT(!mustKnow && "false");
  return nullptr;
}

// For callers sure that the extent is constant; a null from getDim or a non-constant extent trips
// an assertion. Use getDim with mustKnow false to probe.
int64_t CSize::getConstDim(dim_t d) const {
  auto c = get_constant(getDim(d, true));
  QTV_ASSERT(c && "get_constant(getDim(d, true))");
  return toExtent(c->getDouble());
}

// Returns the stored expression itself for SizeType_Exp and a newly made row for the other forms.
// A scalar has no such row and gives null.
std::shared_ptr<CExpression> CSize::getExp() const {
  std::vector<std::shared_ptr<CExpression>> elems;
  switch (Type) {
  case SizeType_Exp:
    QTV_ASSERT(Exp->Format->DataType == CDataType().setSizeType() &&
               "Exp->Format->DataType == CDataType().setSizeType()");
    return Exp.ptr();
  case SizeType_Const:
    for (auto d : Dim)
      elems.push_back(constsize(d));
    break;
  case SizeType_ConstInterval:
    for (auto &i : Intervals) {
      if (i.isSingle()) {
        elems.push_back(constsize(i.Min));
        continue;
      }
      auto ai = make_node<CAllInterval>(CPos(), constsize(std::max<int64_t>(i.Min, 0)),
                                        constsize(std::max<int64_t>(i.Max, 0)));
      // Carried over because get_constantinterval copies it back, so an interval keeps its flag
      // through the expression form.
      ai->Flag = i.Flag;
      elems.push_back(ai);
    }
    break;
  case SizeType_Undef:
  case SizeType_UndefWeak:
    elems = {constsize(0), constsize(0)};
    break;
  default:
    return nullptr;
  }
  return make_node<CMatrixData>(CPos(), elems, sizeType());
}

// Tries the cheapest form first: a known extent, then element (0, d) of the size expression, and
// last a node that asks for the dimension of e. Each path clones what it takes, so the result
// shares no nodes with e and can be hung anywhere.
std::shared_ptr<CExpression> CSize::getDimFormula(std::shared_ptr<CExpression> e, dim_t d) {
  auto &size = e->getSize();
  if (auto dim = size.getDim(d, false))
    return MatrixAST::clone(dim);
  if (size.Type == SizeType_Exp) {
    std::vector<std::shared_ptr<CExpression>> idx = {constsize(0), constsize(d)};
    return make_node<CArrayAccess>(e->Pos, CArrayAccessBase::Type_CArrayAccess,
                                   MatrixAST::clone(size.Exp.ptr()), idx);
  }
  return make_node<CDimOf>(MatrixAST::clone(e), d);
}

std::string CSize::format() const {
  switch (Type) {
  case SizeType_Scalar:
    return "scalar";
  case SizeType_UndefWeak:
    return "undef<weak>";
  case SizeType_Undef:
    return "undef";
  default:
    break;
  }
  if (Type == SizeType_Const || Type == SizeType_ConstInterval || Type == SizeType_Exp) {
    auto iv = getConstInterval(false);
    // An expression whose extents cannot be read falls through to the count of dimensions, such as
    // "2 dims", or to an empty text if that is unknown too.
    if (Type != SizeType_Exp || !iv.empty()) {
      std::string s;
      for (size_t i = 0; i < iv.size(); ++i)
        s += (i ? " x " : "") + iv[i].format();
      return s;
    }
  }
  return NDim == -1 ? std::string() : std::to_string(int(NDim)) + " dims";
}

std::string CSize::getTypeStr() const {
  // Indexed by the value of Type, so the order must follow the enumeration. Two entries read
  // "Undef"; format tells the weak kind apart.
  static const char *names[] = {"Unknown", "Undef", "Undef",         "Scalar", "NDim",
                                "Exp",     "Const", "ConstInterval", "Void",   "MultiResult"};
  QTV_ASSERT(Type >= 0 && Type <= 9 && "false");
  return names[Type];
}

// The copy constructor alone would leave both sizes with the same Exp node; cloning it lets the
// copy change on its own.
CSize clone(const CSize &size) {
  CSize copy(size);
  // The copy belongs to no format until it is assigned into one.
  copy.Exp.ContainingClass = nullptr;
  copy.Exp = size.Exp ? MatrixAST::clone(size.Exp.ptr()) : std::shared_ptr<CExpression>();
  return copy;
}

void CFormat::construct(int expressionId) {
  CNode::construct();
  FixedDataType = false;
  if (BreakDataTypeId != 0 &&
      (BreakDataTypeId == Id || (expressionId != 0 && expressionId == BreakDataTypeId)))
    g_DataTypeDatabase.Watched = &DataType;
}

void CSize::CExpSlot::changed() {
  // Only the slot of a format's own size counts; copies of a size keep the
  // owner they were copied from. The address is compared before anything
  // of the owner is read.
  CNode *owner = ContainingClass;
  if (!owner || &static_cast<CFormat *>(owner)->Size.Exp != this ||
      owner->NodeKind != NodeKind_Format)
    return;
  static_cast<CFormat *>(owner)->sizeExpChanged();
}

CFormat &CFormat::operator=(const CFormat &o) {
  if (this == &o)
    return *this;
  TNode::operator=(o);
  // Shared is not among the assigned members: it tells how this node is held, not what it
  // contains.
  Size = o.Size;
  SizePragma = o.SizePragma;
  DataType = o.DataType;
  ValRange = o.ValRange;
  FixedDataType = o.FixedDataType;
  SourceDataType = o.SourceDataType;
  return *this;
}

// A shared format has no single holder to inform. Otherwise the parent counts only if it is an
// expression whose format is this very node.
void CFormat::sizeExpChanged() {
  if (Shared || ParentId == -1)
    return;
  auto parent = Parent.lock();
  auto *e = node_kind_cast<CExpression>(parent.get());
  if (e && e->Format.get() == this)
    e->updateFormatBare();
}

// former is the holder before sharing; an expression that no longer holds this format is ignored.
// A null former still marks the format.
void CFormat::markShared(CNode *former) {
  auto *e = node_kind_cast<CExpression>(former);
  if (e && e->Format.get() != this)
    return;
  Shared = true;
  // Once shared, size changes no longer reach the expression, so its flag could go stale; false is
  // the value that promises nothing.
  if (e)
    e->FormatBare = false;
}

std::shared_ptr<CStatement> CFormat::statement() const {
  if (ParentId == -1)
    return nullptr;
  auto parent = Parent.lock();
  auto *e = node_kind_cast<CExpression>(parent.get());
  return e ? e->Statement.lock() : nullptr;
}

// Called when the size expression is set. The lock on the parent lives until the end, since e is a
// bare pointer into it.
void CFormat::member_assigned(plain_ptr<CNode> child, EChildLinks links) {
  CNode::member_assigned(child, links);
  // The holder locked once, for its bare flag and for the statement link
  // (sizeExpChanged and statement() in one).
  const auto parent = ParentId == -1 ? nullptr : Parent.lock();
  auto *e = node_kind_cast<CExpression>(parent.get());
  if (!Shared && e && e->Format.get() == this)
    e->updateFormatBare();
  // The only slot of a format holds an expression.
  if (!child)
    return;
  static const std::weak_ptr<CStatement> none;
  // Links the new size expression to the holder's statement, or to none if the format is not held
  // by an expression.
  CVisitor_ExpStatement::runExp(static_cast<CExpression *>(child.get()),
                                e ? e->Statement.Ptr : none);
}

void CFormat::post_clone(CNode *source, SCloneInfo &info) {
  SizePragma.reset();
  CNode::post_clone(source, info);
}

void CFormat::finishBareCopy(CNode *source, SCloneInfo &info) {
  // The copied slots still name the source as their owner. They must be rebound before post_clone
  // works on the copy.
  memberlist_changeContainingClass(this);
  // A format asks for no map pass, and its empty slot holds no copy that
  // could: the flag of its children stays as it was.
  post_clone(source, info);
  if (info.Pending)
    info.Pending->back().WantsMap = false;
}

void CExpression::construct(const CPos &pos, ESideEffects effects, plain_ptr<CFormat> format) {
  CNode::construct();
  Pos = pos;
  if (format) {
    // Cloned, so that two expressions never write to one format.
    Format = MatrixAST::clone(std::static_pointer_cast<CFormat>(format->shared_from_this()));
  } else if (!Statement.expired() || Format || weak_from_this().expired()) {
    Format = make_node<CFormat>(Id);
  } else {
    // A fresh format below an expression of no statement: it has nothing
    // below it and no statement to take, so hanging it is binding its
    // parent (every expression made passes here). It is only promised: its
    // id is taken now, the node made when first asked for (and a break on
    // its creation fires then).
    Format.promise(++NextId);
    FormatBare = true;
  }
  SideEffects = effects;
}

// unused
void CExpression::prefetch_copied_links() const {
  // The format is copied right after its expression: all of it.
  prefetchBytes(nodeBlockOf(Format.peek()), sizeof(CFormat) + 16);
}

// Built once, on first call, and shared by all users, hence const.
const CExpression::SFreshFormat &CExpression::freshFormat() {
  static const SFreshFormat fresh = [] {
    SFreshFormat f;
    f.ScalarSize.setType(CSize::SizeType_Scalar);
    f.OneByOneSize.setConstDimension(oneByOneExtents());
    f.Double.set(CDataType::DataType_Float, 64, false, false, -1);
    return f;
  }();
  return fresh;
}

const CSizeConstSlot &oneByOneExtents() {
  static const CSizeConstSlot oneByOne(CSizeConstVec{1, 1});
  return oneByOne;
}

void detail::makePromisedFormat(node_shared_ptr<CFormat> &slot) {
  // The format as the expression's construction would have made it, with
  // the id it took then.
  CNode *owner = slot.ContainingClass;
  // The id was reserved when the expression was made. Winding the counter back makes the node take
  // it: for id 57 and a counter at 90, NextId becomes 56, the node gets 57, and the counter
  // returns to 90, so later nodes are numbered as if nothing had happened.
  const int32_t id = slot.promisedId();
  const int32_t next = CNode::NextId;
  CNode::NextId = id - 1;
  auto f = make_node<CFormat>(owner ? owner->Id : 0);
  CNode::NextId = next;
  if (owner) {
    // The format goes straight into the slot's storage below, so its parent link, and the break
    // belonging to it, are handled here by hand.
    if (f->Id == CNode::BreakAssignId)
      QTVError::BreakOnDebug();
    f->Parent = owner->weak_from_this();
    f->ParentId = owner->Id;
  }
  if (slot.promisedScalar())
    f->Size.setType(CSize::SizeType_Scalar);
  if (slot.promisedOneByOne())
    f->Size.setConstDimension(oneByOneExtents());
  // Repeats what CConstantReal::CalcValRange stores for a number: the value -3 gives the interval
  // [-3, -3] and modulo 3. The two have to stay in step.
  if (slot.promisedLiteral()) {
    f->DataType = CExpression::literalType();
    const double x = double(slot.promisedValue());
    f->ValRange.setInterval(x, x);
    f->ValRange.setModulo(std::fabs(x));
    f->ValRange.Computed = true;
  }
  slot.storage() = std::move(f);
}

void CExpression::post_clone(CNode *source, SCloneInfo &info) {
  // A copy belongs to no statement until it is hung into one.
  Statement.reset();
  CNode::post_clone(source, info);
}

void CExpression::member_assigned(plain_ptr<CNode> child, EChildLinks links) {
  CNode::member_assigned(child, links);
  if (!child)
    return;
  // The clone hangs a copy into a copy, and neither has a statement link
  // yet: the statement walks below would link nothing.
  if (links == ChildLinks_Bound && Statement.expired()) {
    // Without a statement only the bare flag and the source position need care.
    if (child.get() == Format.peek())
      updateFormatBare();
    else if (auto *e = node_kind_cast<CExpression>(child.get()))
      if (Pos.isKnown() && !e->Pos.isKnown())
        ExpUpdatePos(e, Pos);
    return;
  }
  // The expression's own format: the flag is refreshed before the links are passed on through the
  // format.
  if (child.get() == Format.peek()) {
    updateFormatBare();
    CVisitor_ExpStatement::runFormat(Format.get(), Statement.Ptr);
    return;
  }
  if (auto *e = node_kind_cast<CExpression>(child.get())) {
    CVisitor_ExpStatement::runExp(e, Statement.Ptr);
    // A child without a position takes that of its parent; a known position is never overwritten.
    if (Pos.isKnown() && !e->Pos.isKnown())
      ExpUpdatePos(e, Pos);
    return;
  }
  if (node_kind_cast<CFormat>(child.get()))
    CVisitor_ExpStatement::run(child.get(), Statement.lock());
}

// Goes down through operator children only and stops at the first node with a known position, so
// unknown positions below such a node stay unknown.
void ExpUpdatePos(plain_ptr<CExpression> e, const CPos &pos) {
  if (!e || e->Pos.isKnown())
    return;
  e->Pos = pos;
  if (auto *op = dyn_cast<COperator>(e.get()))
    for (auto &c : op->Child)
      ExpUpdatePos(c.get(), pos);
}

} // namespace MatrixAST
