// Cuts a function's statement tree into basic blocks and puts it back.
#pragma once

#include "CodeGen/IR/Pass.h"

// Wraps every simple statement into a basic block and merges neighbouring
// blocks of one statement list; header parts of ifs and loops get blocks of
// their own. Building twice changes nothing.
class CVisitor_BuildBB : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};

// Replaces every basic block by the statements it holds; the function goes
// back from representation 1 to 0.
class CVisitor_RemoveBB : public MatrixAST::CNodeModVisitor {
public:
  // A format without size expression holds no block: not visited. With
  // `noLambdas` (the tree holds no statement expression, the one expression
  // with a block) expressions, formats and variable lists are passed by.
  explicit CVisitor_RemoveBB(bool noLambdas = false) : PassExpressions(noLambdas) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  bool PassExpressions;
};
