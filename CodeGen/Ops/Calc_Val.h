// Constant evaluation: the value of a node as an expression a pass can put
// in its place, read from the operands' values through a calculator.
#pragma once

#include <memory>

#include "CodeGen/Ops/Calc.h"

struct SConstPropagationOptions;

namespace ScalarOperators {
class CBinaryOp;
}

namespace MatrixAST {
class COperator;
}

namespace CalcFormat {

// The rule, then the completion of a constant value's format.
void CalcVal(plain_ptr<MatrixAST::CNode> node, ICalcVal &calc);
void CalcVal_LValue(plain_ptr<MatrixAST::CNode> node, ICalcVal &calc);
void CalcVal_RValue(plain_ptr<MatrixAST::CNode> node, ICalcVal &calc);
// Folds an operator on a copy whose known operands are replaced by values.
void CalcVal_Operator_ConstPropagation(plain_ptr<MatrixAST::COperator> op, ICalcVal &calc);
// One simplification step; may replace the node. True when anything changed.
bool doConstPropagation(std::shared_ptr<MatrixAST::CNode> &node,
                        const SConstPropagationOptions &options);
void CalcVal_SizeDim(plain_ptr<MatrixAST::CExpression> e, int dim, ICalcVal &calc);
void CalcVal_ReduceSize(plain_ptr<MatrixAST::CExpression> e, ScalarOperators::CBinaryOp *op,
                        ICalcVal &calc);
// A valid data type, constant extents and a computed value range.
bool IsFormatComplete(std::shared_ptr<MatrixAST::CExpression> e);

} // namespace CalcFormat
