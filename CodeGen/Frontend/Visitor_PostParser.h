// The visitors that the parser pass runs over a freshly parsed file: the
// declaration of its functions, its includes and the conversion of what the
// grammar built into the nodes of the later phases.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/IR/MatrixAST_Function.h"

class CMatrixFuncContainer;
namespace MatrixAST {
class CFunctionStatement;
}

// Turns the function definitions of the default function into functions of
// the file's container, with their parameters and line ranges.
class CVisitor_PostParser_FunctionDeclare : public MatrixAST::CNodeVisitor {
public:
  CVisitor_PostParser_FunctionDeclare(std::shared_ptr<MatrixAST::CFunctionContainer> container,
                                      std::shared_ptr<MatrixAST::CFunction> def)
      : m_Container(std::move(container)), m_Default(std::move(def)) {}
  void visit(MatrixAST::CNode *node, const char *member) override;

private:
  void declare(MatrixAST::CFunctionStatement &fs);

  std::shared_ptr<MatrixAST::CFunctionContainer> m_Container;
  std::shared_ptr<MatrixAST::CFunction> m_Default;
};

// "run", "exec" and "addpath" statements.
class CVisitor_PostParser_Include : public MatrixAST::CNodeModVisitor {
public:
  using run_list_t = std::map<std::string, std::shared_ptr<MatrixAST::CFunction>>;

  explicit CVisitor_PostParser_Include(CPassParser &pass) : m_Pass(pass) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  // True when the expression was an include, which the visitor then drops.
  bool processRunStmt(const std::shared_ptr<MatrixAST::CExpression> &exp);
  static std::string GetParamStr(const MatrixAST::CExpression &call, size_t index);

  run_list_t RunList;

private:
  CPassParser &m_Pass;
};

// Conversion of the parse-only nodes that need no name lookup, assignment
// target marks, loop links of break and continue, target checks.
class CPassParser::CVisitor_PostParser : public MatrixAST::CNodeModVisitor {
public:
  enum EState : int32_t { Statement = 0, LValue = 1, RValue = 2, NameList = 3 };
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurrentFunction;
    EState State = Statement;
    std::shared_ptr<MatrixAST::CStatement> LoopStmt;
  };

  explicit CVisitor_PostParser(CMatrixFuncContainer &registry) : m_Registry(registry) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  std::shared_ptr<MatrixAST::CVariableRef> makeVarRef(const MatrixAST::CPos &pos,
                                                      const std::string &name);

private:
  void visitStatement(std::shared_ptr<MatrixAST::CNode> &node);
  void visitLValue(std::shared_ptr<MatrixAST::CNode> &node);
  void visitRValue(std::shared_ptr<MatrixAST::CNode> &node);
  template <class T> void visitSlot(T &slot) {
    std::shared_ptr<MatrixAST::CNode> n = slot.ptr();
    visit(n, "");
    if (n != slot.ptr())
      slot = std::static_pointer_cast<typename T::element_type>(n);
  }

  CMatrixFuncContainer &m_Registry;
  SContext m_Ctx;
};

// Hooks of the later rewrites of a parsed function; their visitors keep
// these interfaces.
class CVisitor_ReplaceKeyword : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_ReplaceKeyword(std::shared_ptr<MatrixAST::CFunction> f, CMatrixFuncContainer &) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &, const char *) override {}
};

// Loads and binds the function of every user call of a parsed function.
class CVisitor_ConnectFunction : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_ConnectFunction(CCompileContext &ctx, std::shared_ptr<MatrixAST::CFunction> f)
      : m_Context(ctx), m_Function(std::move(f)) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  CCompileContext &m_Context;
  std::shared_ptr<MatrixAST::CFunction> m_Function;
};

class CVisitor_PostParser_GlobalStmt : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_PostParser_GlobalStmt(std::shared_ptr<MatrixAST::CFunction>,
                                 std::shared_ptr<MatrixAST::CVariableContainer>) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &, const char *) override {}
};
