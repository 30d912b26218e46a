// Data-type inference: one rule per node class over the operand types read
// through a calculator.
#pragma once

#include <memory>

#include "CodeGen/Ops/Calc.h"

namespace CalcFormat {

// Writes the node's data type into calc.ref(), or leaves it where nothing is
// known.
void CalcDataType(plain_ptr<MatrixAST::CNode> node, ICalcDataType &calc);
// The rule in place: the result lands in the expression's own format.
void CalcDataTypeInPlace(std::shared_ptr<MatrixAST::CExpression> e,
                         std::shared_ptr<MatrixAST::CFunction> function);
// Gives an assigned-to expression and the nodes it is made of the type dt.
void SetLValueDataType(plain_ptr<MatrixAST::CExpression> e, const CDataType &dt);

} // namespace CalcFormat
