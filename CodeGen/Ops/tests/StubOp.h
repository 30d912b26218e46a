// An operation for the tests that build operator nodes of their own: the
// type of its first operand, no size, no range and no folding. A test
// overrides only what it probes.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"

namespace OpTestUtil {

class CStubOp : public MatrixOperators::COp {
public:
  explicit CStubOp(const char *name, EOpType kind = OpType_NoComplexity) : COp(kind) {
    OpName = name;
  }
  void Init(MatrixAST::COperator *) override {}
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &types, MatrixAST::COperator *,
                         MatrixAST::ELanguage) override {
    return types.empty() ? CDataType() : types.front();
  }
  void CalcSize(MatrixAST::COperator *, CalcFormat::ICalcSize &) override {}
  CValRange CalcValRange(MatrixAST::COperator *, CalcFormat::ICalcValRange &) override {
    return {};
  }
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction>,
                    std::shared_ptr<MatrixAST::CExpression> &, MatrixAST::COperator *) override {}
  bool ConstPropagation(std::shared_ptr<MatrixAST::CExpression> &,
                        std::shared_ptr<MatrixAST::COperator>,
                        const SConstPropagationOptions &) override {
    return false;
  }
};

} // namespace OpTestUtil
