#include "CodeGen/IR/OpInterface.h"

#include "CodeGen/IR/MatrixASTExp.h"

using namespace MatrixAST;

namespace MatrixOperators {
namespace {
bool hasType(const CDataType &dt) { return dt.Type > CDataType::DataType_Invalid; }
} // namespace

// The interface's type information and defaults live with the IR, so the
// nodes that hold operators need nothing of the operator library.
IOp::~IOp() = default;

CDataType IOp::CalcDataType(COperator *node, ELanguage lang) {
  std::vector<CDataType> types;
  for (auto &c : node->Child) {
    types.push_back(c->getDT());
    if (!hasType(types.back()))
      return CDataType();
  }
  return CalcDataType(types, node, lang);
}

bool IOp::canCalcSize(COperator *) { return true; }

bool IOp::CalcVal(COperator *, CalcFormat::ICalcVal &) { return false; }

bool IOp::ConstPropagation_IgnoreChild(size_t) { return false; }

void IOp::PostSCC(std::shared_ptr<CFunction>, COperator *) {}

void IOp::COutput_ScalarOpDeps(COperator *, std::list<ScalarOperators::SGenerateFuncDep> &) {}

bool IOp::InsertComplexConv(size_t) { return true; }

ESideEffects IOp::GetSideEffects() { return SideEffects_No; }

int IOp::Loopify_GetChildExecCount(size_t) { return 1; }

bool IOp::LoopifyTile(std::shared_ptr<COperator>, dim_t, ILoopifyCallback &, STile &) {
  return false;
}

bool IOp::ILoopifyCallback::TileIndex(const COperator *, const exp_ptr &, exp_ptr &, exp_ptr &) {
  return false;
}

} // namespace MatrixOperators
