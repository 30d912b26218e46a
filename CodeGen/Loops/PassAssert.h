// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Run-time assertions.
class CPassAssert : public CPassFunc {
public:
  using CPassFunc::start;
};
