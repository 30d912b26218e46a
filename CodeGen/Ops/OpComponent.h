// Element-wise operators on matrices: unary, binary (equal shapes or a 1 x 1
// operand, or implicit expansion of extent-1 dimensions) and the inline-if.
// The loop generator lowers them into the scalar nodes element by element.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/IR/Size.h"

namespace MatrixAST {
class CSize;
}

namespace ScalarOperators {
class CUnaryOp;
class CBinaryOp;
} // namespace ScalarOperators

namespace MatrixOperators {

class COpComponentUnary final : public COp {
public:
  ScalarOperators::CUnaryOp *ScalarOp;
  // Unary plus (the identity of an arithmetic type: +true is a double), as
  // against the identity of parentheses.
  bool Plus = false;

  explicit COpComponentUnary(ScalarOperators::CUnaryOp *op);
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

class COpComponentBinaryBase : public COp {
public:
  ScalarOperators::CBinaryOp *ScalarOp;

  explicit COpComponentBinaryBase(ScalarOperators::CBinaryOp *op);
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexity(MatrixAST::COperator *node) override;
  int Loopify_GetChildExecCount(size_t index) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;

  // Operand `operand` reuses its single index along `dim`; -1 along every
  // dimension, -2 along at least one.
  virtual bool performChildDimReduction(size_t operand, dim_t dim) const = 0;
};

// Equal shapes, or one operand 1 x 1 (decided after propagation).
class COpComponentBinary final : public COpComponentBinaryBase {
public:
  // 0 undecided, 1 element by element, 2 operand 0 broadcast, 3 operand 1;
  // 4 operand 0 broadcast where it is 1 x 1 at run time (the other is no
  // scalar), 5 the same for operand 1, 6 either where it is.
  int32_t ScalarMode = 0;

  using COpComponentBinaryBase::COpComponentBinaryBase;
  std::shared_ptr<IOp> cloneOp() const override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  int Loopify_GetChildExecCount(size_t index) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
  bool performChildDimReduction(size_t operand, dim_t dim) const override;

private:
  // The operand may be 1 x 1 only at run time (modes 4 to 6).
  bool runTimeScalar(size_t operand) const;
};

// Implicit expansion of every extent-1 dimension.
class COpComponentBinary_DimExpansion final : public COpComponentBinaryBase {
public:
  std::vector<bool> ExpandDims[2];

  using COpComponentBinaryBase::COpComponentBinaryBase;
  std::shared_ptr<IOp> cloneOp() const override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  bool performChildDimReduction(size_t operand, dim_t dim) const override;

  // E00082 where neither operand is repeated and the extents differ,
  // W00083 where that is undecided.
  static void CheckExpansion(MatrixAST::CPos pos, const char *opName, CSizeIntervalVec &size0,
                             CSizeIntervalVec &size1, std::vector<bool> &expand0,
                             std::vector<bool> &expand1);
};

// cond ? a : b element by element, with implicit expansion.
class COpComponentInlineIf final : public COp {
public:
  std::vector<bool> ExpandDims[3];

  COpComponentInlineIf();
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

// Unary plus of `a`: a logical or char operand gives a double.
std::shared_ptr<MatrixAST::COperator> makeop_comp_uplus(const MatrixAST::CPos &pos, exp_ptr a);
std::shared_ptr<MatrixAST::COperator> makeop_comp_unary(const MatrixAST::CPos &pos,
                                                        ScalarOperators::CUnaryOp *op, exp_ptr a);
// No folding at creation; neither operand may be of the scalar size kind.
std::shared_ptr<MatrixAST::COperator> makeop_comp_binary(const MatrixAST::CPos &pos,
                                                         ScalarOperators::CBinaryOp *op, exp_ptr a,
                                                         exp_ptr b);
std::shared_ptr<MatrixAST::COperator> makeop_comp_binary_autoexpand(const MatrixAST::CPos &pos,
                                                                    ScalarOperators::CBinaryOp *op,
                                                                    exp_ptr a, exp_ptr b);
std::shared_ptr<MatrixAST::COperator> makeop_comp_inlineif(const MatrixAST::CPos &pos, exp_ptr cond,
                                                           exp_ptr a, exp_ptr b);

// The size intervals of `e` padded with [1, 1] or cut to `n` entries.
CSizeIntervalVec expandIntervals(const MatrixAST::CSize &size, size_t n);

} // namespace MatrixOperators
