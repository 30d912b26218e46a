// Operator classes of the size and data-type query built-ins: they answer
// from the operand's shape or type, fold when that is known and otherwise
// lower to comparisons of the run-time extents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "CodeGen/Builtins/Func.h"

namespace ScalarOperators {
class CBinaryOp;
}

namespace CalcFormat {
class ICalcFormat;
enum EStrict : int32_t;
} // namespace CalcFormat

// size(x) and size(x, d). The operand is never evaluated: its extents are.
class CFunc_Size : public TFuncClone<CFunc_Size, CFunc> {
public:
  // The call has a dimension argument (set by Init).
  bool Flag = false;
  // The queried dimension from 0, settled at the end of the size phase.
  dim_t Dim = -1;
  // Called from Scilab, where letters name dimensions.
  bool Scilab = false;
  CFunc_Size(std::string funcName, bool flag, dim_t dim)
      : TFuncClone(OpType_2, std::move(funcName)), Flag(flag), Dim(dim) {}

  void Init(MatrixAST::COperator *node) override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation_IgnoreChild(size_t index) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  int Loopify_GetChildExecCount(size_t index) override;

  // Scilab's "*": the number of elements in place of one extent.
  static constexpr dim_t AllElements = -2;

  // The queried dimension: -1 for all, AllElements for Scilab's "*",
  // nothing while the dimension argument is not constant or names none.
  std::optional<dim_t> getSizeDim(MatrixAST::COperator *node, CalcFormat::ICalcFormat &calc);
};

// ndims(x): from the operand's shape, trailing extents of 1 not counted.
class CFunc_NDim : public TFuncClone<CFunc_NDim, CFunc> {
public:
  explicit CFunc_NDim(std::string funcName) : TFuncClone(OpType_2, std::move(funcName)) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation_IgnoreChild(size_t index) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  int Loopify_GetChildExecCount(size_t index) override;
};

// The extents joined by a scalar operator: the largest, or their product.
class CFunc_ReduceSize : public TFuncClone<CFunc_ReduceSize, CFunc> {
public:
  ScalarOperators::CBinaryOp *Op;
  CFunc_ReduceSize(std::string funcName, ScalarOperators::CBinaryOp *op)
      : TFuncClone(OpType_2, std::move(funcName)), Op(op) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation_IgnoreChild(size_t index) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  int Loopify_GetChildExecCount(size_t index) override;
};

// One of the shape tests (row, column, matrix, vector, scalar, empty) as a
// pattern over the extents.
class CFunc_IsSize : public TFuncClone<CFunc_IsSize, CFunc> {
public:
  // The pattern of one test for n dimensions. A dimension takes part in
  // `Equal` unless its entry is -1, in the count of `Differ` unless its
  // entry is -1.
  struct SCompare {
    std::vector<int64_t> Equal;
    // The Equal conditions are or-ed instead of and-ed.
    bool AnyEqual = false;
    std::vector<int64_t> Differ;
    // The count of differing extents is at most DifferCount, else exactly.
    bool AtMost = false;
    int32_t DifferCount = 0;
  };

  int32_t Test;
  CFunc_IsSize(std::string funcName, int32_t test)
      : TFuncClone(OpType_3, std::move(funcName)), Test(test) {}

  SCompare getCompare(dim_t n) const;

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  // Folds once the extents decide the pattern.
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  // The pattern as comparisons of the run-time extents.
  void Loopify(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
               MatrixOperators::exp_list &indices, std::shared_ptr<MatrixAST::CFunction> f,
               ILoopifyCallback &callback) override;
  MatrixOperators::exp_ptr LoopifySize(MatrixOperators::exp_ptr &slot,
                                       std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                                       ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  // The lowering reads the extents only.
  int Loopify_GetChildExecCount(size_t index) override;
};

// MATLAB's first dimension whose extent is not 1, counted from 1.
class CFunc_FirstNonSingletonDim
    : public TFuncClone<CFunc_FirstNonSingletonDim, CFunc_ReplaceInCalcSize> {
public:
  using TFuncClone::TFuncClone;

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  bool ConstPropagation_IgnoreChild(size_t index) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;

private:
  // `taken`, when given, receives the dimension the node was replaced by.
  bool replace(MatrixOperators::exp_ptr &slot, MatrixAST::COperator *node,
               std::shared_ptr<MatrixAST::CFunction> f, CalcFormat::EStrict strict,
               dim_t *taken = nullptr);
};

// zqv_submatrixdim(x, d, idx): x indexed with idx along dimension d and
// fully along all others.
class CFunc_SubMatrixDim : public TFuncClone<CFunc_SubMatrixDim, CFunc_ReplaceInCalcSize> {
public:
  using TFuncClone::TFuncClone;

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;

  // The zero-based dimension; nothing while it is not a constant from 1
  // to 31 (E00027 with `raise`).
  std::optional<dim_t> getDimension(MatrixAST::COperator *node, CalcFormat::ICalcFormat &calc,
                                    bool raise);

private:
  bool replace(MatrixOperators::exp_ptr &slot, MatrixAST::COperator *node,
               std::shared_ptr<MatrixAST::CFunction> f, bool raise);
};

// A class pattern: kind 0 and -1 mean any.
class CFunc_IsDataType : public TFuncClone<CFunc_IsDataType, CFunc_ReplaceInCalcSize> {
public:
  int32_t Kind = 0, Width = -1, Unsigned = -1, Complex = -1;
  CFunc_IsDataType(std::string funcName, int32_t kind, int32_t width, int32_t isUnsigned,
                   int32_t complex)
      : TFuncClone(std::move(funcName)), Kind(kind), Width(width), Unsigned(isUnsigned),
        Complex(complex) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
};

// class(x) and typeof(x): the class name as a character row.
class CFunc_DataTypeName : public TFuncClone<CFunc_DataTypeName, CFunc_ReplaceInCalcSize> {
public:
  using TFuncClone::TFuncClone;

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
};

// isa(x, class): the type tested for.
class CFunc_DataTypeCheck : public TFuncClone<CFunc_DataTypeCheck, CFunc_ReplaceInCalcSize> {
public:
  CDataType Tested;
  CFunc_DataTypeCheck(std::string funcName, CDataType tested)
      : TFuncClone(std::move(funcName)), Tested(tested) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
};

// "min" or "max" of a data type; the lattice propagation folds it.
class CFunc_DataTypeInfo : public TFuncClone<CFunc_DataTypeInfo, CFunc_ReplaceInCalcSize> {
public:
  std::string Which;
  CFunc_DataTypeInfo(std::string funcName, std::string which)
      : TFuncClone(std::move(funcName)), Which(std::move(which)) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
};

// The class-name argument of a cast: stands for an empty value of the
// named type.
class CFunc_ClassName : public TFuncClone<CFunc_ClassName, CFunc_ReplaceInCalcSize> {
public:
  int32_t ParamIndex;
  std::string FuncName;
  CFunc_ClassName(std::string name, int32_t paramIndex, std::string funcName)
      : TFuncClone(std::move(name)), ParamIndex(paramIndex), FuncName(std::move(funcName)) {}

  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  CDataType CalcDataType(MatrixAST::COperator *node, CalcFormat::ICalcDataType &calc) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
};
