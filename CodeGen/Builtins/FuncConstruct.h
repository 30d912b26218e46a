// Operator classes of the construction and reduction built-ins: the fields
// their builders set. Their rules come with those built-ins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CodeGen/Builtins/Func.h"

namespace ScalarOperators {
class CBinaryOp;
}

namespace CalcFormat {
class ICalcFormat;
enum EStrict : int32_t;
} // namespace CalcFormat

// zeros, ones, rand, randi, eye: the fill value is operator parameter 0,
// the children are the size arguments.
class CFunc_MatrixConstruct : public TFuncClone<CFunc_MatrixConstruct, CFunc> {
public:
  MatrixAST::ELanguage Language;
  CFunc_MatrixConstruct(std::string funcName, MatrixAST::ELanguage lang)
      : TFuncClone(OpType_2, std::move(funcName)), Language(lang) {}

  // A trailing class name or "like" prototype (MATLAB) becomes a cast of
  // the fill value.
  void Init(MatrixAST::COperator *node) override;
  // y where `e` is ones(size(y)) or a like construction of size(y): the
  // shape follows y's extents one by one, so y is read past the argument.
  static MatrixAST::CExpression *shapeSource(MatrixAST::CExpression *e);
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  CDataType CalcDataType(MatrixAST::COperator *node, CalcFormat::ICalcDataType &calc) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  // A construction of constant size becomes the fill value over that size.
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
};

// n points from a to b; one point is b, fewer than one none.
class CFunc_LinSpace : public TFuncClone<CFunc_LinSpace, CFunc> {
public:
  explicit CFunc_LinSpace(std::string funcName) : TFuncClone(OpType_2, std::move(funcName)) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
};

// The Toeplitz matrix of a first column and a first row, or the Hermitian
// one of a first row alone.
class CFunc_Toeplitz : public TFuncClone<CFunc_Toeplitz, CFunc> {
public:
  explicit CFunc_Toeplitz(std::string funcName) : TFuncClone(OpType_3, std::move(funcName)) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  int Loopify_GetChildExecCount(size_t index) override;
};

// A reduction along a dimension, from an initial value. It stands in for
// the reduction operator until the dimension is known and then replaces
// itself by it.
class CFunc_ReduceDim : public CFunc_ReplaceInCalcSize {
public:
  // 1: the result is double unless the reduction's own type is floating
  // point; 0: the reduction's type.
  enum EOutType : int32_t { OutType_Native = 0, OutType_Double = 1 };

  ScalarOperators::CBinaryOp *Op;
  std::shared_ptr<MatrixAST::CExpression> Init;
  MatrixAST::ELanguage Language;
  EOutType OutType;

  // Scilab always keeps the reduction's type.
  CFunc_ReduceDim(std::string funcName, ScalarOperators::CBinaryOp *op,
                  std::shared_ptr<MatrixAST::CExpression> init, MatrixAST::ELanguage lang,
                  EOutType outType)
      : CFunc_ReplaceInCalcSize(std::move(funcName)), Op(op), Init(std::move(init)), Language(lang),
        OutType(lang == MatrixAST::Language_Scilab ? OutType_Native : outType) {}
  // The copy owns its own initial value.
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override;

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;

  // The reduction operator the call stands for, or null while its
  // dimension is not known.
  std::shared_ptr<MatrixOperators::IOp> GetReplaceOperator(MatrixAST::COperator *node,
                                                           CalcFormat::ICalcFormat &calc,
                                                           CalcFormat::EStrict strict);
  // The operand converted to the node's data type, itself when it has it.
  std::shared_ptr<MatrixAST::CExpression> getChildCast(MatrixAST::COperator *node,
                                                       MatrixAST::ELanguage lang);

private:
  // Replaces the node by its reduction; false while the dimension is not
  // known (after the diagnostics that `strict` asks for).
  bool replace(MatrixOperators::exp_ptr &slot, MatrixAST::COperator *node,
               std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::ELanguage lang,
               CalcFormat::EStrict strict);
};
