// Stop-gaps with their final signatures for services that other operator and
// IR work brings: the constant evaluation of the scalar operators, complex
// constants and the node's own constant propagation. Their bodies do the
// least that the operator nodes need; the owners replace them.
#pragma once

#include <complex>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/DataType.h"

struct SConstPropagationOptions;

namespace MatrixAST {
class CFunction;
class CExpression;
class CConstantReal;
class CComplexConstant;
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

// Complex constants: whether e is a complex constant node, and the value of
// a complex or real constant.
bool isComplexConstant(const CExpression *e);
std::complex<double> complexConstantValue(const CExpression *e);
// A complex constant at pos whose parts are copies of re and im.
std::shared_ptr<CExpression>
makeComplexConstant(const CPos &pos, const std::shared_ptr<MatrixAST::CConstantReal> &re,
                    const std::shared_ptr<MatrixAST::CConstantReal> &im);
// The complex evaluation of the operator over constant operands (a real
// constant counts with imaginary part 0), or null.
std::shared_ptr<CExpression> scalarEvalComplex(const ScalarOperators::CBinaryOp *op,
                                               const CPos &pos, std::shared_ptr<CExpression> a,
                                               std::shared_ptr<CExpression> b,
                                               MatrixAST::ELanguage lang);
std::shared_ptr<CExpression> scalarEvalComplex(const ScalarOperators::CUnaryOp *op, const CPos &pos,
                                               std::shared_ptr<CExpression> a,
                                               MatrixAST::ELanguage lang);

// COperator::ConstPropagation(language): the node folded or simplified, or
// the node itself.
std::shared_ptr<CExpression> constPropagateNode(std::shared_ptr<MatrixAST::COperator> node,
                                                MatrixAST::ELanguage lang);

} // namespace MatrixOperators
