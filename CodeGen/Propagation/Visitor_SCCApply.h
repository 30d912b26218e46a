// Writes the settled lattices back into one function instance: unreachable
// code goes, constant values replace their expressions, every kept
// expression gets its format, and assertions and trip counts are decided.
#pragma once

#include <memory>

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_SCCApply : public MatrixAST::CNodeModVisitor {
public:
  CCompileContext *Context;
  std::shared_ptr<MatrixAST::CFunction> Function;
  CExpInfoContainer *Container;

  CVisitor_SCCApply(CCompileContext *context, std::shared_ptr<MatrixAST::CFunction> function,
                    CExpInfoContainer *container)
      : Context(context), Function(std::move(function)), Container(container) {
    SkipBareFormats = true;
  }

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  // node must be a basic block with an execution record.
  bool isBBExecutable(const std::shared_ptr<MatrixAST::CNode> &node) const;

private:
  void visitExpression(std::shared_ptr<MatrixAST::CNode> &node);
  void visitIf(std::shared_ptr<MatrixAST::CNode> &node);
  void visitLoop(std::shared_ptr<MatrixAST::CNode> &node);
  void visitBasicBlock(std::shared_ptr<MatrixAST::CNode> &node);
  void applyAssertion(MatrixAST::CFuncCallSpecial &call);
};
