// The source-like text of the call a function-handle call stands for, as a
// report line.
#pragma once

#include "CodeGen/Basic/MatrixParserTokenBuilder.h"
#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CExpression;
} // namespace MatrixAST

// Appends the text of `exp` to the builder and moves the position of every
// expression written onto its text there.
void FormatSpecialLine_FuncCallHandle(CMatrixParserTokenBuilder &builder,
                                      MatrixAST::plain_ptr<MatrixAST::CExpression> exp);
