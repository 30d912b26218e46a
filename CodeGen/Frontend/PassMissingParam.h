// Missing arguments that the called instance never reads.
#pragma once

#include "CodeGen/IR/Pass.h"

// A call with fewer arguments than the function declares passes "nothing"
// for the rest. An instance that never reads such a parameter (the nargin
// default idiom) loses it, and its call the missing argument, so that no
// later pass has to pass a value that does not exist. A read is reported by
// the propagation before this runs.
class CPassMissingParam : public CPassFunc {
public:
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
