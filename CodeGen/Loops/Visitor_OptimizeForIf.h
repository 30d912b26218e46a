// Loops cut at the index values their if statements test: in each part the
// test is constant and the if collapses.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CodeGen/IR/MatrixAST_Function.h"

namespace MatrixAST {
class CCRangeLoop;
class CIfStatement;
} // namespace MatrixAST

class CVisitor_OptimizeForIf : public MatrixAST::CNodeModVisitor {
public:
  struct SIfInfo {
    std::shared_ptr<MatrixAST::CIfStatement> If;
    // The comparison inside the condition that tests the loop variable.
    std::shared_ptr<MatrixAST::CExpression> Cond;
    // Cond holds exactly for v < SplitExp (or v >= SplitExp with negate).
    std::shared_ptr<MatrixAST::CExpression> SplitExp;
    bool negate = false;
  };
  using if_list = std::vector<SIfInfo>;
  struct SById {
    bool operator()(const std::shared_ptr<MatrixAST::CNode> &a,
                    const std::shared_ptr<MatrixAST::CNode> &b) const {
      return a->Id < b->Id;
    }
  };
  // Ordered by node id, so every run gives the same C.
  using var_set = std::set<std::shared_ptr<MatrixAST::CVariable>, SById>;

  // Split attempts of the whole compilation; numbers the debug trace.
  static int32_t DebugCount;

  std::shared_ptr<MatrixAST::CFunction> Function;
  // Set by a visit that split a loop.
  bool Changed = false;
  // Ids of the blocks that received a split loop and are visited again;
  // kept over all visits of one function.
  std::set<int32_t> RevisitBlocks;

  // No rule of this walk applies to a format without a size expression.
  explicit CVisitor_OptimizeForIf(std::shared_ptr<MatrixAST::CFunction> function)
      : Function(std::move(function)) {
    SkipBareFormats = true;
  }

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;

  // The way down to a function's C loops: the loops and the nodes above
  // them, and the first id of a node made later. It holds no node, so it
  // keeps none alive (a loop held past its removal would keep its
  // variables' references counted).
  struct SLoopPaths {
    std::unordered_set<const MatrixAST::CNode *> Nodes;
    int32_t Newest = 0;
  };
  static SLoopPaths pathsTo(const std::vector<std::shared_ptr<MatrixAST::CCRangeLoop>> &loops);
  // Limits the visits to `paths` until walkWhole: what lies beside them
  // holds nothing to cut. Nodes made since are walked as a whole.
  void keepToLoops(SLoopPaths paths);
  // Once a visit cut a loop, the loops are others than those the limit
  // knows.
  void walkWhole() { KeptToLoops = false; }

  std::optional<SIfInfo> checkIfCondExp(const std::shared_ptr<MatrixAST::CExpression> &cond,
                                        const std::shared_ptr<MatrixAST::CCRangeLoop> &loop);
  bool findSplittingIf(const std::shared_ptr<MatrixAST::CNode> &node,
                       const std::shared_ptr<MatrixAST::CCRangeLoop> &loop, if_list &equalList,
                       if_list &laterList);
  static std::shared_ptr<MatrixAST::CExpression>
  is_equal(const std::shared_ptr<MatrixAST::CExpression> &a,
           const std::shared_ptr<MatrixAST::CExpression> &b);
  static bool is_less(const std::shared_ptr<MatrixAST::CExpression> &a,
                      const std::shared_ptr<MatrixAST::CExpression> &b);
  // The expression denotes the variable; only casts that keep every value
  // are looked through.
  static bool isVariable(const MatrixAST::CExpression *expr, const MatrixAST::CVariable *variable);

  bool tryLoopSplitting(std::shared_ptr<MatrixAST::CCRangeLoop> loop);
  std::pair<std::shared_ptr<MatrixAST::CCRangeLoop>, std::shared_ptr<MatrixAST::CCRangeLoop>>
  performLoopSplitting(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop,
                       const std::shared_ptr<MatrixAST::CBlock> &block, if_list &equalList,
                       if_list &laterList);
  std::pair<std::shared_ptr<MatrixAST::CCRangeLoop>, std::shared_ptr<MatrixAST::CCRangeLoop>>
  performLoopFission(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop,
                     const std::shared_ptr<MatrixAST::CBlock> &block, const SIfInfo &info);
  static bool fissionIsIndependent(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop,
                                   const std::shared_ptr<MatrixAST::CIfStatement> &ifStmt);
  std::shared_ptr<MatrixAST::CStatement>
  optimizeIf(const std::shared_ptr<MatrixAST::CIfStatement> &ifStmt);
  void optimizeIf(const SIfInfo &info, const MatrixAST::CCloneMap &cloneMap);
  void optimizeFor(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop);
  static var_set identifyLocalVariables(const std::shared_ptr<MatrixAST::CNode> &node);
  static void duplicateLocalVariables(const std::shared_ptr<MatrixAST::CNode> &node,
                                      const var_set &vars);
  static void debugOutputFor(std::ostream &os, const MatrixAST::CCRangeLoop &loop);
  static void debugOutputIf(std::ostream &os, const SIfInfo &info);

private:
  // The loop variable and the variables that hold a copy of it in the whole
  // body (the source loop variable assigned from the C counter first thing).
  struct SAlias {
    const MatrixAST::CVariable *Var = nullptr;
    // Constant element indices, empty for the whole variable.
    std::vector<int64_t> Indices;
    bool matches(const MatrixAST::CExpression *expr) const;
  };
  static std::vector<SAlias> loopAliases(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop);
  void constPropagate(std::shared_ptr<MatrixAST::CExpression> &slot);
  std::vector<SAlias> Aliases;
  // Loops that optimizeFor replaced, with what took their place.
  std::map<const MatrixAST::CNode *, std::shared_ptr<MatrixAST::CStatement>> Replaced;
  SLoopPaths LoopPaths;
  bool KeptToLoops = false;
};
