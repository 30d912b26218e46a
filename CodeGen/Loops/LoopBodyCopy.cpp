/*
 * Looks through a node tree for user function calls, reconnects the parameters of the functions
 * they call, and finds the variables that are referenced only inside the tree. The three functions
 * share no state, and each walks the tree with a recursive visitor. The variable search compares
 * the references found in the tree with the lists each variable keeps.
 */
#include "CodeGen/Loops/LoopBodyCopy.h"

#include <algorithm>
#include <map>

#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTVar.h"

using namespace MatrixAST;

namespace LoopBodyCopy {

bool hasUserCall(const std::shared_ptr<CNode> &node) {
  return !CVisitor_List<CFuncCallUser>(node.get(), Recursion_All).List.empty();
}

// Calls that have no function are skipped.
void reconnectCalls(const std::shared_ptr<CNode> &copy) {
  CVisitor_List<CFuncCallUser> calls(copy.get(), Recursion_All);
  for (auto &c : calls.List)
    if (auto f = c->getFunction())
      f->connectParam();
}

std::vector<std::shared_ptr<CVariable>> variablesOnlyIn(const std::shared_ptr<CNode> &node) {
  auto isDef = [](EUseDef k) {
    return k == UseDef_Def || k == UseDef_UseDef || k == UseDef_Update;
  };
  auto isUse = [](EUseDef k) {
    return k == UseDef_Use || k == UseDef_UseDef || k == UseDef_Update;
  };
  // Definitions come first, uses second; UseDef and Update references count as both.
  std::map<CVariable *, std::pair<size_t, size_t>> counts;
  std::map<CVariable *, std::shared_ptr<CVariable>> owners;
  CVisitor_Callback<CVariableRef>(
      node.get(),
      [&](CVariableRef *r) {
        auto v = r->getVar();
        if (!v)
          return true;
        owners[v.get()] = v;
        auto &c = counts[v.get()];
        if (isDef(r->UseDef))
          ++c.first;
        if (isUse(r->UseDef))
          ++c.second;
        return true;
      },
      Recursion_All);
  std::vector<std::shared_ptr<CVariable>> result;
  // Equal counts mean no definition or use lies outside: with 2 uses in the tree and 3 in v->Uses,
  // v is left out. Fields of other variables are left out too.
  for (auto &[v, c] : counts)
    if (c.first == v->Defs.size() && c.second == v->Uses.size() && !v->getParent<CVariable>())
      result.push_back(owners[v]);
  // The map is ordered by address, which can change between runs; sorting by Id makes the result
  // repeatable.
  std::sort(result.begin(), result.end(),
            [](const auto &a, const auto &b) { return a->Id < b->Id; });
  return result;
}

} // namespace LoopBodyCopy
