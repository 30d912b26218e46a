#include "CodeGen/Loops/PassVarDimOrder.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/NodeCollect.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

void applyDimOrder(node_vector_shared_ptr<CExpression> &Access, const std::vector<int> &DimOrder) {
  QTV_ASSERT(DimOrder.size() == Access.size());
  std::vector<std::shared_ptr<CExpression>> copy;
  for (auto &a : Access)
    copy.push_back(a.ptr());
  // Through the slots, so that each index's parent link follows; emptied
  // first, so that replacing a slot does not unhang an index that already
  // moved to another slot.
  for (size_t i = 0; i < Access.size(); ++i)
    Access[i] = std::shared_ptr<CExpression>();
  for (size_t i = 0; i < DimOrder.size(); ++i)
    Access[i] = copy[size_t(DimOrder[i])];
}

void applyDimOrder(CSizeConstVec &Access, const std::vector<int> &DimOrder) {
  QTV_ASSERT(DimOrder.size() == Access.size());
  const CSizeConstVec copy = Access;
  for (size_t i = 0; i < DimOrder.size(); ++i)
    Access[i] = copy[size_t(DimOrder[i])];
}

void CPassVarDimOrder::start(std::shared_ptr<CTranslationUnit> tu) {
  // Most programs reorder no variable: then the walk over every access is
  // not needed.
  if (!anyNode<CVariable>(tu.get(), [](CVariable *v) { return !v->Layout.DimOrder.empty(); }))
    return;
  CVisitor_List<CVariable> vars(tu, Recursion_All);
  CVisitor_List<CArrayAccessBase> accesses(tu, Recursion_All);
  for (auto &a : accesses.List) {
    auto ref = dyn_pointer_cast<CVariableRef>(a->getUseExp());
    auto var = ref ? ref->getVar() : nullptr;
    if (!var || var->Layout.DimOrder.empty())
      continue;
    applyDimOrder(a->Access,
                  std::vector<int>(var->Layout.DimOrder.begin(), var->Layout.DimOrder.end()));
  }
  for (auto &v : vars.List) {
    if (v->Layout.DimOrder.empty())
      continue;
    const std::vector<int> order(v->Layout.DimOrder.begin(), v->Layout.DimOrder.end());
    CSizeConstVec dims = v->getSize().getConstDimension();
    applyDimOrder(dims, order);
    v->getSize().setConstDimension(dims);
  }
}
