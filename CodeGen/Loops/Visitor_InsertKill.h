// Kill statements: before an assignment that overwrites the whole variable
// without reading it, the variable's old value dies.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CAssignStatement;
class CBlockBase;
class CFunction;
class CStatement;
} // namespace MatrixAST

class CVisitor_InsertKill : public MatrixAST::CNodeVisitor {
public:
  // No rule of this walk applies to a format without a size expression; it
  // replaces no node, so it holds none while it walks.
  CVisitor_InsertKill() { SkipBareFormats = true; }
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurFunction;
  };
  SContext Context;

  void visit(MatrixAST::CNode *node, const char *memberName) override;

private:
  void insertKill(MatrixAST::CAssignStatement &stmt, MatrixAST::CBlockBase &block);
  // Puts the kills of a block's statements in place, in one pass over its
  // list once its walk is over: finding each statement in the list anew
  // made long scripts cost the square of their length.
  void flush(MatrixAST::CBlockBase &block);

  using pending_t =
      std::vector<std::pair<MatrixAST::CStatement *, std::shared_ptr<MatrixAST::CStatement>>>;
  std::unordered_map<MatrixAST::CBlockBase *, pending_t> m_Pending;
};
