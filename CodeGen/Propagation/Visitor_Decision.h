// Replaces each decision read by its settled value and records the choice in
// a pragma of the generated code.
#pragma once

#include <utility>
#include <vector>

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_Decision : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_Decision(CPassSCC &pass) : Pass(pass) { SkipBareFormats = true; }
  // The walk, then the pragma statements it made.
  void start(std::shared_ptr<MatrixAST::CNode> root);
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  CPassSCC &Pass;
  // Each decision statement with the pragma statement that follows it.
  std::vector<
      std::pair<std::shared_ptr<MatrixAST::CStatement>, std::shared_ptr<MatrixAST::CStatement>>>
      Pending;
};
