// Cost estimate of computing one element of an expression in generated code.
#pragma once

namespace MatrixAST {
template <class T> class plain_ptr;
class CExpression;
} // namespace MatrixAST

// 10000 stands for an unknown or too costly part; sums are not capped.
int getExpComplexity(MatrixAST::plain_ptr<MatrixAST::CExpression> e);
