// Constant folding of a subtree: folds expressions in place, bottom-up, and
// folds every replacement again at once. Nodes and operators call it while
// they simplify; the constant-propagation pass runs it over functions.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <ostream>

#include "CodeGen/IR/ConstPropagationOptions.h"
#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"

namespace MatrixAST {
class CFunction;
}

class CVisitor_ConstPropagation : public MatrixAST::CNodeModVisitor {
public:
  // Nested re-visits of replacements beyond this mean rules that rewrite
  // into each other.
  static constexpr int RecursionLimit = 100;
  static constexpr int Unbounded = INT_MAX;
  // Fold attempts of the whole run; "breakcp" names one of them.
  static int Breakpoint;

  std::shared_ptr<MatrixAST::CNode> Root;
  std::ostream &DebugStream;
  SConstPropagationOptions Options;
  bool *Modified = nullptr;
  int ModificationCount = 0;
  std::shared_ptr<MatrixAST::CNode> LastNew;
  std::shared_ptr<MatrixAST::CNode> LastOld;
  int MaxDepth = Unbounded;

  CVisitor_ConstPropagation(std::shared_ptr<MatrixAST::CFunction> function, std::ostream &debug);

  template <class T> void start(T &slot) {
    Root = slot;
    visit_any(slot, "");
    if (Modified && ModificationCount != 0)
      *Modified = true;
  }

  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
  // Folds one node whose children are folded: -1 when unchanged, else the
  // re-visit budget.
  int doConstPropagation(std::shared_ptr<MatrixAST::CNode> &slot);
  void setModified(std::shared_ptr<MatrixAST::CNode> old, std::shared_ptr<MatrixAST::CNode> &slot,
                   int budget);
  // Recomputes the size of the expression in the slot.
  void CalcFormat(std::shared_ptr<MatrixAST::CNode> &slot);

private:
  void visitChildren(std::shared_ptr<MatrixAST::CNode> &slot, uint32_t kind);
  int doConstPropagation(std::shared_ptr<MatrixAST::CNode> &slot, uint32_t kind);
  // A fold attempt, which "breakcp" may stop at.
  void countAttempt();
  // Puts a fold's result in the slot and keeps the node it replaced, which
  // the visit reports, until the visit takes it.
  void replace(std::shared_ptr<MatrixAST::CNode> &slot, std::shared_ptr<MatrixAST::CNode> now);
  std::shared_ptr<MatrixAST::CNode> m_Replaced;
  [[noreturn]] void recursionGuard();
  // The "breakcp" option of the function folded, 0 for none.
  int breakCP();
  int m_Revisits = 0;
  MatrixAST::CFunction *m_BreakCPOf = nullptr;
  int m_BreakCP = 0;
};
