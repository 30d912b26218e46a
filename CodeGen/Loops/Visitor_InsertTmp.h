// Temporaries inserted before loop generation where an operand would be
// read several times, side effects would repeat, or a call argument cannot
// be passed by address as it stands.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CFunction;
class CExpression;
class CLambdaExpr;
class CParameterExpression;
class CFuncCall;
} // namespace MatrixAST

class CVisitor_InsertTmp : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression.
  CVisitor_InsertTmp() { SkipBareFormats = true; }
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurFunction;
  };
  SContext Context;
  // Library calls with side effects in the current statement.
  int32_t SideEffectCalls = 0;

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;

  // The lambda that takes e's place: its block moves the value between e and
  // a new temporary named from `baseName`; `param` (may be null) is the call
  // argument e belongs to; a non-empty reason adds a comment.
  std::shared_ptr<MatrixAST::CLambdaExpr>
  insertTempVar(std::shared_ptr<MatrixAST::CExpression> e, const std::string &baseName,
                std::shared_ptr<MatrixAST::CParameterExpression> param, const std::string &reason);

private:
  void visitCall(std::shared_ptr<MatrixAST::CNode> &node,
                 std::shared_ptr<MatrixAST::CFuncCall> call);
};
