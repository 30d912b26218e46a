// Tree consistency checker run after every finished phase. Least form: it
// checks the member slots of every node and accepts everything else.
#pragma once

#include "CodeGen/IR/MatrixAST.h"

class CVisitor_Check : public MatrixAST::CNodeVisitor {
public:
  static int CheckCount;
  void visit(MatrixAST::CNode *node, const char *member) override;
};
