// Name resolution: whether each name of a function is a variable, a user
// function or a built-in. A name that the function assigns anywhere is a
// variable everywhere in it.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "CodeGen/IR/MatrixAST_Function.h"

class CMatrixFuncContainer;

// The names that the function assigns.
class CVisitor_Vars_CollectNames : public MatrixAST::CNodeVisitor {
public:
  CVisitor_Vars_CollectNames(std::shared_ptr<MatrixAST::CFunction> f, std::set<std::string> &names)
      : m_Function(std::move(f)), m_Names(names) {
    // A format without a size expression names nothing.
    SkipBareFormats = true;
  }
  void visit(MatrixAST::CNode *node, const char *member) override;
  // The function without the statements of its body, which the conversion
  // handed over one by one.
  void visitOutsideBody();

private:
  std::shared_ptr<MatrixAST::CFunction> m_Function;
  std::set<std::string> &m_Names;
  const MatrixAST::CBlock *m_SkipStatementsOf = nullptr;
  bool m_InFieldName = false;
};

class CVisitor_Vars : public MatrixAST::CNodeModVisitor {
public:
  struct SContext {
    std::shared_ptr<MatrixAST::CVariable> StructVar;
  };

  CVisitor_Vars(std::shared_ptr<MatrixAST::CFunction> f, CMatrixFuncContainer &registry,
                std::set<std::string> &names)
      : m_Function(std::move(f)), m_Registry(registry), m_Names(names) {
    SkipBareFormats = true;
  }
  // Visits the function, then names its ignored inputs.
  void start(const std::shared_ptr<MatrixAST::CFunction> &f);
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  std::shared_ptr<MatrixAST::CVariableRef>
  makeVarRef(const MatrixAST::CPos &pos, const std::string &name, MatrixAST::EUseDef useDef);

  // What the later walks of the parser pass act on: generic calls (the
  // built-ins they become make every other kind), and the "end" and ":"
  // of indices. A walk whose kind is absent is spared.
  bool madeCalls() const { return m_Calls != 0; }
  bool sawIndexKeywords() const { return m_IndexKeywords != 0; }

private:
  void checkForLoop(MatrixAST::CNode &forStmt, MatrixAST::CNode *var, MatrixAST::CNode *range);
  void renameIgnoredInputs();

  std::shared_ptr<MatrixAST::CFunction> m_Function;
  CMatrixFuncContainer &m_Registry;
  std::set<std::string> &m_Names;
  SContext m_Ctx;
  size_t m_Calls = 0;
  size_t m_IndexKeywords = 0;
  // What the walk knows of a name: one lookup per reference answers both
  // whether it calls and which variable it is.
  struct SKnownName {
    // The function's variable of the name, filled from its container when
    // the walk starts: the container finds a name by going through all its
    // variables, once per reference otherwise. Only this walk adds variables
    // meanwhile, and it removes and renames none.
    std::shared_ptr<MatrixAST::CVariable> Var;
    // Whether the name calls a function: the function does not assign it
    // and the registry knows it. -1 until first asked; the walk changes
    // neither the assigned names nor the registry.
    int8_t Calls = -1;
  };
  using known_names_t = std::unordered_map<std::string, SKnownName>;
  // The entry of the name, made when first met; entries stay in place.
  known_names_t::value_type &known(const std::string &name) {
    return *m_Known.try_emplace(name).first;
  }
  bool callsFunc(known_names_t::value_type &known);
  std::shared_ptr<MatrixAST::CVariableRef> makeVarRef(const MatrixAST::CPos &pos,
                                                      known_names_t::value_type &known,
                                                      MatrixAST::EUseDef useDef);

  known_names_t m_Known;
};

// Generic calls to user-function calls or built-in expressions.
class CVisitor_Function : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_Function(std::shared_ptr<MatrixAST::CFunction> f, CMatrixFuncContainer &registry)
      : m_Function(std::move(f)), m_Registry(registry) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

private:
  std::shared_ptr<MatrixAST::CFunction> m_Function;
  CMatrixFuncContainer &m_Registry;
};
