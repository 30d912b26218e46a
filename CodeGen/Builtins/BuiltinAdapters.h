// Stop-gaps for services the built-in tables call before they exist: the
// element-wise unary and inline-if factories, concatenation and filter,
// constant propagation of one expression and the data-type pass over one
// expression. Their owners replace the bodies; the calls stay.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixAST_Pos.h"
#include "CodeGen/Types/Size.h"

namespace MatrixAST {
class CExpression;
class CFunction;
class COperator;
} // namespace MatrixAST

namespace ScalarOperators {
class CUnaryOp;
}

namespace MatrixFunc {

// Runs constant propagation over the expression in `slot` (func may be null);
// the slot may be replaced. For now the expression stays as it is.
void runConstPropagation(std::shared_ptr<MatrixAST::CFunction> func,
                         std::shared_ptr<MatrixAST::CExpression> &slot, std::ostream &debug);
// Runs the data-type pass over one expression. For now the stored type stands.
void runDataTypePass(std::shared_ptr<MatrixAST::CExpression> e);

} // namespace MatrixFunc

namespace MatrixOperators {

// For now these build nodes that carry only the operator's name.
std::shared_ptr<MatrixAST::COperator> makeop_comp_unary(const MatrixAST::CPos &pos,
                                                        ScalarOperators::CUnaryOp *op,
                                                        std::shared_ptr<MatrixAST::CExpression> a);
std::shared_ptr<MatrixAST::COperator>
makeop_comp_inlineif(const MatrixAST::CPos &pos, std::shared_ptr<MatrixAST::CExpression> cond,
                     std::shared_ptr<MatrixAST::CExpression> a,
                     std::shared_ptr<MatrixAST::CExpression> b);
// One operand is returned itself.
std::shared_ptr<MatrixAST::CExpression>
makeop_cat(const MatrixAST::CPos &pos, dim_t dim,
           const std::vector<std::shared_ptr<MatrixAST::CExpression>> &operands);
std::shared_ptr<MatrixAST::COperator> makeop_filter(const MatrixAST::CPos &pos,
                                                    std::shared_ptr<MatrixAST::CExpression> a,
                                                    std::shared_ptr<MatrixAST::CExpression> cond);

} // namespace MatrixOperators
