// The registration functions of the built-in tables, called in a fixed
// order: a later registration of the same key replaces an earlier one.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Basic/MatrixAST_Pos.h"

class CMatrixFuncContainer;

namespace MatrixAST {
class CExpression;
class COperator;
} // namespace MatrixAST

namespace MatrixFunc {

// A registration for MATLAB and Scilab alike.
constexpr MatrixAST::ELanguage Both = MatrixAST::ELanguage(5);
// The most arguments a variadic built-in takes.
constexpr unsigned MaxArgs = 32;

// Every table in order: constants, pragmas, general, bit, data type,
// operators, sort and reshape, then display, timing and argument counts.
void InitFuncTables(CMatrixFuncContainer &container);

void InitFunc_Const(CMatrixFuncContainer &container);
void InitFunc_ZQV(CMatrixFuncContainer &container);
void InitFunc_General(CMatrixFuncContainer &container);
void InitFunc_Bit(CMatrixFuncContainer &container);
void InitFunc_DataType(CMatrixFuncContainer &container);
void InitFunc_Operator(CMatrixFuncContainer &container);
void InitFunc_SortReshape(CMatrixFuncContainer &container);
void InitFunc_Display(CMatrixFuncContainer &container);

// Where a built-in's generated parts stand: the end of the call.
MatrixAST::CPos getEndPos(const MatrixAST::CPos &callPos);

} // namespace MatrixFunc
