// Turns calls through function handles with a settled target into direct calls.
#pragma once

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_FuncCallHandle : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_FuncCallHandle(CPassSCC &pass) : Pass(pass) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  CPassSCC &Pass;
};
