#include "CodeGen/Driver/TemplateTakeOver.h"

#include <map>
#include <utility>
#include <vector>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/OpInterface.h"

using namespace MatrixAST;

namespace {
// Gives the nodes an instance took over the ids, parent ids and instance
// marks a copy of them would have, in the order the copy would take them:
// ids order the propagation's work and name nodes in the report. The id
// sets and maps of references and calls are redone under the new ids, and a
// format held twice is copied for its second holder, as a copy unshares it.
class CVisitor_RenumberTakenOver : public CNodeVisitor {
public:
  explicit CVisitor_RenumberTakenOver(CFunction &inst) : m_Inst(inst.Id), m_Parent(&inst) {
    m_First = CNode::NextId + 1;
  }

  void visit(CNode *node, const char *) override {
    if (node->Id >= m_First) {
      // Met before: a format held by another holder too.
      auto *f = dyn_cast<CFormat>(node);
      QTV_ASSERT_NODE(f && "a node held twice", node);
      m_Unshared.emplace_back(m_Parent,
                              clone(std::static_pointer_cast<CFormat>(f->shared_from_this())));
      return;
    }
    if (auto *call = dyn_cast<CFuncCallUser>(node))
      if (call->getFunction())
        m_Calls.emplace_back(call, node->Id);
    node->Id = ++CNode::NextId;
    if (node->Id == CNode::BreakCreateId)
      QTVError::BreakOnDebug();
    node->ParentId = m_Parent->Id;
    node->Pos.Instance = m_Inst;
    node->CheckMarks = 0;
    if (auto *ref = dyn_cast<CVariableRef>(node)) {
      m_Refs.push_back(ref);
    } else if (auto *var = dyn_cast<CVariable>(node)) {
      var->Reference.reset();
      var->ReferencedBy.clear();
    } else if (auto *f = dyn_cast<CFormat>(node)) {
      f->SizePragma.reset();
      // A format held twice names its last holder as parent: it stays with
      // the first met, the other gets a copy.
      if (f->Shared)
        f->Parent = m_Parent->weak_from_this();
      f->Shared = false;
    } else if (auto *loop = dyn_cast<CLoopStatement>(node)) {
      m_Loops.push_back(loop);
    } else if (auto *b = dyn_cast<CBreakStatement>(node)) {
      m_Breaks.push_back(b);
    } else if (auto *c = dyn_cast<CContinueStatement>(node)) {
      m_Continues.push_back(c);
    } else if (auto *r = dyn_cast<CForReference>(node)) {
      m_ForRefs.push_back(r);
    } else if (auto *end = dyn_cast<CArrayAccessEndKeyword>(node)) {
      m_Ends.push_back(end);
    }
    CNode *saved = m_Parent;
    m_Parent = node;
    node->accept(this);
    m_Parent = saved;
    // Hanging a copy into its copied parent: an expression's format decides
    // its bare flag anew, and an expression of no position takes its
    // parent's.
    if (auto *e = node_kind_cast<CExpression>(node)) {
      if (e->Format.peek())
        e->updateFormatBare();
      if (auto *p = node_kind_cast<CExpression>(saved); p && p->Pos.isKnown())
        ExpUpdatePos(e, p->Pos);
    }
    // A copy's operator is a copy too, made once the children are copied;
    // the expressions it holds take their ids then.
    if (auto *op = dyn_cast<COperator>(node); op && op->Op)
      op->Op = op->Op->cloneOp();
  }

  // Once the walk is done: the sets of references ordered by id, the
  // callers listed by id and the copies of formats held twice.
  void finish() {
    for (auto *ref : m_Refs)
      if (auto v = ref->getVar()) {
        v->Uses.clear();
        v->Defs.clear();
        v->PseudoUses.clear();
      }
    for (auto *ref : m_Refs) {
      const EUseDef kind = ref->UseDef;
      ref->UseDef = UseDef_Unknown;
      ref->setUseDef(kind);
    }
    for (auto &[call, oldId] : m_Calls) {
      auto f = call->getFunction();
      f->Caller.erase(oldId);
      f->Caller[call->Id] = std::static_pointer_cast<CFuncCallUser>(call->shared_from_this());
    }
    for (auto *loop : m_Loops) {
      rekey(loop->Breaks);
      rekey(loop->Continues);
      if (auto *f = dyn_cast<CForStatement>(loop))
        rekey(f->ForReferences);
    }
    for (auto *b : m_Breaks)
      if (auto loop = b->LoopStmt.lock())
        b->LoopStmtId = loop->Id;
    for (auto *c : m_Continues)
      if (auto loop = c->LoopStmt.lock())
        c->LoopStmtId = loop->Id;
    for (auto *r : m_ForRefs)
      if (auto f = r->ForStmt.lock())
        r->ForStmtId = f->Id;
    for (auto *end : m_Ends)
      if (auto a = end->Access.lock())
        end->AccessId = a->Id;
    for (auto &[holder, copy] : m_Unshared) {
      copy->Pos.Instance = m_Inst;
      if (auto *e = node_kind_cast<CExpression>(holder))
        e->Format = copy;
      else if (auto *v = dyn_cast<CVariable>(holder))
        v->Format = copy;
    }
  }

private:
  template <class T> static void rekey(std::map<int32_t, node_weak_ptr<T>> &registry) {
    std::map<int32_t, node_weak_ptr<T>> out;
    for (auto &e : registry)
      if (auto p = e.second.lock())
        out[p->Id] = p;
    registry.swap(out);
  }

  int32_t m_Inst;
  int32_t m_First;
  CNode *m_Parent;
  std::vector<CVariableRef *> m_Refs;
  std::vector<std::pair<CFuncCallUser *, int32_t>> m_Calls;
  std::vector<CLoopStatement *> m_Loops;
  std::vector<CBreakStatement *> m_Breaks;
  std::vector<CContinueStatement *> m_Continues;
  std::vector<CForReference *> m_ForRefs;
  std::vector<CArrayAccessEndKeyword *> m_Ends;
  std::vector<std::pair<CNode *, std::shared_ptr<CFormat>>> m_Unshared;
};
} // namespace

std::shared_ptr<CFunction> takeOverTemplate(const std::shared_ptr<CFunction> &tmpl) {
  std::shared_ptr<CBlock> in = tmpl->InBlk.ptr();
  std::shared_ptr<CBlock> body = tmpl->Body.ptr();
  std::shared_ptr<CBlock> out = tmpl->OutBlk.ptr();
  tmpl->InBlk = nullptr;
  tmpl->Body = nullptr;
  tmpl->OutBlk = nullptr;
  auto inst = clone(tmpl);
  inst->InBlk = std::move(in);
  inst->Body = std::move(body);
  inst->OutBlk = std::move(out);
  inst->ParamInStmt = inst->getParamStmtIntern(InOut_In);
  inst->ParamOutStmt = inst->getParamStmtIntern(InOut_Out);
  CVisitor_RenumberTakenOver renumber(*inst);
  if (inst->InBlk)
    renumber.visit_any(inst->InBlk.get(), "InBlk");
  if (inst->Body)
    renumber.visit_any(inst->Body.get(), "Body");
  if (inst->OutBlk)
    renumber.visit_any(inst->OutBlk.get(), "OutBlk");
  renumber.finish();
  return inst;
}
