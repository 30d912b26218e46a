// Matrix-algebra operators on whole operands: the matrix product, right and
// left division, the matrix power and the Kronecker product. Only the two
// products are lowered to loops; division and power survive only where they
// reduce to element-wise operations or to a chain of products.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Ops/Op.h"

namespace MatrixOperators {

// A product with an operand surely 1x1 becomes an element-wise multiplication; a true matrix
// product keeps its node until Loopify replaces it with a lambda that sums over the inner index.
class COp_MatrixMul final : public COp {
public:
  COp_MatrixMul() : COp(OpType_2) { OpName = "MatrixMul"; }
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  // The result takes A's rows and B's columns, so 2x3 times 3x4 gives 2x4. When one operand is
  // scalar, the other's size is copied instead.
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  // Gives a range only where the product acts as a scalar one. A sum can leave the range of a
  // single product: with elements up to 2 and an inner extent of 3, an entry can reach 12, not 4.
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  // Rewrites only when an operand is surely 1x1. An undecided extent returns false and leaves the
  // choice to PostCalcSize.
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  // Last point where the product can turn element-wise, and where inner extents are checked: 2x3
  // times 4x2 raises ErrorInfo_MulInconsMatrix, while extents that cannot be compared raise
  // ErrorInfo_MulConsCheck.
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  // The sum is set to 0 before the loop, so an inner extent of 0 yields 0. The base Loopify has to
  // leave the node in its slot, because the product is then built from the node's rewritten
  // children.
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  // Ten times the summed operand costs: operands of 3 and 4 give 70.
  unsigned LoopifyExpComplexity(MatrixAST::COperator *node) override;
  int Loopify_GetChildExecCount(size_t index) override;
  // Erases from the list it is given, so each operand needs its own three-entry copy.
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

// Child[0] divided by Child[1], whichever way the source wrote it.
class COp_MatrixDiv final : public COp {
public:
  COp_MatrixDiv() : COp(OpType_1) { OpName = "MatrixDiv"; }
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  // Copying the dividend's size holds because PostCalcSize refuses a divisor known not to be
  // scalar.
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  // Rounds the quotient unless the language is Scilab, even when no function is given;
  // ConstPropagation instead leaves languages other than MATLAB and Scilab alone.
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexity(MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

// Has no loop form of its own: it ends as an element-wise power, a chain of matrix products or an
// error.
class COp_MatrixPow final : public COp {
public:
  COp_MatrixPow() : COp(OpType_1) { OpName = "MatrixPow"; }
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  // Folds only when both values reduce to a single element, as 2^3 does to 8. Otherwise it still
  // returns true and sets no value.
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  // With a matrix base, A^3 becomes (A*A)*A, each further factor a clone, and A^1 is A itself. A^6
  // is left alone unless A is constant.
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  // The chain is tried before the error, so A^2 passes while A^0 and A^0.5 on a matrix base are
  // reported as unsupported.
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexity(MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

// Its name text is empty.
class COp_Kronecker final : public COp {
public:
  COp_Kronecker() : COp(OpType_3) {}
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  // Extents multiply per dimension, a missing one counting as 1: 2x3 with 4x5 gives 8x15.
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  // Each result element is one product of an A and a B element, so the scalar rule covers it
  // without any size test.
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  // With a B extent of 4, result index 7 reads A at 7/4 = 1 and B at 7%4 = 3. Both splits use the
  // same index, hence the clones.
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  int Loopify_GetChildExecCount(size_t index) override;
};

// None of the factories folds or simplifies.
std::shared_ptr<MatrixAST::COperator> makeop_matrixmul(const MatrixAST::CPos &pos, exp_ptr a,
                                                       exp_ptr b);
std::shared_ptr<MatrixAST::COperator> makeop_matrixrdiv(const MatrixAST::CPos &pos, exp_ptr a,
                                                        exp_ptr b);
// a\b is stored as b divided by a.
std::shared_ptr<MatrixAST::COperator> makeop_matrixldiv(const MatrixAST::CPos &pos, exp_ptr a,
                                                        exp_ptr b);
std::shared_ptr<MatrixAST::COperator> makeop_matrixpow(const MatrixAST::CPos &pos, exp_ptr a,
                                                       exp_ptr b);
std::shared_ptr<MatrixAST::COperator> makeop_kronecker(const MatrixAST::CPos &pos, exp_ptr a,
                                                       exp_ptr b);

} // namespace MatrixOperators
