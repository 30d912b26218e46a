#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Builtins/MatrixFunc.h"

#include <cstdlib>

#include "CodeGen/Builtins/Func_Disp.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"

namespace MatrixFunc {

void InitFunc(CMatrixFuncContainer &container) { InitFuncTables(container); }

std::shared_ptr<MatrixAST::COperator>
makefunc_disp(const MatrixAST::CPos &pos, const std::string &shownName,
              std::shared_ptr<MatrixAST::CExpression> operand) {
  return MatrixAST::make_node<MatrixAST::COperator>(
      pos, MatrixOperators::make_op<CFunc_Disp>(shownName), operand);
}

namespace {
[[noreturn]] void raise(const MatrixAST::CPos &pos, const QTVError::CStaticInfo &info,
                        const QTVError::SAttr &attr) {
  QTVError::Error.Raise(pos, info, attr, false);
  QTV_ASSERT(false && "an error never returns from the reporter");
}
} // namespace

std::string paramNoText(size_t paramNo) {
  // Number 0 names no parameter in particular.
  return paramNo == 0 ? "n/a" : std::to_string(paramNo);
}

void RaiseError_InvalidParamCount(const MatrixAST::CPos &pos, const std::string &funcName,
                                  size_t paramCount) {
  raise(pos, ErrorInfo_InvalidParamCount,
        QTVError::SAttr()
            .add("funcname", funcName)
            .add("paracount", paramCount == size_t(-1) ? "n/a" : std::to_string(paramCount)));
}

void RaiseError_ParamInvalid(const MatrixAST::CPos &pos, const std::string &funcName,
                             size_t paramNo) {
  raise(pos, ErrorInfo_ParamInvalid,
        QTVError::SAttr().add("funcname", funcName).add("paramno", paramNoText(paramNo)));
}

void RaiseError_ParamStr(const MatrixAST::CPos &pos, const std::string &funcName, size_t paramNo) {
  raise(pos, ErrorInfo_ParamStr,
        QTVError::SAttr().add("funcname", funcName).add("paramno", paramNoText(paramNo)));
}

} // namespace MatrixFunc
