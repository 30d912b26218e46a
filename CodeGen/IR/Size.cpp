#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/Size.h"

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Types/DataType.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace {

const double kTwo63 = 9223372036854775808.0;

std::shared_ptr<MatrixAST::CExpression> make_constsize(int64_t n) {
  return MatrixAST::make_constsize(MatrixAST::CPos(), n);
}

std::string formatExtent(int64_t n) {
  return n == CSizeInterval::Unbounded ? "inf" : std::to_string(n);
}

// a * b for extents; unbounded once the product reaches 2^63.
int64_t mulSaturated(int64_t a, int64_t b) {
  if ((double)a * (double)b >= kTwo63)
    return CSizeInterval::Unbounded;
  __int128 p = (__int128)a * b;
  if (p >= (__int128)CSizeInterval::Unbounded)
    return CSizeInterval::Unbounded;
  return (int64_t)p;
}

// Both lists get the same length; missing trailing dimensions are singleton.
void padSingleton(CSizeIntervalVec &a, CSizeIntervalVec &b) {
  CSizeInterval one;
  one.set(1, 1);
  while (a.size() < b.size())
    a.push_back(one);
  while (b.size() < a.size())
    b.push_back(one);
}

void mergeOne(CSizeInterval &self, const CSizeInterval &other) {
  if (self.isUnknown()) {
    self = other;
    return;
  }
  if (other.isUnknown())
    return;
  self.Min = std::min(self.Min, other.Min);
  self.Max = std::max(self.Max, other.Max);
}

bool isExactlyOne(const CSizeInterval &i) { return i.Min == 1 && i.Max == 1; }

} // namespace

// ---- CSizeConstSlot ----

namespace {
struct SConstVecHash {
  size_t operator()(const CSizeConstVec &v) const {
    size_t h = v.size();
    for (int64_t e : v)
      h = h * 1000003u ^ size_t(e);
    return h;
  }
};
} // namespace

const CSizeConstVec *CSizeConstSlot::intern(const CSizeConstVec &v) {
  if (v.empty())
    return nullptr;
  // Never destroyed: nodes of static trees may outlive every other static.
  // The elements of a node-based set keep their address.
  static auto *const all = new std::unordered_set<CSizeConstVec, SConstVecHash>();
  return &*all->insert(v).first;
}

const CSizeConstVec &CSizeConstSlot::none() {
  static const CSizeConstVec *const empty = new CSizeConstVec();
  return *empty;
}

// ---- CSizeConstVec ----

int64_t CSizeConstVec::getNumElements() const {
  uint64_t n = 1; // wraps like the 64-bit product it stands for, without UB
  for (int64_t e : *this)
    n *= (uint64_t)e;
  return (int64_t)n;
}

std::string CSizeConstVec::format(const std::string &separator) const {
  std::string s;
  for (size_t i = 0; i < size(); ++i) {
    if (i)
      s += separator;
    s += std::to_string((*this)[i]);
  }
  return s;
}

tristate_t CSizeConstVec::isScalarOptional() const {
  if (empty())
    return std::nullopt;
  for (int64_t e : *this)
    if (e != 1)
      return false;
  return true;
}

int CSizeConstVec::isScalarTri() const {
  tristate_t r = isScalarOptional();
  if (!r)
    return -1;
  return *r ? 1 : 0;
}

std::vector<std::shared_ptr<MatrixAST::CExpression>> CSizeConstVec::toExpVec() const {
  std::vector<std::shared_ptr<MatrixAST::CExpression>> v;
  v.reserve(size());
  for (int64_t e : *this)
    v.push_back(make_constsize(e));
  return v;
}

// ---- CSizeInterval ----

void CSizeInterval::set(int64_t lo, int64_t up) {
  QTV_ASSERT(lo >= 0 && lo <= up);
  Min = lo;
  Max = up;
  Flag = false;
}

void CSizeInterval::set_dbl(double lo, double up) {
  // NaN and values below the int64 range map to -1, which set refuses.
  auto toExtent = [](double x) -> int64_t {
    if (std::isnan(x) || x <= -kTwo63)
      return -1;
    if (x >= kTwo63)
      return Unbounded;
    return (int64_t)x;
  };
  set(!std::isnan(lo) && lo < 0 ? 0 : toExtent(lo), toExtent(up));
}

tristate_t CSizeInterval::isequal(int64_t n) const {
  if (n < Min || n > Max)
    return false;
  if (Min == Max)
    return true;
  return std::nullopt;
}

tristate_t CSizeInterval::isequal(const CSizeInterval &other) const {
  if (isSingle() && other.isSingle())
    return Min == other.Min;
  if (Max < other.Min || other.Max < Min)
    return false;
  return std::nullopt;
}

bool CSizeInterval::isstructuralequal(const CSizeInterval &other) const {
  return Min == other.Min && Max == other.Max;
}

tristate_t CSizeInterval::issingletondim(bool optimistic) const {
  if (Min > 1 || Max <= 0)
    return false;
  if (Max == 1)
    return true;
  if (optimistic || Max == Unbounded)
    return std::nullopt;
  return false;
}

std::string CSizeInterval::format() const {
  if (Min == Max)
    return formatExtent(Min);
  return "[" + formatExtent(Min) + "," + formatExtent(Max) + "]";
}

std::shared_ptr<MatrixAST::CExpression> CSizeInterval::getExp() const {
  if (Min == Max)
    return make_constsize(Min);
  return MatrixAST::make_node<MatrixAST::CAllInterval>(MatrixAST::CPos(), make_constsize(Min),
                                                       make_constsize(Max));
}

// ---- CSizeIntervalVec ----

tristate_t CSizeIntervalVec::isscalar(bool optimistic) const {
  if (empty())
    return std::nullopt;
  for (const CSizeInterval &d : *this) {
    tristate_t r = d.issingletondim(optimistic);
    if (!r)
      return std::nullopt;
    if (!*r)
      return false;
  }
  return true;
}

bool CSizeIntervalVec::isbound() const {
  for (const CSizeInterval &d : *this)
    if (d.Max == CSizeInterval::Unbounded)
      return false;
  return true;
}

CSizeInterval CSizeIntervalVec::calcMulReduction() const {
  int64_t lo = 1, up = 1;
  for (const CSizeInterval &d : *this) {
    lo = mulSaturated(lo, d.Min);
    up = mulSaturated(up, d.Max);
  }
  CSizeInterval r;
  r.set(lo, up);
  return r;
}

void CSizeIntervalVec::merge(CSizeIntervalVec other) {
  padSingleton(*this, other);
  for (size_t i = 0; i < size(); ++i)
    mergeOne((*this)[i], other[i]);
}

void CSizeIntervalVec::mergeExpansion(CSizeIntervalVec other) {
  padSingleton(*this, other);
  for (size_t i = 0; i < size(); ++i) {
    CSizeInterval &self = (*this)[i];
    if (isExactlyOne(self))
      self = other[i];
    else if (!isExactlyOne(other[i]))
      mergeOne(self, other[i]);
  }
}

CSizeConstVec CSizeIntervalVec::getConstVec() const {
  CSizeConstVec v;
  for (const CSizeInterval &d : *this) {
    if (!d.isSingle())
      return CSizeConstVec();
    v.push_back(d.Min);
  }
  return v;
}

tristate_t CSizeIntervalVec::issingletondim_warn(bool optimistic, dim_t dim,
                                                 MatrixAST::plain_ptr<MatrixAST::CExpression> exp,
                                                 const QTVError::CStaticInfo *info) const {
  QTV_ASSERT(dim >= 0 && (size_t)dim < size());
  const CSizeInterval &d = (*this)[dim];
  tristate_t r = d.issingletondim(optimistic);
  if (r || !optimistic)
    return r;
  r = d.issingletondim(false);
  if (r) {
    const QTVError::CStaticInfo &warning = info ? *info : CalcFormat::ErrorInfo_WarnDetectSingleton;
    QTVError::Error.Raise(exp ? exp->Pos : MatrixAST::CPos(), warning,
                          QTVError::SAttr().add("dim", std::to_string(dim + 1)), false);
  }
  return r;
}

// ---- size constants ----

namespace MatrixAST {

std::shared_ptr<CExpression> make_constsize(const CPos &pos, int64_t n) {
  std::shared_ptr<CExpression> c;
  if (n == CSizeInterval::Unbounded)
    c = make_node<CConstantDouble>(pos, std::numeric_limits<double>::infinity());
  else
    c = make_node<CConstantInt>(pos, n);
  c->getDT().setSizeType();
  return c;
}

} // namespace MatrixAST
