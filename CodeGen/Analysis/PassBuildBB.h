// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Builds basic blocks.
class CVisitor_BuildBB : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};

// Removes basic blocks.
class CVisitor_RemoveBB : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};
