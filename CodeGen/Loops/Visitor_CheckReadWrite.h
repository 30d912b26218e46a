// Reads of a variable that the same statement writes at other elements.
// Not active yet: no conflict is reported.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixAST_Function.h"

class CVisitor_CheckReadWrite : public MatrixAST::CNodeVisitor {
public:
  using exp_list = std::vector<std::shared_ptr<MatrixAST::CExpression>>;
  bool Conflict = false;

  void visit(MatrixAST::CNode *node, const char *memberName) override {}
  // The written and the read subscripts, one per dimension.
  bool checkAccessConflict(const exp_list &writeIndices, const exp_list &readIndices) {
    return false;
  }
};
