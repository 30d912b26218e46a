#include "CodeGen/Analysis/PassBuildBB.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_Return.h"

using namespace MatrixAST;

namespace {

// Statements that must stay alone in their block: jumps end a block, the
// parameter statements and call statements are block borders for the
// propagation and the instantiation.
bool needsSingleBB(CStatement *s) {
  if (dyn_cast<CJumpStatement>(s) || dyn_cast<CParameterStatement>(s))
    return true;
  if (auto e = dyn_cast<CExpressionStatement>(s))
    return e->isUserCall() || e->isSpecialFunction();
  return false;
}

// The node ids a basic block takes when made.
constexpr int32_t BlockIds = 1;

void wrap(node_shared_ptr<CStatement> &slot, const CPos &pos) {
  if (!slot || dyn_cast<CBasicBlock>(slot.get()))
    return;
  slot = CBasicBlock::make_bb(pos, slot.ptr());
}

} // namespace

void CVisitor_BuildBB::visit(std::shared_ptr<CNode> &node, const char *) {
  if (dyn_cast<CBasicBlock>(node.get()))
    return;
  if (auto *term = dyn_cast<CTermStatement>(node.get())) {
    auto bb = CBasicBlock::make_bb(term->Pos, std::static_pointer_cast<CStatement>(node));
    bb->bSingleBB = needsSingleBB(term);
    node = bb;
    return;
  }
  if (auto *blk = dyn_cast<CBlock>(node.get())) {
    // The block's variables hold no statement: only the statements are
    // visited, in their order. A simple statement that follows a block of
    // simple ones joins that block at once instead of getting a block of
    // its own that is merged into it; the id that block would have taken
    // is passed over, so that every later node keeps its id.
    CBasicBlock *current = nullptr;
    auto &list = blk->Statements;
    for (auto it = list.begin(); it != list.end();) {
      auto *term = dyn_cast<CTermStatement>(it->get());
      if (term && current && !needsSingleBB(term)) {
        current->Statements.push_back(it->ptr());
        it = list.erase(it);
        CNode::NextId += BlockIds;
        continue;
      }
      visit_any(*it, "Statements");
      auto *bb = dyn_cast<CBasicBlock>(it->get());
      if (!bb || bb->bSingleBB) {
        current = nullptr;
        ++it;
        continue;
      }
      if (!current) {
        current = bb;
        ++it;
        continue;
      }
      // A block made before: merged as well.
      for (auto &s : bb->Statements)
        current->Statements.push_back(s.ptr());
      bb->Statements.clear();
      it = list.erase(it);
    }
    if (list.empty())
      list.push_back(make_node<CBasicBlock>(CPos()));
    return;
  }
  if (auto *fs = dyn_cast<CForStatement>(node.get())) {
    wrap(fs->Assign, fs->Pos);
    // Body first, then the header members in their order.
    if (fs->Body)
      visit_any(fs->Body, "Body");
    visit_any(fs->Range, "Range");
    visit_any(fs->AssignZero, "AssignZero");
    visit_any(fs->CondFirst, "CondFirst");
    visit_any(fs->Assign, "Assign");
    visit_any(fs->Cond, "Cond");
    return;
  }
  if (auto *is = dyn_cast<CIfStatement>(node.get())) {
    for (auto &cb : is->CondBodies)
      if (cb.Cond)
        wrap(cb.Cond, cb.Cond->Pos);
    is->accept(this);
    return;
  }
  if (dyn_cast<CExpression>(node.get()))
    return;
  node->accept(this);
}

void CVisitor_RemoveBB::visit(std::shared_ptr<CNode> &node, const char *) {
  if (PassExpressions &&
      (node_kind_cast<CExpression>(node.get()) || node_kind_cast<CFormat>(node.get()) ||
       dyn_cast<CVariableContainer>(node.get())))
    return;
  if (auto *blk = dyn_cast<CBlock>(node.get())) {
    for (auto it = blk->Statements.begin(); it != blk->Statements.end();) {
      auto *bb = dyn_cast<CBasicBlock>(it->get());
      if (!bb) {
        ++it;
        continue;
      }
      std::vector<std::shared_ptr<CStatement>> inner;
      for (auto &s : bb->Statements)
        inner.push_back(s.ptr());
      bb->Statements.clear();
      for (auto &s : inner)
        blk->Statements.insert(it, s);
      it = blk->Statements.erase(it);
    }
    blk->accept(this);
    return;
  }
  if (auto *bb = dyn_cast<CBasicBlock>(node.get())) {
    if (bb->bKeep) {
      bb->accept(this);
      return;
    }
    QTV_ASSERT_NODE(bb->Statements.size() <= 1 && "node_bb->Statements.size() <= 1", bb);
    if (bb->Statements.empty())
      return;
    std::shared_ptr<CNode> inner = bb->Statements.front().ptr();
    bb->Statements.clear();
    node = inner;
    visit(node, "");
    return;
  }
  if (auto *fn = dyn_cast<CFunction>(node.get())) {
    fn->accept(this);
    fn->changeRepresentation(CFunction::ERepresentation::CFG, CFunction::ERepresentation::Normal);
    return;
  }
  node->accept(this);
}
