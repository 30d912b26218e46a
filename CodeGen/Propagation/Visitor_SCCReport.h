// Records the settled lattices of every node in the report.
#pragma once

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_SCCReport : public MatrixAST::CNodeVisitor {
public:
  CVisitor_SCCReport(CPassSCC &pass, CExpInfoContainer *root, CCompileContext &ctx);
  void visit(MatrixAST::CNode *node, const char *member) override;

  CPassSCC &Pass;
  CExpInfoContainer *Root;
  CCompileContext &Context;
};
