// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// SSA construction.
class CPassMakeSSA : public CPassFunc {
public:
  CPassMakeSSA(CCompileContext &ctx, bool report, bool pseudo);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override {}
};

// Pi nodes before SSA.
class CPassMakeSSA_PiNodes : public CPassFunc {
public:
  explicit CPassMakeSSA_PiNodes(CCompileContext &ctx);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override {}
};

// Removes SSA form.
class CVisitor_RemoveSSA : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};
