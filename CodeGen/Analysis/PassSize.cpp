#include "CodeGen/Analysis/PassSize.h"

#include <algorithm>

#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_UpdateSideEffects.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Calc_Size.h"

using namespace MatrixAST;

namespace {

// The statement a pragma call stands in.
std::shared_ptr<CStatement> holdingStatement(CFuncCallSpecial *call) {
  if (auto s = call->Statement.lock())
    return s;
  return call->findParent<CStatement>();
}

QTVError::SAttr varAttr(const std::shared_ptr<CVariable> &var) {
  return QTVError::SAttr().add("var", var->getDisplayName());
}

// The stored count of a size that is known.
dim_t knownNDim(const CSize &size) {
  if (size.Type == CSize::SizeType_Void)
    return 0;
  return size.getConstNDim(true);
}

// Lists the children of one node, in the walk's order, without descending.
class CVisitor_ChildList : public CNodeVisitor {
public:
  explicit CVisitor_ChildList(std::vector<CNode *> &out) : m_Out(out) { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override { m_Out.push_back(node); }

private:
  std::vector<CNode *> &m_Out;
};

} // namespace

//------------------------------------------------------------------ size pragmas

void CPassSizePragmas::startFunction(std::shared_ptr<CFunction> func) {
  CVisitor_Size_SpecialFunctions v;
  v.visit_any(func.get(), "");
}

void CVisitor_Size_SpecialFunctions::visit(CNode *node, const char *) {
  if (dyn_cast<CBlock>(node)) {
    CPreserveVariable<SContext> guard(Context);
    node->accept(this);
    return;
  }
  if (auto *call = dyn_cast<CFuncCallSpecial>(node)) {
    if (call->Kind == SpecialFunc_FixedSize || call->Kind == SpecialFunc_Size ||
        call->Kind == SpecialFunc_Dynamic)
      visitPragma(call);
    node->accept(this);
    return;
  }
  if (auto *ref = dyn_cast<CVariableRef>(node)) {
    auto var = ref->getVar();
    auto it = var ? Context.find(var.get()) : Context.end();
    if (ref->getUseDef() != UseDef_Pseudo && !ref->getPiStatement() && it != Context.end() &&
        it->second.SizePragma) {
      auto &pragma = it->second.SizePragma;
      ref->Format->SizePragma = pragma;
      QTVError::Error.Raise(ref->Pos, ErrorInfo_VarSize, varAttr(var), false);
      auto *assign = dyn_cast<CAssignExpression>(ref->getParentNode().get());
      if (assign && assign->Right && assign->Right->getSize().Type == CSize::SizeType_Unknown)
        assign->Right->Format->SizePragma = pragma;
    }
    node->accept(this);
    return;
  }
  if (auto *lv = dyn_cast<CArrayAccessLValue>(node)) {
    auto var = lv->VarDef ? lv->VarDef->getVar() : nullptr;
    auto it = var ? Context.find(var.get()) : Context.end();
    if (it != Context.end()) {
      if (it->second.FixedSize) {
        lv->FixedSize = true;
        QTVError::Error.Raise(lv->Pos, ErrorInfo_VarFixedSize, varAttr(var), false);
      } else if (it->second.SizePragma) {
        lv->Format->SizePragma = it->second.SizePragma;
      }
    }
    node->accept(this);
    return;
  }
  node->accept(this);
}

void CVisitor_Size_SpecialFunctions::visitPragma(CFuncCallSpecial *call) {
  auto stmt = holdingStatement(call);
  QTV_ASSERT_NODE(stmt && "stmt", static_cast<const CNode *>(call));
  // In a basic block the pragma statement stands last, after the phis and
  // pis only: it must see every definition of the block before it.
  if (auto bb = dyn_pointer_cast<CBasicBlock>(stmt->getParentNode())) {
    for (auto it = bb->Statements.begin(); it != bb->Statements.end(); ++it) {
      if (std::next(it) == bb->Statements.end())
        break;
      QTV_ASSERT_NODE(CPassMakeSSA::isPseudoStmt(*it), it->get());
    }
  }

  std::shared_ptr<CVariableRef> ref;
  if (!call->ParamIn.empty() && call->ParamIn[0])
    ref = call->ParamIn[0]->getExpInnerVref();
  auto var = ref ? ref->getVar() : nullptr;
  QTV_ASSERT_NODE(var && "var", static_cast<const CNode *>(call));
  SState &state = Context[var.get()];

  if (call->Kind == SpecialFunc_FixedSize) {
    state.FixedSize = true;
  } else if (call->Kind == SpecialFunc_Dynamic) {
    state.FixedSize = false;
    state.SizePragma.reset();
  } else {
    state.SizePragma = std::static_pointer_cast<CFuncCallSpecial>(call->shared_from_this());
    call->getSize() = CSize();
  }
  stmt->Ignore = true;
  stmt->EvaluateIgnored = true;
}

//------------------------------------------------------------- dimension counts

void CVisitor_Size_CalcNDim::visit(CNode *node, const char *) {
  if (auto *stmt = dyn_cast<CStatement>(node)) {
    if (!stmt->Ignore)
      node->accept(this);
    return;
  }
  auto *e = dyn_cast<CExpression>(node);
  if (!e) {
    node->accept(this);
    return;
  }
  // The walk only sets counts: the children need no owning copies, and the
  // levels of the walk share one stack of them.
  const size_t begin = m_Children.size();
  CVisitor_ChildList list(m_Children);
  node->accept(&list);
  const size_t end = m_Children.size();
  const size_t writtenBegin = m_Written.size();
  for (size_t i = begin; i < end; ++i) {
    CNode *c = m_Children[i];
    if (isLValue(c))
      m_Written.push_back(c);
    else
      visit_any(c, "");
  }
  if (e->getSize().Type == CSize::SizeType_Unknown)
    getNDim(e);
  for (size_t i = writtenBegin; i < m_Written.size(); ++i)
    visit_any(m_Written[i], "");
  m_Written.resize(writtenBegin);
  m_Children.resize(begin);
}

dim_t CVisitor_Size_CalcNDim::getNDim(CExpression *e) {
  if (e->getSize().Type != CSize::SizeType_Unknown)
    return knownNDim(e->getSize());
  auto it = m_Nodes.find(e);
  if (it == m_Nodes.end())
    return countFrom(e);
  // A node met again on the walk's own path adds nothing of its own: its
  // cycle's count is settled when the walk returns to the cycle's first node.
  return it->second.OnStack ? 0 : it->second.Count;
}

dim_t CVisitor_Size_CalcNDim::CalcNDim(CExpression *e) {
  std::vector<CExpression *> succ;
  dim_t n = ownNDim(e, succ);
  for (CExpression *c : succ)
    n = std::max(n, getNDim(c));
  return n;
}

// The count of a node is the largest count reachable from it through the
// definitions, phis and operands it rests on, so all nodes of one cycle
// share one count. One walk over the strongly connected components finds
// each node's count once, however many paths lead through it (following
// every path made loops of nested ifs exponential).
dim_t CVisitor_Size_CalcNDim::countFrom(CExpression *e) {
  const int index = m_NextIndex++;
  m_Nodes[e] = SNode{index, index, 0, true};
  m_Stack.push_back(e);
  std::vector<CExpression *> succ;
  dim_t n = ownNDim(e, succ);
  int low = index;
  for (CExpression *c : succ) {
    if (c->getSize().Type != CSize::SizeType_Unknown) {
      n = std::max(n, knownNDim(c->getSize()));
      continue;
    }
    auto it = m_Nodes.find(c);
    if (it == m_Nodes.end()) {
      n = std::max(n, countFrom(c));
      low = std::min(low, m_Nodes[c].Low);
    } else if (it->second.OnStack) {
      low = std::min(low, it->second.Index);
    } else {
      n = std::max(n, it->second.Count);
    }
  }
  SNode &self = m_Nodes[e];
  self.Low = low;
  self.Count = n;
  if (low != index)
    return n;
  // The first node of a cycle: every member takes the largest count.
  size_t at = m_Stack.size();
  while (m_Stack[at - 1] != e)
    --at;
  dim_t best = 0;
  for (size_t i = at - 1; i < m_Stack.size(); ++i)
    best = std::max(best, m_Nodes[m_Stack[i]].Count);
  for (size_t i = at - 1; i < m_Stack.size(); ++i) {
    SNode &m = m_Nodes[m_Stack[i]];
    m.Count = best;
    m.OnStack = false;
    m_Stack[i]->getSize().setConstNDim(best);
  }
  m_Stack.resize(at - 1);
  return best;
}

dim_t CVisitor_Size_CalcNDim::ownNDim(CExpression *e, std::vector<CExpression *> &succ) {
  if (e->getDT().isVoid())
    return 0;
  if (auto *ref = dyn_cast<CVariableRef>(e)) {
    if (ref->isUse()) {
      if (auto def = ref->getSSADef()) {
        succ.push_back(def.get());
        return 0;
      }
      // Not in SSA form here: the variable's own size, else a matrix.
      auto var = ref->getVar();
      if (var && var->getSize().Type != CSize::SizeType_Unknown)
        return knownNDim(var->getSize());
      return 2;
    }
    if (ref->getUseDef() == UseDef_Def) {
      auto parent = dyn_pointer_cast<CExpression>(ref->getParentNode());
      if (!parent)
        return 2;
      // A result of a call: the callee's output, else a matrix.
      if (auto *param = dyn_cast<CParameterExpression>(parent.get())) {
        if (auto conn = param->Connected.lock())
          if (conn->getSize().Type != CSize::SizeType_Unknown)
            return knownNDim(conn->getSize());
        if (param->getSize().Type != CSize::SizeType_Unknown)
          return knownNDim(param->getSize());
        return 2;
      }
      if (dyn_cast<CFuncCall>(parent.get()))
        return 2;
      succ.push_back(parent.get());
      return 0;
    }
  }
  if (auto *phi = dyn_cast<CPhiExpression>(e)) {
    for (auto &u : phi->Use)
      succ.push_back(u.get());
    return 0;
  }
  if (auto *pp = dyn_cast<CPiPhi>(e)) {
    for (auto &u : pp->Use)
      succ.push_back(u.get());
    return 0;
  }
  if (auto *pi = dyn_cast<CPiExpression>(e)) {
    succ.push_back(pi->Exp.get());
    return 0;
  }
  if (auto *a = dyn_cast<CAssignExpression>(e)) {
    succ.push_back(a->Right.get());
    return 0;
  }
  // A parameter passes its value on unchanged (an output parameter of a
  // block the propagation never reached keeps an open size).
  if (auto *p = dyn_cast<CParameterExpression>(e))
    if (p->Exp) {
      succ.push_back(p->Exp.get());
      return 0;
    }
  QTV_ASSERT_NODE(false && "CalcNDim not implemented", static_cast<const CNode *>(e));
}

//------------------------------------------------------------------ post pass

namespace {
// The nodes whose size rules may rewrite their operands (CalcFormat::
// PostCalcSize): operators, assignments, indexed reads and writes, and the
// library calls and their output parameters, whose size formulas hold
// operators. Every other node keeps its children.
bool mayRewriteOperands(CNode *n) {
  if (n->NodeKind != NodeKind_Expression)
    return false;
  return dyn_cast<COperator>(n) || dyn_cast<CAssignExpression>(n) || dyn_cast<CArrayAccess>(n) ||
         dyn_cast<CArrayAccessLValue>(n) || dyn_cast<CParameterExpression>(n) ||
         dyn_cast<CFuncCallLibrary>(n);
}
} // namespace

void CVisitor_SizePostPass::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (auto *stmt = dyn_cast<CStatement>(slot.get()))
    if (stmt->Ignore)
      return;
  if (!m_Visited.insert(slot.get()))
    return;
  m_Held.push_back(slot);
  const size_t replaced = m_Replaced;
  CNode *before = slot.get();
  slot->accept(this);
  CalcFormat::PostCalcSize(slot, m_Function);
  if (!slot)
    return;
  if (slot.get() != before)
    ++m_Replaced;
  // A rewrite may have put new nodes in place, here or in a slot below; the
  // set skips the old ones. Where there was none the children are all done.
  if (slot.get() != before || m_Replaced != replaced || mayRewriteOperands(before))
    slot->accept(this);
}

CPassPostSize::CPassPostSize(std::shared_ptr<CTranslationUnit>) {}

void CPassPostSize::start(std::shared_ptr<CTranslationUnit> tu) {
  // The sizes to complete are the propagation's results; without them
  // every size is still open and there is nothing to post-process.
  if (!tu->SCCDone)
    return;
  CVisitor_Size_CalcNDim ndim;
  ndim.visit_any(tu.get(), "");
  // A replaced function node lands in the container's list through the slot.
  CNodeAddressSet visited;
  for (auto &f : tu->InstFunc->Function) {
    CVisitor_SizePostPass post(f.ptr(), visited);
    post.visit_any(f, "Function");
  }
}
