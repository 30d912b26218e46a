// Removes the variables of the C-shaped tree that nothing uses any more;
// references of statements that make no code keep nothing alive.
#pragma once

#include "CodeGen/IR/Pass.h"

class CPassCSimplify_UnusedVar : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};
