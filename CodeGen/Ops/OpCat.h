// Concatenation of any number of operands along one dimension.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/Op.h"

namespace MatrixOperators {

// The operator object holds just the dimension; the operands live in the COperator node passed to
// each method. Cost estimation overrides only the operator's own share, which satisfies the check
// in COp::Init.
class COp_Cat final : public COp {
public:
  // 0 stacks rows, 1 stacks columns.
  dim_t Dim;

  explicit COp_Cat(dim_t dim);
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  // Can raise an error in Scilab, when more than one operand is a string.
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  // Leaves the size unknown until all operand sizes are valid; without operands it is 0x0.
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  // True if the slot was replaced or the node's operand list rewritten in place.
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  // Needs the operand sizes, and changes neither node nor operands.
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  // Needs an index for dimension Dim; without operands the slot becomes a constant 0.
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;

  // One constant for the concatenation of constant operands, or null;
  // E00066 where the other extents differ.
  exp_ptr mergeConst(const MatrixAST::CPos &pos, const CDataType &dt, const exp_list &operands,
                     MatrixAST::ELanguage lang);
};

// Keeps the node even for one operand or for constants, where makeop_cat would simplify it.
std::shared_ptr<MatrixAST::COperator> makeop_cat_noopt(const MatrixAST::CPos &pos, dim_t dim,
                                                       const exp_list &operands);
// The concatenation of a node, or null.
const COp_Cat *isop_cat(const MatrixAST::CExpression *e);

} // namespace MatrixOperators
