#include "CodeGen/Analysis/Visitor_GlobalParam.h"

#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

void CVisitor_GlobalParam::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto ref = dyn_cast<CVariableRef>(node.get())) {
    auto var = ref->getVar();
    if (!var || !var->bGlobal)
      return;
    const EUseDef ud = ref->getUseDef();
    if (ud == UseDef_Def || ud == UseDef_UseDef || ud == UseDef_Update)
      m_Written.insert(var.get());
    if (ud == UseDef_Use || ud == UseDef_UseDef || ud == UseDef_Update)
      m_Read.insert(var.get());
    return;
  }
  auto f = dyn_pointer_cast<CFunction>(node);
  if (!f) {
    node->accept(this);
    return;
  }
  if (f->Name.empty())
    return;
  m_Read.clear();
  m_Written.clear();
  node->accept(this);
  // The sets hold plain pointers: the variables outlive this walk, but
  // adding parameters makes new references, so copy first.
  std::vector<std::shared_ptr<CVariable>> read, written;
  for (auto *v : m_Read)
    read.push_back(std::static_pointer_cast<CVariable>(v->shared_from_this()));
  for (auto *v : m_Written)
    written.push_back(std::static_pointer_cast<CVariable>(v->shared_from_this()));
  for (auto &v : read)
    f->addGlobalParam(v, InOut_In);
  for (auto &v : written)
    f->addGlobalParam(v, InOut_Out);
  f->connectParam();
  m_Read.clear();
  m_Written.clear();
}
