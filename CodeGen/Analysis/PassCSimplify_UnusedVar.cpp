#include "CodeGen/Analysis/PassCSimplify_UnusedVar.h"

#include <set>

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

void pseudoRefsOfIgnored(const std::shared_ptr<CTranslationUnit> &tu) {
  CVisitor_List<CVariableRef> refs(tu, Recursion_All);
  for (auto &r : refs.List) {
    auto st = r->findParent<CStatement>();
    if (st && st->Ignore && r->UseDef != UseDef_Pseudo)
      r->setUseDef(UseDef_Pseudo);
  }
}

void removeUnusedElements(const std::shared_ptr<CTranslationUnit> &tu) {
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

void removeUnusedVars(const std::shared_ptr<CTranslationUnit> &tu) {
  CVisitor_List<CVariableContainer> containers(tu, Recursion_All);
  for (auto &c : containers.List)
    c->removeUnused(true);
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

void CPassCSimplify_UnusedVar::start(std::shared_ptr<CTranslationUnit> tu) {
  pseudoRefsOfIgnored(tu);
  removeUnusedElements(tu);
  removeUnusedVars(tu);
  removeUselessKills(tu);
}
