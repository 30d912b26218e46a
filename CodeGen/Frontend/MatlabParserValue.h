// Semantic value of the MATLAB grammar: one machine word, a pointer to a
// value owned by the stack entry, released by the rule that consumes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace MatrixAST {
class CExpression;
class CStatement;
class CBlock;
} // namespace MatrixAST

using MatlabExpPtr = std::shared_ptr<MatrixAST::CExpression>;
using MatlabExpList = std::vector<MatlabExpPtr>;
using MatlabStmtPtr = std::shared_ptr<MatrixAST::CStatement>;
using MatlabBlockPtr = std::shared_ptr<MatrixAST::CBlock>;

union UMatlabValue {
  std::string *Text;
  MatlabExpPtr *Exp;
  MatlabExpList *List;
  MatlabStmtPtr *Stmt; // null pointer: no statement
  MatlabBlockPtr *Block;
  bool Flag;
};
