// Conversion of a value to another data type, and the conversion to the type
// of a second operand that is settled later.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/ScalarOperators.h"

namespace MatrixOperators {

// Converts its one operand (every element of a matrix) to `DataType`.
class COpTypeCast final : public COp {
public:
  CDataType DataType;
  ScalarOperators::ECastRound CastRound;

  COpTypeCast(const CDataType &dt, ScalarOperators::ECastRound round);
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  // The range rule shared with the cast to another operand's type.
  static CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc,
                                const CDataType &dt, ScalarOperators::ECastRound round);
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                     std::vector<std::shared_ptr<SOutToken>> &operands) override;
  void COutput_ScalarOpDeps(MatrixAST::COperator *node,
                            std::list<ScalarOperators::SGenerateFuncDep> &deps) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;

  // Operand range [lo, hi] converted to an integer `dt` in `lang`: the
  // rounded bounds, or the target's whole range where Scilab wraps around.
  static CValRange castRange(const CValRange &operand, const CDataType &dt,
                             ScalarOperators::ECastRound round, MatrixAST::ELanguage lang);
};

// Converts operand 0 to the data type of operand 1 once that is known.
class COpTypeCastLike final : public COp {
public:
  COpTypeCastLike();
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  bool ConstPropagation_IgnoreChild(size_t index) override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                     std::vector<std::shared_ptr<SOutToken>> &operands) override;

  // Installs a plain cast to `dt` and drops the model operand.
  static void changeToTypeCast(MatrixAST::plain_ptr<MatrixAST::COperator> node, CDataType &dt);
};

std::shared_ptr<MatrixAST::COperator> makeop_typecast(const MatrixAST::CPos &pos,
                                                      std::shared_ptr<MatrixAST::CExpression> a,
                                                      CDataType dt,
                                                      ScalarOperators::ECastRound round);
std::shared_ptr<MatrixAST::COperator> makeop_typecast(std::shared_ptr<MatrixAST::CExpression> a,
                                                      CDataType dt,
                                                      ScalarOperators::ECastRound round);
// The target type and rounding of a type-cast node.
std::optional<std::pair<CDataType, ScalarOperators::ECastRound>>
isop_typecast(const MatrixAST::CExpression *e);

} // namespace MatrixOperators
