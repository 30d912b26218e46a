// Stop-gaps with their final signatures for services that other operator and
// IR work brings: the constant evaluation of the scalar operators, complex
// constants, the node's own constant propagation and the factories of the
// cast, scalarize and reduction operators. Their bodies do the least that
// the scalar operator nodes need; the owners replace them.
#pragma once

#include <complex>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "CodeGen/IR/MatrixAST_Pos.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/DataType.h"

namespace MatrixAST {
class CExpression;
class CConstantReal;
class COperator;
} // namespace MatrixAST

namespace MatrixOperators {

using MatrixAST::CExpression;
using MatrixAST::CPos;

CDataType boolType();

// The folded constant through the operator table's Eval, or null.
std::shared_ptr<CExpression> scalarEval(const ScalarOperators::CUnaryOp *op, const CPos &pos,
                                        std::shared_ptr<MatrixAST::CConstantReal> a,
                                        MatrixAST::ELanguage lang);
std::shared_ptr<CExpression> scalarEval(const ScalarOperators::CBinaryOp *op, const CPos &pos,
                                        std::shared_ptr<MatrixAST::CConstantReal> a,
                                        std::shared_ptr<MatrixAST::CConstantReal> b,
                                        MatrixAST::ELanguage lang);

// Complex constants: whether e is one, and its value. There is no complex
// constant node yet, so nothing is one.
bool isComplexConstant(const CExpression *e);
std::complex<double> complexConstantValue(const CExpression *e);
// A complex constant node of the value, or null while there is no such node.
std::shared_ptr<CExpression> makeComplexConstant(const CPos &pos, double re, double im);
// The complex evaluation of the operator, or null.
std::shared_ptr<CExpression> scalarEvalComplex(const ScalarOperators::CBinaryOp *op,
                                               const CPos &pos, const CExpression *a,
                                               const CExpression *b, MatrixAST::ELanguage lang);
std::shared_ptr<CExpression> scalarEvalComplex(const ScalarOperators::CUnaryOp *op, const CPos &pos,
                                               const CExpression *a, MatrixAST::ELanguage lang);

// COperator::ConstPropagation(language): the node folded or simplified, or
// the node itself.
std::shared_ptr<CExpression> constPropagateNode(std::shared_ptr<MatrixAST::COperator> node,
                                                MatrixAST::ELanguage lang);

// ---- Factories of the cast, scalarize and reduction operators ----
std::shared_ptr<MatrixAST::COperator> makeop_typecast(const CPos &pos,
                                                      std::shared_ptr<CExpression> a, CDataType dt,
                                                      ScalarOperators::ECastRound round);
std::shared_ptr<MatrixAST::COperator> makeop_typecast(std::shared_ptr<CExpression> a, CDataType dt,
                                                      ScalarOperators::ECastRound round);
// The target type and rounding of a type-cast node.
std::optional<std::pair<CDataType, ScalarOperators::ECastRound>>
isop_typecast(const CExpression *e);
// The operand used by its first element.
std::shared_ptr<CExpression> makeop_scalarize_check(std::shared_ptr<CExpression> a);
// The operands joined by the operator as a balanced tree; the list must not be empty.
std::shared_ptr<CExpression>
makeop_scalar_reducevec(const CPos &pos, ScalarOperators::CBinaryOp *op,
                        const std::vector<std::shared_ptr<CExpression>> &list);

} // namespace MatrixOperators
