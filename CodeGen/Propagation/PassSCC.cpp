#include "CodeGen/Propagation/PassSCC.h"

#include "CodeGen/Driver/CompileContext.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"

CPassSCC::CPassSCC(CCompileContext &ctx) : m_Context(ctx) {}

std::shared_ptr<MatrixAST::CFunction>
CPassSCC::LoadFunc(std::shared_ptr<MatrixAST::CFuncCallUser> call) {
  return m_Context.InstantiateFunc(call->getFunction(), call);
}

void CPassSCC::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
