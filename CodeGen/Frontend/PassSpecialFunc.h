// Pragma handling: the pragma calls become properties of functions,
// statements and variables.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CBlock;
class CClearStatement;
class CFuncCallSpecial;
class CStatement;
} // namespace MatrixAST

// Mode 0 at parse time, 1 before the control-flow graph, 2 after the
// global variables are replaced, 3 after the propagation.
class CPassSpecialFunc : public CPassFunc {
public:
  CPassSpecialFunc(CCompileContext &ctx, int mode) : m_Context(ctx), m_Mode(mode) {}
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
  // The caller knows that no expression holds a special call or a
  // statement: mode 1 then passes expressions by.
  void setPlainExpressions() { m_PlainExpressions = true; }

  // The statement that holds the pragma call.
  static std::shared_ptr<MatrixAST::CStatement> statementOf(MatrixAST::CFuncCallSpecial &call);
  // The pragma has done its work: its statement leaves no code; `analyse`
  // keeps it evaluated by the propagation.
  static void mark(MatrixAST::CFuncCallSpecial &call, bool analyse = false);

private:
  CCompileContext &m_Context;
  int m_Mode;
  bool m_PlainExpressions = false;
};

// Function settings: modes 0 and 3 act, the others only walk.
// Replaces no node: the read-only walk.
class CVisitor_PostParser_FuncPragmas : public MatrixAST::CNodeVisitor {
public:
  CVisitor_PostParser_FuncPragmas(CCompileContext &ctx, int mode) : m_Context(ctx), m_Mode(mode) {
    SkipBareFormats = true;
  }
  void visit(MatrixAST::CNode *node, const char *member) override;

private:
  void apply(MatrixAST::CFuncCallSpecial &call);

  CCompileContext &m_Context;
  std::shared_ptr<MatrixAST::CFunction> m_Function;
  int m_Mode;
};

// Mode 1: function annotations, the statement annotations of each block,
// "if true" branches; clear statements and the barrier pragmas stay in the
// tree for the analyses but make no code.
class CVisitor_SpecialFunc_PreCFG : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_SpecialFunc_PreCFG(CCompileContext &ctx) : m_Context(ctx) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  static bool isBlockScanKind(int kind);

  // Set when no expression holds a special call or a statement: nothing
  // below an expression is then acted on.
  bool SkipExpressions = false;

private:
  void apply(MatrixAST::CFuncCallSpecial &call);
  void scanBlock(MatrixAST::CBlock &block);
  // "clear all" and "clear variables" name every local variable, unless
  // the function has a variable of that name of its own.
  void expandClearAll(MatrixAST::CClearStatement &stmt);

  CCompileContext &m_Context;
  std::shared_ptr<MatrixAST::CFunction> m_Function;
};

// Mode 2: variable pragmas, on the variable of their first argument.
class CVisitor_SpecialFunc_PostGlobal : public MatrixAST::CNodeVisitor {
public:
  CVisitor_SpecialFunc_PostGlobal() { SkipBareFormats = true; }
  void visit(MatrixAST::CNode *node, const char *member) override;

private:
  void apply(MatrixAST::CFuncCallSpecial &call);

  std::shared_ptr<MatrixAST::CFunction> m_Function;
};
