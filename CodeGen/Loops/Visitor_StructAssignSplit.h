// Whole-struct assignments split into one assignment per field, and struct
// expression statements into one statement per field: C keeps the fields as
// separate members. Each new statement is lowered into loops at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTStmt.h"

class CVisitor_StructAssignSplit : public MatrixAST::CNodeModVisitor {
public:
  using exp_ptr = std::shared_ptr<MatrixAST::CExpression>;

  // No rule of this walk applies to a format without a size expression.
  explicit CVisitor_StructAssignSplit(std::shared_ptr<MatrixAST::CFunction> function)
      : Function(std::move(function)) {
    SkipBareFormats = true;
  }

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;

  // E00090 at the first assignment that copies a whole struct variable.
  // Runs before loop generation, which turns every whole read into an
  // element access.
  static void checkWholeCopies(std::shared_ptr<MatrixAST::CTranslationUnit> tu);

  // The block that replaces the statement.
  std::shared_ptr<MatrixAST::CBlock> splitAssign(std::shared_ptr<MatrixAST::CAssignStatement> a);
  std::shared_ptr<MatrixAST::CBlock>
  splitExpression(std::shared_ptr<MatrixAST::CExpressionStatement> e);
  // The expression that reads or writes one field, or null.
  exp_ptr duplicateRValue(exp_ptr e, const std::string &field, const CDataType &dt,
                          const MatrixAST::CSize &size);
  exp_ptr duplicateLValue(exp_ptr e, const std::string &field, const CDataType &dt,
                          const MatrixAST::CSize &size);
  std::vector<std::string> getRValueSubelements(exp_ptr e);
  exp_ptr createStructAccess(exp_ptr access, std::shared_ptr<MatrixAST::CVariableRef> structRef,
                             const std::string &field, const CDataType &dt,
                             const MatrixAST::CSize &size);
  // Lowers the statement at the end of `block` into loops; the result takes
  // its place.
  void doLoopify(std::shared_ptr<MatrixAST::CBlock> block);

private:
  std::shared_ptr<MatrixAST::CFunction> Function;
};
