#include "CodeGen/Analysis/PassCSimplify_UnusedVar.h"

#include <set>
#include <vector>

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

// One walk for the whole pass: the references inside an ignored statement
// become pseudo references as it passes (the innermost statement around a
// node is the last one the walk entered, so no reference looks for its
// statement up the tree), and it finds the variables with fields, the
// variable containers and the kill statements that the later steps visit.
// No step adds or moves any of those, so the order stays the walk's.
class CVisitor_UnusedVarScan : public CNodeVisitor {
public:
  std::vector<std::shared_ptr<CVariable>> WithFields;
  std::vector<std::shared_ptr<CVariableContainer>> Containers;
  std::vector<std::shared_ptr<CVarKillStatement>> Kills;

  // A format without size expression holds none of what it gathers.
  CVisitor_UnusedVarScan() { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override {
    if (auto *r = dyn_cast<CVariableRef>(node)) {
      if (Current && Current->Ignore && r->UseDef != UseDef_Pseudo)
        r->setUseDef(UseDef_Pseudo);
    } else if (auto *v = dyn_cast<CVariable>(node)) {
      if (!v->SubElements.empty())
        WithFields.push_back(v->shared_from_this<CVariable>());
    } else if (auto *c = dyn_cast<CVariableContainer>(node)) {
      Containers.push_back(c->shared_from_this<CVariableContainer>());
    }
    auto *st = dyn_cast<CStatement>(node);
    if (!st) {
      node->accept(this);
      return;
    }
    if (auto *k = dyn_cast<CVarKillStatement>(node))
      Kills.push_back(k->shared_from_this<CVarKillStatement>());
    CStatement *outer = Current;
    Current = st;
    node->accept(this);
    Current = outer;
  }

private:
  CStatement *Current = nullptr;
};

void removeUnusedElements(const std::vector<std::shared_ptr<CVariable>> &vars) {
  for (auto &v : vars) {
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

// Kill statements that tell nothing: of a removed variable, of one that
// nothing reads, or of a scalar, whose death no later pass can use.
void removeUselessKills(const std::vector<std::shared_ptr<CVarKillStatement>> &kills) {
  for (auto &k : kills) {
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
  CVisitor_UnusedVarScan scan;
  scan.visit(tu.get(), "");
  removeUnusedElements(scan.WithFields);
  for (auto &c : scan.Containers)
    c->removeUnused(true);
  removeUselessKills(scan.Kills);
}
