// Cast insertion: every operand, assigned value and variable read gets the
// type its use needs, through explicit casts and real-to-complex steps.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/Types/DataType.h"

namespace MatrixAST {
class CColonVector;
class CExpression;
class COperator;
class CParameterExpression;
class CStatement;
} // namespace MatrixAST

class CPassDataType_InsertCast : public CPassFunc {
public:
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};

class CVisitor_DataType_InsertCast : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CFunction> Function;

  // Formats end its walk: one without size expression is not even visited.
  explicit CVisitor_DataType_InsertCast(std::shared_ptr<MatrixAST::CFunction> func)
      : Function(std::move(func)) {
    SkipBareFormats = true;
  }

  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
  void calcDataType(std::shared_ptr<MatrixAST::CNode> &slot,
                    const std::shared_ptr<MatrixAST::CExpression> &e);
  std::shared_ptr<MatrixAST::CExpression>
  calcDataType_Operator(const std::shared_ptr<MatrixAST::COperator> &op);
  // The value of e converted from one type to another.
  std::shared_ptr<MatrixAST::CExpression> insertConv(std::shared_ptr<MatrixAST::CExpression> e,
                                                     const CDataType &from, const CDataType &to);
  std::shared_ptr<MatrixAST::CExpression>
  insertComplexConv(std::shared_ptr<MatrixAST::CExpression> e);
  // A call's output written to a place whose variable has another type:
  // the call writes a temporary, converted into the place after the call.
  void convertOutput(const std::shared_ptr<MatrixAST::CParameterExpression> &p);
  // Places the statements that the conversions through temporaries need;
  // the walk over the function ends first, so that it never meets them.
  void finish();
  // Some conversion waits for finish to place its statements.
  bool hasPendingStatements() const { return !m_After.empty(); }

private:
  // The stop of a range of whole numbers made whole before its conversion
  // to the integer type `to`.
  void wholeStop(MatrixAST::CColonVector &cv, const CDataType &to);
  // The conversion without the temporary for a place that takes no node.
  std::shared_ptr<MatrixAST::CExpression> buildConv(std::shared_ptr<MatrixAST::CExpression> e,
                                                    const CDataType &from, const CDataType &to);
  std::shared_ptr<MatrixAST::CExpression>
  convThroughTemp(const std::shared_ptr<MatrixAST::CExpression> &e, const CDataType &from,
                  const CDataType &to);

  // Statements to put after another one, in this order.
  std::vector<
      std::pair<std::shared_ptr<MatrixAST::CStatement>, std::shared_ptr<MatrixAST::CStatement>>>
      m_After;
};
