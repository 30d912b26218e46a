// Matrix operator interface and the operator factories used by the driver.
// The factories build plain operator nodes; folding and simplification come
// with the operator library.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/ScalarOperators.h"

namespace MatrixOperators {

class IOp {
public:
  std::string Name;
  virtual ~IOp() = default;
  virtual std::shared_ptr<IOp> clone() const = 0;
};

// Element-wise binary operation of a scalar operator.
class COpComponentBinary : public IOp {
public:
  ScalarOperators::CBinaryOp *Op;
  int ScalarMode = 0;
  explicit COpComponentBinary(ScalarOperators::CBinaryOp *op) : Op(op) {
    Name = "Comp(" + op->Name + ")";
  }
  std::shared_ptr<IOp> clone() const override {
    return std::make_shared<COpComponentBinary>(*this);
  }
};

std::shared_ptr<MatrixAST::COperator> makeop_comp_binary(const MatrixAST::CPos &pos,
                                                         ScalarOperators::CBinaryOp *op,
                                                         std::shared_ptr<MatrixAST::CExpression> a,
                                                         std::shared_ptr<MatrixAST::CExpression> b);

// The scalar operator of an element-wise binary node, or null.
ScalarOperators::CBinaryOp *getCompBinaryOp(const MatrixAST::CExpression *e);

// Splits a sum into the terms added and the terms subtracted.
void GetPlusMinusMap(std::shared_ptr<MatrixAST::CExpression> e,
                     std::list<std::shared_ptr<MatrixAST::CExpression>> &added,
                     std::list<std::shared_ptr<MatrixAST::CExpression>> &subtracted);

} // namespace MatrixOperators
