// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Memory placement.
class CPassMemory : public CPass {
public:
  using CPass::start;
};
