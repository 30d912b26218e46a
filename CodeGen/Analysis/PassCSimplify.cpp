#include "CodeGen/Analysis/PassCSimplify.h"

#include "CodeGen/Analysis/PassVariables.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

// The variable a C-level access reads or writes through its plain reference.
CVariable *accessedVariable(CExpression *e) {
  auto ref = dyn_cast<CVariableRef>(e);
  if (!ref)
    return nullptr;
  auto v = ref->getVar();
  return v ? v.get() : nullptr;
}

// Drops every index of an extent-1 dimension; true when none is left.
bool dropSingletonIndices(CArrayAccessBase &acc, CVariable &var) {
  const CSizeConstVec dims = var.getSize().getConstDimension();
  QTV_ASSERT_NODE(acc.Access.size() == dims.size(), &acc);
  for (size_t i = dims.size(); i-- > 0;) {
    if (dims[i] != 1)
      continue;
    acc.Access.erase(acc.Access.begin() + (std::ptrdiff_t)i);
    if (i < acc.FullWidthAccess.size())
      acc.FullWidthAccess.erase(acc.FullWidthAccess.begin() + (std::ptrdiff_t)i);
  }
  return acc.Access.empty();
}

bool isInsideStructAccess(CNode *n) {
  for (auto p = n->getParent<CNode>(); p; p = p->getParent<CNode>())
    if (dyn_cast<CStructAccess>(p.get()))
      return true;
  return false;
}

class CVisitor_CSimplify_RemoveDim : public CNodeModVisitor {
public:
  void visit(std::shared_ptr<CNode> &node, const char *) override {
    if (!node || dyn_cast<CFormat>(node.get()))
      return;
    if (auto st = dyn_cast<CStatement>(node.get()))
      if (st->Ignore)
        return;
    if (auto tu = dyn_pointer_cast<CTranslationUnit>(node)) {
      // Functions first: their accesses see the globals' full dimensions.
      visit_any(tu->InstFunc, "InstFunc");
      visit_any(tu->GlobalVars, "GlobalVars");
      return;
    }
    if (auto blk = dyn_pointer_cast<CBlock>(node)) {
      for (auto &s : blk->Statements)
        visit_any(s, "Statements");
      visit_any(blk->Variables, "Variables");
      return;
    }
    if (auto acc = dyn_pointer_cast<CArrayAccess>(node)) {
      node->accept(this);
      if (acc->Type != CArrayAccessBase::Type_CArrayAccess)
        return;
      CVariable *var = accessedVariable(acc->Exp.get());
      if (var && dropSingletonIndices(*acc, *var))
        node = acc->Exp.ptr();
      return;
    }
    if (auto lv = dyn_pointer_cast<CArrayAccessLValue>(node)) {
      node->accept(this);
      if (lv->Type != CArrayAccessBase::Type_CArrayAccess || !lv->VarDef)
        return;
      CVariable *var = accessedVariable(lv->VarDef.get());
      if (!var || !dropSingletonIndices(*lv, *var))
        return;
      std::shared_ptr<CVariableRef> def = lv->VarDef.ptr();
      if (isInsideStructAccess(lv.get()))
        def->setUseDef(UseDef_Update);
      node = def;
      return;
    }
    if (auto var = dyn_pointer_cast<CVariable>(node)) {
      node->accept(this);
      removeVariableDims(*var);
      return;
    }
    node->accept(this);
    if (auto f = dyn_pointer_cast<CFunction>(node))
      passScalarInputsByValue(*f);
  }

private:
  static void removeVariableDims(CVariable &var) {
    CSize &size = var.getSize();
    if (size.Type != CSize::SizeType_Const && size.Type != CSize::SizeType_Scalar)
      return;
    if (size.Type == CSize::SizeType_Const) {
      var.Format = MatrixAST::clone(var.Format.ptr());
      CSizeConstVec dims = var.getSize().getConstDimension();
      for (size_t i = 0; i < dims.size();) {
        if (dims[i] != 1) {
          ++i;
          continue;
        }
        CPassCSimplify::remove_initializer_dimension(var.Init, (int)(dims.size() - 1 - i));
        dims.erase(dims.begin() + (std::ptrdiff_t)i);
      }
      var.getSize().setConstDimension(dims);
    }
    if (var.bGlobal || !var.getSize().getConstDimension().empty())
      return;
    if (var.ParamOutExp.lock())
      var.Ptr = true;
    // A scalar input in the pointer or descriptor format is read through
    // its address.
    if (auto in = var.ParamInExp.lock())
      if (in->ParamFormat == ParamFormat_Pointer || in->ParamFormat == ParamFormat_Dynamic)
        var.Ptr = true;
    if (!var.isStruct())
      return;
    const bool input = (bool)var.ParamInExp.lock();
    if (input)
      var.Ptr = true;
    if (!input && !var.Ptr)
      return;
    std::vector<CVariableRef *> refs(var.Uses.begin(), var.Uses.end());
    refs.insert(refs.end(), var.Defs.begin(), var.Defs.end());
    for (CVariableRef *r : refs)
      if (isInsideStructAccess(r))
        r->Ptr = true;
  }

  // A scalar input is read by value: no call site passes its address.
  static void passScalarInputsByValue(CFunction &f) {
    auto &params = f.getParam(InOut_In);
    for (size_t k = 0; k < params.size(); ++k) {
      auto p = params[k].ptr();
      auto ref = p ? dyn_pointer_cast<CVariableRef>(p->Exp.ptr()) : nullptr;
      auto v = ref ? ref->getVar() : nullptr;
      if (!v || v->isStruct() || v->getSize().Type != CSize::SizeType_Const ||
          !v->getSize().getConstDimension().empty() || p->ParamFormat == ParamFormat_Pointer ||
          p->ParamFormat == ParamFormat_Dynamic)
        continue;
      for (auto &c : f.Caller) {
        auto call = c.second.lock();
        if (!call || k >= call->ParamIn.size() || !call->ParamIn[k])
          continue;
        if (auto inner = call->ParamIn[k]->getExpInnerVref())
          inner->Ptr = false;
      }
    }
  }
};

// Unused variables: references of ignored statements keep nothing alive.
void removeUnusedVariables(const std::shared_ptr<CTranslationUnit> &tu) {
  {
    CVisitor_List<CVariableRef> refs(tu, Recursion_All);
    for (auto &r : refs.List) {
      auto st = r->findParent<CStatement>();
      if (st && st->Ignore && r->UseDef != UseDef_Pseudo)
        r->setUseDef(UseDef_Pseudo);
    }
  }
  {
    CVisitor_List<CVariable> vars(tu, Recursion_All);
    for (auto &v : vars.List) {
      auto elements = v->SubElements;
      for (auto &e : elements) {
        std::set<CVariable *> alias;
        e.second->getAlias(alias);
        bool unused = true;
        for (CVariable *a : alias)
          unused = unused && a->isUnused(true);
        if (unused)
          v->SubElements.erase(e.first);
      }
    }
  }
  {
    CVisitor_List<CVariableContainer> containers(tu, Recursion_All);
    for (auto &c : containers.List)
      c->removeUnused(true);
  }
}

// Kill statements that tell nothing: of a removed variable, of one that
// nothing reads, or of a scalar, whose death no later pass can use.
void removeUselessKills(const std::shared_ptr<CTranslationUnit> &tu) {
  CVisitor_List<CVarKillStatement> kills(tu, Recursion_All);
  for (auto &k : kills.List) {
    auto var = k->Vref ? k->Vref->getVar() : nullptr;
    bool useless = !var || !var->getParentNode() || var->Uses.empty();
    if (!useless) {
      const CSize &size = var->getSize();
      useless = size.isScalar() || (size.isConst() && size.getConstDimension().empty());
    }
    if (useless)
      k->removeFromParent();
  }
}

} // namespace

CPassCSimplify::CPassCSimplify(CCompileContext &ctx, int mode) : m_Context(ctx), Mode(mode) {}

void CPassCSimplify::start(std::shared_ptr<CTranslationUnit> tu) {
  if (Mode != 0)
    return;
  CPassVariables::calcVariableReferences(tu);
  removeUnusedVariables(tu);
  CVisitor_CSimplify_RemoveDim removeDim;
  std::shared_ptr<CNode> root = tu;
  removeDim.visit_any(root, "");
  removeUselessKills(tu);
}

void CPassCSimplify::startFunction(std::shared_ptr<MatrixAST::CFunction>) {}

void CPassCSimplify::remove_initializer_dimension(node_shared_ptr<CExpression> &slot, int level) {
  auto list = dyn_pointer_cast<CCVarInit>(slot.ptr());
  if (!list)
    return;
  if (level > 0) {
    for (auto &e : list->Initializers)
      remove_initializer_dimension(e, level - 1);
    return;
  }
  QTV_ASSERT(list->Initializers.size() == 1 && "one element where a level is removed");
  slot = list->Initializers[0].ptr();
}
