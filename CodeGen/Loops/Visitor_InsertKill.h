// Kill statements for variables whose value is dead. Not active yet.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Function.h"

class CVisitor_InsertKill : public MatrixAST::CNodeModVisitor {
public:
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurFunction;
  };
  SContext Context;

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override {}
};
