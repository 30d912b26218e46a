// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Builds the control-flow graph.
class CPassBuildCFG : public CPassFunc {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override {}
};

// Removes the control-flow graph.
class CVisitor_RemoveCFG : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};
