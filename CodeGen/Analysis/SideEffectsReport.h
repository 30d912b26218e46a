// The final call of the side-effect analysis into the report: every class
// it settles is recorded for the node's source extent.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

class CReport;

// Records the class of a node in the report.
void reportSideEffects(CReport &report, MatrixAST::CNode *node, MatrixAST::ESideEffects cls);

namespace MatrixAST {
// Computes the classes under the node and reports every class met.
void updateSideEffects(plain_ptr<CNode> node, std::shared_ptr<CReport> report);
} // namespace MatrixAST
