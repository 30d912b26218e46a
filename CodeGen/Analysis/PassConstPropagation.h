// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/IR/MatrixAST_Pos.h"
#include <memory>
#include <ostream>

namespace MatrixAST {
class CFunction;
}

// The options of one constant-propagation run.
struct SConstPropagationOptions {
  // The function being simplified.
  std::shared_ptr<MatrixAST::CFunction> Function;
  MatrixAST::ELanguage Language = MatrixAST::Language_Unknown;
  int DebugLevel = 0;
  // Whether the zero-element rule may drop operands with side effects.
  bool IgnoreSideEffects = false;

  explicit SConstPropagationOptions(MatrixAST::ELanguage language) : Language(language) {}
  // The function's language, level 0, side effects kept.
  explicit SConstPropagationOptions(std::shared_ptr<MatrixAST::CFunction> f);
};

// Constant propagation.
class CPassConstPropagation : public CPassFunc {
public:
  CPassConstPropagation(std::ostream &debug, bool debugFlag);
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
