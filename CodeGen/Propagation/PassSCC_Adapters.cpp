#include "CodeGen/Propagation/PassSCC_Adapters.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/NodeClassCache.h"

using MatrixAST::CExpression;
using MatrixAST::CSize;
using MatrixAST::plain_ptr;
using SCC::CExpInfo;
using SCC::CLatticeAccess;
using SCC::ELatticeStatus;
using SCC::ELatticeType;
using SCC::exception_lattice;

namespace SCC {

namespace {
// Bit i set when the node is the i-th class of T.
template <class... T> uint32_t classBits(const MatrixAST::CNode *n) {
  uint32_t k = 0, bit = 1;
  ((k |= dynamic_cast<const T *>(n) ? bit : 0, bit <<= 1), ...);
  return k;
}

// The classes in the order of ERuleClass's bits.
uint32_t classifyRule(const MatrixAST::CNode *n) {
  using namespace MatrixAST;
  return classBits<CPhiExpression, CPiLoopEnd, CPiSubElement, CParameterExpression, CArrayAccess,
                   CMultiResult>(n);
}
} // namespace

uint32_t ruleClassesOf(const MatrixAST::CNode *n) { return TNodeClassCache<&classifyRule>::get(n); }

} // namespace SCC

CPassSCC::ICalcFormat_Lattice::ICalcFormat_Lattice(CLatticeAccess &access,
                                                   plain_ptr<CExpression> exp, int debugLevel,
                                                   std::ostream &debugOut)
    : Access(access), Exp(exp.get()), DebugLevel(debugLevel), DebugOut(debugOut) {}

void CPassSCC::ICalcFormat_Lattice::SCCRecalcBottom() { Access.Entry->RecalcBottom = true; }

void CPassSCC::ICalcFormat_Lattice::RaiseError() {
  Access.Entry->InputTop = true;
  throw exception_lattice();
}

std::shared_ptr<MatrixAST::CFunction> CPassSCC::ICalcFormat_Lattice::getFunction() {
  CExpInfo *r = Access.EI ? Access.EI : Access.Entry->OrgEI;
  return r ? r->Function : nullptr;
}

template <ELatticeType T> CExpInfo *CPassSCC::ICalcFormat_Lattice::read(plain_ptr<CExpression> e) {
  CExpInfo *r = Access.recordOf(e.get());
  SCC::noteRead(r, *Access.Entry, T);
  return r;
}

const CDataType *CPassSCC::ICalcFormat_Lattice::tryDT(plain_ptr<CExpression> e) {
  CExpInfo *r = read<ELatticeType::DT>(e);
  if (r && r->LatticeDT.isConst())
    return &r->LatticeDT.Const;
  Abandoned = true;
  return nullptr;
}

const CDataType &CPassSCC::ICalcFormat_Lattice::getDT(plain_ptr<CExpression> e) {
  if (const CDataType *dt = tryDT(e))
    return *dt;
  throw exception_lattice();
}

bool CPassSCC::ICalcFormat_Lattice::hasDT(plain_ptr<CExpression> e) {
  CExpInfo *r = read<ELatticeType::DT>(e);
  return r && r->LatticeDT.isConst();
}

namespace {
bool isUndefSize(const CSize &s) {
  return s.Type == CSize::SizeType_Undef || s.Type == CSize::SizeType_UndefWeak;
}
} // namespace

const CSize *CPassSCC::ICalcFormat_Lattice::trySize(plain_ptr<CExpression> e) {
  const CSize *s = trySizeUndef(e);
  if (s && isUndefSize(*s)) {
    // An undefined operand may still be defined later: wait for it.
    Access.Entry->InputTop = true;
    Abandoned = true;
    return nullptr;
  }
  return s;
}

const CSize &CPassSCC::ICalcFormat_Lattice::getSize(plain_ptr<CExpression> e) {
  if (const CSize *s = trySize(e))
    return *s;
  throw exception_lattice();
}

const CSize *CPassSCC::ICalcFormat_Lattice::trySizeUndef(plain_ptr<CExpression> e) {
  CExpInfo *r = read<ELatticeType::Size>(e);
  if (r && r->LatticeSize.isConst())
    return &r->LatticeSize.Const;
  Abandoned = true;
  return nullptr;
}

const CSize &CPassSCC::ICalcFormat_Lattice::getSizeUndef(plain_ptr<CExpression> e) {
  if (const CSize *s = trySizeUndef(e))
    return *s;
  throw exception_lattice();
}

bool CPassSCC::ICalcFormat_Lattice::hasSize(plain_ptr<CExpression> e) {
  CExpInfo *r = read<ELatticeType::Size>(e);
  return r && r->LatticeSize.isConst() && !isUndefSize(r->LatticeSize.Const);
}

bool CPassSCC::ICalcFormat_Lattice::tryNDim(plain_ptr<CExpression> e, dim_t &out) {
  CExpInfo *r = read<ELatticeType::NDim>(e);
  if (!r || !r->LatticeNDim.isConst()) {
    Abandoned = true;
    return false;
  }
  out = dim_t(r->LatticeNDim.Const);
  return true;
}

dim_t CPassSCC::ICalcFormat_Lattice::getNDim(plain_ptr<CExpression> e) {
  dim_t n;
  if (!tryNDim(e, n))
    throw exception_lattice();
  return n;
}

const CValRange *CPassSCC::ICalcFormat_Lattice::tryValRange(plain_ptr<CExpression> e) {
  static const CValRange vrEmpty = SCC::fullValRange();
  CExpInfo *r = read<ELatticeType::VR>(e);
  if (!r || r->LatticeValRange.isTop()) {
    Abandoned = true;
    return nullptr;
  }
  if (r->LatticeValRange.isBottom())
    return &vrEmpty;
  return &r->LatticeValRange.Const;
}

const CValRange &CPassSCC::ICalcFormat_Lattice::getValRange(plain_ptr<CExpression> e) {
  if (const CValRange *vr = tryValRange(e))
    return *vr;
  throw exception_lattice();
}

bool CPassSCC::ICalcFormat_Lattice::hasValRange(plain_ptr<CExpression> e) {
  CExpInfo *r = read<ELatticeType::VR>(e);
  return r && r->LatticeValRange.isConst();
}

bool CPassSCC::ICalcFormat_Lattice::tryValRef(plain_ptr<CExpression> e, bool allowBottom,
                                              CalcFormat::exp_ptr &out) {
  CExpInfo *r = read<ELatticeType::Val>(e);
  if (r && r->LatticeVal.isConst()) {
    out = r->LatticeVal.Const;
    return true;
  }
  if (r && allowBottom && r->LatticeVal.isBottom()) {
    out = nullptr;
    return true;
  }
  Abandoned = true;
  return false;
}

CalcFormat::exp_ptr CPassSCC::ICalcFormat_Lattice::getValRef(plain_ptr<CExpression> e,
                                                             bool allowBottom) {
  CalcFormat::exp_ptr v;
  if (!tryValRef(e, allowBottom, v))
    throw exception_lattice();
  return v;
}

bool CPassSCC::ICalcFormat_Lattice::hasVal(plain_ptr<CExpression> e, bool allowBottom) {
  CExpInfo *r = read<ELatticeType::Val>(e);
  if (!r)
    return false;
  return r->LatticeVal.isConst() || (allowBottom && r->LatticeVal.isBottom());
}

CPassSCC::ICalcSize_Lattice::ICalcSize_Lattice(CLatticeAccess &access, plain_ptr<CExpression> exp,
                                               int debugLevel, std::ostream &debugOut)
    : ICalcFormat_Lattice(access, exp, debugLevel, debugOut) {
  UseSizePragma = true;
  SizeSimplify = 2;
}
