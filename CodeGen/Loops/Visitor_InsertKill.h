// Kill statements: before an assignment that overwrites the whole variable
// without reading it, the variable's old value dies.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CAssignStatement;
class CFunction;
} // namespace MatrixAST

class CVisitor_InsertKill : public MatrixAST::CNodeModVisitor {
public:
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurFunction;
  };
  SContext Context;

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;

private:
  void insertKill(MatrixAST::CAssignStatement &stmt);
};
