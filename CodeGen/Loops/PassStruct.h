// Structure variable initialisers: C declares a structure with one
// aggregate initialiser, so the initial values of the fields move into it.
#pragma once

#include "CodeGen/IR/Pass.h"

class CPassStruct_VarInit : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};
