// Constant propagation over whole functions.
#pragma once

#include <memory>
#include <ostream>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/Ops/Visitor_ConstPropagation.h"

class CPassConstPropagation : public CPassFunc {
public:
  std::ostream &DebugStream;
  int DebugLevel = 0;

  // The flag becomes level 1 or 0. The stream is held by reference, so it must outlive the pass.
  CPassConstPropagation(std::ostream &debug, bool debugFlag)
      : DebugStream(debug), DebugLevel(debugFlag ? 1 : 0) {}
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};
