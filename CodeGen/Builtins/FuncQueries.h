// Operator classes of the size and data-type query built-ins. The rules of
// "size", "length" and "numel" are here; the others come with their
// built-ins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CodeGen/Builtins/FuncPending.h"

namespace ScalarOperators {
class CBinaryOp;
}

namespace CalcFormat {
class ICalcFormat;
} // namespace CalcFormat

// size(x) and size(x, d). The operand is never evaluated: its extents are.
class CFunc_Size : public TFuncClone<CFunc_Size, CFunc> {
public:
  // The call has a dimension argument (set by Init).
  bool Flag = false;
  // The queried dimension from 0, settled at the end of the size phase.
  dim_t Dim = -1;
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

  // The queried dimension: -1 for all, nothing while the dimension
  // argument is not constant.
  std::optional<dim_t> getSizeDim(MatrixAST::COperator *node, CalcFormat::ICalcFormat &calc);
};

class CFunc_NDim : public TFuncClone<CFunc_NDim, CFunc_Pending> {
public:
  explicit CFunc_NDim(std::string funcName) : TFuncClone(OpType_2, std::move(funcName)) {}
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

// One of the shape tests (row, column, matrix, vector, scalar, empty).
class CFunc_IsSize : public TFuncClone<CFunc_IsSize, CFunc_Pending> {
public:
  int32_t Test;
  CFunc_IsSize(std::string funcName, int32_t test)
      : TFuncClone(OpType_3, std::move(funcName)), Test(test) {}
};

class CFunc_FirstNonSingletonDim
    : public TFuncClone<CFunc_FirstNonSingletonDim, CFunc_ReplacePending> {
public:
  using TFuncClone::TFuncClone;
};

class CFunc_SubMatrixDim : public TFuncClone<CFunc_SubMatrixDim, CFunc_ReplacePending> {
public:
  using TFuncClone::TFuncClone;
};

// A class pattern: kind 0 and -1 mean any.
class CFunc_IsDataType : public TFuncClone<CFunc_IsDataType, CFunc_ReplacePending> {
public:
  int32_t Kind = 0, Width = -1, Unsigned = -1, Complex = -1;
  CFunc_IsDataType(std::string funcName, int32_t kind, int32_t width, int32_t isUnsigned,
                   int32_t complex)
      : TFuncClone(std::move(funcName)), Kind(kind), Width(width), Unsigned(isUnsigned),
        Complex(complex) {}
};

class CFunc_DataTypeName : public TFuncClone<CFunc_DataTypeName, CFunc_ReplacePending> {
public:
  using TFuncClone::TFuncClone;
};

// isa(x, class): the type tested for (kind 0 for an unknown class name).
class CFunc_DataTypeCheck : public TFuncClone<CFunc_DataTypeCheck, CFunc_ReplacePending> {
public:
  CDataType Tested;
  CFunc_DataTypeCheck(std::string funcName, CDataType tested)
      : TFuncClone(std::move(funcName)), Tested(tested) {}
};

// "min" or "max" of a data type.
class CFunc_DataTypeInfo : public TFuncClone<CFunc_DataTypeInfo, CFunc_ReplacePending> {
public:
  std::string Which;
  CFunc_DataTypeInfo(std::string funcName, std::string which)
      : TFuncClone(std::move(funcName)), Which(std::move(which)) {}
};
