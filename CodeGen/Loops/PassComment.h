// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"

// Comments.
class CPassComment : public CPassFunc {
public:
  using CPassFunc::start;
};
