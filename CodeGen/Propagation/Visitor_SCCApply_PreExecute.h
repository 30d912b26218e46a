// Replaces a loop whose pre-execution succeeded by its iterations.
#pragma once

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_SCCApply_PreExecute : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_SCCApply_PreExecute(CCompileContext &ctx, std::shared_ptr<MatrixAST::CFunction> main,
                               CExpInfoContainer *root);
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  CCompileContext &Context;
  std::shared_ptr<MatrixAST::CFunction> Function;
  CExpInfoContainer *Root;
};
