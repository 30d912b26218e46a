// "reshape" and "matrix": the elements of the operand in column-major order
// over new extents.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Builtins/Func.h"

// Presents the operand's elements under new extents by translating each element access instead of
// rearranging data. CalcSize has to settle the result size before PostCalcSize compares element
// counts and Loopify decides whether a position needs clamping, since both read the size stored on
// the node.
class CFunc_Reshape : public TFuncClone<CFunc_Reshape, CFunc> {
public:
  explicit CFunc_Reshape(std::string funcName) : TFuncClone(OpType_2, std::move(funcName)) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  // The operand's range, or a default one while that is unknown.
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  // Rejects an element count that differs from the operand's.
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  // `f` must be valid, because it supplies the local variable for the linear position.
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  // `dim` counts from 0 and must not be negative.
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
};
