/*
 * Substitutes the right side of annotated assignments into the uses of the assigned variable. The
 * walk handles children first; canFuse then judges the definition with all its uses at once, while
 * ReplaceVarUses treats each use by itself and may leave some in place. Both rely on the SSA links
 * from a definition to its uses, and canFuse also on the Statement link of each reference, so
 * these must be current when the walk starts.
 */
#include "CodeGen/Loops/Visitor_FuseStmt.h"

#include <map>
#include <vector>

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"

using namespace MatrixAST;

namespace {
std::vector<std::shared_ptr<CVariableRef>> collectRefs(const std::shared_ptr<CExpression> &e) {
  CVisitor_List<CVariableRef> refs(e.get(), Recursion_All);
  return {refs.List.begin(), refs.List.end()};
}
} // namespace

namespace {
// Statements of a function in the order they are written.
std::map<const CNode *, size_t> statementOrder(const std::shared_ptr<CFunction> &f) {
  std::map<const CNode *, size_t> order;
  CVisitor_List<CStatement> stmts(f.get(), Recursion_All);
  // The size before the insertion is the next free number, so statements get 0, 1, 2 and so on.
  for (auto &s : stmts.List)
    order.emplace(s.get(), order.size());
  return order;
}

bool isInside(const CNode *node, const CNode *ancestor) {
  for (auto p = node->getParentNode(); p; p = p->getParentNode())
    if (p.get() == ancestor)
      return true;
  return false;
}

// A loop around `x` that also holds `other`: a way may run from one to
// the other and back.
bool shareLoop(const CStatement &x, const CStatement &other) {
  for (auto loop = x.findParent<CLoopStatement>(); loop; loop = loop->findParent<CLoopStatement>())
    if (isInside(&other, loop.get()))
      return true;
  return false;
}
} // namespace

bool CVisitor_FuseStmt::canFuse(CVariableRef &def, CExpression &value) {
  if (getSideEffects(&value) != SideEffects_No)
    return false;
  auto defStmt = def.Statement.lock();
  auto func = def.findParent<CFunction>();
  if (!defStmt || !func)
    return false;
  std::vector<std::shared_ptr<CStatement>> useStmts;
  for (CVariableRef *u : def.getSSAUse()) {
    auto s = u->Statement.lock();
    if (!s)
      return false;
    useStmts.push_back(s);
  }
  // SSA is gone when C is written: a copy reads each variable where it
  // stands, so none may be assigned between the definition and a use.
  auto order = statementOrder(func);
  auto pos = [&](const CStatement &s) {
    auto it = order.find(&s);
    // A use that is not listed ranks behind every listed statement, which makes the test below
    // stricter for it.
    return it == order.end() ? size_t(-1) : it->second;
  };
  const size_t defPos = pos(*defStmt);
  for (auto &r : collectRefs(value.shared_from_this<CExpression>())) {
    auto var = r->getVar();
    // A global can also be assigned in other functions, which the positions taken from this one
    // function would not show.
    if (!var || !r->isUse() || r->isDef() || var->bGlobal)
      return false;
    for (CVariableRef *x : var->Defs) {
      // The assignment this read already gets its value from is left out; only the others could
      // change what a copy reads.
      if (x == r->getSSADef())
        continue;
      auto xs = x->Statement.lock();
      if (!xs)
        return false;
      if (shareLoop(*xs, *defStmt))
        return false;
      const size_t xPos = pos(*xs);
      // With the definition at 3 and another assignment at 5, a use at 7 is refused because the
      // copy would read the new value, while a use at 4 still reads the old one. Inside a shared
      // loop positions prove nothing, since the next iteration runs the earlier statements again.
      for (auto &us : useStmts)
        if (shareLoop(*xs, *us) || (defPos < xPos && xPos < pos(*us)))
          return false;
    }
  }
  return true;
}

void CVisitor_FuseStmt::ReplaceVarUses(std::shared_ptr<CVariableRef> def,
                                       std::shared_ptr<CExpression> value, bool inFunc) {
  // A copy of the set, because replacing a use changes the set that is being worked through.
  std::vector<CVariableRef *> uses(def->getSSAUse().begin(), def->getSSAUse().end());
  for (CVariableRef *use : uses) {
    // An earlier replacement may have taken this use with it.
    if (!def->getSSAUse().count(use))
      continue;
    auto param = use->getParent<CParameterExpression>();
    if (!param) {
      if (canReplaceExp(use, true))
        replace_at_parent(use, MatrixAST::clone(value));
      continue;
    }
    auto call = dyn_pointer_cast<CFuncCallUser>(param->getFuncCall());
    if (!inFunc || !call || param->IO != InOut_In)
      continue;
    auto func = call->getFunction();
    // The callee's interface changes for every caller: only one may call.
    if (!func || func->Caller.size() != 1)
      continue;
    const size_t index = param->getParamIdx();
    auto copy = MatrixAST::clone(value);
    // The copy must make sense inside the callee, so each variable reference in it becomes an
    // additional input. For b + c the call also passes b and c, and the copy reads the callee's
    // locals instead; for b * b the variable is passed twice.
    for (auto &r : collectRefs(copy)) {
      auto var = r->getVar();
      auto local = func->getNewLocalVariableLike(var->Pos, var->Name, var);
      call->addParamIn(MatrixAST::clone(r), false, ParamFormat_Default);
      auto added = func->addParam(r->Pos, local, InOut_In);
      if (auto addedRef = dyn_pointer_cast<CVariableRef>(added->Exp.ptr())) {
        addedRef->Format = MatrixAST::clone(r->Format);
        func->connectParam();
        r->setVar(local);
        // The old link names a definition in the caller; the reference now gets its value from the
        // new parameter.
        r->setSSADef(addedRef.get());
      }
    }
    auto inner = param->getConnectedVref();
    if (!inner)
      continue;
    // The recursion carries the value on through further calls inside the callee. The original
    // parameter goes only when nothing there reads it any more.
    ReplaceVarUses(inner, copy, true);
    if (inner->getSSAUse().empty())
      func->remParam(InOut_In, index);
  }
}

void CVisitor_FuseStmt::visit(std::shared_ptr<CNode> &node, const char *) {
  auto as = dyn_pointer_cast<CAssignStatement>(node);
  if (!as) {
    node->accept(this);
    return;
  }
  node->accept(this);
  auto pragma = as->getAnnotation(SpecialFunc_StmtFuse);
  if (!pragma || !as->Exp)
    return;
  auto def = dyn_pointer_cast<CVariableRef>(as->Exp->Left.ptr());
  auto value = as->Exp->Right.ptr();
  if (!def || !value || !canFuse(*def, *value))
    return;
  ReplaceVarUses(def, value, pragma->Attributes.count("infunc") > 0);
  // Uses that had to stay still need the assignment, so it becomes an empty statement only when
  // none is left.
  if (def->getSSAUse().empty())
    node = make_node<CEmptyStatement>(as->Pos, 0);
}
