// Global parameters from use.
#pragma once

#include <set>

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"

// Gives every named function a global input parameter for each program-wide
// variable it reads and a global output parameter for each one it writes.
// The main function uses the program-wide variables directly.
class CVisitor_GlobalParam : public MatrixAST::CNodeModVisitor {
public:
  // A format without size expression holds no reference: not visited.
  // The walk reads references and adds parameters to the function it
  // has left: no visited node is replaced.
  CVisitor_GlobalParam() {
    SkipBareFormats = true;
    LeavesVisitedSlots = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  using var_set_t = std::set<MatrixAST::CVariable *, MatrixAST::compare_node_by_id_less>;
  var_set_t m_Read;
  var_set_t m_Written;
};
