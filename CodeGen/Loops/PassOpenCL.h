// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// OpenCL kernel extraction.
class CPassOpenCL : public CPass {
public:
  using CPass::start;
};
