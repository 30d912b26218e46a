// Takes a variable term common to both bounds of a range out of the range:
// (i+1):(i+n) becomes ((0+1):(0+n)) + i, so that later passes see a range
// with constant bounds plus an offset.
#pragma once

#include <list>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/ScalarOperators.h"

class CCompileContext;

// A range is replaced at its parent, so the read-only walk does.
class CVisitor_Range : public MatrixAST::CNodeVisitor {
public:
  // A format without size expression holds no range: passed by unread.
  explicit CVisitor_Range(CCompileContext &ctx) : m_Context(ctx) { SkipBareFormats = true; }

  void visit(MatrixAST::CNode *node, const char *member) override;

  // Returns the replacement of the range when a common term was found.
  std::shared_ptr<MatrixAST::CExpression>
  OptimizeRange(std::shared_ptr<MatrixAST::CColonVector> range,
                const std::list<std::shared_ptr<MatrixAST::CExpression>> &startTerms,
                const std::list<std::shared_ptr<MatrixAST::CExpression>> &endTerms,
                ScalarOperators::CBinaryOp *op);

private:
  CCompileContext &m_Context;
};
