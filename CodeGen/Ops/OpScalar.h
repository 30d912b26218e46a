// Operators over scalar operands with a scalar result: the unary node, the
// inline-if, the alternative range and "any one of".
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Ops/Op.h"

namespace ScalarOperators {
class CUnaryOp;
}

namespace MatrixOperators {

// Common base: the result is a scalar, operands are lowered one by one.
class COpScalar : public COp {
public:
  using COp::COp;
  void Init(MatrixAST::COperator *node) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

class COpScalarUnary : public COpScalar {
public:
  ScalarOperators::CUnaryOp *ScalarOp;

  explicit COpScalarUnary(ScalarOperators::CUnaryOp *op);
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
};

// cond ? a : b.
class COpScalarInlineIf : public COp {
public:
  COpScalarInlineIf();
  void Init(MatrixAST::COperator *node) override;
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                     std::vector<std::shared_ptr<SOutToken>> &operands) override;
  bool InsertComplexConv(size_t index) override;
  // A choice between two extents sizes an element-wise result: its
  // operands are lowered as a scalar operator's.
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

// The value of operand 0; operand 1 only widens range and type.
class COpAlternativeRange : public COpScalar {
public:
  COpAlternativeRange();
  void Init(MatrixAST::COperator *node) override;
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                     std::vector<std::shared_ptr<SOutToken>> &operands) override;
};

// Any one of the operands; resolved by constant propagation.
class COpScalarAny : public COpScalar {
public:
  COpScalarAny();
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
};

std::shared_ptr<MatrixAST::COperator>
makeop_scalar_unary_noopt(const MatrixAST::CPos &pos, ScalarOperators::CUnaryOp *op, exp_ptr a);
exp_ptr makeop_scalar_unary(const MatrixAST::CPos &pos, ScalarOperators::CUnaryOp *op, exp_ptr a);
std::shared_ptr<MatrixAST::COperator> makeop_scalar_inlineif(const MatrixAST::CPos &pos,
                                                             exp_ptr cond, exp_ptr a, exp_ptr b);
std::shared_ptr<MatrixAST::COperator>
makeop_scalar_alternativerange(const MatrixAST::CPos &pos, exp_ptr value, exp_ptr alternative);
std::shared_ptr<MatrixAST::COperator> makeop_scalar_any(const MatrixAST::CPos &pos, exp_ptr a,
                                                        exp_ptr b);
std::shared_ptr<MatrixAST::COperator> makeop_scalar_any(const MatrixAST::CPos &pos,
                                                        const std::vector<exp_ptr> &operands);

// Folds the operator over a constant operand; null when nothing folds.
exp_ptr ConstFolding(ScalarOperators::CUnaryOp *op, MatrixAST::CPos pos, exp_ptr a,
                     MatrixAST::ELanguage language);

} // namespace MatrixOperators
