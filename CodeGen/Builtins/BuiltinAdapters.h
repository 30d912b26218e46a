// Stop-gaps for analysis services the built-in library calls before they
// exist: constant propagation of one expression and the data-type pass over
// one expression. Their owners replace the bodies; the calls stay.
#pragma once

#include <iosfwd>
#include <memory>

namespace MatrixAST {
class CExpression;
class CFunction;
} // namespace MatrixAST

namespace MatrixFunc {

// Runs constant propagation over the expression in `slot` (func may be null);
// the slot may be replaced. For now the expression stays as it is.
void runConstPropagation(std::shared_ptr<MatrixAST::CFunction> func,
                         std::shared_ptr<MatrixAST::CExpression> &slot, std::ostream &debug);
// Runs the data-type pass over one expression. For now the stored type stands.
void runDataTypePass(std::shared_ptr<MatrixAST::CExpression> e);

} // namespace MatrixFunc
