// The size passes outside the lattice propagation: the size pragmas of a new
// function instance, and the post-processing of sizes once the propagation
// has settled them.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/Analysis/NodeAddressSet.h"
#include "CodeGen/Analysis/PassDebugStream.h"
#include "CodeGen/IR/Size.h"

namespace MatrixAST {
class CExpression;
class CFuncCallSpecial;
class CVariable;
} // namespace MatrixAST

// Size post-processing: every expression whose size is still unknown gets a
// number of dimensions, then the size rules' post-processing runs on every
// node of every function instance.
class CPassPostSize : public CPass {
public:
  explicit CPassPostSize(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

  // Owned like every pass trace; nothing is written to it yet.
  CPassDebugStream DebugStream;
};

// Size pragmas: marks the accesses that follow a size pragma of their
// variable, scoped to the structured block of the pragma.
class CPassSizePragmas : public CPassFunc {
public:
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};

// Interprets the size pragma calls of one function instance.
class CVisitor_Size_SpecialFunctions : public MatrixAST::CNodeVisitor {
public:
  struct SState {
    bool FixedSize = false;
    std::shared_ptr<MatrixAST::CFuncCallSpecial> SizePragma;
  };
  // Keyed by address: the order never reaches any output.
  using SContext = std::map<MatrixAST::CVariable *, SState>;

  SContext Context;

  // A format without size expression holds no pragma and no reference.
  CVisitor_Size_SpecialFunctions() { SkipBareFormats = true; }
  void visit(MatrixAST::CNode *node, const char *member) override;

private:
  void visitPragma(MatrixAST::CFuncCallSpecial *call);
};

// Gives every expression of unknown size its number of dimensions.
class CVisitor_Size_CalcNDim : public MatrixAST::CNodeVisitor {
public:
  // Only expressions get counts: a format without size expression holds none.
  CVisitor_Size_CalcNDim() { SkipBareFormats = true; }
  void visit(MatrixAST::CNode *node, const char *member) override;

  // Computes and stores the count when the size is unknown; returns the
  // stored count.
  dim_t getNDim(MatrixAST::CExpression *e);
  // The count rule, without storing.
  dim_t CalcNDim(MatrixAST::CExpression *e);

private:
  struct SNode {
    int Index;
    int Low;
    dim_t Count;
    bool OnStack;
  };
  // The rule of one node: its own count, and the nodes whose counts it
  // takes the largest of.
  dim_t ownNDim(MatrixAST::CExpression *e, std::vector<MatrixAST::CExpression *> &succ);
  dim_t countFrom(MatrixAST::CExpression *e);
  std::unordered_map<MatrixAST::CExpression *, SNode> m_Nodes;
  std::vector<MatrixAST::CExpression *> m_Stack;
  int m_NextIndex = 0;
  // The children of the expressions being walked, and those of them that
  // are written, whose counts come after their parent's.
  std::vector<MatrixAST::CNode *> m_Children;
  std::vector<MatrixAST::CNode *> m_Written;
};

// Runs the size rules' post-processing once on every node of a function.
class CVisitor_SizePostPass : public MatrixAST::CNodeModVisitor {
public:
  // visited is emptied first: the runs of several functions can share it.
  CVisitor_SizePostPass(std::shared_ptr<MatrixAST::CFunction> func, CNodeAddressSet &visited)
      : m_Function(std::move(func)), m_Visited(visited) {
    // A format without size expression has no size rule to run.
    SkipBareFormats = true;
    m_Visited.clear();
    // A format has no size to complete; only its size expression has.
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;

private:
  std::shared_ptr<MatrixAST::CFunction> m_Function;
  CNodeAddressSet &m_Visited;
  // Held, so that a node freed by a rewrite cannot lend its address to a
  // new one that would then be skipped.
  std::vector<std::shared_ptr<MatrixAST::CNode>> m_Held;
  // Slots given a new node so far.
  size_t m_Replaced = 0;
};
