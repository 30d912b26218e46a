#include "CodeGen/Builtins/Func_Disp.h"

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Types/Calc.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;

namespace MatrixFunc {

namespace {
CDataType voidType() { return CDataType().set(CDataType::DataType_Void, -1, false, false, -1); }
} // namespace

CFunc_Disp::CFunc_Disp(std::string displayName)
    : COp(OpType_2), DisplayName(std::move(displayName)) {
  OpName = "func_disp";
}

void CFunc_Disp::Init(COperator *node) {
  COp::Init(node);
  node->getDT() = voidType();
  node->getSize().setType(CSize::SizeType_Void);
}

std::shared_ptr<MatrixOperators::IOp> CFunc_Disp::cloneOp() const {
  return MatrixOperators::make_op<CFunc_Disp>(*this);
}

CDataType CFunc_Disp::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return voidType();
}

void CFunc_Disp::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setType(CSize::SizeType_Void);
}

CValRange CFunc_Disp::CalcValRange(COperator *, CalcFormat::ICalcValRange &) { return CValRange(); }

bool CFunc_Disp::ConstPropagation(MatrixOperators::exp_ptr &, std::shared_ptr<COperator>,
                                  const SConstPropagationOptions &) {
  // A display is never folded away.
  return false;
}

void CFunc_Disp::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  PrintType = node->Child[0]->getDT();
}

void CFunc_Disp::PostCalcSize(std::shared_ptr<CFunction>, MatrixOperators::exp_ptr &, COperator *) {
}

MatrixOperators::exp_ptr CFunc_Disp::LoopifySize(MatrixOperators::exp_ptr &,
                                                 std::shared_ptr<COperator> node, dim_t,
                                                 ILoopifyCallback &) {
  QTV_ASSERT_NODE(false && "Void function", node.get());
  return nullptr;
}

unsigned CFunc_Disp::LoopifyExpComplexityOp(COperator *) { return 0; }

ESideEffects CFunc_Disp::GetSideEffects() { return SideEffects_Yes; }

} // namespace MatrixFunc
