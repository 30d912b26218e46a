// The options of a constant-folding run, which the operator classes are
// given when an operator node folds itself.
#pragma once

#include <memory>

#include "CodeGen/Basic/MatrixAST_Pos.h"

namespace MatrixAST {
class CFunction;
}

// The options of one constant-propagation run.
struct SConstPropagationOptions {
  // The function being simplified; may be empty.
  std::shared_ptr<MatrixAST::CFunction> Function;
  MatrixAST::ELanguage Language = MatrixAST::Language_Unknown;
  // Greater than 0: every change is traced.
  int DebugLevel = 0;
  // The folding serves size inference.
  bool ForSize = false;
  // Whether the zero-element rule may drop operands with side effects.
  bool IgnoreSideEffects = false;

  explicit SConstPropagationOptions(MatrixAST::ELanguage language) : Language(language) {}
  // The function's language, level 0.
  explicit SConstPropagationOptions(std::shared_ptr<MatrixAST::CFunction> f);
};
