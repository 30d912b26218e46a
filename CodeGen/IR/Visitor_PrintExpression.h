// Renders a node as text for traces: an expression on one line, or spread
// over indented lines in multi-line mode. Statements and blocks end their
// lines themselves.
#pragma once

#include <ostream>
#include <string>

#include "CodeGen/IR/MatrixAST.h"

class CVisitor_PrintExpression : public MatrixAST::CNodeVisitor {
public:
  std::ostream &Out;
  int Level = 0;
  bool MultiLine = false;

  CVisitor_PrintExpression(std::ostream &out, int level, bool multiLine)
      : Out(out), Level(level), MultiLine(multiLine) {}

  void visit(MatrixAST::CNode *node, const char *member) override;
  // The indentation of the current level.
  std::string indent() const;
  // The text of a node in one line.
  static std::string toString(MatrixAST::plain_ptr<MatrixAST::CNode> node);

private:
  void child(MatrixAST::CNode *node) { visit_any(node, ""); }
  void nl();
  std::string indent(int level) const;
};
