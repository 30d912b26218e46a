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

CVisitor_UpdateSideEffects::CVar
CVisitor_UpdateSideEffects::getSideEffectsVar(plain_ptr<CNode> node) {
  CNode *n = node.get();
  return CVar(n, n ? TNodeClassCache<classify>::get(n) : 0);
}

ESideEffects CVisitor_UpdateSideEffects::CVar::get() const {
  switch (Kind) {
  case K_Expression:
    return static_cast<CExpression *>(Node)->SideEffects;
  case K_Statement:
    return static_cast<CStatement *>(Node)->SideEffects;
  default:
    return static_cast<CFunction *>(Node)->SideEffects;
  }
}

void CVisitor_UpdateSideEffects::CVar::set(ESideEffects cls) const {
  switch (Kind) {
  case K_Expression:
    static_cast<CExpression *>(Node)->SideEffects = cls;
    return;
  case K_Statement:
    static_cast<CStatement *>(Node)->SideEffects = cls;
    return;
  default:
    static_cast<CFunction *>(Node)->SideEffects = cls;
  }
}

void CVisitor_UpdateSideEffects::visit(CNode *n, const char *) {
  const CVar var = getSideEffectsVar(n);
  if (!var) {
    // Formats and their size expressions never contribute.
    if (!dyn_cast<CFormat>(n))
      n->accept(this);
    return;
  }
  if (var.get() == SideEffects_Unknown)
    compute(n, var);
  Context.SideEffects.push_back(var.get());
  if (m_Sink)
    m_Sink(n, var.get());
}

namespace {
// Takes the classes a node's computation pushed back off the shared list,
// and the node off the path of functions in progress, however the
// computation ends.
class CRestoreContext {
public:
  CRestoreContext(CVisitor_UpdateSideEffects::SContext &c, CNode *function)
      : C(c), Base(c.SideEffects.size()),
        Function(function && c.Path.insert(function).second ? function : nullptr) {}
  ~CRestoreContext() {
    C.SideEffects.resize(Base);
    if (Function)
      C.Path.erase(Function);
  }
  CRestoreContext(const CRestoreContext &) = delete;
  CRestoreContext &operator=(const CRestoreContext &) = delete;

  CVisitor_UpdateSideEffects::SContext &C;
  const size_t Base;

private:
  CNode *const Function;
};
} // namespace

// The classes of a node's children are those its computation pushes after
// the classes collected so far for its ancestors: the list is shared, so
// that a long block does not copy its statements' classes for each of them.
void CVisitor_UpdateSideEffects::compute(CNode *n, const CVar &var) {
  CRestoreContext restore(Context, dyn_cast<CFunction>(n) ? n : nullptr);
  const size_t base = restore.Base;
  std::vector<ESideEffects> &list = Context.SideEffects;
  n->accept(this);
  QTV_ASSERT_NODE(!dyn_cast<CTermExpression>(n) && "term expression without class",
                  static_cast<const CNode *>(n));
  if (auto *call = dyn_cast<CFuncCall>(n)) {
    if (auto *user = dyn_cast<CFuncCallUser>(call)) {
      auto f = user->getFunction();
      if (f && !user->isFuncLoaded())
        f = nullptr;
      if (!f) {
        user->CalleeSideEffects = SideEffects_Unknown;
      } else if (!Context.Path.count(f.get())) {
        // The callee's class counts through the call's own class only.
        const size_t keep = list.size();
        visit_any(f.get(), "");
        list.resize(keep);
        user->CalleeSideEffects = f->SideEffects;
      }
      // A recursive call keeps its own class.
      // A global the callee writes changes what the call's value does not
      // show: the call must run even where its value is known.
      for (auto &out : user->ParamOut)
        if (out && out->isGlobalParameter()) {
          list.push_back(SideEffects_Yes);
          break;
        }
    }
    list.push_back(call->CalleeSideEffects);
  } else if (auto *op = dyn_cast<COperator>(n)) {
    if (op->Op && operatorFactory().isShortCircuit(op)) {
      QTV_ASSERT_NODE(list.size() - base == 2 && "short-circuit operator without two operands",
                      static_cast<const CNode *>(n));
      // The second operand need not be evaluated.
      if (list[base + 1] == SideEffects_Yes)
        list[base + 1] = SideEffects_Maybe;
    }
    list.push_back(op->Op ? op->Op->GetSideEffects() : SideEffects_No);
  } else if (dyn_cast<CBlock>(n) && n->getParent<CCtrlFlowStatement>()) {
    // The block need not run.
    for (size_t i = base; i < list.size(); ++i)
      if (list[i] == SideEffects_Yes)
        list[i] = SideEffects_Maybe;
  } else if (auto *f = dyn_cast<CFunction>(n)) {
    if (f->SideEffectsPragma != SideEffects_Unknown) {
      list.resize(base);
      list.push_back(f->SideEffectsPragma);
    }
  }
  var.set(list.size() == base ? SideEffects_No
                              : *std::max_element(list.begin() + std::ptrdiff_t(base), list.end()));
}
