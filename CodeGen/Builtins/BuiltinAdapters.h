// Services the built-in tables call on one expression: constant propagation,
// and a stop-gap whose owner replaces the body (the call stays): the
// data-type pass over one expression.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/IR/Size.h"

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
// the slot may be replaced by its folded form.
void runConstPropagation(std::shared_ptr<MatrixAST::CFunction> func,
                         std::shared_ptr<MatrixAST::CExpression> &slot, std::ostream &debug);
// Runs the data-type pass over one expression. For now the stored type stands.
void runDataTypePass(std::shared_ptr<MatrixAST::CExpression> e);

} // namespace MatrixFunc
