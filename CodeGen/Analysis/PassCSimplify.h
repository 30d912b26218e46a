#pragma once

#include "CodeGen/IR/Pass.h"

// C-level simplification; mode 0, 1 or 2. Mode 0 removes unused variables
// and every array dimension of extent 1 (a 1x1 matrix becomes a C scalar);
// mode 0 then simplifies statements until nothing changes; mode 1 (SSA
// form) removes dead code and gives reductions local accumulators; mode 2
// propagates constants, drops orphaned variables, flattens blocks and marks
// restrict parameters.
class CPassCSimplify : public CPassFunc {
public:
  CPassCSimplify(CCompileContext &ctx, int mode);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;

  // Removes one nesting level of an initialiser list (0 the outermost).
  static void remove_initializer_dimension(MatrixAST::node_shared_ptr<MatrixAST::CExpression> &slot,
                                           int level);

private:
  CCompileContext &m_Context;
  int Mode;
};
