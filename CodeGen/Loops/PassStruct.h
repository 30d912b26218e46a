// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/Pass.h"

// Structure variable initialisers.
class CPassStruct_VarInit : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override {}
};
