// Matrix shapes: constant extent vectors, extent intervals with tri-state
// tests and merges, and constant size expressions.
#pragma once

#include "CodeGen/Basic/OutOfLine.h"
#include "CodeGen/IR/MatrixAST.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace QTVError {
class CStaticInfo;
}

namespace MatrixAST {
class CExpression;
}

// Zero-based dimension index (0 rows, 1 columns); -1 is "no dimension".
using dim_t = int8_t;

// Tri-state answer: no value means not decidable.
using tristate_t = std::optional<bool>;

// One extent per dimension, all known.
class CSizeConstVec : public std::vector<int64_t> {
public:
  using std::vector<int64_t>::vector;

  // Product of the extents, 1 for no dimension; no overflow check.
  int64_t getNumElements() const;
  std::string format(const std::string &separator) const;
  tristate_t isScalarOptional() const;
  // -1 for no dimension, 1 when every extent is 1, else 0.
  int isScalarTri() const;
  std::vector<std::shared_ptr<MatrixAST::CExpression>> toExpVec() const;
};

// The constant extents of a size: eight bytes in every size. The vectors
// are interned and never change, so copying a size copies a pointer and
// equal extents are one vector. Reads see an empty vector when there is none.
class CSizeConstSlot {
  const CSizeConstVec *P = nullptr;

public:
  CSizeConstSlot() = default;
  CSizeConstSlot(const CSizeConstVec &v) : P(intern(v)) {}
  CSizeConstSlot &operator=(const CSizeConstVec &v) {
    P = intern(v);
    return *this;
  }

  const CSizeConstVec &get() const { return P ? *P : none(); }
  operator const CSizeConstVec &() const { return get(); }

  bool empty() const { return !P; }
  size_t size() const { return P ? P->size() : 0; }
  void clear() { P = nullptr; }
  int64_t operator[](size_t i) const { return (*P)[i]; }
  const int64_t *begin() const { return P ? P->data() : nullptr; }
  const int64_t *end() const { return P ? P->data() + P->size() : nullptr; }

  // Interned: equal extents are the same vector.
  bool operator==(const CSizeConstSlot &o) const { return P == o.P; }
  bool operator!=(const CSizeConstSlot &o) const { return P != o.P; }
  bool operator==(const CSizeConstVec &v) const { return get() == v; }
  bool operator!=(const CSizeConstVec &v) const { return get() != v; }

  tristate_t isScalarOptional() const { return get().isScalarOptional(); }
  int64_t getNumElements() const { return get().getNumElements(); }

private:
  // The one vector equal to v, null for an empty v.
  static const CSizeConstVec *intern(const CSizeConstVec &v);
  static const CSizeConstVec &none();
};

// Templates, so that two plain vectors never compare through a converted slot.
template <class S, std::enable_if_t<std::is_same<S, CSizeConstSlot>::value, int> = 0>
bool operator==(const CSizeConstVec &v, const S &s) {
  return s == v;
}
template <class S, std::enable_if_t<std::is_same<S, CSizeConstSlot>::value, int> = 0>
bool operator!=(const CSizeConstVec &v, const S &s) {
  return s != v;
}

// The possible extents of one dimension.
class CSizeInterval {
public:
  static constexpr int64_t Unbounded = std::numeric_limits<int64_t>::max();

  int64_t Min = 0;
  int64_t Max = Unbounded;
  // Kept for the size lattice; copied by the merges, read by nothing here.
  bool Flag = false;

  void set(int64_t lo, int64_t up);
  // Negative lo counts as 0, an up of 2^63 or more as unbounded; other
  // values are truncated toward zero.
  void set_dbl(double lo, double up);

  // [0, unbounded]: nothing is known.
  bool isUnknown() const { return Min == 0 && Max == Unbounded; }
  bool isSingle() const { return Min == Max; }

  tristate_t isequal(int64_t n) const;
  tristate_t isequal(const CSizeInterval &other) const;
  bool isstructuralequal(const CSizeInterval &other) const;
  tristate_t issingletondim(bool optimistic) const;

  // "3", "[1,inf]", "[0,5]".
  std::string format() const;
  // A size constant for a single value, else an interval node.
  std::shared_ptr<MatrixAST::CExpression> getExp() const;
};

// One extent interval per dimension.
class CSizeIntervalVec : public std::vector<CSizeInterval> {
public:
  using std::vector<CSizeInterval>::vector;

  tristate_t isscalar(bool optimistic) const;
  bool isbound() const;
  // Interval of the element count; products saturate at unbounded.
  CSizeInterval calcMulReduction() const;
  // Alternatives: [0, unbounded] is neutral, else the hull per dimension.
  void merge(CSizeIntervalVec other);
  // Element-wise expansion: a singleton dimension takes the other's extent.
  void mergeExpansion(CSizeIntervalVec other);
  // The extents when every dimension is a single value, else empty.
  CSizeConstVec getConstVec() const;
  // The singleton test of one dimension; an optimistic guess that a
  // pessimistic test can decide is reported with `info` (null: warning 94)
  // at the expression.
  tristate_t issingletondim_warn(bool optimistic, dim_t dim,
                                 MatrixAST::plain_ptr<MatrixAST::CExpression> exp,
                                 const QTVError::CStaticInfo *info) const;
};

// The intervals of a size, which only interval sizes have: eight bytes in
// every size, the vector made when the first interval is set. Reads see an
// empty vector when there is none.
class CSizeIntervalSlot {
  TOutOfLine<CSizeIntervalVec> P;

public:
  CSizeIntervalSlot &operator=(const CSizeIntervalVec &v) {
    P.assign(v);
    return *this;
  }

  const CSizeIntervalVec &get() const { return *P; }
  operator const CSizeIntervalVec &() const { return get(); }

  bool empty() const { return P.empty(); }
  size_t size() const { return P->size(); }
  void clear() { P.reset(); }
  CSizeInterval &operator[](size_t i) { return (*P.get())[i]; }
  const CSizeInterval &operator[](size_t i) const { return (*P)[i]; }
  CSizeInterval *begin() { return P.get() ? P.get()->data() : nullptr; }
  CSizeInterval *end() { return P.get() ? P.get()->data() + P.get()->size() : nullptr; }
  const CSizeInterval *begin() const { return P->data(); }
  const CSizeInterval *end() const { return P->data() + P->size(); }

  tristate_t isscalar(bool optimistic) const { return get().isscalar(optimistic); }
  bool isbound() const { return get().isbound(); }
  CSizeConstVec getConstVec() const { return get().getConstVec(); }
};

namespace MatrixAST {
// A constant of the size type; the unbounded extent is double +infinity.
std::shared_ptr<CExpression> make_constsize(const CPos &pos, int64_t n);
} // namespace MatrixAST
