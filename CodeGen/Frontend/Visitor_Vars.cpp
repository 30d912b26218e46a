#include "CodeGen/Frontend/Visitor_Vars.h"

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/ErrorInfo.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/Frontend/StatementActions.h"
#include "CodeGen/IR/MatrixASTVisitor.h"

using namespace MatrixAST;

void CVisitor_Vars_CollectNames::visit(CNode *node, const char *) {
  const bool saved = m_InFieldName;
  if (auto *s = dynamic_cast<CStructAccess *>(node)) {
    if (auto *id = dynamic_cast<CExpressionIdentifier *>(s->Struct.get()))
      m_Names.insert(id->Name);
    visit_any(s->Struct.get(), "");
    m_InFieldName = true;
    visit_any(s->Field.get(), "");
    m_InFieldName = saved;
    return;
  }
  if (auto *a = dynamic_cast<CArrayFuncExpression *>(node)) {
    visit_any(a->Exp.get(), "");
    m_InFieldName = false;
    for (auto &p : a->Parameter)
      visit_any(p.get(), "");
    m_InFieldName = saved;
    return;
  }
  if (auto *id = dynamic_cast<CExpressionIdentifier *>(node)) {
    if (id->IsLValue && !m_InFieldName)
      m_Names.insert(id->Name);
  } else if (auto *r = dynamic_cast<CVariableRef *>(node)) {
    if (auto v = r->getVar())
      m_Names.insert(v->Name);
  }
  node->accept(this);
  m_InFieldName = saved;
}

bool CVisitor_Vars::isExpFunc(const std::string &name) const {
  return m_Registry.ExistFunc(m_Function->Language, name, m_Function->getFileName());
}

std::shared_ptr<CVariableRef> CVisitor_Vars::makeVarRef(const CPos &pos, const std::string &name,
                                                        EUseDef useDef) {
  auto var = m_Function->Body->Variables->insert(pos, name);
  return make_node<CVariableRef>(pos, var, useDef, CVariableRef::Element_Data);
}

void CVisitor_Vars::start(const std::shared_ptr<CFunction> &f) {
  std::shared_ptr<CNode> n = f;
  visit(n, "");
  renameIgnoredInputs();
}

void CVisitor_Vars::renameIgnoredInputs() {
  int next = 1;
  for (auto &pe : m_Function->getParam(InOut_In)) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(pe->Exp.ptr());
    auto old = ref ? ref->getVar() : nullptr;
    if (!old || old->Name != "~")
      continue;
    std::string name;
    do
      name = "tilde" + std::to_string(next++);
    while (m_Names.count(name));
    m_Names.insert(name);
    auto fresh = makeVarRef(ref->Pos, name, ref->getUseDef());
    pe->Exp = fresh;
    old->ParamInExp = nullptr;
    auto var = fresh->getVar();
    var->ParamInExp = pe.ptr();
    var->NoWarnUnused = true;
  }
}

void CVisitor_Vars::checkForLoop(CNode &forStmt, CNode *var, CNode *range) {
  // The loop variable is assigned, so every mention of its name in the range
  // (outside field names) is that variable.
  auto *id = dynamic_cast<CExpressionIdentifier *>(var);
  if (!id || !range)
    return;
  bool found = false;
  struct CWalk : CNodeVisitor {
    const std::string &Name;
    bool &Found;
    bool InField = false;
    CWalk(const std::string &n, bool &f) : Name(n), Found(f) {}
    void visit(CNode *node, const char *) override {
      if (Found || !node)
        return;
      if (auto *s = dynamic_cast<CStructAccess *>(node)) {
        visit(s->Struct.get(), "");
        const bool saved = InField;
        InField = true;
        visit(s->Field.get(), "");
        InField = saved;
        return;
      }
      if (auto *a = dynamic_cast<CArrayFuncExpression *>(node)) {
        visit(a->Exp.get(), "");
        const bool saved = InField;
        InField = false;
        for (auto &p : a->Parameter)
          visit(p.get(), "");
        InField = saved;
        return;
      }
      if (auto *i = dynamic_cast<CExpressionIdentifier *>(node))
        if (!InField && i->Name == Name) {
          Found = true;
          return;
        }
      if (auto *r = dynamic_cast<CVariableRef *>(node))
        if (r->getVar() && r->getVar()->Name == Name) {
          Found = true;
          return;
        }
      node->accept(this);
    }
  } walk(id->Name, found);
  walk.visit(range, "");
  if (!found)
    return;
  auto v = m_Function->Body->Variables->find(id->Name);
  QTVError::Error.Raise(forStmt.Pos, ErrorInfo_ForLoopVar,
                        QTVError::SAttr().add("var", v ? v->getDisplayName() : id->Name), false);
}

void CVisitor_Vars::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  const SContext saved = m_Ctx;
  node->accept(this);
  if (auto ctrl = std::dynamic_pointer_cast<CParsedCtrlStatement>(node))
    if (ctrl->Kind == CParsedCtrlStatement::Kind_For && ctrl->Exps.size() == 2)
      checkForLoop(*ctrl, ctrl->Exps[0].get(), ctrl->Exps[1].get());
  // Identifiers and call-or-index nodes become references, accesses and
  // calls with the IR's access and generic call classes.
  m_Ctx = saved;
}

void CVisitor_Function::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  node->accept(this);
  // Generic calls are bound here once name resolution makes them.
}
