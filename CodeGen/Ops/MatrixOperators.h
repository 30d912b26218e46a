// Matrix operator interface and the operator factories used by the driver.
// The factories build plain operator nodes; folding and simplification come
// with the operator library.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/ScalarOperators.h"

namespace MatrixOperators {

// Element-wise binary operation of a scalar operator. Its rules come with
// the operator library.
class COpComponentBinary final : public COp {
public:
  ScalarOperators::CBinaryOp *Op;
  int ScalarMode = 0;
  explicit COpComponentBinary(ScalarOperators::CBinaryOp *op) : COp(OpType_3), Op(op) {
    OpName = "Comp(" + op->Name + ")";
  }
  std::shared_ptr<IOp> cloneOp() const override {
    return std::make_shared<COpComponentBinary>(*this);
  }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
};

std::shared_ptr<MatrixAST::COperator> makeop_comp_binary(const MatrixAST::CPos &pos,
                                                         ScalarOperators::CBinaryOp *op,
                                                         std::shared_ptr<MatrixAST::CExpression> a,
                                                         std::shared_ptr<MatrixAST::CExpression> b);

// The scalar operator of an element-wise binary node, or null.
ScalarOperators::CBinaryOp *getCompBinaryOp(const MatrixAST::CExpression *e);

// An operator node of the scalar inline-if operator.
bool isop_inlineif(MatrixAST::plain_ptr<MatrixAST::CExpression> e);

// Splits a sum into the terms added and the terms subtracted.
void GetPlusMinusMap(std::shared_ptr<MatrixAST::CExpression> e,
                     std::list<std::shared_ptr<MatrixAST::CExpression>> &added,
                     std::list<std::shared_ptr<MatrixAST::CExpression>> &subtracted);

} // namespace MatrixOperators

#include "CodeGen/Ops/MatrixOperatorsFactories.h"
