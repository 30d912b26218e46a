#include "CodeGen/Loops/LoopBodyCopy.h"

#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace LoopBodyCopy {

bool hasUserCall(const std::shared_ptr<CNode> &node) {
  return !CVisitor_List<CFuncCallUser>(node.get(), Recursion_All).List.empty();
}

void reconnectCalls(const std::shared_ptr<CNode> &copy) {
  CVisitor_List<CFuncCallUser> calls(copy.get(), Recursion_All);
  for (auto &c : calls.List)
    if (auto f = c->getFunction())
      f->connectParam();
}

} // namespace LoopBodyCopy
