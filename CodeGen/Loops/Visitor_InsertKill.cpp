#include "CodeGen/Loops/Visitor_InsertKill.h"

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_UpdateSideEffects.h"

using namespace MatrixAST;

namespace {

// The assignment's target is the whole variable.
bool writesWhole(CExpression *left) {
  if (dyn_cast<CVariableRef>(left))
    return true;
  if (auto *a = dyn_cast<CArrayAccessLValue>(left))
    return a->isFullArrayAccess();
  // A struct field or any other target leaves the rest of the value alive.
  return false;
}

bool reads(CNode *right, const CVariable *var) {
  CVisitor_List<CVariableRef> refs(right, Recursion_All);
  for (auto &r : refs.List) {
    const EUseDef u = r->UseDef;
    if ((u == UseDef_Use || u == UseDef_UseDef || u == UseDef_Update) && r->getVar().get() == var)
      return true;
  }
  return false;
}

} // namespace

void CVisitor_InsertKill::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  CPreserveVariable<SContext> keep(Context);
  if (auto f = std::dynamic_pointer_cast<CFunction>(node))
    Context.CurFunction = f;
  auto *as = dyn_cast<CAssignStatement>(node.get());
  // A loop's own iterator assignment stays without: it lives in its loop.
  if (as && !as->Ignore && !dyn_cast<CForAssignStatement>(as) &&
      dyn_cast<CBlockBase>(as->getParentNode().get()))
    insertKill(*as);
  node->accept(this);
}

void CVisitor_InsertKill::insertKill(CAssignStatement &stmt) {
  auto *a = stmt.Exp.get();
  if (!a || !a->Left || !writesWhole(a->Left.get()))
    return;
  auto inner = getAccessInnerVref(a->Left.get());
  auto var = inner ? inner->getVar() : nullptr;
  if (!var || reads(a->Right.get(), var.get()))
    return;
  auto ref = MatrixAST::clone(inner);
  ref->setUseDef(UseDef_Pseudo);
  if (ref->Format) {
    ref->getDT().Type = CDataType::DataType_Undef;
    ref->getSize().setType(CSize::SizeType_Undef);
  }
  stmt.insertBefore(make_node<CVarKillStatement>(stmt.Pos, ref));
}
