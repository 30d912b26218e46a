// Loop unrolling and loop fission, as the program's pragmas ask for them.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CBlock;
class CCRangeLoop;
class CVariable;
} // namespace MatrixAST

class CPassLoopTrans : public CPass {
public:
  using var_list = std::vector<std::shared_ptr<MatrixAST::CVariable>>;
  using var_set = std::set<MatrixAST::CVariable *>;

  explicit CPassLoopTrans(CCompileContext &ctx);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;

  // False (the loop unchanged) for an increment that is no positive
  // constant, a factor below 2 or a loop that never runs.
  static bool unrollLoop(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop, int factor,
                         const var_list &variables);
  static bool unrollLoopVars(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop, int factor,
                             var_list variables);
  static std::shared_ptr<MatrixAST::CBlock>
  duplicateBody(const std::shared_ptr<MatrixAST::CBlock> &body, const var_list &variables);
  static void adjustLoopVar(std::shared_ptr<MatrixAST::CNode> node,
                            const std::shared_ptr<MatrixAST::CVariable> &variable, int64_t offset);
  static var_list identifyLocalVars(const std::shared_ptr<MatrixAST::CBlock> &block);
  static bool fissionLoop(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop);
};

// The variables a subtree writes and reads.
void getVarDefsUses(const MatrixAST::CNode *node, CPassLoopTrans::var_set &definitions,
                    CPassLoopTrans::var_set &uses);
