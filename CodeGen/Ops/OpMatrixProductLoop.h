// The counted C loop the matrix product's lowering builds. The C-level loop
// node comes with the C-level node classes; until then the loop is an
// ordinary for loop over begin:end-1.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Pos.h"

namespace MatrixAST {
class CExpression;
class CLoopStatement;
class CStatement;
class CVariable;
} // namespace MatrixAST

namespace MatrixOperators {

// for var = begin .. end-1 (end excluded), running body.
std::shared_ptr<MatrixAST::CLoopStatement>
makeCountedLoop(const MatrixAST::CPos &pos, std::shared_ptr<MatrixAST::CVariable> var,
                std::shared_ptr<MatrixAST::CExpression> begin,
                std::shared_ptr<MatrixAST::CExpression> end,
                std::shared_ptr<MatrixAST::CStatement> body);

} // namespace MatrixOperators
