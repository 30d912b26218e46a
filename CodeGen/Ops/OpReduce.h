// Operators that turn a whole matrix into one scalar: the reduction of a
// binary operator over all elements (or along one dimension), the equality
// of two whole operands; the balanced combination of scalars and the
// flattening and cancellation of sums.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/IR/Size.h"

namespace ScalarOperators {
class CBinaryOp;
}

namespace MatrixOperators {

class COpReduce final : public COp {
public:
  ScalarOperators::CBinaryOp *ScalarOp;
  // Starts the accumulation; may be empty.
  exp_ptr InitVal;
  // The result for an operand without elements; InitVal itself when none
  // is given.
  exp_ptr EmptyVal;

  COpReduce(ScalarOperators::CBinaryOp *op, exp_ptr init, exp_ptr empty);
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
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexity(MatrixAST::COperator *node) override;

  // The balanced combination of every element of a constant-size operand.
  exp_ptr Unroll(MatrixAST::COperator *node, const CSizeConstVec &dims);
  // The lowering without a loop: the elements of a constant-size operand
  // combined, in the loop's order where the grouping changes the value.
  exp_ptr LoopifyUnrolled(MatrixAST::COperator *node, const CSizeConstVec &dims,
                          ILoopifyCallback &callback);
};

// The reduction along dimension `Dim`; the other dimensions stay.
class COpReduce1Dim final : public COp {
public:
  ScalarOperators::CBinaryOp *ScalarOp;
  exp_ptr InitVal;
  int32_t Dim;

  COpReduce1Dim(ScalarOperators::CBinaryOp *op, exp_ptr init, dim_t dim);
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
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexity(MatrixAST::COperator *node) override;
  std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                     std::vector<std::shared_ptr<SOutToken>> &operands) override;
};

// One bool: equal sizes and equal elements.
class COpEqual final : public COp {
public:
  COpEqual();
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
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  bool InsertComplexConv(size_t index) override;

  // The size tests of the lowering: extent d of a equal to extent d of b.
  static exp_list LoopifySizeTests(MatrixAST::COperator *node, ILoopifyCallback &callback);
};

std::shared_ptr<IOp> makeop_reduce1dim(ScalarOperators::CBinaryOp *op, exp_ptr init, dim_t dim);
std::shared_ptr<MatrixAST::COperator> makeop_reduce1dim(const MatrixAST::CPos &pos,
                                                        ScalarOperators::CBinaryOp *op,
                                                        exp_ptr init, exp_ptr operand, dim_t dim);
// The operands joined as a balanced tree; the list must not be empty.
exp_ptr makeop_scalar_reducevec(const MatrixAST::CPos &pos, ScalarOperators::CBinaryOp *op,
                                const std::vector<exp_ptr> &list);
// The same; an empty list gives the constant
// `value` of `type`, or `e` converted to `type`.
exp_ptr makeop_scalar_reducevec(const MatrixAST::CPos &pos, ScalarOperators::CBinaryOp *op,
                                const std::vector<exp_ptr> &list, int32_t value,
                                const CDataType &type);
exp_ptr makeop_scalar_reducevec(const MatrixAST::CPos &pos, ScalarOperators::CBinaryOp *op,
                                const std::vector<exp_ptr> &list, exp_ptr e, const CDataType &type);

// Cancels one pair of equal terms of a sum, a difference or a comparison
// (read as a - b against 0); true when it did. `allowed`, when given, is
// asked only once the sum has a subtracted term at all: the range check it
// stands for reads the whole sum, as the pairing does, which at every level
// of a long chain of additions would make the chain's cost quadratic.
// `options`, when given, carries the folding walk's last sum of added terms.
bool OptimizePlusMinus(MatrixAST::COperator *node, ScalarOperators::CBinaryOp *op,
                       bool (*allowed)(MatrixAST::COperator *,
                                       ScalarOperators::CBinaryOp *) = nullptr,
                       const SConstPropagationOptions *options = nullptr);

} // namespace MatrixOperators
