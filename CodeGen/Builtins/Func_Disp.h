// The operator behind "disp" and behind the display of a statement that no
// semicolon silences. It has no value; it prints through printf, puts and
// putchar of stdio.h with fixed conversions, so that the program's console
// text can be compared with the interpreter's.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/Ops/Op.h"

namespace MatrixAST {
class CBlock;
class CExpressionStatement;
class CVariable;
} // namespace MatrixAST

namespace MatrixFunc {

class CFunc_Disp : public MatrixOperators::COp {
public:
  // The shown variable's name; empty for an explicit "disp" call.
  std::string DisplayName;
  // The operand's type once the propagation has settled it.
  CDataType PrintType;

  explicit CFunc_Disp(std::string displayName);

  void Init(MatrixAST::COperator *node) override;
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  // Replaces the display by a lambda whose loops print the value.
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  MatrixAST::ESideEffects GetSideEffects() override;

  // The printf conversion of one value of type `dt` (its imaginary part
  // when `imag`); `outType` receives the type the value is printed as.
  static std::string getDatatypeFormatStr(const CDataType &dt, bool imag, CDataType &outType,
                                          MatrixAST::ELanguage lang);
  // The printed argument: a cast to `outType`, or 'T'/'F' for a Scilab
  // boolean.
  static MatrixOperators::exp_ptr makePrintCast(MatrixOperators::exp_ptr e,
                                                const CDataType &outType);
  // The arguments that print one value; its conversion goes to `format`.
  static MatrixOperators::exp_list makePrintParam(const CDataType &dt, MatrixOperators::exp_ptr e,
                                                  std::string &format, MatrixAST::ELanguage lang);
  // One print statement; a format that begins with a double quote is C
  // string-literal text already (it may splice format macros).
  static std::shared_ptr<MatrixAST::CExpressionStatement>
  makePrint(const MatrixAST::CPos &pos, const std::string &format,
            const MatrixOperators::exp_list &args);

  // The layout texts of the lowering. `nDims` counts the dimensions without
  // trailing singletons.
  // Whether "name = " opens the display of a value shown under `name`.
  static bool showsHeader(const std::string &name, MatrixAST::ELanguage lang, bool simulink,
                          int nDims, bool structArray);
  // The line that opens each page of a value of three or more dimensions;
  // one "%d" per page index.
  static std::string pageHeaderFormat(const std::string &name, MatrixAST::ELanguage lang,
                                      bool simulink, int nDims);
  // The extents line of a struct array, one "%d" per dimension.
  static std::string structArrayFormat(int nDims, bool hasFields);

private:
  // The line of one field of a scalar struct, at the end of `block`.
  static void appendFieldLine(MatrixAST::CBlock &block, const MatrixAST::CPos &pos,
                              const MatrixOperators::exp_ptr &structExp,
                              const std::shared_ptr<MatrixAST::CVariable> &field,
                              const MatrixOperators::exp_list &indices, MatrixAST::ELanguage lang,
                              const std::shared_ptr<MatrixAST::CFunction> &f,
                              ILoopifyCallback &callback);
};

} // namespace MatrixFunc
