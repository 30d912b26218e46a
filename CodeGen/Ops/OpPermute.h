// Permutation of the dimensions of one operand, the transpose among them.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/Op.h"

namespace MatrixOperators {

// Reorders the dimensions of one operand, with typing, sizing, folding and loop generation as
// separate overrides that must all read Permute the same way. The free functions after it build
// the operator alone or as a node over an operand.
class COp_Permute final : public COp {
public:
  // Result dimension j is operand dimension Permute[j].
  std::vector<dim_t> Permute;

  explicit COp_Permute(std::vector<dim_t> order, const char *name = "Permute");
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  // Declaring this name would hide the base overloads, hence the using-declaration.
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  // With order {2, 0, 1}, a 4 x 5 x 6 operand gives 6 x 4 x 5.
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  // A bare node pointer owns nothing: if slot holds the last reference, reassigning slot ends the
  // node's life.
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  // With order {2, 0, 1}, result element (i, j, k) is operand element (j, k, i). Changes to
  // indices reach the caller.
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

std::shared_ptr<IOp> makeop_permute(const std::vector<dim_t> &order);
std::shared_ptr<MatrixAST::COperator> makeop_permute(const MatrixAST::CPos &pos, exp_ptr a,
                                                     const std::vector<dim_t> &order);
// The non-conjugating transpose; a' is the transpose of the element-wise conj.
std::shared_ptr<MatrixAST::COperator> makeop_transpose(const MatrixAST::CPos &pos, exp_ptr a);

} // namespace MatrixOperators
