// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/Pass.h"

// Global variables to parameters.
class CPassGlobal : public CPassFunc {
public:
  explicit CPassGlobal(CCompileContext &ctx);
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;

  // The translation unit's global variable for a global variable of a
  // function, created in `globals` when missing.
  static std::shared_ptr<MatrixAST::CVariable>
  makeGlobalVar(std::shared_ptr<MatrixAST::CVariableContainer> globals,
                std::shared_ptr<MatrixAST::CVariable> var);
};
