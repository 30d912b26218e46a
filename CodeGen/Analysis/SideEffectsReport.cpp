#include "CodeGen/Analysis/SideEffectsReport.h"

void reportSideEffects(CReport &report, MatrixAST::CNode *node, MatrixAST::ESideEffects cls) {}
