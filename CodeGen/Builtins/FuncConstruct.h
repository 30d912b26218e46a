// Operator classes of the construction and reduction built-ins: the fields
// their builders set. Their rules come with those built-ins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CodeGen/Builtins/FuncPending.h"

namespace ScalarOperators {
class CBinaryOp;
}

// zeros, ones, rand, randi, eye: the fill value is operator parameter 0.
class CFunc_MatrixConstruct : public TFuncClone<CFunc_MatrixConstruct, CFunc_Pending> {
public:
  MatrixAST::ELanguage Language;
  CFunc_MatrixConstruct(std::string funcName, MatrixAST::ELanguage lang)
      : TFuncClone(OpType_2, std::move(funcName)), Language(lang) {}
};

class CFunc_LinSpace : public TFuncClone<CFunc_LinSpace, CFunc_Pending> {
public:
  explicit CFunc_LinSpace(std::string funcName) : TFuncClone(OpType_2, std::move(funcName)) {}
};

class CFunc_Toeplitz : public TFuncClone<CFunc_Toeplitz, CFunc_Pending> {
public:
  explicit CFunc_Toeplitz(std::string funcName) : TFuncClone(OpType_3, std::move(funcName)) {}
};

// A reduction along a dimension, from an initial value.
class CFunc_ReduceDim : public CFunc_ReplacePending {
public:
  // 1: a sum accumulated in double, 0: in the operand's type.
  enum EOutType : int32_t { OutType_Native = 0, OutType_Double = 1 };

  ScalarOperators::CBinaryOp *Op;
  std::shared_ptr<MatrixAST::CExpression> Init;
  MatrixAST::ELanguage Language;
  EOutType OutType;

  // Scilab always accumulates in the operand's type.
  CFunc_ReduceDim(std::string funcName, ScalarOperators::CBinaryOp *op,
                  std::shared_ptr<MatrixAST::CExpression> init, MatrixAST::ELanguage lang,
                  EOutType outType)
      : CFunc_ReplacePending(std::move(funcName)), Op(op), Init(std::move(init)), Language(lang),
        OutType(lang == MatrixAST::Language_Scilab ? OutType_Native : outType) {}
  // The copy owns its own initial value.
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override;
};
