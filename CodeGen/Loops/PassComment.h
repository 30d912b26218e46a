// Source references in the generated code: before every statement that
// starts a new source range, a comment naming that range.
#pragma once

#include "CodeGen/IR/Pass.h"

class CPassComment : public CPass {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
