// The options of a constant-folding run, which the operator classes are
// given when an operator node folds itself.
#pragma once

#include <cstdint>
#include <memory>

#include "CodeGen/Basic/MatrixAST_Pos.h"

namespace MatrixAST {
class CExpression;
class CFunction;
} // namespace MatrixAST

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
  // Set by a bottom-up folding walk, which forgets it at every change: the
  // last sum found to subtract no term, which its parent, folded next with
  // it as its first operand, need not walk again.
  bool KeepAddedOnly = false;
  mutable const MatrixAST::CExpression *AddedOnly = nullptr;
  mutable int32_t AddedOnlyId = -1;

  explicit SConstPropagationOptions(MatrixAST::ELanguage language) : Language(language) {}
  // The function's language, level 0.
  explicit SConstPropagationOptions(std::shared_ptr<MatrixAST::CFunction> f);
};
