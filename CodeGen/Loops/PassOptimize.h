// The optimiser of the matrix-level program: three fixed sequences of
// transformations, one per mode.
#pragma once

#include <cstddef>

#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CFunction;
}

// Optimisation; mode 0, 1 or 2.
class CPassOptimize : public CPass {
public:
  CPassOptimize(CCompileContext &ctx, int mode) : m_Context(ctx), m_Mode(mode) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

  static void deadCodeOptimization(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  static size_t removeUnusedParameter(std::shared_ptr<MatrixAST::CFunction> f);

  // The first mode's run found no fusion mark and no iterator use to
  // replace: it left the tree as it was.
  bool leftTreeAlone() const { return m_LeftTreeAlone; }

private:
  CCompileContext &m_Context;
  int m_Mode;
  bool m_LeftTreeAlone = false;
};
