#pragma once

#include "CodeGen/IR/Pass.h"

// C-level simplification; mode 0, 1 or 2. Mode 0 removes unused variables
// and every array dimension of extent 1 (a 1x1 matrix becomes a C scalar);
// the statement simplification and the later modes are not built yet.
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
