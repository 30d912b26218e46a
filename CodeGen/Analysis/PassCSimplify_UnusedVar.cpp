#include "CodeGen/Analysis/PassCSimplify_UnusedVar.h"
#include "CodeGen/Analysis/NodeCollect.h"

#include <set>
#include <vector>

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

// The references inside an ignored statement become pseudo references.
// The innermost statement around a node is the last one the walk entered,
// so no reference looks for its statement up the tree.
class CVisitor_PseudoRefsOfIgnored : public CNodeVisitor {
public:
  void visit(CNode *node, const char *) override {
    if (auto *r = dyn_cast<CVariableRef>(node)) {
      if (Current && Current->Ignore && r->UseDef != UseDef_Pseudo)
        r->setUseDef(UseDef_Pseudo);
    }
    auto *st = dyn_cast<CStatement>(node);
    if (!st) {
      node->accept(this);
      return;
    }
    CStatement *outer = Current;
    Current = st;
    node->accept(this);
    Current = outer;
  }

private:
  CStatement *Current = nullptr;
};

void pseudoRefsOfIgnored(const std::shared_ptr<CTranslationUnit> &tu) {
  CVisitor_PseudoRefsOfIgnored v;
  v.visit(tu.get(), "");
}

void removeUnusedElements(const std::shared_ptr<CTranslationUnit> &tu) {
  CVisitor_Collect<CVariable> vars;
  vars.visit(tu.get(), "");
  for (auto &v : vars.Found) {
    if (v->SubElements.empty())
      continue;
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
  CVisitor_Collect<CVariableContainer> containers;
  containers.visit(tu.get(), "");
  for (auto &c : containers.Found)
    c->removeUnused(true);
}

// Kill statements that tell nothing: of a removed variable, of one that
// nothing reads, or of a scalar, whose death no later pass can use.
void removeUselessKills(const std::shared_ptr<CTranslationUnit> &tu) {
  CVisitor_Collect<CVarKillStatement> kills;
  kills.visit(tu.get(), "");
  for (auto &k : kills.Found) {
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
