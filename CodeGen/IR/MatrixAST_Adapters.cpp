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
