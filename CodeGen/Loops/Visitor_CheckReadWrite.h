// Reads of a variable that the same statement writes at other elements: an
// element loop would read some of them after it overwrote them.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CArrayAccessLValue;
class CExpression;
class CFunction;
class CVariable;
} // namespace MatrixAST

class CVisitor_CheckReadWrite : public MatrixAST::CNodeVisitor {
public:
  using exp_list = std::vector<std::shared_ptr<MatrixAST::CExpression>>;
  // Debugging hook: counts the symbolic comparisons.
  static int breakpoint;

  // The function whose constant propagation decides the comparisons; may be
  // null.
  std::shared_ptr<MatrixAST::CFunction> Function;
  // The indexed write of each (variable, element kind) in the assignment
  // being visited.
  std::map<std::pair<const MatrixAST::CVariable *, int>, MatrixAST::CArrayAccessLValue *> WriteMap;
  bool Conflict = false;

  explicit CVisitor_CheckReadWrite(std::shared_ptr<MatrixAST::CFunction> function = nullptr)
      : Function(std::move(function)) {}

  void visit(MatrixAST::CNode *node, const char *memberName) override;
  // The written and the read subscripts, one per dimension; subscript lists
  // of different lengths conflict.
  bool checkAccessConflict(const exp_list &writeIndices, const exp_list &readIndices);
};
