#include "CodeGen/Propagation/PassSCC.h"

#include <cmath>

#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassLambda.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Driver/CompileContext.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"

CPassSCC::CDecisionContainer::SDecision::SDecision() : Value(std::nan("")) {}

CPassSCC::CPassSCC(CCompileContext &ctx) : m_Context(ctx) {}

CPassSCC::~CPassSCC() = default;

void CPassSCC::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {
  std::shared_ptr<MatrixAST::CNode> root = tu;
  CVisitor_RemoveSSA().visit(root, "");
  CVisitor_RemoveCFG().visit(root, "");
  CVisitor_RemoveBB().visit(root, "");
  CPassLambda(true, true).start(tu);
}

std::shared_ptr<MatrixAST::CFunction>
CPassSCC::LoadFunc(std::shared_ptr<MatrixAST::CFuncCallUser> call) {
  return m_Context.InstantiateFunc(call->getFunction(), call);
}
