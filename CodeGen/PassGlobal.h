// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Pass.h"

// Global variables to parameters.
class CPassGlobal : public CPassFunc {
public:
  explicit CPassGlobal(CCompileContext& ctx);
  using CPassFunc::start;
};
