// Stop-gap until the report records side-effect classes: the final call
// of the side-effect analysis into the report.
#pragma once

#include "CodeGen/IR/MatrixAST.h"

class CReport;

// Records the class of a node in the report.
void reportSideEffects(CReport &report, MatrixAST::CNode *node, MatrixAST::ESideEffects cls);
