#include "CodeGen/Builtins/BuiltinAdapters.h"

namespace MatrixFunc {

void runConstPropagation(std::shared_ptr<MatrixAST::CFunction>,
                         std::shared_ptr<MatrixAST::CExpression> &, std::ostream &) {}

void runDataTypePass(std::shared_ptr<MatrixAST::CExpression>) {}

} // namespace MatrixFunc
