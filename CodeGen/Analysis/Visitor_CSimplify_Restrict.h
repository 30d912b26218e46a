// Marks the parameters of each function whose storage no other parameter
// of the same function shares: C output declares them restrict.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

class CVisitor_CSimplify_Restrict : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
};
