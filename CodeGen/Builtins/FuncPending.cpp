#include "CodeGen/Builtins/FuncPending.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace {
void notYet(COperator *node) { QTV_ASSERT_NODE(false && "not yet: built-in operator rule", node); }
} // namespace

CDataType CFunc_Pending::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return CDataType();
}

void CFunc_Pending::CalcSize(COperator *node, CalcFormat::ICalcSize &) { notYet(node); }

CValRange CFunc_Pending::CalcValRange(COperator *node, CalcFormat::ICalcValRange &) {
  notYet(node);
  return CValRange();
}

void CFunc_Pending::PostCalcSize(std::shared_ptr<CFunction>, MatrixOperators::exp_ptr &,
                                 COperator *node) {
  notYet(node);
}

unsigned CFunc_Pending::LoopifyExpComplexityOp(COperator *node) {
  notYet(node);
  return 0;
}

CDataType CFunc_ReplacePending::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return CDataType();
}

void CFunc_ReplacePending::CalcSize(COperator *node, CalcFormat::ICalcSize &) { notYet(node); }

CValRange CFunc_ReplacePending::CalcValRange(COperator *node, CalcFormat::ICalcValRange &) {
  notYet(node);
  return CValRange();
}
