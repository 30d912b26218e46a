/*
 * Lets a call of a built-in without finished rules be built with an unknown type, then stops the
 * compiler as soon as a rule that needs real knowledge is asked for. The type methods return a
 * default CDataType, while the size and value-range methods of both classes go through notYet,
 * which reports the built-in's name at the call's position.
 */
#include "CodeGen/Builtins/FuncPending.h"

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/ValRange.h"

#include <cstdlib>
#include <string>

using namespace MatrixAST;

namespace {
// A call of a built-in whose rule is still open is reachable from any
// program: a user diagnostic at the call, never an internal check.
[[noreturn]] void notYet(const std::string &name, COperator *node) {
  QTVError::Error.Raise(node->Pos, ErrorInfo_NotSupportedYet,
                        QTVError::SAttr().add("construct", "Built-in function '" + name + "'"),
                        false);
  // The function is declared noreturn, so control must not run off its end even if Raise comes
  // back.
  std::abort();
}
} // namespace

CDataType CFunc_Pending::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return CDataType();
}

void CFunc_Pending::CalcSize(COperator *node, CalcFormat::ICalcSize &) { notYet(name, node); }

CValRange CFunc_Pending::CalcValRange(COperator *node, CalcFormat::ICalcValRange &) {
  // notYet does not return, so the value below only completes the signature.
  notYet(name, node);
  return CValRange();
}

void CFunc_Pending::PostCalcSize(std::shared_ptr<CFunction>, MatrixOperators::exp_ptr &,
                                 COperator *node) {
  notYet(name, node);
}

unsigned CFunc_Pending::LoopifyExpComplexityOp(COperator *node) {
  notYet(name, node);
  return 0;
}

CDataType CFunc_ReplacePending::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return CDataType();
}

void CFunc_ReplacePending::CalcSize(COperator *node, CalcFormat::ICalcSize &) {
  notYet(name, node);
}

CValRange CFunc_ReplacePending::CalcValRange(COperator *node, CalcFormat::ICalcValRange &) {
  notYet(name, node);
  return CValRange();
}
