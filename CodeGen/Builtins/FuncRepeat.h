// "repmat" and "repelem": the operand tiled, or each element repeated, by a
// count per dimension.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Builtins/Func.h"

// Repeats an operand, child 0 of the node, by the counts in the children after it. CalcSize
// multiplies each extent by its count, and Loopify maps a result index back to an operand index:
// remainder by the extent when tiling, truncated division by the count when repeating elements.
// With 3 elements and a count of 2, result index 4 reads element 4 % 3 = 1 in the first mode and 4
// / 2 = 2 in the second. LoopifyTile offers two nested loops instead, which spare Loopify that
// arithmetic.
class CFunc_Repeat : public TFuncClone<CFunc_Repeat, CFunc> {
public:
  // false tiles the whole operand, true repeats each element.
  bool ElementMode;
  CFunc_Repeat(std::string funcName, bool elementMode)
      : TFuncClone(OpType_2, std::move(funcName)), ElementMode(elementMode) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  // A dimension without a count of its own keeps the operand's extent.
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  int Loopify_GetChildExecCount(size_t index) override;
  // Returns false, leaving `tile` untouched, for dimensions past the operand's or without a count.
  bool LoopifyTile(std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                   ILoopifyCallback &callback, STile &tile) override;
};
