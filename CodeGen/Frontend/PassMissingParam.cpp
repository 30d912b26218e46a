/*
 * Removes the input parameters of a function that its single call fills with a missing-argument
 * placeholder and whose variable has no uses, then drops variables left unused.
 */
#include "CodeGen/Frontend/PassMissingParam.h"

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

void CPassMissingParam::startFunction(std::shared_ptr<CFunction> func) {
  auto call = func->getSingleCaller();
  if (!call)
    return;
  auto &params = func->getParam(InOut_In);
  // Runs from the last index down, so that a removal does not shift inputs still to be tested.
  for (size_t i = std::min(params.size(), call->ParamIn.size()); i-- > 0;) {
    auto p = params[i].ptr();
    auto arg = call->ParamIn[i].ptr();
    if (!p || !arg || p->GlobalParameter)
      continue;
    auto undef = dynamic_cast<CUndefValue *>(arg->Exp.get());
    if (!undef || undef->Type != CUndefValue::Type_MissingParam)
      continue;
    auto ref = dynamic_cast<CVariableRef *>(p->Exp.get());
    auto var = ref ? ref->getVar() : nullptr;
    if (!var || !var->Uses.empty())
      continue;
    func->remParam(InOut_In, i);
    func->Body->Variables->removeUnused(false);
  }
}
