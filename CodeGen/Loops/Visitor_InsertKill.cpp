/*
 * Puts a kill statement in front of assignments that overwrite a whole variable without reading
 * it, which marks the old value as dead there. visit finds the candidates, insertKill checks them
 * and queues the kills by block in m_Pending, and flush inserts them once the walk of that block
 * is over, so that its statement list does not change under the walk.
 */
#include "CodeGen/Loops/Visitor_InsertKill.h"

#include "CodeGen/Basic/Assert.h"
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
  // A(:) = 0 replaces everything, while A(3) = 0 leaves the other elements in use.
  if (auto *a = dyn_cast<CArrayAccessLValue>(left))
    return a->isFullArrayAccess();
  // A struct field or any other target leaves the rest of the value alive.
  return false;
}

bool reads(CNode *right, const CVariable *var) {
  bool found = false;
  CVisitor_Callback<CVariableRef>(
      right,
      [&](CVariableRef *r) {
        const EUseDef u = r->UseDef;
        found = (u == UseDef_Use || u == UseDef_UseDef || u == UseDef_Update) &&
                r->getVar().get() == var;
        // The search has to stop at the first hit, since the next reference would overwrite found.
        return !found;
      },
      Recursion_All);
  return found;
}

} // namespace

void CVisitor_InsertKill::visit(CNode *node, const char *) {
  // Only a function changes the context, so only its visit restores it.
  if (auto *f = dyn_cast<CFunction>(node)) {
    CPreserveVariable<SContext> keep(Context);
    Context.CurFunction = std::static_pointer_cast<CFunction>(f->shared_from_this());
    node->accept(this);
    return;
  }
  auto *as = dyn_cast<CAssignStatement>(node);
  // A loop's own iterator assignment stays without: it lives in its loop.
  if (as && !as->Ignore && !dyn_cast<CForAssignStatement>(as))
    if (auto *block = dyn_cast<CBlockBase>(as->getParentNode().get()))
      insertKill(*as, *block);
  auto *block = dyn_cast<CBlockBase>(node);
  node->accept(this);
  if (block)
    flush(*block);
}

void CVisitor_InsertKill::flush(CBlockBase &block) {
  auto it = m_Pending.find(&block);
  if (it == m_Pending.end())
    return;
  pending_t pending = std::move(it->second);
  m_Pending.erase(it);
  // Keyed by statement, so that a single pass over the block places all its kills.
  std::unordered_map<CStatement *, std::shared_ptr<CStatement>> before;
  before.reserve(pending.size());
  for (auto &[stmt, kill] : pending)
    before.emplace(stmt, std::move(kill));
  for (auto at = block.Statements.begin(); at != block.Statements.end() && !before.empty(); ++at) {
    auto found = before.find(at->get());
    if (found == before.end())
      continue;
    block.Statements.insert(at, std::move(found->second));
    before.erase(found);
  }
  QTV_ASSERT_NODE(before.empty() && "killed statement in its block", &block);
}

void CVisitor_InsertKill::insertKill(CAssignStatement &stmt, CBlockBase &block) {
  auto *a = stmt.Exp.get();
  if (!a || !a->Left || !writesWhole(a->Left.get()))
    return;
  auto inner = getAccessInnerVref(a->Left.get());
  auto var = inner ? inner->getVar() : nullptr;
  // x = x + 1 still needs the old value, so a kill ahead of it would be wrong; x = 0 does not.
  if (!var || reads(a->Right.get(), var.get()))
    return;
  // The assignment keeps its own reference; the kill gets a clone, marked so that it does not
  // count as a read in the sense of reads().
  auto ref = MatrixAST::clone(inner);
  ref->setUseDef(UseDef_Pseudo);
  if (ref->Format) {
    ref->getDT().Type = CDataType::DataType_Undef;
    ref->getSize().setType(CSize::SizeType_Undef);
  }
  m_Pending[&block].emplace_back(&stmt, make_node<CVarKillStatement>(stmt.Pos, ref));
}
