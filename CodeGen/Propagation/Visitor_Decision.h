// Replaces each decision read by its settled value and records the decision.
#pragma once

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_Decision : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_Decision(CPassSCC &pass) : Pass(pass) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  CPassSCC &Pass;
};
