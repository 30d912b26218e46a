// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include <ostream>

// Constant propagation.
class CPassConstPropagation : public CPassFunc {
public:
  CPassConstPropagation(std::ostream &debug, bool debugFlag);
  using CPassFunc::start;
};
