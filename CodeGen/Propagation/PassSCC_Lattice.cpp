/*
 * Joins, compares and widens the constants of each lattice kind. CLattice::merge settles every
 * case with a non-constant side itself and calls mergeConst only when both sides are Const; a kind
 * without its own mergeConst falls to Bottom when the constants differ. Results stored through
 * set(status, constant) or setChange pass checkConst first, so a merge must bring its result into
 * the permitted form before storing it. For sizes, makeLower uses isLowerEqual to decide whether a
 * new value needs widening against the older one.
 */
#include "CodeGen/Propagation/PassSCC_Lattice.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"
#include "CodeGen/Ops/Calc_Val.h"

namespace SCC {

using MatrixAST::CSize;

// The order must follow the numbers of ELatticeType, because the array is indexed with them: entry
// 3 is "SE", as ELatticeType::SE is 3.
const char *const LatticeTypeStr[LatticeTypeCount] = {"Size", "NDim", "DT", "SE",
                                                      "FH",   "VR",   "Val"};

// Used where no tree node is at hand. The cast gives the null a definite pointer type, since
// qtv_assert_impl is also called with a shared_ptr. The header declares this function noreturn, so
// callers with a result have no return after it.
void latticeFail(const char *cond, const char *file, int line) {
  qtv_assert_impl(cond, file, line, static_cast<const MatrixAST::CNode *>(nullptr));
}

std::ostream &operator<<(std::ostream &os, ELatticeStatus s) {
  switch (s) {
  case ELatticeStatus::Top:
    return os << "top";
  case ELatticeStatus::Const:
    return os << "const";
  case ELatticeStatus::BottomRecalc:
    return os << "bottomrecalc";
  case ELatticeStatus::Bottom:
    return os << "bottom";
  }
  // Reached only for a number outside the four enumerators.
  latticeFail("false", __FILE__, __LINE__);
}

// ---- Size ----

namespace {
constexpr double Int32Limit = double(std::numeric_limits<int32_t>::max());

// Extents that a const size cannot hold become unbounded: a size of 2^31
// or more then ends in the shape diagnostic instead of an abort.
void dropHugeBounds(CSizeIntervalVec &v) {
  // The comparison is the exact counterpart of the one in checkConst: an upper bound of 2147483646
  // stays, 2147483647 already becomes Unbounded.
  for (CSizeInterval &i : v)
    if (i.Max != CSizeInterval::Unbounded && double(i.Max) >= Int32Limit)
      i.Max = CSizeInterval::Unbounded;
}
} // namespace

bool CLatticeSize::isConstEqual(const CSize &c) const { return is_structural_equal(Const, c); }

// Only interval sizes are tested; the other size kinds pass unchecked. Each dimension needs Min <=
// Max, and a finite Max must lie below INT32_MAX.
void CLatticeSize::checkConst() {
  if (Const.Type != CSize::SizeType_ConstInterval)
    return;
  for (const CSizeInterval &i : Const.getConstInterval(false)) {
    if (!(i.Min <= i.Max))
      latticeFail("i.lower() <= i.upper()", __FILE__, __LINE__);
    if (i.Max != CSizeInterval::Unbounded && !(double(i.Max) < Int32Limit))
      latticeFail("i.upper_dbl() < INT32_MAX", __FILE__, __LINE__);
  }
}

void CLatticeSize::mergeConst(const CSize &c) {
  // SizeType_UndefWeak is the neutral element of the join: whichever side has it, the other side
  // is the result.
  if (Const.Type == CSize::SizeType_UndefWeak) {
    Const = c;
    return;
  }
  if (c.Type == CSize::SizeType_UndefWeak || is_structural_equal(Const, c))
    return;
  CSizeIntervalVec held = Const.getConstInterval(false);
  held.merge(c.getConstInterval(false));
  // Must come before set, whose checkConst stops on a finite upper bound of INT32_MAX or more.
  dropHugeBounds(held);
  CSize merged;
  merged.setConstRangeDimension(held);
  set(ELatticeStatus::Const, merged);
}

bool CLatticeSize::isLowerEqual(const CLatticeSize &old) const {
  // Without two constants the status numbers decide: Bottom (3) after Const (1) is true, Top (0)
  // after Const is false.
  if (!isConst() || !old.isConst())
    return int(Status) >= int(old.Status);
  const CSize &a = Const, &b = old.Const;
  if (a.isScalar() || b.isScalar())
    return a.isScalar() && b.isScalar();
  if (a.isVoid() || b.isVoid())
    return a.isVoid() && b.isVoid();
  CSizeIntervalVec ia = a.getConstInterval(false), ib = b.getConstInterval(false);
  if (ia.size() != ib.size())
    return false;
  // Every interval has to lie inside the older one: [2,3] after [1,4] passes, [0,3] after [1,4]
  // does not.
  for (size_t d = 0; d < ia.size(); ++d)
    if (!(ib[d].Min <= ia[d].Min && ia[d].Max <= ib[d].Max))
      return false;
  return true;
}

// Moves a bound that has grown straight to its limit instead of following it step by step, so
// repeated rounds settle. With old [1,4] and new [1,5] in dimension 0, a limit of [0,10] gives
// [1,10], no limit gives [1,Unbounded], and 1 is appended to widened.
void CLatticeSize::makeLower(const CLatticeSize &old, const std::vector<CSizeInterval> &limits,
                             std::vector<uint64_t> &widened) {
  if (isLowerEqual(old))
    return;
  // Here the new status ranks before the old one, for example Const after Bottom; going to Bottom
  // keeps the status from climbing back.
  if (!isConst() || !old.isConst()) {
    set(ELatticeStatus::Bottom);
    return;
  }
  if (Const.Type != CSize::SizeType_ConstInterval)
    return;
  CSizeIntervalVec ivnew = Const.getConstInterval(false);
  CSizeIntervalVec ivold = old.Const.getConstInterval(false);
  // Both sizes must agree in their number of dimensions by now. isLowerEqual merely answers false
  // on a mismatch, but widening has no pairing for it.
  if (ivnew.size() != ivold.size())
    latticeFail("ivnew.size() == ivold.size()", __FILE__, __LINE__);
  for (size_t d = 0; d < ivnew.size(); ++d) {
    CSizeInterval &n = ivnew[d];
    const CSizeInterval &p = ivold[d];
    bool hasLimit = d < limits.size();
    if (n.Min < p.Min) {
      // The limit is taken only if it leaves a non-empty interval; otherwise the lower bound drops
      // to 0.
      n.Min = hasLimit && limits[d].Min <= n.Max ? limits[d].Min : 0;
      n.Flag = false;
      widened.push_back(2 * d);
    }
    if (n.Max > p.Max) {
      // The test uses n.Min after its possible lowering above, so the interval stays ordered.
      n.Max = hasLimit && limits[d].Max >= n.Min ? limits[d].Max : CSizeInterval::Unbounded;
      n.Flag = false;
      widened.push_back(2 * d + 1);
    }
    if (!(n.Min >= 0 && n.Min <= n.Max))
      latticeFail("lo >= 0 && lo <= up", __FILE__, __LINE__);
  }
  // A bound taken from limits can be finite and still too large for checkConst.
  dropHugeBounds(ivnew);
  CSize widenedSize;
  widenedSize.setConstRangeDimension(ivnew);
  set(ELatticeStatus::Const, widenedSize);
}

// ---- NDim ----

void CLatticeNDim::mergeConst(const int &c) {
  // Differing counts do not go to Bottom: joining 2 and 3 stays Const with 3.
  if (Const != c)
    set(ELatticeStatus::Const, std::max(Const, c));
}

// ---- DT ----

bool CLatticeDT::isConstEqual(const CDataType &c) const {
  // When these fields agree, setChange reports no change and keeps the type already held.
  return Const.Type == c.Type && Const.CLanguage == c.CLanguage && Const.Complex == c.Complex &&
         Const.Unsigned == c.Unsigned && Const.Bits == c.Bits && Const.FracBits == c.FracBits;
}

void CLatticeDT::checkConst() {
  if (!this->Const.isValid())
    latticeFail("this->Const.isValid()", __FILE__, __LINE__);
}

void CLatticeDT::mergeConst(const CDataType &c) {
  CDataType merged = CDataType::mergeDataType_NoRaise(Const, c, CDataType::TypeConv_Union, false);
  // A failed merge is signalled by an invalid type, which must not be stored as Const because
  // checkConst would stop on it.
  if (!merged.isValid())
    set(ELatticeStatus::Bottom);
  else
    set(ELatticeStatus::Const, merged);
}

// ---- VR ----

void CLatticeValRange::mergeConst(const CValRange &c) {
  if (Const.equal(c))
    return;
  CValRange merged = Const;
  merged.merge(c);
  if (Const.isFilled())
    set(ELatticeStatus::Const, merged);
  else
    set(ELatticeStatus::Bottom);
}

bool CLatticeValRange::isLowerEqual(const CLatticeValRange &old) const {
  if (!isConst() || !old.isConst())
    return int(Status) >= int(old.Status);
  // Both bounds must lie within the older ones: [2,9] after [0,8] fails here.
  if (Const.Upper > old.Const.Upper || old.Const.Lower > Const.Lower)
    return false;
  return !(Const.Modulo > old.Const.Modulo);
}

// ---- Val ----

bool CLatticeVal::isConstEqual(const std::shared_ptr<MatrixAST::CExpression> &c) const {
  // A null expression equals only another null; the structural comparison below needs two real
  // nodes.
  if (!Const || !c)
    return Const == c;
  return is_structural_equal(Const.get(), c.get());
}

// A constant value needs an expression with a complete format, so the format has to be calculated
// before the value is stored.
void CLatticeVal::checkConst() {
  if (!CalcFormat::IsFormatComplete(refConst()))
    qtv_assert_impl("CalcFormat::IsFormatComplete(refConst())", __FILE__, __LINE__,
                    std::static_pointer_cast<MatrixAST::CNode>(Const));
}

// ---- SE ----

int SSubElement::matchAccess(MatrixAST::CArrayAccessBase::EType type,
                             const std::vector<double> &indices) const {
  // Differing access types or index counts cannot be compared and give 2, not 1.
  if (type != Type || indices.size() != Index.size())
    return 2;
  const double maxFinite = std::numeric_limits<double>::max();
  int result = 0;
  for (size_t i = 0; i < Index.size(); ++i) {
    double a = Index[i], b = indices[i];
    // An infinite index stands for an unknown one. It only makes the result undecided and the loop
    // goes on, since a later index can still prove a difference: (inf,2) against (1,3) gives 1,
    // against (1,2) gives 2.
    if (std::fabs(a) > maxFinite || std::fabs(b) > maxFinite)
      result = 2;
    else if (!(a == b))
      return 1;
  }
  return result;
}

void SSubElementList::setSubElement(const std::string &name, const SSubElement &entry) {
  std::vector<SSubElement> &list = Data.edit()[name];
  std::vector<SSubElement> kept;
  // Only entries proven to be the same element are replaced. Undecided ones stay in front of the
  // new entry, and getSubElementNoPhi meets them first.
  for (const SSubElement &e : list)
    if (e.matchAccess(entry) != 0)
      kept.push_back(e);
  kept.push_back(entry);
  list.swap(kept);
}

void SSubElementList::setSubElementNoAccess(const std::string &name,
                                            std::shared_ptr<CExpInfo> expInfo) {
  SSubElement e;
  e.ExpInfo = expInfo;
  e.Type = MatrixAST::CArrayAccessBase::Type_SubscriptAccess;
  setSubElement(name, e);
}

std::string SSubElementList::format() const {
  std::ostringstream os;
  bool first = true;
  for (const auto &field : *Data)
    for (const SSubElement &e : field.second) {
      os << (first ? "" : ", ") << field.first << "(";
      first = false;
      for (size_t i = 0; i < e.Index.size(); ++i)
        os << (i ? "," : "") << e.Index[i];
      os << ")";
    }
  return os.str();
}

bool CLatticeSubElement::isConstEqual(const SSubElementList &c) const {
  if (Const.Data->size() != c.Data->size())
    return false;
  // Both maps iterate in name order and have equal size, so walking them in step pairs the fields
  // and b cannot run past its end.
  for (auto a = Const.Data->begin(), b = c.Data->begin(); a != Const.Data->end(); ++a, ++b) {
    if (a->first != b->first || a->second.size() != b->second.size())
      return false;
    for (size_t i = 0; i < a->second.size(); ++i) {
      const SSubElement &x = a->second[i], &y = b->second[i];
      if (x.Type != y.Type || x.Index != y.Index)
        return false;
    }
  }
  return true;
}

void CLatticeSubElement::mergeConst(const SSubElementList &c) {
  if (isConstEqual(c))
    return;
  for (const auto &field : *c.Data)
    Const.Data.edit()[field.first] = field.second;
}

// ---- FH ----

bool SFuncHandleOrder::operator()(const std::shared_ptr<MatrixAST::CFunctionHandle> &a,
                                  const std::shared_ptr<MatrixAST::CFunctionHandle> &b) const {
  // Null handles and handles with equal ids fall back to the address, for which std::less
  // guarantees a total order.
  if (a && b && a->Id != b->Id)
    return a->Id < b->Id;
  return std::less<MatrixAST::CFunctionHandle *>()(a.get(), b.get());
}

std::string SFuncHandleList::format() const {
  std::string s;
  for (const auto &h : *Handles)
    s += (s.empty() ? "" : ", ") + (h ? h->Name : std::string());
  return s;
}

bool CLatticeFuncHandle::isConstEqual(const SFuncHandleList &c) const {
  return Const.Handles->size() == c.Handles->size() &&
         std::equal(Const.Handles->begin(), Const.Handles->end(), c.Handles->begin());
}

void CLatticeFuncHandle::mergeConst(const SFuncHandleList &c) {
  if (isConstEqual(c))
    return;
  // The join is the union of both sets and stays Const; it never falls to Bottom.
  Const.Handles.edit().insert(c.Handles->begin(), c.Handles->end());
}

// ---- printing ----

namespace {
// The constant is printed for Const only, because set(status) resets it to a default value. A
// dimension count of 3 prints as "const 3".
template <class L, class F> std::ostream &print(std::ostream &os, const L &l, F constText) {
  os << l.Status;
  if (l.isConst())
    os << " " << constText(l.Const);
  return os;
}
} // namespace

std::ostream &operator<<(std::ostream &os, const CLatticeSize &l) {
  return print(os, l, [](const CSize &s) { return s.format(); });
}
std::ostream &operator<<(std::ostream &os, const CLatticeNDim &l) {
  return print(os, l, [](int n) { return std::to_string(n); });
}
std::ostream &operator<<(std::ostream &os, const CLatticeDT &l) {
  return print(os, l, [](const CDataType &dt) { return dt.formatShow(CDataType::ShowOpt_Debug); });
}
std::ostream &operator<<(std::ostream &os, const CLatticeSubElement &l) {
  return print(os, l, [](const SSubElementList &se) { return se.format(); });
}
std::ostream &operator<<(std::ostream &os, const CLatticeFuncHandle &l) {
  return print(os, l, [](const SFuncHandleList &fh) { return fh.format(); });
}
std::ostream &operator<<(std::ostream &os, const CLatticeValRange &l) {
  return print(os, l, [](const CValRange &vr) { return vr.format(); });
}
std::ostream &operator<<(std::ostream &os, const CLatticeVal &l) {
  return print(os, l, [](const std::shared_ptr<MatrixAST::CExpression> &e) {
    return CVisitor_PrintExpression::toString(e.get());
  });
}

} // namespace SCC
