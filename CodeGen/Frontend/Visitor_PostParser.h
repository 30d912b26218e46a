// The visitors that the parser pass runs over a freshly parsed file: the
// declaration of its functions, its includes and the conversion of what the
// grammar built into the nodes of the later phases.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/IR/MatrixAST_Function.h"

class CMatrixFuncContainer;
namespace MatrixAST {
class CArrayAccessBase;
class CExpressionVector;
class CFunctionStatement;
class CFuncCallUser;
class CLoopStatement;
class CSwitchStatement;
} // namespace MatrixAST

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
  // The declared function whose body is being visited, if any.
  std::shared_ptr<MatrixAST::CFunction> m_Enclosing;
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
  // The empty statements left where each file was named, in order.
  std::map<std::string, std::vector<std::shared_ptr<MatrixAST::CStatement>>> RunStmts;

private:
  CPassParser &m_Pass;
  // The file that the last accepted statement named; empty for addpath.
  std::string m_Named;
};

// Conversion of the parse-only nodes that need no name lookup, assignment
// target marks, loop links of break and continue, target checks.
class CPassParser::CVisitor_PostParser : public MatrixAST::CNodeModVisitor {
public:
  enum EState : int32_t { Statement = 0, LValue = 1, RValue = 2, NameList = 3 };
  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurrentFunction;
    EState State = Statement;
    std::shared_ptr<MatrixAST::CLoopStatement> LoopStmt;
  };

  // Formats without a size expression, as the grammar makes them all, hold
  // no parsed name: the walk passes them by without a visit.
  explicit CVisitor_PostParser(CMatrixFuncContainer &registry) : m_Registry(registry) {
    SkipBareFormats = true;
  }
  // Hands each converted statement of `body` to `collect`, while its nodes
  // are still in the cache: the walk that would follow is spared.
  CVisitor_PostParser(CMatrixFuncContainer &registry, MatrixAST::CNodeVisitor &collect,
                      const MatrixAST::CNode *body)
      : m_Registry(registry), m_Collect(&collect), m_Body(body) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  std::shared_ptr<MatrixAST::CVariableRef> makeVarRef(const MatrixAST::CPos &pos,
                                                      const std::string &name);

private:
  // The visit by the state of the context.
  void dispatch(std::shared_ptr<MatrixAST::CNode> &node);
  void visitStatement(std::shared_ptr<MatrixAST::CNode> &node);
  void visitLValue(std::shared_ptr<MatrixAST::CNode> &node);
  void visitRValue(std::shared_ptr<MatrixAST::CNode> &node);
  // The chain of if branches (after a new local for a value that may call a
  // function) that a switch becomes.
  std::shared_ptr<MatrixAST::CStatement> convertSwitch(MatrixAST::CSwitchStatement &w);
  // The concatenation or cell data of a bracket or brace list.
  std::shared_ptr<MatrixAST::CExpression> convertList(MatrixAST::CExpressionVector &v);
  template <class T> void visitSlot(T &slot) {
    std::shared_ptr<MatrixAST::CNode> n = slot.ptr();
    visit(n, "");
    if (n != slot.ptr())
      slot = std::static_pointer_cast<typename T::element_type>(n);
  }

  CMatrixFuncContainer &m_Registry;
  SContext m_Ctx;
  MatrixAST::CNodeVisitor *m_Collect = nullptr;
  const MatrixAST::CNode *m_Body = nullptr;
  // The node being visited is a statement of m_Body.
  bool m_InBody = false;
  // Locals made for switch values so far.
  unsigned m_SwitchValues = 0;
};

// Binds every "end" inside an index to its access and dimension, and turns
// every bare ":" index into 1:end over the whole dimension.
class CVisitor_ReplaceKeyword : public MatrixAST::CNodeModVisitor {
public:
  struct SContext {
    // The position of the index being visited within its access.
    int32_t DimIndex = -1;
    std::shared_ptr<MatrixAST::CArrayAccessBase> Access;
    // The variable indexed by Access; empty when that is no variable.
    std::shared_ptr<MatrixAST::CVariable> Var;
  };

  CVisitor_ReplaceKeyword(std::shared_ptr<MatrixAST::CFunction> f, CMatrixFuncContainer &)
      : m_Function(std::move(f)) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  void visitIndices(MatrixAST::CArrayAccessBase &access);

  std::shared_ptr<MatrixAST::CFunction> m_Function;
  SContext m_Ctx;
};

// Loads and binds the function of every user call of a parsed function, and
// puts the statements of a called script in place of the statement that
// calls it; the script's variables become the caller's.
class CVisitor_ConnectFunction : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_ConnectFunction(CCompileContext &ctx, std::shared_ptr<MatrixAST::CFunction> f)
      : m_Context(ctx), m_Function(std::move(f)) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  // Every variable of `from` joins `to`, merged into one of the same name;
  // `from` ends empty.
  static void MoveVariables(MatrixAST::CVariableContainer &from, MatrixAST::CVariableContainer &to);
  // The references and the structure components of `var` go over to `target`.
  static void MergeVariable(const std::shared_ptr<MatrixAST::CVariable> &var,
                            const std::shared_ptr<MatrixAST::CVariable> &target);

private:
  // The statements of the script, to stand where `stmt` stood.
  std::shared_ptr<MatrixAST::CBlock> InlineScriptFunction(MatrixAST::CFuncCallUser &call);

  CCompileContext &m_Context;
  std::shared_ptr<MatrixAST::CFunction> m_Function;
  // A script call met below the statement being visited.
  std::shared_ptr<MatrixAST::CFuncCallUser> m_ScriptCall;
  // The scripts being inlined around the current node.
  std::set<const MatrixAST::CFunction *> m_Inlining;
};

// Each "global" declaration makes its program-wide variable and gives the
// declaring named function, and the functions that call it, a global input
// and output parameter for it.
class CVisitor_PostParser_GlobalStmt : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_PostParser_GlobalStmt(std::shared_ptr<MatrixAST::CFunction> f,
                                 std::shared_ptr<MatrixAST::CVariableContainer> globals)
      : m_Function(std::move(f)), m_Globals(std::move(globals)) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  std::shared_ptr<MatrixAST::CFunction> m_Function;
  std::shared_ptr<MatrixAST::CVariableContainer> m_Globals;
};
