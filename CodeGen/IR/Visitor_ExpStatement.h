// Keeps every expression linked to the statement that holds it (a format
// answers with its expression's link). The tree runs it whenever a subtree
// is hung under a statement, an expression or a format.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CExpression;
class CFormat;
class CStatement;
} // namespace MatrixAST

class CVisitor_ExpStatement : public MatrixAST::CNodeVisitor {
public:
  // The statement the visited nodes belong to; may be null.
  std::shared_ptr<MatrixAST::CStatement> Current;

  // A format without size expression holds no expression to link.
  explicit CVisitor_ExpStatement(std::shared_ptr<MatrixAST::CStatement> current)
      : Current(std::move(current)) {
    SkipBareFormats = true;
  }

  void visit(MatrixAST::CNode *node, const char *member) override;

  // Runs the walk over `node` with `current` as the enclosing statement.
  static void run(MatrixAST::CNode *node, std::shared_ptr<MatrixAST::CStatement> current);
  // The same for a node whose class the caller knows.
  static void runExp(MatrixAST::CExpression *e, std::shared_ptr<MatrixAST::CStatement> current);
  static void runFormat(MatrixAST::CFormat *f, std::shared_ptr<MatrixAST::CStatement> current);
  // The same with the enclosing statement as a link of the caller's: it is
  // locked only when the walk has something to do.
  static void runExp(MatrixAST::CExpression *e,
                     const std::weak_ptr<MatrixAST::CStatement> &current);
  static void runFormat(MatrixAST::CFormat *f, const std::weak_ptr<MatrixAST::CStatement> &current);
};
