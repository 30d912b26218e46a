// The inference rules' queries answered from the lattices of the operands
// during the propagation. A get-query that cannot answer abandons the rule
// with `exception_lattice`, a try-query by setting `Abandoned`; the lattice
// calculator that ran it then makes the result top, bottomrecalc or bottom
// from the flags of the shared entry.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Ops/Calc.h"

namespace MatrixAST {
class COperator;
}

class CPassSCC::ICalcFormat_Lattice : public virtual CalcFormat::ICalcFormat {
public:
  SCC::CLatticeAccess &Access;
  // The node computed; the record holds it, for longer than the rule runs.
  MatrixAST::CExpression *Exp;
  int DebugLevel;
  std::ostream &DebugOut;

  ICalcFormat_Lattice(SCC::CLatticeAccess &access, MatrixAST::plain_ptr<MatrixAST::CExpression> exp,
                      int debugLevel, std::ostream &debugOut);
  virtual ~ICalcFormat_Lattice() = default;

  bool isSCC() override { return true; }
  void SCCRecalcBottom() override;
  [[noreturn]] void RaiseError() override;
  std::shared_ptr<MatrixAST::CFunction> getFunction() override;
  int getDebugLevel() override { return DebugLevel; }
  std::ostream &getDebugOut() override { return DebugOut; }
  const CDataType &getDT(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  bool hasDT(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  const MatrixAST::CSize &getSize(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  const MatrixAST::CSize &getSizeUndef(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  bool hasSize(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  dim_t getNDim(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  const CValRange &getValRange(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  bool hasValRange(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  CalcFormat::exp_ptr getValRef(MatrixAST::plain_ptr<MatrixAST::CExpression> e,
                                bool allowBottom) override;
  bool hasVal(MatrixAST::plain_ptr<MatrixAST::CExpression> e, bool allowBottom) override;
  const CDataType *tryDT(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  const MatrixAST::CSize *trySize(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  const MatrixAST::CSize *trySizeUndef(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  bool tryNDim(MatrixAST::plain_ptr<MatrixAST::CExpression> e, dim_t &out) override;
  const CValRange *tryValRange(MatrixAST::plain_ptr<MatrixAST::CExpression> e) override;
  bool tryValRef(MatrixAST::plain_ptr<MatrixAST::CExpression> e, bool allowBottom,
                 CalcFormat::exp_ptr &out) override;

protected:
  // The record of e, with the read of lattice T noted in the shared entry;
  // null when e has none. The lattice is a template argument: every query
  // of every rule passes here, and its status is then read without a switch.
  template <SCC::ELatticeType T>
  SCC::CExpInfo *read(MatrixAST::plain_ptr<MatrixAST::CExpression> e);
};

class CPassSCC::ICalcSize_Lattice : public CPassSCC::ICalcFormat_Lattice,
                                    public CalcFormat::ICalcSize {
public:
  MatrixAST::CSize Result;
  ICalcSize_Lattice(SCC::CLatticeAccess &access, MatrixAST::plain_ptr<MatrixAST::CExpression> exp,
                    int debugLevel, std::ostream &debugOut);
  MatrixAST::CSize &ref() override { return Result; }
};

class CPassSCC::ICalcDataType_Lattice : public CPassSCC::ICalcFormat_Lattice,
                                        public CalcFormat::ICalcDataType {
public:
  CDataType Result;
  using ICalcFormat_Lattice::ICalcFormat_Lattice;
  CDataType &ref() override { return Result; }
};

class CPassSCC::ICalcValRange_Lattice : public CPassSCC::ICalcFormat_Lattice,
                                        public CalcFormat::ICalcValRange {
public:
  CValRange Result;
  using ICalcFormat_Lattice::ICalcFormat_Lattice;
  CValRange &ref() override { return Result; }
};

class CPassSCC::ICalcVal_Lattice : public CPassSCC::ICalcFormat_Lattice,
                                   public CalcFormat::ICalcVal {
public:
  CalcFormat::exp_ptr Result;
  using ICalcFormat_Lattice::ICalcFormat_Lattice;
  CalcFormat::exp_ptr &ref() override { return Result; }
};

namespace SCC {

// A program-wide variable that no statement has written yet: MATLAB gives
// it the empty value, so its undefinedness yields to the paths that write it.
bool isUnsetGlobal(const MatrixAST::CPhiExpression &phi);

// A part of the right operand of "&&" or "||", which may not run.
bool inShortCircuitRight(const MatrixAST::CExpression &exp);

// A call on the right of "&&" or "||" writes a global only where that
// operand runs: for the call's output of a global there, the call's input
// of the same global (the value kept where the call does not run); null for
// every other parameter.
MatrixAST::CParameterExpression *conditionalGlobalBefore(const MatrixAST::CParameterExpression &p);

// The "&&" and "||" operators whose right operand holds exp, innermost first.
std::vector<MatrixAST::COperator *> shortCircuitsAbove(const MatrixAST::CExpression &exp);

// The lattice of kind t of a record.
template <class L> const L &latticeOf(const CExpInfo &r);
template <> inline const CLatticeSize &latticeOf<CLatticeSize>(const CExpInfo &r) {
  return r.LatticeSize;
}
template <> inline const CLatticeNDim &latticeOf<CLatticeNDim>(const CExpInfo &r) {
  return r.LatticeNDim;
}
template <> inline const CLatticeDT &latticeOf<CLatticeDT>(const CExpInfo &r) {
  return r.LatticeDT;
}
template <> inline const CLatticeSubElement &latticeOf<CLatticeSubElement>(const CExpInfo &r) {
  return r.LatticeSubElement;
}
template <> inline const CLatticeFuncHandle &latticeOf<CLatticeFuncHandle>(const CExpInfo &r) {
  return r.LatticeFuncHandle;
}
template <> inline const CLatticeValRange &latticeOf<CLatticeValRange>(const CExpInfo &r) {
  return r.LatticeValRange;
}
template <> inline const CLatticeVal &latticeOf<CLatticeVal>(const CExpInfo &r) {
  return r.LatticeVal;
}

// Notes a read of lattice t of h's record in the shared entry: a top input
// makes the result wait, a read of the computed node itself marks its row.
// Inline: every lattice read of every rule passes here.
inline void noteRead(const CExpInfo *r, CLatticeAccess::SEntry &entry, ELatticeType t) {
  if (!r)
    return;
  if (r->getLatticeStatus(t) == ELatticeStatus::Top)
    entry.InputTop = true;
  if (r == entry.OrgEI)
    entry.SelfRead |= uint8_t(1u << int(t));
}
inline void noteRead(const CLatticeAccess &h, ELatticeType t) {
  if (h.EI)
    noteRead(h.EI, *h.Entry, t);
}

template <class T, ELatticeType LT, class S>
constexpr ELatticeType latticeTypeOf(const CLattice<T, LT, S> *) {
  return LT;
}

// Reads lattice L of h's record through the access; a missing record reads
// as top without making the result wait.
template <class L> L readLattice(const CLatticeAccess &h) {
  noteRead(h, latticeTypeOf(static_cast<const L *>(nullptr)));
  if (!h.EI)
    return L();
  return latticeOf<L>(*h.EI);
}

// The same read without a copy: the stored lattice, null where h has no
// record (readLattice answers a default lattice then). Valid until the
// record's lattice next changes.
template <class L> const L *readLatticeRef(const CLatticeAccess &h) {
  noteRead(h, latticeTypeOf(static_cast<const L *>(nullptr)));
  return h.EI ? &latticeOf<L>(*h.EI) : nullptr;
}

// The join of lattice L over the operands of a phi, starting from `r`.
template <class L>
L joinPhiUses(const CLatticeAccess &a, const std::shared_ptr<MatrixAST::CPhiExpression> &phi,
              L r = L()) {
  for (const CLatticeAccess &h : a.getPhiExpUse(phi))
    r.merge(readLattice<L>(h));
  return r;
}

// Lattice L of the value a loop-end pi stands for; `missing` while that
// value has no record.
template <class L>
L readPiLoopEnd(const CLatticeAccess &a, const std::shared_ptr<MatrixAST::CPiLoopEnd> &pi,
                L missing = L()) {
  CLatticeAccess h = a.getPiLoopEndExpInfo(pi);
  return h.EI ? readLattice<L>(h) : missing;
}

// The classes of node the lattice rules single out, one bit each: a rule
// tests several of them on every node, and the set is looked up once per
// dynamic class instead of a cast per test.
enum ERuleClass : uint32_t {
  RuleClass_Phi = 1u << 0,
  RuleClass_PiLoopEnd = 1u << 1,
  RuleClass_PiSubElement = 1u << 2,
  RuleClass_Parameter = 1u << 3,
  RuleClass_ArrayAccess = 1u << 4,
  RuleClass_MultiResult = 1u << 5,
};
// The classes the shared cases of several lattices (CalcLattice_Generic)
// answer for: the rules of other nodes pass that call by.
constexpr uint32_t RuleClasses_Generic =
    RuleClass_Parameter | RuleClass_ArrayAccess | RuleClass_MultiResult;
uint32_t ruleClassesOf(const MatrixAST::CNode *n);

// The node as a T, sharing its handle, when `classes` holds T's bit.
template <class T>
std::shared_ptr<T> ifRuleClass(const std::shared_ptr<MatrixAST::CNode> &n, uint32_t classes,
                               ERuleClass bit) {
  return (classes & bit) ? std::static_pointer_cast<T>(n) : nullptr;
}

// The full range: nothing known.
inline CValRange fullValRange() { return CValRange(); }

// The status of a calculation that produced no value: top while an input
// is top, bottomrecalc when a rule asked for it, else bottom.
inline ELatticeStatus giveUpStatus(const CLatticeAccess &a) {
  if (a.Entry->InputTop)
    return ELatticeStatus::Top;
  return a.Entry->RecalcBottom ? ELatticeStatus::BottomRecalc : ELatticeStatus::Bottom;
}

} // namespace SCC
