// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Pass.h"

// Whole-program lattice propagation.
class CPassSCC : public CPass {
public:
  explicit CPassSCC(CCompileContext& ctx);
  using CPass::start;
};
