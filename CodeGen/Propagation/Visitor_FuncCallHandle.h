// Turns calls through function handles with a settled target into direct calls.
#pragma once

#include <cstdint>

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_FuncCallHandle : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_FuncCallHandle(CPassSCC &pass) : Pass(pass) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  CPassSCC &Pass;
  // What CVisitor_ConstSizeInfo counts, counted by start's first walk,
  // and whether start then rewrote calls (the counts are of the tree before).
  uint64_t Expressions = 0;
  uint64_t FilledRanges = 0;
  bool RewroteCalls = false;
};
