// The lattice values of the whole-program propagation: one lattice per kind
// of result (size, number of dimensions, data type, struct sub-elements,
// function handles, value range, constant value) and their join, change and
// containment operations.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/Size.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Basic/OutOfLine.h"

namespace SCC {

class CExpInfo;
class CExpInfoContainer;

enum class ELatticeType : int32_t { Size = 0, NDim = 1, DT = 2, SE = 3, FH = 4, VR = 5, Val = 6 };
constexpr int LatticeTypeCount = 7;
extern const char *const LatticeTypeStr[LatticeTypeCount];

// Numeric order matters: the containment tests compare statuses.
enum class ELatticeStatus : int32_t { Top = 0, Const = 1, BottomRecalc = 2, Bottom = 3 };
std::ostream &operator<<(std::ostream &os, ELatticeStatus s);

// An input lattice cannot be used: abandons one lattice of one node.
class exception_lattice : public std::exception {};
// The node being computed was replaced; its processing ends.
class exception_lattice_deleted : public std::exception {};

// SELF is the lattice class itself: its constant tests are called without
// a virtual table, which would cost every lattice of every record a pointer.
template <class TYPE, ELatticeType LTYPE, class SELF> class CLattice {
public:
  ELatticeStatus Status = ELatticeStatus::Top;
  TYPE Const{};

  CLattice() = default;
  explicit CLattice(ELatticeStatus s) : Status(s) {}
  CLattice(ELatticeStatus s, const TYPE &c) : Status(s), Const(c) {}
  CLattice(ELatticeStatus s, TYPE &&c) : Status(s), Const(std::move(c)) {}
  explicit CLattice(const TYPE &c) : Status(ELatticeStatus::Const), Const(c) {}
  CLattice(const CLattice &) = default;
  CLattice &operator=(const CLattice &) = default;
  // Lattices pass through optionals and returns on every computation: a
  // move spares the count of a constant's handle and the copy of a set.
  CLattice(CLattice &&) = default;
  CLattice &operator=(CLattice &&) = default;

  // Defaults for the lattice classes that do not define their own.
  bool isConstEqual(const TYPE &c) const;
  void checkConst() {}
  void mergeConst(const TYPE &c) {
    if (!self().isConstEqual(c))
      set(ELatticeStatus::Bottom);
  }

  int getType() const { return int(LTYPE); }
  ELatticeStatus getStatus() const { return Status; }
  bool isConst() const { return Status == ELatticeStatus::Const; }
  bool isTop() const { return Status == ELatticeStatus::Top; }
  bool isBottom() const {
    return Status == ELatticeStatus::BottomRecalc || Status == ELatticeStatus::Bottom;
  }
  const TYPE &getConst() const { return Const; }
  TYPE &refConst() { return Const; }

  void set(const CLattice &o) {
    Status = o.Status;
    Const = o.Const;
  }
  void set(ELatticeStatus s) {
    Status = s;
    Const = TYPE{};
  }
  void set(ELatticeStatus s, const TYPE &c) {
    Status = s;
    Const = c;
    if (s == ELatticeStatus::Const)
      self().checkConst();
  }

  bool setChange(const CLattice &o) {
    if (Status == o.Status) {
      if (Status != ELatticeStatus::Const || self().isConstEqual(o.Const))
        return false;
    }
    Status = o.Status;
    Const = o.Const;
    if (Status == ELatticeStatus::Const)
      self().checkConst();
    return true;
  }
  // The same taking the constant over: the calculators' results are used
  // once.
  bool setChange(CLattice &&o) {
    if (Status == o.Status) {
      if (Status != ELatticeStatus::Const || self().isConstEqual(o.Const))
        return false;
    }
    Status = o.Status;
    Const = std::move(o.Const);
    if (Status == ELatticeStatus::Const)
      self().checkConst();
    return true;
  }
  bool setChange(ELatticeStatus s) { return setChange(CLattice(s)); }
  bool setChange(ELatticeStatus s, const TYPE &c) { return setChange(CLattice(s, c)); }

  bool operator==(const CLattice &o) const {
    if (Status != o.Status)
      return false;
    return Status != ELatticeStatus::Const || self().isConstEqual(o.Const);
  }

  void merge(const CLattice &o);

private:
  SELF &self() { return static_cast<SELF &>(*this); }
  const SELF &self() const { return static_cast<const SELF &>(*this); }
};

[[noreturn]] void latticeFail(const char *cond, const char *file, int line);

template <class TYPE, ELatticeType LTYPE, class SELF>
bool CLattice<TYPE, LTYPE, SELF>::isConstEqual(const TYPE &) const {
  latticeFail("false", __FILE__, __LINE__);
}

template <class TYPE, ELatticeType LTYPE, class SELF>
void CLattice<TYPE, LTYPE, SELF>::merge(const CLattice &o) {
  switch (Status) {
  case ELatticeStatus::Top:
    Status = o.Status;
    Const = o.Const;
    return;
  case ELatticeStatus::BottomRecalc:
  case ELatticeStatus::Bottom:
    return;
  case ELatticeStatus::Const:
    if (o.Status == ELatticeStatus::Top)
      return;
    if (o.Status == ELatticeStatus::Const) {
      self().mergeConst(o.Const);
      return;
    }
    set(ELatticeStatus::Bottom);
    return;
  }
  latticeFail("false", __FILE__, __LINE__);
}

class CLatticeSize final : public CLattice<MatrixAST::CSize, ELatticeType::Size, CLatticeSize> {
public:
  using CLattice::CLattice;
  bool isConstEqual(const MatrixAST::CSize &c) const;
  void checkConst();
  void mergeConst(const MatrixAST::CSize &c);
  // Containment of this (new) lattice in an older one.
  bool isLowerEqual(const CLatticeSize &old) const;
  // Widens this (new) lattice against the older one; appends 2*d for a
  // lowered and 2*d+1 for a raised bound of dimension d.
  void makeLower(const CLatticeSize &old, const std::vector<CSizeInterval> &limits,
                 std::vector<uint64_t> &widened);
};

class CLatticeNDim final : public CLattice<int, ELatticeType::NDim, CLatticeNDim> {
public:
  using CLattice::CLattice;
  bool isConstEqual(const int &c) const { return Const == c; }
  void mergeConst(const int &c);
};

class CLatticeDT final : public CLattice<CDataType, ELatticeType::DT, CLatticeDT> {
public:
  using CLattice::CLattice;
  bool isConstEqual(const CDataType &c) const;
  void checkConst();
  void mergeConst(const CDataType &c);
};

class CLatticeValRange final : public CLattice<CValRange, ELatticeType::VR, CLatticeValRange> {
public:
  using CLattice::CLattice;
  bool isConstEqual(const CValRange &c) const { return Const.equal(c); }
  void mergeConst(const CValRange &c);
  bool isLowerEqual(const CLatticeValRange &old) const;
};

class CLatticeVal final
    : public CLattice<std::shared_ptr<MatrixAST::CExpression>, ELatticeType::Val, CLatticeVal> {
public:
  using CLattice::CLattice;
  bool isConstEqual(const std::shared_ptr<MatrixAST::CExpression> &c) const;
  void checkConst();
};

// One recorded store into a struct field.
struct SSubElement {
  std::weak_ptr<CExpInfo> ExpInfo;
  MatrixAST::CArrayAccessBase::EType Type = MatrixAST::CArrayAccessBase::Type_SubscriptAccess;
  // +inf for an index whose value is not a known constant.
  std::vector<double> Index;

  // Type and indices from a struct access whose indices have records.
  void fill(CExpInfoContainer &container, const MatrixAST::CStructAccess &access);
  // 0 the same element, 1 a different one, 2 undecided.
  int matchAccess(MatrixAST::CArrayAccessBase::EType type,
                  const std::vector<double> &indices) const;
  int matchAccess(const SSubElement &other) const { return matchAccess(other.Type, other.Index); }
};

struct SSubElementList {
  // Reserved field name of a phi over the whole struct.
  static constexpr const char *PhiName = "%phi";

  TOutOfLine<std::map<std::string, std::vector<SSubElement>>> Data;

  void setSubElement(const std::string &name, const SSubElement &entry);
  void setSubElementNoAccess(const std::string &name, std::shared_ptr<CExpInfo> expInfo);
  std::string format() const;
};

// Handles ordered by node id, so that two runs agree.
struct SFuncHandleOrder {
  bool operator()(const std::shared_ptr<MatrixAST::CFunctionHandle> &a,
                  const std::shared_ptr<MatrixAST::CFunctionHandle> &b) const;
};

struct SFuncHandleList {
  TOutOfLine<std::set<std::shared_ptr<MatrixAST::CFunctionHandle>, SFuncHandleOrder>> Handles;
  std::string format() const;
};

class CLatticeSubElement final
    : public CLattice<SSubElementList, ELatticeType::SE, CLatticeSubElement> {
public:
  using CLattice::CLattice;
  bool isConstEqual(const SSubElementList &c) const;
  void mergeConst(const SSubElementList &c);
};

class CLatticeFuncHandle final
    : public CLattice<SFuncHandleList, ELatticeType::FH, CLatticeFuncHandle> {
public:
  using CLattice::CLattice;
  bool isConstEqual(const SFuncHandleList &c) const;
  void mergeConst(const SFuncHandleList &c);
};

std::ostream &operator<<(std::ostream &os, const CLatticeSize &l);
std::ostream &operator<<(std::ostream &os, const CLatticeNDim &l);
std::ostream &operator<<(std::ostream &os, const CLatticeDT &l);
std::ostream &operator<<(std::ostream &os, const CLatticeSubElement &l);
std::ostream &operator<<(std::ostream &os, const CLatticeFuncHandle &l);
std::ostream &operator<<(std::ostream &os, const CLatticeValRange &l);
std::ostream &operator<<(std::ostream &os, const CLatticeVal &l);

} // namespace SCC
