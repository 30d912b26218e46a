// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Structure variable initialisers.
class CPassStruct_VarInit : public CPassFunc {
public:
  using CPassFunc::start;
};
