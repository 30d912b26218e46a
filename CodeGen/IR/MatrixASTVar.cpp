#include "CodeGen/IR/MatrixASTVar.h"

namespace MatrixAST {

//------------------------------------------------------------------ CVariable

void CVariable::construct(const CPos &pos, std::string name) {
  CNode::construct();
  Pos = pos;
  Name = std::move(name);
  Format = make_node<CFormat>(Id);
}

std::string CVariable::getDisplayName() const {
  std::string n = MatrixName.empty() ? Name : MatrixName;
  if (bGlobal)
    n += " (global)";
  return n;
}

std::string CVariable::getInfo() const { return getClassName() + "<" + getDisplayName() + ">"; }

void CVariable::post_clone(CNode *source, SCloneInfo &info) {
  // The references of the copy register themselves as they are cloned.
  Uses.clear();
  Defs.clear();
  PseudoUses.clear();
  CNode::post_clone(source, info);
}

//--------------------------------------------------------- CVariableContainer

std::shared_ptr<CVariable> CVariableContainer::find(const std::string &name) const {
  for (auto &v : Variable)
    if (v->Name == name)
      return v.ptr();
  return nullptr;
}

void CVariableContainer::insert(std::shared_ptr<CVariable> var) {
  assert(!find(var->Name) && "!find(var->Name)");
  Variable.push_back(var);
}

std::shared_ptr<CVariable> CVariableContainer::insert(const CPos &pos, std::string name) {
  if (auto v = find(name))
    return v;
  auto v = make_node<CVariable>(pos, name);
  Variable.push_back(v);
  return v;
}

void CVariableContainer::remove(std::shared_ptr<CVariable> var) {
  for (auto it = Variable.begin(); it != Variable.end(); ++it)
    if (it->get() == var.get()) {
      Variable.erase(it);
      return;
    }
  assert(false && "false");
}

//--------------------------------------------------------------- CVariableRef

void CVariableRef::construct(const CPos &pos, std::shared_ptr<CVariable> var, EUseDef useDef,
                             EElement element) {
  CExpression::construct(pos, SideEffects_No);
  UseDef = useDef;
  Var = var;
  Element = element;
  if (Element == Element_Auto)
    Element = (var && var->Scalar) ? Element_Scalar : Element_Data;
  registerRef();
}

CVariableRef::~CVariableRef() { unregisterRef(); }

void CVariableRef::registerRef() {
  auto v = Var.lock();
  if (!v)
    return;
  if (isUse())
    v->Uses.insert(this);
  if (isDef())
    v->Defs.insert(this);
  if (UseDef == UseDef_Pseudo)
    v->PseudoUses.insert(this);
}

void CVariableRef::unregisterRef() {
  auto v = Var.lock();
  if (!v)
    return;
  v->Uses.erase(this);
  v->Defs.erase(this);
  v->PseudoUses.erase(this);
}

void CVariableRef::setVar(std::shared_ptr<CVariable> var) {
  unregisterRef();
  Var = var;
  registerRef();
}

void CVariableRef::setUseDef(EUseDef useDef) {
  unregisterRef();
  UseDef = useDef;
  registerRef();
}

std::string CVariableRef::getInfo() const {
  auto v = Var.lock();
  return getClassName() + "<" + (v ? v->getDisplayName() : std::string()) + ">";
}

void CVariableRef::post_clone(CNode *source, SCloneInfo &info) {
  registerRef();
  if (info.Map)
    info.bPostCloneMap = true;
  CTermExpression::post_clone(source, info);
}

void CVariableRef::post_clone_map(SCloneInfo &info) {
  auto v = Var.lock();
  if (!v || !info.Map)
    return;
  auto it = info.Map->find(v->Id);
  if (it == info.Map->end())
    return;
  if (auto c = std::dynamic_pointer_cast<CVariable>(it->second.lock()))
    setVar(c);
}

//------------------------------------------------------- CParameterExpression

void CParameterExpression::construct(const CPos &pos, std::shared_ptr<CExpression> exp, EInOut io) {
  CExpression::construct(pos, SideEffects_Unknown);
  IO = io;
  Exp = exp;
}

std::string CParameterExpression::getInfo() const {
  static const char *io[] = {"In", "Out", "InOut"};
  return getClassName() + "<" + io[IO] + ">";
}

void CParameterExpression::post_clone(CNode *source, SCloneInfo &info) {
  if (info.Map)
    info.bPostCloneMap = true;
  CExpression::post_clone(source, info);
}

void CParameterExpression::post_clone_map(SCloneInfo &info) {
  if (info.Map)
    info.Map->updateWeakIfExistOrNull(Connected);
}

} // namespace MatrixAST
