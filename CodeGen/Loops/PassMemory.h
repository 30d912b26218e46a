// Memory placement: local variables above the "bigvar-threshold" leave the
// stack, as "bigvar-storage" asks (static, global or heap).
#pragma once

#include <memory>

#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CBlock;
} // namespace MatrixAST

class CPassMemory : private CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
  void startBlock(std::shared_ptr<MatrixAST::CFunction> func,
                  std::shared_ptr<MatrixAST::CBlock> block);

private:
  std::shared_ptr<MatrixAST::CTranslationUnit> m_TU;
};
