#include "CodeGen/Analysis/PassOptimize_DeadCode.h"
#include "CodeGen/IR/NodeCollect.h"

#include <deque>
#include <iostream>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/OpInterface.h"
#include "CodeGen/IR/PassMisc.h"

using namespace MatrixAST;

using SLattice = CPassOptimize_DeadCode_MarkSweep::SLattice;

bool CPassOptimize_DeadCode_MarkSweep::SLatticeLess::operator()(const SLattice *a,
                                                                const SLattice *b) const {
  return a->Node->Id < b->Node->Id;
}

namespace {

// A descriptor interface is the one the parameter format asked for: its
// type, dimension and size arguments stay although the body reads none.
bool hasFixedInterface(CFunction &f) {
  for (EInOut io : {InOut_In, InOut_Out})
    for (auto &p : f.getParam(io))
      if (p && (p->ParamFormat == ParamFormat_Dynamic || p->ParamFormat == ParamFormat_RTTI ||
                p->ParamFormat == ParamFormat_Value))
        return true;
  return false;
}

bool isIgnored(const CNode *node) {
  auto *s = node_kind_cast<CStatement>(const_cast<CNode *>(node));
  return s && s->Ignore;
}

std::shared_ptr<CStatement> statementOf(const CExpression *e) { return e->Statement.lock(); }

// A parameter of a function's own list, or an argument of a user call:
// the parameters whose liveness is decided on their own.
bool ownsLattice(const CParameterExpression &p) {
  if (p.getParent<CParameterStatement>())
    return true;
  return bool(p.getParent<CFuncCallUser>());
}

// Creates the lattices; the current one is scoped to the subtree of the
// node that made it.
// The variable references and the parameters of the unit. The lattice walk
// records what it visits and walks with this one what it passes over; what
// the lists serve does not depend on their order.
class CVisitor_RefsAndParams : public CNodeVisitor {
public:
  std::vector<std::shared_ptr<CVariableRef>> Refs;
  std::vector<std::shared_ptr<CParameterExpression>> Params;
  // Only these expressions hold statements.
  bool StatementHolders = false;
  // Subtrees another walk records.
  const CNode *Skip[2] = {nullptr, nullptr};

  CVisitor_RefsAndParams() { SkipBareFormats = true; }
  void record(CNode *node) {
    if (node->NodeKind != NodeKind_Expression)
      return;
    if (dyn_cast<CLambdaExpr>(node) || dyn_cast<CFuncCallHandle>(node))
      StatementHolders = true;
    if (auto *r = dyn_cast<CVariableRef>(node))
      Refs.push_back(std::shared_ptr<CVariableRef>(node->shared_from_this(), r));
    else if (auto *p = dyn_cast<CParameterExpression>(node))
      Params.push_back(std::shared_ptr<CParameterExpression>(node->shared_from_this(), p));
  }
  void visit(CNode *node, const char *) override {
    if (node == Skip[0] || node == Skip[1])
      return;
    record(node);
    node->accept(this);
  }
};

class CVisitor_AddLattices : public CNodeVisitor {
public:
  struct SContext {
    SLattice *CurLattice = nullptr;
  };

  CVisitor_AddLattices(CPassOptimize_DeadCode_MarkSweep &ms, CVisitor_RefsAndParams &found)
      : m_MS(ms), m_Found(found) {}

  void visit(CNode *node, const char *) override {
    m_Found.record(node);
    SContext saved = Context;
    visitNode(node);
    Context = saved;
  }

private:
  CPassOptimize_DeadCode_MarkSweep &m_MS;
  CVisitor_RefsAndParams &m_Found;
  SContext Context;

  void addLattice(CNode *node, bool live) {
    QTV_ASSERT_NODE(Context.CurLattice == nullptr && "Context.CurLattice == nullptr", node);
    Context.CurLattice = m_MS.addLattice(node, live);
  }
  // A lattice nested in the current one: its parts keep it, not the outer.
  void addLatticeNested(CNode *node, bool live) {
    Context.CurLattice = nullptr;
    addLattice(node, live);
  }

  void visitNode(CNode *node) {
    // Declarations are no code: nothing there keeps or loses a value.
    if (dyn_cast<CVariableContainer>(node)) {
      m_Found.visit(node, "");
      return;
    }
    if (auto *p = dyn_cast<CParameterExpression>(node)) {
      if (ownsLattice(*p))
        addLatticeNested(node, !MatrixAST::canRemoveExp(p));
      node->accept(this);
      return;
    }
    if (auto *call = dyn_cast<CFuncCallUser>(node)) {
      SContext outer = Context;
      Context.CurLattice = nullptr;
      node->accept(this);
      Context = outer;
      if (call->useReturn() && !call->ParamOut.empty())
        m_MS.insertDep(call->ParamOut.front().get(), call);
      return;
    }
    if (auto *ref = dyn_cast<CVariableRef>(node)) {
      QTV_ASSERT_NODE(
          (Context.CurLattice || ref->getUseDef() == UseDef_Pseudo) && "Context.CurLattice", node);
      node->accept(this);
      return;
    }
    auto *stmt = node_kind_cast<CStatement>(node);
    if (!stmt) {
      node->accept(this);
      return;
    }
    if (stmt->Ignore) {
      m_Found.visit(node, "");
      return;
    }
    if (auto *as = dyn_cast<CAssignStatement>(node)) {
      visitAssign(*as, as->Exp.get());
      return;
    }
    if (auto *pi = dyn_cast<CPiStatement>(node)) {
      visitAssign(*pi, pi->Exp.get());
      return;
    }
    if (auto *es = dyn_cast<CExpressionStatement>(node)) {
      statementLattice(node, es->Exp.get());
      return;
    }
    if (auto *cs = dyn_cast<CCondStatement>(node)) {
      statementLattice(node, cs->Cond.get());
      return;
    }
    if (auto *ps = dyn_cast<CPhiStatement>(node)) {
      statementLattice(node, ps->Exp.get());
      return;
    }
    if (auto *rs = dyn_cast<CReturnStatement>(node); rs && rs->Exp) {
      statementLattice(node, rs->Exp.get());
      return;
    }
    node->accept(this);
  }

  void statementLattice(CNode *stmt, CExpression *exp) {
    addLatticeNested(stmt, !exp || !MatrixAST::canRemoveExp(exp));
    stmt->accept(this);
  }

  void visitAssign(CStatement &stmt, CAssignExpression *as) {
    if (!as) {
      stmt.accept(this);
      return;
    }
    // The statement's parts besides the two sides, the assignment's format
    // among them.
    m_Found.Skip[0] = as->Right.get();
    m_Found.Skip[1] = as->Left.get();
    m_Found.visit(&stmt, "");
    m_Found.Skip[0] = m_Found.Skip[1] = nullptr;
    // A shown result is output: both sides stay.
    auto *pts = dyn_cast<CPrintTermStatement>(&stmt);
    const bool shown = pts && pts->Print;
    SContext outer = Context;
    addLatticeNested(as->Right.get(), shown || !MatrixAST::canRemoveExp(as->Right.get()));
    visit_any(as->Right.get(), "Right");
    Context = outer;
    addLatticeNested(as->Left.get(), shown || !MatrixAST::canRemoveExp(as->Left.get()));
    visit_any(as->Left.get(), "Left");
    Context = outer;
    m_MS.insertDep(as->Right.get(), as->Left.get());
  }
};

// Removes what the mark left dead.
class CVisitor_Remove : public CNodeModVisitor {
public:
  // Only statements go: a format without size expression holds none.
  explicit CVisitor_Remove(CPassOptimize_DeadCode_MarkSweep &ms)
      : m_MS(ms), m_IntoExpressions(ms.expressionsHoldStatements()) {
    SkipBareFormats = true;
  }

  void visit(std::shared_ptr<CNode> &node, const char *) override {
    // Most expressions hold no statement: nothing below them goes.
    if (!m_IntoExpressions && node->NodeKind == NodeKind_Expression)
      return;
    if (isIgnored(node.get()))
      return;
    if (auto as = dyn_pointer_cast<CAssignStatement>(node)) {
      node->accept(this);
      optimizeAssignExpression(node, as->Exp.get());
      return;
    }
    if (auto pi = dyn_pointer_cast<CPiStatement>(node)) {
      node->accept(this);
      optimizeAssignExpression(node, pi->Exp.get());
      return;
    }
    if (auto phi = dyn_pointer_cast<CPhiStatement>(node)) {
      // A dead phi goes even from the head of a C range loop: the loop
      // needs its condition there, not the join, whose reads go with it.
      if (phi->Exp && m_MS.canRemoveExp(phi->Exp.get()) && node->getParent<CBlockBase>())
        node = nullptr;
      return;
    }
    if (auto es = dyn_pointer_cast<CExpressionStatement>(node)) {
      node->accept(this);
      if (es->Exp && m_MS.canRemoveExp(es->Exp.get()))
        remove(node);
      else
        optimizeExpressionStatement(*es);
      return;
    }
    if (auto blk = dyn_pointer_cast<CBlockBase>(node)) {
      node->accept(this);
      blk->removeNull();
      return;
    }
    node->accept(this);
  }

private:
  CPassOptimize_DeadCode_MarkSweep &m_MS;
  const bool m_IntoExpressions;

  // A statement slot of a block may fall empty; any other slot needs its
  // statement.
  static void remove(std::shared_ptr<CNode> &node) {
    auto block = node->getParent<CBlockBase>();
    // The parts of a C range loop are the single statements of their
    // blocks: the loop needs each of them.
    if (!block || block->getParent<CCRangeLoop>())
      return;
    node = nullptr;
  }

  void optimizeAssignExpression(std::shared_ptr<CNode> &node, CAssignExpression *as) {
    if (!as || !as->Left || !as->Right)
      return;
    SLattice *left = m_MS.findLattice(as->Left.get());
    if ((left && left->Live) || !m_MS.canRemoveExp(as->Left.get()))
      return;
    auto *stmt = static_cast<CStatement *>(node.get());
    if (dyn_cast<CForAssignStatement>(stmt)) {
      stmt->Ignore = true;
      return;
    }
    if (m_MS.canRemoveExp(as->Right.get())) {
      remove(node);
      return;
    }
    std::shared_ptr<CExpression> right = as->Right.ptr();
    auto es = make_node<CExpressionStatement>(stmt->Pos, right, false);
    es->Annotations = stmt->Annotations;
    node = es;
    optimizeExpressionStatement(*es);
  }

  // An operator without effects of its own around one operand with effects
  // is that operand alone.
  static void optimizeExpressionStatement(CExpressionStatement &stmt) {
    for (;;) {
      auto *op = dyn_cast<COperator>(stmt.Exp.get());
      if (!op || !op->Op || op->Op->GetSideEffects() != SideEffects_No)
        return;
      std::shared_ptr<CExpression> only;
      int count = 0;
      for (auto &c : op->Child)
        if (c && getSideEffects(c.get()) != SideEffects_No) {
          ++count;
          only = c.ptr();
        }
      if (count != 1)
        return;
      stmt.Exp = only;
    }
  }
};

} // namespace

SLattice *CPassOptimize_DeadCode_MarkSweep::addLattice(CNode *node, bool live) {
  SLattice *l = &m_List.emplace_back();
  l->Node = node;
  l->Live = live;
  m_Map[node] = l;
  return l;
}

SLattice *CPassOptimize_DeadCode_MarkSweep::findLattice(CNode *node) const {
  // Most lattices lie a few steps up: only longer climbs are kept.
  constexpr size_t ShortClimb = 8;
  std::vector<const CNode *> passed;
  auto found = [&](SLattice *l) {
    for (const CNode *p : passed)
      m_Climbed.emplace(p, l);
    return l;
  };
  size_t steps = 0;
  for (CNode *n = node; n;) {
    auto it = m_Map.find(n);
    if (it != m_Map.end())
      return found(it->second);
    if (m_KeepClimbs && ++steps > ShortClimb) {
      auto up = m_Climbed.find(n);
      if (up != m_Climbed.end())
        return found(up->second);
      passed.push_back(n);
    }
    auto parent = n->getParentNode();
    n = parent.get();
  }
  QTV_ASSERT_NODE(false && "findLattice: no lattice up to the root", node);
  return nullptr;
}

void CPassOptimize_DeadCode_MarkSweep::insertDep(CNode *a, CNode *b) {
  SLattice *la = findLattice(a);
  SLattice *lb = findLattice(b);
  if (la && lb && la != lb)
    lb->Deps.insert(la);
}

bool CPassOptimize_DeadCode_MarkSweep::canRemoveExp(CExpression *e) const {
  auto it = m_Map.end();
  for (CNode *n = e; n; n = n->getParentNode().get())
    if ((it = m_Map.find(n)) != m_Map.end())
      break;
  if (it != m_Map.end() && it->second->Live)
    return false;
  return MatrixAST::canRemoveExp(e);
}

void CPassOptimize_DeadCode_MarkSweep::insert(std::shared_ptr<CTranslationUnit> tu) {
  // Neither loop below changes the tree: both lists come from the lattice
  // walk.
  CVisitor_RefsAndParams found;
  {
    CVisitor_AddLattices v(*this, found);
    v.visit_any(tu.get(), "");
  }
  m_ExpressionsHoldStatements = found.StatementHolders;
  m_KeepClimbs = true;
  // Whatever encloses a use needs the definition.
  for (auto &u : found.Refs) {
    CVariableRef *d = u->getSSADef();
    if (!d)
      continue;
    auto us = statementOf(u.get()), ds = statementOf(d);
    if (!us || !ds || us->Ignore || ds->Ignore)
      continue;
    insertDep(d, u.get());
  }
  for (auto &p : found.Params) {
    auto ps = statementOf(p.get());
    if ((ps && ps->Ignore) || !ownsLattice(*p))
      continue;
    if (p->InFunction())
      if (auto f = p->findParent<CFunction>(); f && hasFixedInterface(*f))
        findLattice(p.get())->Live = true;
    // A call's output into a global or static variable is read where this
    // function's SSA form does not show it.
    if (p->InFuncCall() && p->IO != InOut_In)
      if (auto vref = dyn_cast<CVariableRef>(p->Exp.get()))
        if (auto var = vref->getVar(); var && (var->bGlobal || var->Static))
          findLattice(p.get())->Live = true;
    auto connected = p->Connected.lock();
    if (!connected) {
      findLattice(p.get())->Live = true;
      continue;
    }
    // The other end lies in a statement the elimination leaves alone (a
    // kernel's launch): it keeps this end too.
    if (auto cs = statementOf(connected.get()); cs && cs->Ignore) {
      findLattice(p.get())->Live = true;
      continue;
    }
    if (p->IO == InOut_In) {
      if (p->InFuncCall())
        insertDep(p.get(), connected.get());
      continue;
    }
    if (p->IO == InOut_Out) {
      if (p->InFunction())
        insertDep(p.get(), connected.get());
      continue;
    }
    findLattice(p.get())->Live = true;
  }
  m_KeepClimbs = false;
  m_Climbed.clear();
}

void CPassOptimize_DeadCode_MarkSweep::mark() {
  std::deque<SLattice *> work;
  for (auto &l : m_List)
    if (l.Live)
      work.push_back(&l);
  while (!work.empty()) {
    SLattice *l = work.front();
    work.pop_front();
    for (SLattice *d : l->Deps)
      if (!d->Live) {
        d->Live = true;
        work.push_back(d);
      }
  }
}

void CPassOptimize_DeadCode_MarkSweep::sweep(std::shared_ptr<CTranslationUnit> tu) {
  CVisitor_Remove v(*this);
  std::shared_ptr<CNode> root = tu;
  v.visit(root, "");
}

void CPassOptimize_DeadCode_MarkSweep::start(std::shared_ptr<CTranslationUnit> tu) {
  insert(tu);
  mark();
  sweep(tu);
  m_Map.clear();
  m_List.clear();
  removeUnusedParameters(tu);
  CPassMakeSSA::RemoveOrphanPhi(tu);
}

void CPassOptimize_DeadCode_MarkSweep::removeUnusedParameters(
    std::shared_ptr<CTranslationUnit> tu) {
  for (;;) {
    size_t removed = 0;
    std::vector<std::shared_ptr<CFunction>> funcs;
    for (auto &f : tu->InstFunc->Function)
      if (f)
        funcs.push_back(f.ptr());
    // Removing parameters leaves every block and edge in place.
    SSA::CRemoveDefs repairs;
    for (auto &f : funcs)
      removed += removeUnusedParameter(f, &repairs);
    if (!removed)
      return;
  }
}

size_t CPassOptimize_DeadCode_MarkSweep::removeUnusedParameter(std::shared_ptr<CFunction> f,
                                                               SSA::CRemoveDefs *repairs) {
  // The entry function's interface is the program's.
  if (f->Caller.empty())
    return 0;
  if (hasFixedInterface(*f))
    return 0;
  size_t n = 0;
  if (f->ParamInStmt.lock())
    n += removeUnusedParameter(f, f->getParam(InOut_In), repairs);
  if (f->ParamOutStmt.lock())
    n += removeUnusedParameter(f, f->getParam(InOut_Out), repairs);
  return n;
}

namespace {

bool debugOn(const CFunction &f) { return f.getOptions().Debug.get() > 0; }

// Every call of f takes output i for nothing: the caller ignores it or
// never reads what it writes, and no call uses the first output as its
// value.
bool outputUnread(const CFunction &f, size_t i) {
  if (f.Caller.empty())
    return false;
  for (auto &c : f.Caller) {
    auto call = c.second.lock();
    if (!call || i >= call->ParamOut.size())
      return false;
    if (i == 0 && call->useReturn())
      return false;
    auto &arg = call->ParamOut[i];
    if (arg->isEmpty())
      continue;
    auto ref = dyn_pointer_cast<CVariableRef>(arg->Exp.ptr());
    if (!ref || !ref->getSSAUse().empty())
      return false;
    // Other functions, or the next call, read a global or static variable:
    // the caller's SSA form does not show those reads.
    auto var = ref->getVar();
    if (!var || var->bGlobal || var->Static)
      return false;
  }
  return true;
}

bool isOperandlessPhi(CVariableRef *def) {
  auto phi = def->getPhiStatement();
  return phi && phi->Exp && phi->Exp->Use.empty();
}

} // namespace

size_t CPassOptimize_DeadCode_MarkSweep::removeUnusedParameter(
    std::shared_ptr<CFunction> f, node_vector_shared_ptr<CParameterExpression> &list,
    SSA::CRemoveDefs *repairs) {
  size_t removed = 0;
  for (size_t i = 0; i < list.size();) {
    std::shared_ptr<CParameterExpression> p = list[i].ptr();
    if (!p || !MatrixAST::canRemoveExp(p.get())) {
      ++i;
      continue;
    }
    auto ref = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
    if (!ref) {
      ++i;
      continue;
    }
    auto var = ref->getVar();
    const std::string name = var ? var->Name : std::string();
    if (p->IO == InOut_In) {
      // Passed through to an output: the input goes with that output, but
      // only when nobody reads the output, else the output would be left
      // without a value.
      if (ref->getSSAUse().size() == 1) {
        CVariableRef *use = *ref->getSSAUse().begin();
        auto out = use->getParent<CParameterExpression>();
        if (out && out->IO == InOut_Out && out->InFunction() &&
            outputUnread(*f, out->getParamIdx()))
          use->setSSADef(nullptr);
      }
      if (!ref->getSSAUse().empty()) {
        ++i;
        continue;
      }
      if (debugOn(*f))
        std::cerr << "removeUnusedParameter: In " << f->Name << " " << name << std::endl;
      f->remParam(InOut_In, i);
      ++removed;
      continue;
    }
    auto connected = p->Connected.lock();
    auto call = connected ? connected->getFuncCall() : nullptr;
    if (!call || (i == 0 && call->useReturn())) {
      ++i;
      continue;
    }
    CVariableRef *def = ref->getSSADef();
    if (def && !isOperandlessPhi(def) && !connected->isEmpty()) {
      ++i;
      continue;
    }
    if (debugOn(*f))
      std::cerr << "removeUnusedParameter: Out " << f->Name << " " << name << std::endl;
    if (auto outer = dyn_pointer_cast<CVariableRef>(connected->Exp.ptr())) {
      if (repairs)
        repairs->remove(outer);
      else
        SSA::MaintainSSA_RemoveDef(outer);
    }
    call->remParamOut(i);
    list.erase(list.begin() + i);
    ++removed;
  }
  return removed;
}
