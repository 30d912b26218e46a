#include "CodeGen/Frontend/PassGlobal.h"

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"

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

void CPassGlobal::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {
  // Global variables do not become parameters yet: the first global
  // statement is refused here, before any later pass or writer meets it.
  MatrixAST::CVisitor_List<MatrixAST::CGlobalStatement> globals(func, MatrixAST::Recursion_All);
  if (globals.List.empty())
    return;
  QTVError::Error.Raise(globals.List.front()->Pos, ErrorInfo_NotSupportedYet,
                        QTVError::SAttr().add("construct", "The global statement"), false);
}
