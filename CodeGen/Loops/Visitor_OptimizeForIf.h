// Loops cut at the index values their if statements test. Not active yet:
// a run never reports a change.
#pragma once

#include <memory>
#include <set>

#include "CodeGen/IR/MatrixAST_Function.h"

namespace MatrixAST {
class CCRangeLoop;
}

class CVisitor_OptimizeForIf : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CFunction> Function;
  // Set by a run that changed the tree.
  bool Changed = false;
  // Blocks already examined; kept over all runs on one function.
  std::set<int32_t> VisitedBlocks;

  explicit CVisitor_OptimizeForIf(std::shared_ptr<MatrixAST::CFunction> function)
      : Function(std::move(function)) {}

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override {}
  bool tryLoopSplitting(std::shared_ptr<MatrixAST::CCRangeLoop> loop) { return false; }
};
