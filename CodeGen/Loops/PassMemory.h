// Memory placement: local variables above the "bigvar-threshold" leave the
// stack, as "bigvar-storage" asks (static, global or heap).
#pragma once

#include <memory>
#include <set>

#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CBlock;
class CVariable;
} // namespace MatrixAST

class CPassMemory : private CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
  void startBlock(std::shared_ptr<MatrixAST::CFunction> func,
                  std::shared_ptr<MatrixAST::CBlock> block);
  // Some variable was placed elsewhere, or the unit's globals made: without
  // either the pass left the tree as it was.
  bool changedTree() const { return m_Changed; }

private:
  bool m_Changed = false;
  // The variables a return statement of the function reads: a heap block
  // would be freed before that read, so they stay.
  const std::set<MatrixAST::CVariable *> &
  returnedVariables(const std::shared_ptr<MatrixAST::CFunction> &func);

  std::shared_ptr<MatrixAST::CTranslationUnit> m_TU;
  const MatrixAST::CFunction *m_ReturnedOf = nullptr;
  std::set<MatrixAST::CVariable *> m_Returned;
};
