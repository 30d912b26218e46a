#include "CodeGen/IR/MatrixASTC_Adapters.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/OpScalar.h"

namespace MatrixAST {

void constPropagateLoopExp(std::shared_ptr<CFunction> func, std::shared_ptr<CExpression> &slot) {
  if (!slot)
    return;
  ELanguage lang = func ? func->Language : Language_Unknown;
  std::shared_ptr<CNode> root = slot;
  std::function<void(std::shared_ptr<CNode> &)> fold = [&](std::shared_ptr<CNode> &node) {
    if (!node)
      return;
    CNodeModVisitor_Func children(
        [&](std::shared_ptr<CNode> &child, const char *) { fold(child); });
    node->accept(&children);
    auto op = std::dynamic_pointer_cast<COperator>(node);
    if (!op || !dynamic_cast<MatrixOperators::COpScalar *>(op->Op.get()))
      return;
    if (auto r = op->ConstPropagation(lang))
      node = r;
  };
  fold(root);
  slot = std::static_pointer_cast<CExpression>(root);
}

void replaceVarUses(std::shared_ptr<CNode> &slot, std::shared_ptr<CVariable> var,
                    std::shared_ptr<CExpression> exp) {
  CVisitor_ModCallback<CVariableRef>(
      slot.get(),
      [&](std::shared_ptr<CNode> &node, std::shared_ptr<CVariableRef> ref) {
        if (ref->getVar() == var && ref->isUse() && ref->UseDef == UseDef_Use)
          node = MatrixAST::clone(exp);
        return true;
      },
      Recursion_All);
}

} // namespace MatrixAST
