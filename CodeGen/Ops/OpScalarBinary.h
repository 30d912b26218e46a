// The binary operator over two scalar operands: folding and neutral and zero
// elements at construction, and its C text.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Ops/OpScalar.h"

namespace ScalarOperators {
class CBinaryOp;
}

namespace MatrixOperators {

class COpScalarBinary : public COpScalar {
public:
  ScalarOperators::CBinaryOp *ScalarOp;

  explicit COpScalarBinary(ScalarOperators::CBinaryOp *op);
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                     std::vector<std::shared_ptr<SOutToken>> &operands) override;
  void COutput_ScalarOpDeps(MatrixAST::COperator *node,
                            std::list<ScalarOperators::SGenerateFuncDep> &deps) override;

  // Folded constant, simplified operand, or a new node.
  static exp_ptr makeop_scalar_binary(const MatrixAST::CPos &pos, ScalarOperators::CBinaryOp *op,
                                      exp_ptr a, exp_ptr b, MatrixAST::ELanguage language);
  // The result when a constant operand is neutral or absorbing, else null.
  static exp_ptr OptimizeNeutralZero(const std::vector<exp_ptr> &operands,
                                     ScalarOperators::CBinaryOp *op, bool force,
                                     MatrixAST::ELanguage language);
  // 1: real (x + 0i), 2: imaginary (0 + yi), 0: neither known.
  static int isComplexRealImag(const exp_ptr &e);
  static exp_ptr getComplexReal(const exp_ptr &e);
  static exp_ptr getComplexImag(const exp_ptr &e);
};

exp_ptr makeop_scalar_binary(const MatrixAST::CPos &pos, ScalarOperators::CBinaryOp *op, exp_ptr a,
                             exp_ptr b, MatrixAST::ELanguage language);
std::shared_ptr<MatrixAST::COperator> makeop_scalar_binary_noopt(const MatrixAST::CPos &pos,
                                                                 ScalarOperators::CBinaryOp *op,
                                                                 exp_ptr a, exp_ptr b);
// "&&" and "||" of operands not known to be scalar.
exp_ptr makeop_binary_shortcircuit(const MatrixAST::CPos &pos, ScalarOperators::CBinaryOp *op,
                                   exp_ptr a, exp_ptr b);
// Cancelling equal terms of the sum or comparison at node keeps its value:
// wrapping C integers always cancel in sums and (in)equalities, other terms
// only when no step rounds, saturates or meets an infinity or NaN.
bool mayCancelTerms(MatrixAST::COperator *node, ScalarOperators::CBinaryOp *op);
// Folds the operator over two constant operands; null when nothing folds.
exp_ptr ConstFolding(ScalarOperators::CBinaryOp *op, const MatrixAST::CPos &pos, exp_ptr a,
                     exp_ptr b, MatrixAST::ELanguage language);

} // namespace MatrixOperators
