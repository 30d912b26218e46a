#include "CodeGen/Frontend/PassGlobal.h"

CPassGlobal::CPassGlobal(CCompileContext &ctx) {}

std::shared_ptr<MatrixAST::CVariable>
CPassGlobal::makeGlobalVar(std::shared_ptr<MatrixAST::CVariableContainer> globals,
                           std::shared_ptr<MatrixAST::CVariable> var) {
  if (auto g = globals->find(var->Name))
    return g;
  auto g = MatrixAST::clone(var);
  g->bGlobal = true;
  globals->insert(g);
  return g;
}

void CPassGlobal::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {}
