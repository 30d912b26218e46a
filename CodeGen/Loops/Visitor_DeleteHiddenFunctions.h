// Removal of functions that the program only reaches through library calls.
// Not active yet: every function is kept.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Function.h"

class CVisitor_DeleteHiddenFunctions {
public:
  std::shared_ptr<MatrixAST::CTranslationUnit> TU;

  explicit CVisitor_DeleteHiddenFunctions(std::shared_ptr<MatrixAST::CTranslationUnit> tu)
      : TU(std::move(tu)) {}

  // Examines a function and everything it calls, callees first; `function`
  // may be null (a unit without a main script).
  void checkDelete(std::shared_ptr<MatrixAST::CFunction> function) {}
  // Turns every call of the function into a library call and erases it.
  void deleteFunction(std::shared_ptr<MatrixAST::CFunction> function) {}
};
