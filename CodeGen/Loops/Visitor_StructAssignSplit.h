// Whole-struct assignments split into one assignment per field. Not active
// yet: statements stay as they are.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTStmt.h"

class CVisitor_StructAssignSplit : public MatrixAST::CNodeModVisitor {
public:
  using exp_ptr = std::shared_ptr<MatrixAST::CExpression>;

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override {}

  // The block that replaces the statement; null keeps it.
  std::shared_ptr<MatrixAST::CBlock> splitAssign(std::shared_ptr<MatrixAST::CAssignStatement> a) {
    return nullptr;
  }
  std::shared_ptr<MatrixAST::CBlock>
  splitExpression(std::shared_ptr<MatrixAST::CExpressionStatement> e) {
    return nullptr;
  }
  // The expression that reads or writes one field, or null.
  exp_ptr duplicateRValue(exp_ptr e, const std::string &field, const CDataType &dt,
                          const MatrixAST::CSize &size) {
    return nullptr;
  }
  exp_ptr duplicateLValue(exp_ptr e, const std::string &field, const CDataType &dt,
                          const MatrixAST::CSize &size) {
    return nullptr;
  }
  std::vector<std::string> getRValueSubelements(exp_ptr e) { return {}; }
  exp_ptr createStructAccess(exp_ptr access, exp_ptr structRef, const std::string &field,
                             const CDataType &dt, const MatrixAST::CSize &size) {
    return nullptr;
  }
  // The statement that replaces `s` after its loop generation.
  std::shared_ptr<MatrixAST::CStatement> doLoopify(std::shared_ptr<MatrixAST::CStatement> s) {
    return s;
  }
};
