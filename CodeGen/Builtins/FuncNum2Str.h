// The operator class of the number-to-text built-in; the display's is
// CFunc_Disp (Func_Disp.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Builtins/Func.h"

namespace MatrixAST {
class CAssignStatement;
class CFunction;
class CVariable;
} // namespace MatrixAST

// One scalar as MATLAB's text without blanks, written by sprintf at run
// time; the text's length is the extent of the result's columns.
class CFunc_Num2Str : public CFunc {
public:
  // Shared by the clones: the first size or value request of any of them
  // creates "len" in the function being lowered.
  std::shared_ptr<std::shared_ptr<MatrixAST::CVariable>> LenVar;
  // The longest text of the operand's type; the buffer holds one more.
  int32_t MaxLen = 47;

  CFunc_Num2Str()
      : CFunc(OpType_2, "num2str"),
        LenVar(std::make_shared<std::shared_ptr<MatrixAST::CVariable>>()) {}

  // The longest text that a value of `dt` converts to.
  static int32_t maxTextLength(const CDataType &dt);

  std::shared_ptr<MatrixAST::CVariable> getLenVar(const MatrixAST::CPos &pos,
                                                  std::shared_ptr<MatrixAST::CFunction> f);
  // The assignment of sprintf(buffer, format, args...) to the length.
  static std::shared_ptr<MatrixAST::CAssignStatement>
  make_sprintf(const MatrixAST::CPos &pos, std::shared_ptr<MatrixAST::CVariable> len,
               std::shared_ptr<MatrixAST::CVariable> buffer, const std::string &format,
               const std::vector<MatrixOperators::exp_ptr> &args);

  void Init(MatrixAST::COperator *node) override;
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  // An operand that the size phase left possibly larger than 1x1.
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  MatrixAST::ESideEffects GetSideEffects() override;
};
