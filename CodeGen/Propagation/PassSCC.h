// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Analysis/PassDebugStream.h"

namespace MatrixAST {
class CFuncCallUser;
}

// Whole-program lattice propagation.
class CPassSCC : public CPass {
public:
  explicit CPassSCC(CCompileContext &ctx);
  // Until the propagation runs, only its closing steps: SSA form, graph and
  // blocks go, and statement expressions leave their expressions.
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

  // Loads a call: instantiates the template it refers to for this call.
  std::shared_ptr<MatrixAST::CFunction> LoadFunc(std::shared_ptr<MatrixAST::CFuncCallUser> call);

  // Nested propagation traces.
  CPassDebugStream DebugStream;

private:
  CCompileContext &m_Context;
};
