#include "CodeGen/Frontend/PassSpecialFunc.h"

#include <algorithm>

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

void CVisitor_SpecialFunc_PreCFG::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  if (auto f = std::dynamic_pointer_cast<CFunction>(node)) {
    auto saved = m_Function;
    m_Function = f;
    node->accept(this);
    m_Function = saved;
    return;
  }
  if (auto c = std::dynamic_pointer_cast<CClearStatement>(node)) {
    expandClearAll(*c);
    c->Ignore = true;
    return;
  }
  if (auto call = std::dynamic_pointer_cast<CFuncCallSpecial>(node)) {
    // The barriers only act through the pi statements made from them.
    if (int32_t(call->Kind) == 10 || int32_t(call->Kind) == 11)
      if (auto stmt = call->Statement.lock())
        stmt->Ignore = true;
  }
  node->accept(this);
}

void CVisitor_SpecialFunc_PreCFG::expandClearAll(CClearStatement &stmt) {
  if (!m_Function || !m_Function->Body || !m_Function->Body->Variables)
    return;
  auto &vars = *m_Function->Body->Variables;
  std::vector<std::shared_ptr<CVariable>> dropped;
  std::vector<std::shared_ptr<CExpression>> keep;
  for (auto &e : stmt.VarList) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(e.ptr());
    auto var = ref ? ref->getVar() : nullptr;
    if (var && (var->Name == "all" || var->Name == "variables") && var->Defs.empty())
      dropped.push_back(var);
    else
      keep.push_back(e.ptr());
  }
  if (dropped.empty())
    return;
  stmt.VarList = keep;
  keep.clear();
  // The names were no variables: without other references they vanish.
  for (auto &var : dropped)
    if (var->isUnused(false) && vars.find(var->Name) == var)
      vars.remove(var);
  for (auto &var : vars.Variable) {
    if (!var || var->bGlobal || var->getNumParentVars() > 0)
      continue;
    if (std::find(dropped.begin(), dropped.end(), var.ptr()) != dropped.end())
      continue;
    stmt.VarList.push_back(
        make_node<CVariableRef>(stmt.Pos, var.ptr(), UseDef_Pseudo, CVariableRef::Element_Data));
  }
}

CPassSpecialFunc::CPassSpecialFunc(CCompileContext &, int mode) : m_Mode(mode) {}

void CPassSpecialFunc::startFunction(std::shared_ptr<CFunction> func) {
  if (m_Mode != 1)
    return;
  CVisitor_SpecialFunc_PreCFG pre;
  std::shared_ptr<CNode> n = func;
  pre.visit(n, "");
}
