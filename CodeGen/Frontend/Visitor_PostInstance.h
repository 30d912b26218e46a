// The rewrites of one function instance before SSA: implicit display, calls
// that deliver results, variable arguments and caller queries, struct
// identities. Each instance has exactly one caller, which answers the queries.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"

class CMatrixFuncContainer;
namespace MatrixAST {
class CAssignStatement;
class CExpression;
class CExpressionStatement;
class CFunction;
class CFuncCall;
} // namespace MatrixAST

// The display statements of values that no semicolon silences.
class CVisitor_Print : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_Print(std::shared_ptr<MatrixAST::CFunction> f,
                 std::shared_ptr<CMatrixFuncContainer> registry)
      : m_Function(std::move(f)), m_Registry(std::move(registry)) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  std::shared_ptr<MatrixAST::CExpressionStatement>
  make_printfunccall(const MatrixAST::CPos &pos, const std::string &name,
                     std::shared_ptr<MatrixAST::CExpression> exp);
  std::shared_ptr<MatrixAST::CExpressionStatement>
  make_print(const MatrixAST::CPos &pos, const std::string &prefix,
             std::shared_ptr<MatrixAST::CExpression> exp);

private:
  std::shared_ptr<MatrixAST::CFunction> m_Function;
  std::shared_ptr<CMatrixFuncContainer> m_Registry;
};

// Assignments from calls become call statements whose outputs are the
// targets; a user call inside an expression gets one placeholder output.
class CVisitor_RewriteFunction : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_RewriteFunction(std::shared_ptr<MatrixAST::CFunction> f)
      : m_Function(std::move(f)) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  static std::shared_ptr<MatrixAST::CExpressionStatement>
  rewriteAssign(MatrixAST::CAssignStatement &stmt, std::shared_ptr<MatrixAST::CFuncCall> call);

private:
  std::shared_ptr<MatrixAST::CFunction> m_Function;
};

// "varargin"/"varargout" elements become variables of their own; nargin,
// nargout and the input-parameter queries take the caller's answer.
class CVisitor_VarArg : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_VarArg(std::shared_ptr<MatrixAST::CFunction> f) : m_Function(std::move(f)) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  std::shared_ptr<MatrixAST::CFunction> m_Function;
};

// Every struct construction and struct-accessed variable starts with a
// struct type of its own.
class CVisitor_StructIds : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_StructIds(std::shared_ptr<MatrixAST::CFunction> f) : m_Function(std::move(f)) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  std::shared_ptr<MatrixAST::CFunction> m_Function;
};
