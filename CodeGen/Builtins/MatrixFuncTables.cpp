#include "CodeGen/Builtins/MatrixFuncTables.h"

namespace MatrixFunc {

void InitFuncTables(CMatrixFuncContainer &r) {
  InitFunc_Const(r);
  InitFunc_ZQV(r);
  InitFunc_General(r);
  InitFunc_Bit(r);
  InitFunc_DataType(r);
  InitFunc_Operator(r);
  InitFunc_SortReshape(r);
  InitFunc_Display(r);
}

MatrixAST::CPos getEndPos(const MatrixAST::CPos &callPos) {
  MatrixAST::CPos p = callPos;
  p.Begin = callPos.End;
  p.End = callPos.End;
  // The end column points behind the call.
  if (p.End.Col > 1) {
    p.End.Col -= 1;
    p.Begin.Col -= 1;
  }
  return p;
}

} // namespace MatrixFunc
