// The first two steps of loop generation: merging parameters that share
// their memory ("zqv_func_paramcanmerge"), and passing one-element
// arguments of user calls by value.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CFunction;
}

// An output and an input parameter with the same memory become one
// variable, both input and output of the function.
class CVisitor_MergeParam : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression.
  CVisitor_MergeParam() { SkipBareFormats = true; }
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurFunction;
  };
  SContext Context;

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;
};

// User-call arguments of one element switch from Matrix to Value format, on
// the call and on the called function.
class CVisitor_ParamScalar : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression;
  // it marks parameters and replaces no node.
  CVisitor_ParamScalar() {
    SkipBareFormats = true;
    LeavesVisitedSlots = true;
  }
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurFunction;
  };
  SContext Context;

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;
};
