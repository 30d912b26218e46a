#include "CodeGen/Loops/PassConstIndexCheck.h"

#include <cmath>

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/IR/PassMisc.h"

using namespace MatrixAST;

namespace {

// The smallest and largest element of a constant index (a scalar or a row
// vector); false when the index is not such a constant.
bool constBounds(const std::shared_ptr<CExpression> &e, double &lo, double &hi) {
  if (!e || !e->Format || e->getDT().Type == CDataType::DataType_Bool)
    return false;
  if (auto c = get_constant(e)) {
    lo = hi = c->getDouble();
    return std::floor(lo) == lo;
  }
  CSizeConstVec v = exp_to_constvector(e);
  if (!v.empty()) {
    lo = hi = double(v[0]);
    for (int64_t x : v) {
      lo = std::min(lo, double(x));
      hi = std::max(hi, double(x));
    }
    return true;
  }
  // A literal list whose elements still carry casts: an element whose value
  // range is one point has that value. Every element is read, so the
  // elements known are enough to show a fault.
  auto *m = dyn_cast<CMatrix>(e.get());
  auto *list = dyn_cast<CNDArray>(m ? m->Data.get() : e.get());
  if (!list)
    return false;
  bool any = false;
  for (auto &x : list->Data) {
    if (!x || !x->Format || x->getDT().Type == CDataType::DataType_Bool)
      return false;
    const CValRange &vr = x->getVR();
    if (!(vr.Lower == vr.Upper) || !std::isfinite(vr.Lower) || std::floor(vr.Lower) != vr.Lower)
      continue;
    lo = any ? std::min(lo, vr.Lower) : vr.Lower;
    hi = any ? std::max(hi, vr.Lower) : vr.Lower;
    any = true;
  }
  return any;
}

std::string displayName(const std::shared_ptr<CExpression> &e) {
  auto ref = getAccessInnerVref(e.get());
  auto var = ref ? ref->getVar() : nullptr;
  return var ? var->getDisplayBase() : std::string("?");
}

[[noreturn]] void raise(const CArrayAccessBase &acc, size_t position, const std::string &name) {
  QTVError::Error.Raise(acc.Pos, ErrorInfo_IndexExceedsBounds,
                        QTVError::SAttr().add("dim", std::to_string(position + 1)).add("var", name),
                        false);
  QTV_ASSERT(false && "an error never returns from the reporter");
}

// The constant extents of what an access reads; for a variable-size array
// the largest it can be, beyond which no run reads. Empty when unknown.
CSizeConstVec extents(const CSize &size) {
  if (size.hasConst())
    return size.getConstDimension();
  if (!size.hasConstFullInterval())
    return {};
  CSizeConstVec dims;
  for (const CSizeInterval &i : size.getConstInterval(true))
    dims.push_back(i.Max);
  return dims;
}

// A read: every index within the extent it addresses; the last index of
// fewer subscripts than dimensions runs over the remaining ones.
void checkRead(const CArrayAccess &acc) {
  if (!acc.Exp || !acc.Exp->Format)
    return;
  const CSizeConstVec dims = extents(acc.Exp->getSize());
  if (dims.empty())
    return;
  const size_t n = acc.Access.size();
  for (size_t p = 0; p < n; ++p) {
    if (p < acc.FullWidthAccess.size() && acc.FullWidthAccess[p])
      continue;
    double lo = 0, hi = 0;
    if (!constBounds(acc.Access[p].ptr(), lo, hi))
      continue;
    double extent = 1;
    if (p + 1 < n)
      extent = p < dims.size() ? double(dims[p]) : 1.0;
    else
      for (size_t d = p; d < dims.size(); ++d)
        extent *= double(dims[d]);
    if (lo < 1 || hi > extent)
      raise(acc, p, displayName(acc.Exp.ptr()));
  }
}

// A write may grow the array, but never reaches below its first element. A
// single index past the end of a matrix that is no vector names no shape to
// grow to (MATLAB stops there).
void checkWrite(const CArrayAccessLValue &acc) {
  const std::string name = displayName(acc.VarUse ? acc.VarUse.ptr() : acc.VarDef.ptr());
  for (size_t p = 0; p < acc.Access.size(); ++p) {
    double lo = 0, hi = 0;
    if (constBounds(acc.Access[p].ptr(), lo, hi) && lo < 1)
      raise(acc, p, name);
  }
  if (acc.Access.size() != 1 || !acc.VarUse || !acc.VarUse->Format)
    return;
  const CSize &size = acc.VarUse->getSize();
  if (!size.hasConst())
    return;
  const CSizeConstVec dims = size.getConstDimension();
  double count = 1;
  int wide = 0;
  for (int64_t d : dims) {
    count *= double(d);
    wide += d > 1;
  }
  double lo = 0, hi = 0;
  if (wide >= 2 && constBounds(acc.Access[0].ptr(), lo, hi) && hi > count)
    raise(acc, 0, name);
}

} // namespace

void CPassConstIndexCheck::startFunction(std::shared_ptr<CFunction> func) {
  if (!func->Body)
    return;
  for (auto &acc : CVisitor_List<CArrayAccessBase>(func->Body.get(), Recursion_All).List) {
    // C-level accesses are zero-based and cell contents have no extent here.
    if (acc->Type == CArrayAccessBase::Type_CArrayAccess ||
        acc->Type == CArrayAccessBase::Type_CellAccess)
      continue;
    if (auto *read = dyn_cast<CArrayAccess>(acc.get()))
      checkRead(*read);
    else if (auto *write = dyn_cast<CArrayAccessLValue>(acc.get()))
      checkWrite(*write);
  }
}
