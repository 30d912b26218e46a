// Completes the formats of every expression of the translation unit in
// place, once the loop generation has built the expressions it needs.
#pragma once

#include <memory>

#include "CodeGen/IR/Pass.h"

class CPassCalcFormat : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};
