// The frame of the built-in operator classes: the base with the built-in's
// name, the base of built-ins replaced before loop generation, and the
// check that a pragma argument is a constant size or range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CodeGen/Ops/Op.h"

namespace MatrixAST {
class CExpression;
class CNode;
} // namespace MatrixAST

namespace CalcFormat {
class ICalcFormat;
} // namespace CalcFormat

class CFunc : public MatrixOperators::COp {
public:
  // The built-in's name as called; "$funcname" of its diagnostics.
  std::string name;

  CFunc(EOpType kind, std::string funcName) : COp(kind), name(std::move(funcName)) {
    OpName = "func_" + name;
  }
  CFunc(const CFunc &) = default;

  // The constant child `index` stands for, possibly after constant
  // propagation of a copy; raises E00027 otherwise.
  std::shared_ptr<MatrixAST::CExpression>
  GetParameterConst(int index, MatrixAST::plain_ptr<MatrixAST::COperator> op);
};

// The extent that a count read at run time gives: its whole part, and none
// for a negative count or NaN.
std::shared_ptr<MatrixAST::CExpression> makeCountExtent(const MatrixAST::CPos &pos,
                                                        std::shared_ptr<MatrixAST::CExpression> v);

// The extent that count argument `paramNo` (zero-based) gives, from its
// constant or its value range: its whole part, none for a negative count;
// NaN or a count past the index type raises E00028 for it.
CSizeInterval argumentExtent(CalcFormat::ICalcFormat &calc, MatrixAST::CExpression *arg,
                             const std::string &func, size_t paramNo);

// Built-ins that constant propagation or the size phase replace by ordinary
// expressions; reaching the end of the size phase or loop generation is a
// fault.
class CFunc_ReplaceInCalcSize : public CFunc {
public:
  explicit CFunc_ReplaceInCalcSize(std::string funcName) : CFunc(OpType_1, std::move(funcName)) {}

  bool ConstPropagation(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, MatrixOperators::exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  void LoopifyChild(MatrixOperators::exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                    size_t index, MatrixOperators::exp_list &indices,
                    ILoopifyCallback &callback) override;
};

// Stands for the size that argument `paramIndex` of a built-in denotes; it
// becomes an interval node once the argument is a constant or a constant
// range.
class COp_ParamSize : public MatrixOperators::COp {
public:
  std::string funcName;
  uint64_t paramIndex = 0;

  COp_ParamSize(std::string func, uint64_t index)
      : COp(OpType_1), funcName(std::move(func)), paramIndex(index) {
    OpName = "ParamSize<" + funcName + ">";
  }

  // Replaces `node` by the interval; false (after E00047 with `raise`) when
  // the argument is not constant.
  bool Calculate(std::shared_ptr<MatrixAST::CFunction> func, MatrixOperators::exp_ptr &node,
                 MatrixAST::plain_ptr<MatrixAST::COperator> op, bool raise);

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
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
};

// cloneOp of a class whose fields copy as they are.
template <class T, class Base> class TFuncClone : public Base {
public:
  using Base::Base;
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override {
    return MatrixOperators::make_op<T>(static_cast<const T &>(*this));
  }
};
