// Functions without an output file are implemented elsewhere: their calls
// become library calls of the same name, their include files and copy
// directives move to the callers, and the functions leave the program.
#pragma once

#include <memory>
#include <set>

namespace MatrixAST {
class CFunction;
class CTranslationUnit;
} // namespace MatrixAST

class CVisitor_DeleteHiddenFunctions {
public:
  std::shared_ptr<MatrixAST::CTranslationUnit> TU;

  explicit CVisitor_DeleteHiddenFunctions(std::shared_ptr<MatrixAST::CTranslationUnit> tu)
      : TU(std::move(tu)) {}

  // Examines a function and everything it calls, callees first, each
  // function once; `function` may be null (a unit without a main script).
  void checkDelete(std::shared_ptr<MatrixAST::CFunction> function);
  // Turns every call of the function into a library call and erases it.
  void deleteFunction(std::shared_ptr<MatrixAST::CFunction> function);

private:
  // Kept alive, so that an erased function is never taken for a new one.
  std::set<std::shared_ptr<MatrixAST::CFunction>> m_Examined;
};
