#include "CodeGen/IR/Visitor_UpdateSideEffects.h"

#include <algorithm>

#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/OperatorFactory.h"
#include "CodeGen/IR/OpInterface.h"

using namespace MatrixAST;

namespace {
enum : uint32_t { K_Expression = 1, K_Statement = 2, K_Function = 4 };

uint32_t classify(const CNode *n) {
  if (dyn_cast<const CExpression>(n))
    return K_Expression;
  if (dyn_cast<const CStatement>(n))
    return K_Statement;
  if (dyn_cast<const CFunction>(n))
    return K_Function;
  return 0;
}
} // namespace

ESideEffects *CVisitor_UpdateSideEffects::getSideEffectsVar(plain_ptr<CNode> node) {
  CNode *n = node.get();
  if (!n)
    return nullptr;
  switch (TNodeClassCache<classify>::get(n)) {
  case K_Expression:
    return &static_cast<CExpression *>(n)->SideEffects;
  case K_Statement:
    return &static_cast<CStatement *>(n)->SideEffects;
  case K_Function:
    return &static_cast<CFunction *>(n)->SideEffects;
  default:
    return nullptr;
  }
}

void CVisitor_UpdateSideEffects::visit(CNode *n, const char *) {
  ESideEffects *var = getSideEffectsVar(n);
  if (!var) {
    // Formats and their size expressions never contribute.
    if (!dyn_cast<CFormat>(n))
      n->accept(this);
    return;
  }
  if (*var == SideEffects_Unknown)
    compute(n, *var);
  Context.SideEffects.push_back(*var);
  if (m_Sink)
    m_Sink(n, *var);
}

void CVisitor_UpdateSideEffects::compute(CNode *n, ESideEffects &var) {
  CPreserveVariable<SContext> saved(Context);
  Context.SideEffects.clear();
  if (dyn_cast<CFunction>(n))
    Context.Path.insert(n);
  n->accept(this);
  QTV_ASSERT_NODE(!dyn_cast<CTermExpression>(n) && "term expression without class",
                  static_cast<const CNode *>(n));
  auto &list = Context.SideEffects;
  if (auto *call = dyn_cast<CFuncCall>(n)) {
    if (auto *user = dyn_cast<CFuncCallUser>(call)) {
      auto f = user->getFunction();
      if (f && !user->isFuncLoaded())
        f = nullptr;
      if (!f) {
        user->CalleeSideEffects = SideEffects_Unknown;
      } else if (!Context.Path.count(f.get())) {
        // The callee's class counts through the call's own class only.
        CPreserveVariable<std::vector<ESideEffects>> keep(list);
        visit_any(f.get(), "");
        user->CalleeSideEffects = f->SideEffects;
      }
      // A recursive call keeps its own class.
    }
    list.push_back(call->CalleeSideEffects);
  } else if (auto *op = dyn_cast<COperator>(n)) {
    if (op->Op && operatorFactory().isShortCircuit(op)) {
      QTV_ASSERT_NODE(list.size() == 2 && "short-circuit operator without two operands",
                      static_cast<const CNode *>(n));
      // The second operand need not be evaluated.
      if (list[1] == SideEffects_Yes)
        list[1] = SideEffects_Maybe;
    }
    list.push_back(op->Op ? op->Op->GetSideEffects() : SideEffects_No);
  } else if (dyn_cast<CBlock>(n) && n->getParent<CCtrlFlowStatement>()) {
    // The block need not run.
    for (auto &c : list)
      if (c == SideEffects_Yes)
        c = SideEffects_Maybe;
  } else if (auto *f = dyn_cast<CFunction>(n)) {
    if (f->SideEffectsPragma != SideEffects_Unknown)
      list.assign(1, f->SideEffectsPragma);
  }
  var = list.empty() ? SideEffects_No : *std::max_element(list.begin(), list.end());
}
