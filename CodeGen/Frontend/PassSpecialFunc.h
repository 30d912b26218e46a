// Pragma handling. The pre-block annotations mark the statements that make
// no code; the other pragma kinds come later.
#pragma once

#include "CodeGen/IR/Pass.h"

class CCompileContext;

// Per function instance, before the blocks exist: clear statements and the
// barrier pragmas stay in the tree for the analyses but make no code.
class CVisitor_SpecialFunc_PreCFG : public MatrixAST::CNodeModVisitor {
public:
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  // "clear all" and "clear variables" name every local variable, unless
  // the function has a variable of that name of its own.
  void expandClearAll(MatrixAST::CClearStatement &stmt);

  std::shared_ptr<MatrixAST::CFunction> m_Function;
};

// Pragma handling; mode 1, 2 or 3.
class CPassSpecialFunc : public CPassFunc {
public:
  CPassSpecialFunc(CCompileContext &ctx, int mode);
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;

private:
  int m_Mode;
};
