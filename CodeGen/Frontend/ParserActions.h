// What the grammar actions build that the intermediate representation does
// not provide yet: the operator and constant factories with their final
// signatures, and the few node classes they need. Once the operator library
// and the remaining node classes exist, only this file pair changes: each
// body becomes the call of the real factory.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/Ops/OpPermute.h"
#include "CodeGen/Ops/OpMatrixProduct.h"

namespace MatrixAST {
class CFunction;

std::shared_ptr<CAssignStatement> make_assignstatement(const CPos &pos,
                                                       std::shared_ptr<CExpression> left,
                                                       std::shared_ptr<CExpression> right,
                                                       bool print);
// Appends the statements of block to the function's body.
void addStatements(CFunction &f, CBlock &block);

} // namespace MatrixAST

// The scalar operators the grammar names. They stand for the singletons of
// the scalar operator library.
namespace ParserActions {
enum EScalarOp {
  Identical,
  Negate,
  LogicalNot,
  Conj,
  Add,
  Sub,
  Mul,
  DivRound,
  Pow,
  Equal,
  NotEqual,
  Less,
  Greater,
  LessEqual,
  GreaterEqual,
  LogicalOrStrict,
  LogicalAndStrict,
  LogicalOrSC,
  LogicalAndSC,
  DivTrunc,
};
// The name of the scalar operator in the operator table.
const char *getScalarOpName(EScalarOp op);
// A numeric literal ("D" or "d" may write the exponent), of any length: the
// constant sits on the literal's last character, inside a matrix at pos.
std::shared_ptr<MatrixAST::CExpression> makeNumericLiteral(const MatrixAST::CPos &pos,
                                                           std::string text, bool imaginary);
// Unary plus: unlike the identity of parentheses, +true is a double.
std::shared_ptr<MatrixAST::CExpression> makeUnaryPlus(const MatrixAST::CPos &pos,
                                                      std::shared_ptr<MatrixAST::CExpression> a);
} // namespace ParserActions

namespace MatrixOperators {
using ExpPtr = std::shared_ptr<MatrixAST::CExpression>;
ExpPtr makeop_comp_unary(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a);
ExpPtr makeop_comp_binary(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a,
                          ExpPtr b);
ExpPtr makeop_binary_shortcircuit(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a,
                                  ExpPtr b);
} // namespace MatrixOperators
