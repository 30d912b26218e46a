// Operator classes of "permute" and "squeeze", with the dimension orders
// their size, constant and post-size rules share.
#pragma once

#include <vector>

#include "CodeGen/Builtins/FuncPending.h"

class CFuncPermute : public TFuncClone<CFuncPermute, CFunc_Pending> {
public:
  explicit CFuncPermute(std::string funcName) : TFuncClone(OpType_2, std::move(funcName)) {}
  // The zero-based order that operand 1 gives; empty when it is not a
  // constant permutation (the caller raises E00093).
  static std::vector<dim_t> getPermute(CalcFormat::ICalcSize &calc,
                                       MatrixAST::plain_ptr<MatrixAST::COperator> op);
};

class CFuncSqueeze : public TFuncClone<CFuncSqueeze, CFunc_Pending> {
public:
  explicit CFuncSqueeze(std::string funcName) : TFuncClone(OpType_2, std::move(funcName)) {}
  // The dimensions that stay, in order; empty when a singleton test cannot
  // be decided.
  static std::vector<dim_t> getPermute(CalcFormat::ICalcSize &calc,
                                       MatrixAST::plain_ptr<MatrixAST::CExpression> operand,
                                       bool warn);
};
