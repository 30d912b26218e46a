// Global variables: program-wide variables and the parameters that carry
// them through the named functions.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CBasicBlock;
class CBlock;
class CStatement;
class CTranslationUnit;
} // namespace MatrixAST

// A forward data flow over the basic blocks of one function: which blocks
// every path, no path or only some paths reach through a marked statement.
template <class State> class CAffectedBasicBlocks {
public:
  struct SBBInfo {
    bool Ambiguous = false;
    // In the first sweep a predecessor had no state yet.
    bool Incomplete = false;
    std::set<const MatrixAST::CStatement *> Statements;
    // The block holds a marked statement; its state is never recomputed.
    bool Fixed = false;
    State Value{};
  };

  std::map<const MatrixAST::CBasicBlock *, SBBInfo> States;
  std::set<const MatrixAST::CBasicBlock *> WorkList;
  bool FirstSweep = false;

  const SBBInfo &get(const MatrixAST::CBasicBlock *bb) const;
  void calcState(const MatrixAST::CBasicBlock *bb);
  // The state flowing into a block from its predecessors, whether or not the
  // block is fixed.
  SBBInfo entryState(const MatrixAST::CBasicBlock *bb) const;
  void drain();
  void solve();
};

// Decides, per function instance, which references a global statement
// covers and redirects them to the program-wide variable. It replaces no
// node: the read-only walk.
class CVisitor_Global : public MatrixAST::CNodeVisitor {
public:
  struct SState {
    bool Global = false;
    bool operator!=(const SState &o) const { return Global != o.Global; }
  };
  struct SGlobalVar {
    CAffectedBasicBlocks<SState> Blocks;
    std::shared_ptr<MatrixAST::CVariable> ProgramVar;
    // Where the variable's global statement stands in a fixed block.
    std::map<const MatrixAST::CBasicBlock *, const MatrixAST::CStatement *> DeclaredIn;
  };

  explicit CVisitor_Global(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void visit(MatrixAST::CNode *node, const char *member) override;
  void visitFunc(MatrixAST::CNode *node, const char *member);

  // Set when no expression holds statements (no lambda): the blocks and
  // global statements the collecting step looks for lie outside them.
  bool CollectSkipsExpressions = false;

private:
  // What the walk does below the node being visited; a node's visit hands
  // its own step back to its siblings.
  enum class EStep { Func, Collect, Apply };
  EStep m_Step = EStep::Func;
  void visitCollect(MatrixAST::CNode *node, const char *member);
  void visitApply(MatrixAST::CNode *node, const char *member);
  void visitChildren(MatrixAST::CNode *node);

  std::shared_ptr<MatrixAST::CTranslationUnit> m_TU;
  MatrixAST::CBasicBlock *m_BB = nullptr;
  // Global statements of the current block already passed in visitApply.
  std::set<const MatrixAST::CVariable *> m_DeclaredHere;
  std::map<std::shared_ptr<MatrixAST::CVariable>, SGlobalVar> m_Vars;
  // The blocks with variables in the order the apply walk finishes them:
  // without global statements their clean-up is all that walk would do.
  std::vector<MatrixAST::CBlock *> m_Blocks;
};

// Global variables to parameters, per function instance.
class CPassGlobal : public CPassFunc {
public:
  explicit CPassGlobal(CCompileContext &ctx) {}
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
  // The caller knows that no expression holds statements.
  void setPlainExpressions() { m_PlainExpressions = true; }

  // The program-wide variable for a variable of a function ("g_" and its
  // name), made in `globals` when missing.
  static std::shared_ptr<MatrixAST::CVariable>
  makeGlobalVar(std::shared_ptr<MatrixAST::CVariableContainer> globals,
                std::shared_ptr<MatrixAST::CVariable> var);
  // Gives the function and, recursively, every function that calls it a
  // global parameter for the variable; the main function gets none.
  static void addGlobalParamRecursive(std::shared_ptr<MatrixAST::CFunction> func,
                                      std::shared_ptr<MatrixAST::CVariable> var,
                                      MatrixAST::EInOut io);

private:
  bool m_PlainExpressions = false;
};
