#include "CodeGen/Analysis/Visitor_CSimplify_Restrict.h"

#include <map>
#include <vector>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

void CVisitor_CSimplify_Restrict::visit(std::shared_ptr<CNode> &slot, const char *) {
  auto f = dyn_pointer_cast<CFunction>(slot);
  if (!f) {
    if (slot)
      slot->accept(this);
    return;
  }
  std::vector<std::pair<std::shared_ptr<CVariable>, CVariable *>> params;
  std::map<CVariable *, int> count;
  for (EInOut io : {InOut_Out, InOut_In})
    for (auto &p : f->getParam(io)) {
      auto ref = p ? dyn_cast<CVariableRef>(p->Exp.get()) : nullptr;
      auto var = ref ? ref->getVar() : nullptr;
      if (!var)
        continue;
      CVariable *mem = var->getMemVar().get();
      params.emplace_back(var, mem);
      ++count[mem];
    }
  for (auto &p : params)
    if (count[p.second] == 1)
      p.first->Restrict = true;
}
