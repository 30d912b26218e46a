// The operator library's side of the nodes' operator factory.
#pragma once

#include "CodeGen/IR/OperatorFactory.h"

namespace MatrixOperators {
// The factory the operator library installs for the nodes.
MatrixAST::IOperatorFactory &nodeOperatorFactory();
} // namespace MatrixOperators
