// Counts the expressions and those with a filled value range, outside formats.
#pragma once

#include <cstdint>

#include "CodeGen/Propagation/PassSCC.h"

class CPassSCC::CVisitor_ConstSizeInfo : public MatrixAST::CNodeVisitor {
public:
  uint64_t All = 0;
  uint64_t Filled = 0;

  void visit(MatrixAST::CNode *node, const char *member) override;
};
