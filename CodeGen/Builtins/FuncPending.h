// Built-in operator classes whose rules come with their own built-ins: the
// node is built now, and the rule operations that the frame leaves open stop
// the compiler with an internal "not yet" until then.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Builtins/Func.h"

class CFunc_Pending : public CFunc {
public:
  using CFunc::CFunc;
  using COp::CalcDataType;
  // Unknown: building the node already asks.
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
};

class CFunc_ReplacePending : public CFunc_ReplaceInCalcSize {
public:
  using CFunc_ReplaceInCalcSize::CFunc_ReplaceInCalcSize;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
};

// cloneOp of a class whose fields copy as they are.
template <class T, class Base> class TFuncClone : public Base {
public:
  using Base::Base;
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override {
    return MatrixOperators::make_op<T>(static_cast<const T &>(*this));
  }
};
