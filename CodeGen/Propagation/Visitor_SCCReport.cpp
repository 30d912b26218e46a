#include "CodeGen/Propagation/Visitor_SCCReport.h"

#include <cfloat>
#include <cmath>
#include <sstream>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"

using namespace MatrixAST;

CPassSCC::CVisitor_SCCReport::CVisitor_SCCReport(CPassSCC &pass, CExpInfoContainer *root,
                                                 CCompileContext &ctx)
    : Pass(pass), Root(root), Context(ctx) {}

namespace {
bool isFinite(double d) { return std::fabs(d) <= DBL_MAX; }
} // namespace

int CPassSCC::CVisitor_SCCReport::getRangeKind(const CValRange &range) {
  // The report knows only 0, 1 or 2 finite bounds; an empty range or a bound
  // that is not a number tells nothing about either bound.
  if (std::isnan(range.Lower) || std::isnan(range.Upper) || range.Upper < range.Lower)
    return 0;
  return int(isFinite(range.Lower)) + int(isFinite(range.Upper));
}

int CPassSCC::CVisitor_SCCReport::getModuloKind(const CValRange &range) {
  const double m = range.Modulo;
  if (std::isnan(m))
    return 0;
  if (m == 0 || std::isinf(m) || m == std::floor(m))
    return 2;
  return 1;
}

CReport::SSCCInfo CPassSCC::CVisitor_SCCReport::makeInfo(CExpression &exp, const CExpInfo &EI) {
  CReport::SSCCInfo info;
  info.Id = exp.Id;
  info.Class = exp.getInfo();
  if (EI.LatticeVal.isConst() && EI.LatticeVal.Const)
    info.Val = format_constant(EI.LatticeVal.Const.get());
  info.ValRange = EI.LatticeValRange.Const.format();
  info.Size = EI.LatticeSize.Const.format();
  info.DT = EI.LatticeDT.Const;

  std::ostringstream detail;
  if (auto *ref = dyn_cast<CVariableRef>(&exp)) {
    const EUseDef ud = ref->getUseDef();
    if (ud == UseDef_Use || ud == UseDef_UseDef || ud == UseDef_Update) {
      CVariableRef::ref_set_t defs;
      ref->getAllDefs(defs);
      detail << "Source:";
      for (CVariableRef *d : defs)
        detail << " " << d->Pos;
      detail << "\n";
    }
  }
  detail << EI.formatLastChangeBreakpoint() << "\n" << EI.Protocol;
  info.Debug = detail.str();

  info.ConstValState = EI.LatticeVal.isConst() ? 1 : 0;
  info.ConstSizeState = EI.LatticeSize.isConst() ? 1 : 0;
  if (EI.LatticeValRange.isConst()) {
    info.ValRangeState = getRangeKind(EI.LatticeValRange.Const);
    info.ModuloState = getModuloKind(EI.LatticeValRange.Const);
  }
  return info;
}

void CPassSCC::CVisitor_SCCReport::visit(CNode *node, const char *) {
  if (auto *exp = dyn_cast<CExpression>(node)) {
    // Only the root context's own records: a function the propagation never
    // loaded has none, nor has anything below such an expression.
    if (!Root || !Root->hasNodeInfo(exp))
      return;
    const CExpInfo *EI = Root->getExpInfo(exp);
    if (!EI)
      return;
    const CReport::SSCCInfo info = makeInfo(*exp, *EI);
    if (CurrentFunction && Context.getReport())
      Context.getReport()->UpdateSCCInfo(CurrentFunction, exp, info);
    node->accept(this);
    return;
  }
  if (auto *stmt = dyn_cast<CStatement>(node)) {
    if (stmt->Ignore && !stmt->EvaluateIgnored)
      return;
    node->accept(this);
    return;
  }
  if (auto *func = dyn_cast<CFunction>(node))
    CurrentFunction = func;
  node->accept(this);
}
