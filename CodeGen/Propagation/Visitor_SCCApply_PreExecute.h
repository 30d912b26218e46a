// Replaces a loop whose pre-execution succeeded by its iterations.
#pragma once

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_SCCApply_PreExecute : public MatrixAST::CNodeModVisitor {
public:
  // The part of the state that a nested part changes and gives back.
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> Function;
    CExpInfoContainer *Container = nullptr;
  };

  CVisitor_SCCApply_PreExecute(CCompileContext &ctx, std::shared_ptr<MatrixAST::CFunction> main,
                               CExpInfoContainer *root);
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  CCompileContext *Context;
  SContext Current;

private:
  void visitCall(MatrixAST::CFuncCallUser &call);
  void visitLoop(std::shared_ptr<MatrixAST::CNode> &node);
};
