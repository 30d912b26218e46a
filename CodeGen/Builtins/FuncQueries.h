// Operator classes of the size and data-type query built-ins: the fields
// their builders set. Their rules come with the query built-ins.
#pragma once

#include <cstdint>
#include <string>

#include "CodeGen/Builtins/FuncPending.h"

namespace ScalarOperators {
class CBinaryOp;
}

// size(x) and size(x, d).
class CFunc_Size : public TFuncClone<CFunc_Size, CFunc_Pending> {
public:
  bool Flag = false;
  dim_t Dim = -1;
  CFunc_Size(std::string funcName, bool flag, dim_t dim)
      : TFuncClone(OpType_2, std::move(funcName)), Flag(flag), Dim(dim) {}
};

class CFunc_NDim : public TFuncClone<CFunc_NDim, CFunc_Pending> {
public:
  explicit CFunc_NDim(std::string funcName) : TFuncClone(OpType_2, std::move(funcName)) {}
};

// The extents joined by a scalar operator: the largest, or their product.
class CFunc_ReduceSize : public TFuncClone<CFunc_ReduceSize, CFunc_Pending> {
public:
  ScalarOperators::CBinaryOp *Op;
  CFunc_ReduceSize(std::string funcName, ScalarOperators::CBinaryOp *op)
      : TFuncClone(OpType_2, std::move(funcName)), Op(op) {}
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
