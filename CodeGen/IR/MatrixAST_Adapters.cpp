// Least forms of services whose full rules live with other parts of the IR
// and of the inference; their bodies move there, the signatures stay.
#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Types/Calc.h"

namespace CalcFormat {

void CalcFormatInPlace(std::shared_ptr<MatrixAST::CExpression>,
                       std::shared_ptr<MatrixAST::CFunction>) {
  // Formats stay as they are until the format completion exists.
}

} // namespace CalcFormat

namespace MatrixAST {

std::string CFuncCallSpecial::GetParameterString(size_t i) const {
  auto arg = i < ParamIn.size() ? ParamIn[i]->Exp.ptr() : nullptr;
  auto data = std::dynamic_pointer_cast<CMatrixData>(arg);
  if (data && data->getDT().getType() == CDataType::DataType_Char) {
    std::string s;
    for (auto &e : data->Data) {
      auto c = std::dynamic_pointer_cast<CConstantReal>(e.ptr());
      if (!c)
        RaiseError_ParamInvalid(i);
      s += char(c->getDouble());
    }
    return s;
  }
  RaiseError_ParamInvalid(i);
  return std::string();
}

void CFuncCallSpecial::RaiseError_ParamInvalid(size_t i) const {
  CPos pos = i < ParamIn.size() ? ParamIn[i]->Pos : Pos;
  QTVError::Error.Raise(
      pos, ErrorInfo_ParamInvalid,
      QTVError::SAttr().add("funcname", Name).add("paramno", std::to_string(i + 1)), false);
}

} // namespace MatrixAST
