// Value-range inference: one rule per node class over the ranges of the
// operands, then a fit to the expression's data type.
#pragma once

#include "CodeGen/Ops/Calc.h"

namespace ScalarOperators {
class CBinaryOp;
}

namespace CalcFormat {

// The node rule, the fit to the data type, and Computed set.
void CalcValRange(plain_ptr<MatrixAST::CExpression> e, ICalcValRange &calc);
void CalcValRange_Node(MatrixAST::CExpression *e, ICalcValRange &calc);
void CalcValRange_Post(plain_ptr<MatrixAST::CExpression> e, ICalcValRange &calc);
// The interval of extent `dim` of e's size.
void CalcValRange_SizeDim(plain_ptr<MatrixAST::CExpression> e, int dim, ICalcValRange &calc);
// The range of op joined over all extents of e's size.
void CalcValRange_ReduceSize(plain_ptr<MatrixAST::CExpression> e, ScalarOperators::CBinaryOp *op,
                             ICalcValRange &calc);

} // namespace CalcFormat
