// Operator classes of "permute" and "squeeze": they stand in for the permute
// operator until their dimension order is known, then replace themselves by
// it.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Builtins/Func.h"

class CFuncPermute : public TFuncClone<CFuncPermute, MatrixOperators::COp> {
public:
  CFuncPermute() : TFuncClone(OpType_1) { OpName = "Permute"; }
  // The zero-based order that operand 1 gives; empty when it is not a
  // constant permutation (the caller raises E00093).
  static std::vector<dim_t> getPermute(CalcFormat::ICalcSize &calc,
                                       MatrixAST::plain_ptr<MatrixAST::COperator> op);

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
};

class CFuncSqueeze : public TFuncClone<CFuncSqueeze, MatrixOperators::COp> {
public:
  // Set once the size phase has ended.
  std::vector<dim_t> Order;

  CFuncSqueeze() : TFuncClone(OpType_1) { OpName = "Squeeze"; }
  // The dimensions that stay, in order; empty when a singleton test cannot
  // be decided.
  static std::vector<dim_t> getPermute(CalcFormat::ICalcSize &calc,
                                       MatrixAST::plain_ptr<MatrixAST::CExpression> operand,
                                       bool warn);

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
};
