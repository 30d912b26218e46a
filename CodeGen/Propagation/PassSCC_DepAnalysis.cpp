#include "CodeGen/Propagation/PassSCC_DepAnalysis.h"

#include <charconv>
#include <climits>
#include <string>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_UpdateSideEffects.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Builtins/FuncConstruct.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Propagation/PassSCC_Adapters.h"

namespace SCC {

using namespace MatrixAST;

namespace {
[[noreturn]] void fail(const char *cond, const CNode *node, const char *file, int line) {
  qtv_assert_impl(cond, file, line, node);
}
#define DEP_CHECK(cond, text, node) ((cond) ? (void)0 : fail(text, node, __FILE__, __LINE__))

bool skipped(const CStatement &s) { return s.Ignore && !s.EvaluateIgnored; }

// Restores on leaving a node what a node other than an expression may change:
// the function, counted, only where it changes.
struct SKeepContext {
  CVisitor_DependencyAnalysis::SContext &Context;
  CBasicBlock *BB;
  CExpInfoContainer *Container;
  bool InFormat;
  explicit SKeepContext(CVisitor_DependencyAnalysis::SContext &c)
      : Context(c), BB(c.BB), Container(c.Container), InFormat(c.InFormat) {}
  ~SKeepContext() {
    Context.BB = BB;
    Context.Container = Container;
    Context.InFormat = InFormat;
  }
};

struct SKeepHolder {
  CNode *&Holder;
  CNodeInfo *&Record;
  CNode *SavedHolder;
  CNodeInfo *SavedRecord;
  SKeepHolder(CNode *&holder, CNodeInfo *&record, CNode *now, CNodeInfo *nowRecord)
      : Holder(holder), Record(record), SavedHolder(holder), SavedRecord(record) {
    Holder = now;
    Record = nowRecord;
  }
  ~SKeepHolder() {
    Holder = SavedHolder;
    Record = SavedRecord;
  }
};
} // namespace

CVisitor_DependencyAnalysis::CVisitor_DependencyAnalysis(CExpInfoContainer *container,
                                                         std::shared_ptr<CFunction> function) {
  Context.Function = std::move(function);
  Context.Container = container;
  // A format is recorded through its size expression only.
  SkipBareFormats = true;
  // The analysis records the tree and changes none of it.
  LeavesVisitedSlots = true;
}

void CVisitor_DependencyAnalysis::start(std::shared_ptr<CNode> node, bool childrenOnly,
                                        plain_ptr<CBasicBlock> bb) {
  Context.InFormat = false;
  for (auto p = node->getParentNode(); p; p = p->getParentNode())
    if (p->NodeKind == NodeKind_Format || dyn_cast<CFormat>(p.get())) {
      Context.InFormat = true;
      break;
    }
  Context.BB = bb.get();
  // The first node's parent is not being visited.
  Holder = nullptr;
  HolderRecord = nullptr;
  if (childrenOnly)
    visitBelow(*node, nullptr);
  else
    visit(node, "");
}

void CVisitor_DependencyAnalysis::visitBelow(CNode &node, CNodeInfo *record) {
  SKeepHolder keep(Holder, HolderRecord, &node, record);
  node.accept(this);
}

CNode *CVisitor_DependencyAnalysis::linkOf(const CNode &node, EDepType &kind) const {
  kind = EDepType::Child;
  // Ids are unique: the parent id names the holder as long as it lives.
  std::shared_ptr<CNode> held;
  CNode *parent = Holder;
  if (!Holder || node.ParentId != Holder->Id) {
    held = node.getParentNode();
    parent = held.get();
  }
  if (!parent || dyn_cast<CFuncCallUser>(parent))
    return nullptr;
  if (auto *fmt = dyn_cast<CFormat>(parent)) {
    // The expression that owns the format.
    kind = EDepType::Format;
    CNode *owner = fmt->getParentNode().get();
    return owner && dyn_cast<CExpression>(owner) ? owner : nullptr;
  }
  return dyn_cast<CExpression>(parent) ? parent : nullptr;
}

void CVisitor_DependencyAnalysis::insertDepDelayed(CNode *node, CNode *depNode, EDepType type) {
  DEP_CHECK(node != nullptr && depNode != nullptr, "def != nullptr && use != nullptr", node);
  Delayed.push_back({node, depNode, type});
}

void CVisitor_DependencyAnalysis::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  // An expression leaves the context as it is, and each node below that
  // changes it restores it: only the other nodes save it (most are
  // expressions). The records take the slot's own reference: no counted
  // copy is made to test a class.
  if (auto *e = dyn_cast<CExpression>(node.get())) {
    EDepType linkKind;
    CNode *link = linkOf(*e, linkKind);
    return visitExpression(node, *e, link, linkKind);
  }
  SKeepContext keep(Context);
  if (auto *bb = dyn_cast<CBasicBlock>(node.get())) {
    Context.Container->insertExec(Context.Function, nullptr, node, ENodePriority::BasicBlock);
    Context.BB = bb;
    return visitBelow(*bb, nullptr);
  }
  if (auto *g = dyn_cast<CCtrlFlowEdge>(node.get())) {
    visitEdge(node, *g);
    return visitBelow(*g, nullptr);
  }
  if (auto *s = dyn_cast<CStatement>(node.get()))
    return visitStatement(node, *s);
  if (auto f = dyn_pointer_cast<CFunction>(node)) {
    std::shared_ptr<CFunction> outer = std::move(Context.Function);
    Context.Function = std::move(f);
    visitBelow(*node, nullptr);
    Context.Function = std::move(outer);
    return;
  }
  if (dyn_cast<CFormat>(node.get())) {
    Context.InFormat = true;
    return visitBelow(*node, nullptr);
  }
  EDepType linkKind;
  DEP_CHECK(linkOf(*node, linkKind) == nullptr, "pASTParent == nullptr", node.get());
  visitBelow(*node, nullptr);
}

void CVisitor_DependencyAnalysis::visitExpression(const std::shared_ptr<CNode> &node,
                                                  CExpression &exp, CNode *link,
                                                  EDepType linkKind) {
  CExpInfoContainer &c = *Context.Container;
  CExpression *e = &exp;
  CExpInfo *record =
      c.insertExp(Context.Function, Context.BB, node, Context.InFormat, ENodePriority::Default);
  if (link) {
    // The parent's record, made just before its children were visited, is
    // at hand; a link elsewhere is looked up.
    const bool isLV = isLValue(e);
    if (link == Holder && HolderRecord)
      isLV ? c.insertDep(*record, *HolderRecord, linkKind)
           : c.insertDep(*HolderRecord, *record, linkKind);
    else if (isLV)
      c.insertDep(e, link, linkKind, nullptr);
    else
      c.insertDep(link, e, linkKind, nullptr);
  }
  if (e->Format)
    if (auto other = e->Format->SizePragma.lock())
      insertDepDelayed(e, other.get(), EDepType::Var);
  if (CExpression *shape = CFunc_MatrixConstruct::shapeSource(e))
    insertDepDelayed(e, shape, EDepType::Var);
  if (record->Status != ENodeStatus::FinishLocked)
    visitBelow(*e, record);

  if (auto *ref = dyn_cast<CVariableRef>(e)) {
    if (ref->getSSADef())
      insertDepDelayed(e, ref->getSSADef().get(), EDepType::Var);
    for (CVariableRef *use : ref->getSSAUse()) {
      // The use's statement link, instead of a climb from a use deep in a
      // long expression; a use without one is looked up the parents.
      auto stmt = use->Statement.lock();
      if (!stmt)
        stmt = use->findParent<CStatement>();
      if (stmt && skipped(*stmt))
        continue;
      insertDepDelayed(use, e, EDepType::Var);
    }
    return;
  }
  if (auto *p = dyn_cast<CParameterExpression>(e)) {
    if (auto *before = SCC::conditionalGlobalBefore(*p)) {
      insertDepDelayed(e, before, EDepType::Var);
      for (COperator *op : SCC::shortCircuitsAbove(*p))
        insertDepDelayed(e, op->Child[0].get(), EDepType::Var);
    }
    auto other = p->Connected.lock();
    if (p->InFunction() && other) {
      if (p->IO == InOut_In)
        insertDepDelayed(e, other.get(), EDepType::Func);
      else
        insertDepDelayed(other.get(), e, EDepType::Func);
    } else if (other && c.hasNodeInfo(other.get())) {
      // A call whose statement gets new records (rewritten during the
      // propagation) links again to its callee, whose records stay.
      if (p->IO == InOut_In)
        insertDepDelayed(other.get(), e, EDepType::Func);
      else
        insertDepDelayed(e, other.get(), EDepType::Func);
    }
    return;
  }
  if (dyn_cast<CFuncCallSpecial>(e))
    return;
  if (auto *handle = dyn_cast<CFuncCallHandle>(e)) {
    // Each output joins the outputs of the calls it was expanded into.
    for (size_t i = 0; i < handle->Calls.size(); ++i) {
      auto sources = getHandleCallSources(*handle, i);
      for (size_t j = 0; j < sources.size() && j < handle->ParamOut.size(); ++j)
        insertDepDelayed(handle->ParamOut[j].get(), sources[j], EDepType::Func);
    }
  }
  if (auto *call = dyn_cast<CFuncCall>(e)) {
    if (call->useReturn() && !call->ParamOut.empty())
      c.insertDep(e, call->ParamOut[0].get(), EDepType::Child, nullptr);
    return;
  }
  if (auto *sa = dyn_cast<CStructAccess>(e)) {
    if (!sa->IsLValue && sa->Exp && sa->StructVar)
      insertDepDelayed(sa->Exp.get(), sa->StructVar.get(), EDepType::Var);
    return;
  }
  if (auto *pi = dyn_cast<CPiLoopEnd>(e)) {
    if (auto loop = pi->Loop.lock())
      c.insertDep(e, loop.get(), EDepType::Var, nullptr);
    return;
  }
  if (auto *end = dyn_cast<CArrayAccessEndKeyword>(e)) {
    if (auto access = end->Access.lock())
      if (auto used = access->getUseExp())
        insertDepDelayed(e, used.get(), EDepType::Var);
    return;
  }
  if (auto *fr = dyn_cast<CForReference>(e)) {
    if (auto ref = fr->getRefExp())
      insertDepDelayed(e, ref.get(), EDepType::Var);
    return;
  }
}

void CVisitor_DependencyAnalysis::visitEdge(const std::shared_ptr<CNode> &node,
                                            CCtrlFlowEdge &edge) {
  CExpInfoContainer &c = *Context.Container;
  CCtrlFlowEdge *g = &edge;
  c.insertExec(Context.Function, nullptr, node, ENodePriority::CtrlFlowEdge);
  bool backEdgeOfIteration = c.LoopStmt && g->Types.contains(CCtrlFlowEdge::EdgeType_LoopBack) &&
                             g->getLoopBackLoopStmt().get() == c.LoopStmt.get();
  if (auto from = g->From.lock())
    c.insertDep(g, from.get(), EDepType::CtrlFlow, nullptr);
  if (!backEdgeOfIteration)
    if (auto to = g->To.lock())
      insertDepDelayed(to.get(), g, EDepType::CtrlFlow);
  if (g->Types.contains(CCtrlFlowEdge::EdgeType_TruePath) ||
      g->Types.contains(CCtrlFlowEdge::EdgeType_FalsePath)) {
    auto condStmt = g->getCond();
    DEP_CHECK(condStmt, "CondStmt", g);
    insertDepDelayed(g, condStmt->Cond.get(), EDepType::CtrlFlow);
  }
}

namespace {
// A loop left or continued from its body is not run ahead: the copies of its
// body that the iterations become cannot hold a jump of the loop itself.
bool hasOwnJumps(const CStatement &s) {
  auto *loop = dyn_cast<CLoopStatement>(&s);
  if (!loop)
    return false;
  for (auto &[id, jump] : loop->Breaks)
    if (!jump.expired())
      return true;
  for (auto &[id, jump] : loop->Continues)
    if (!jump.expired())
      return true;
  return false;
}

// The decimal count at the start of the text (leading blanks allowed, the
// rest ignored). The built-ins write only counts from 0 to the int maximum;
// any other text keeps the default rather than ending the run.
int64_t readLimit(const std::string &text, int64_t fallback) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos)
    return fallback;
  int64_t value = 0;
  auto [end, err] = std::from_chars(text.data() + i, text.data() + text.size(), value, 10);
  if (err != std::errc() || end == text.data() + i || value < 0 || value > INT_MAX)
    return fallback;
  return value;
}
} // namespace

void CVisitor_DependencyAnalysis::visitStatement(const std::shared_ptr<CNode> &node,
                                                 CStatement &s) {
  if (skipped(s))
    return;
  visitBelow(s, nullptr);
  CStmtInfo *record = Context.Container->insertStmt(Context.Function, Context.BB, node);
  if (auto mark = s.getAnnotation(SpecialFunc_PreExecute))
    if (!hasOwnJumps(s))
      startPreExecution(std::static_pointer_cast<CStatement>(node), *record, *mark);
}

void CVisitor_DependencyAnalysis::startPreExecution(std::shared_ptr<CStatement> s,
                                                    CStmtInfo &record, CFuncCallSpecial &mark) {
  // The engine's status change, made here where only the container's view
  // of the pass is at hand.
  CStmtInfo::SPreExecution &pre = record.editPreExecution();
  pre.Status = EPreExecutionStatus::Top;
  record.ActivateDepNodes(nullptr);
  if (SPropagationState *st = Context.Container->Pass; st && st->DebugLevel >= 2 && st->Debug)
    *st->Debug << "#" << st->Step << " PreExecution Top " << record.formatExpPath() << "\n";
  auto limit = mark.Attributes.find("limit");
  if (limit != mark.Attributes.end())
    pre.Limit = readLimit(limit->second, pre.Limit);
  pre.Unroll = mark.Attributes.count("unroll") != 0;

  CExpInfoContainer *outer = Context.Container;
  auto &info = outer->insertPreExecution_Step1({s, 0});
  Context.Container = info.Container.lock().get();
  SKeepHolder holder(Holder, HolderRecord, s.get(), nullptr);
  if (auto w = dyn_pointer_cast<CWhileStatement>(s)) {
    pre.Cond = w->getCond().get();
    visitChildren(*w);
  } else if (auto f = dyn_pointer_cast<CForStatement>(s)) {
    pre.Cond = f->getCond().get();
    pre.CondFirst = f->getCondFirst().get();
    if (f->Cond)
      visit_any(f->Cond, "Cond");
    if (f->Assign)
      visit_any(f->Assign, "Assign");
    if (f->Body)
      visit_any(f->Body, "Body");
  } else {
    fail("PreExecute flag on invalid node", s.get(), __FILE__, __LINE__);
  }
  outer->insertPreExecution_Step2(info);
}

void CVisitor_DependencyAnalysis::finish() {
  CExpInfoContainer &c = *Context.Container;
  // Links make no containers: the list holds for the whole job.
  const std::vector<CExpInfoContainer *> subs = c.getSubContainerRecursive();
  for (const SDelayed &d : Delayed) {
    // Both ends looked up once, for the test and the insertion.
    CNodeInfo &from = *c.lookupChecked(d.Node);
    CNodeInfo &to = *c.lookupChecked(d.DepNode);
    if (auto existing = CExpInfoContainer::hasDep(from, to)) {
      DEP_CHECK(*existing == d.Type, "*Type == Dep.Type", d.Node);
      continue;
    }
    c.insertDep(from, to, d.Type);
    for (CExpInfoContainer *sub : subs)
      if (sub->hasNodeInfo(d.Node) || sub->hasNodeInfo(d.DepNode))
        sub->insertDep(d.Node, d.DepNode, d.Type, nullptr);
  }
  Delayed.clear();
}

std::vector<CExpression *> getHandleCallSources(const CFuncCallHandle &call, size_t index) {
  std::vector<CExpression *> r;
  if (index >= call.Calls.size())
    return r;
  CStatement *s = call.Calls[index].get();
  if (auto *as = dyn_cast<CAssignStatement>(s)) {
    r.push_back(as->Exp->Right.get());
    return r;
  }
  auto *es = dyn_cast<CExpressionStatement>(s);
  if (!es)
    return r;
  if (auto *target = dyn_cast<CFuncCall>(es->Exp.get())) {
    if (!dyn_cast<CFuncCallSpecial>(target)) {
      for (auto &p : target->ParamOut)
        r.push_back(p.get());
      return r;
    }
  }
  r.push_back(es->Exp.get());
  return r;
}

CNodeInserter::CNodeInserter(CExpInfoContainer *container, std::shared_ptr<CFunction> function)
    : DepAnalysis(std::make_shared<CVisitor_DependencyAnalysis>(container, std::move(function))) {}

CNodeInserter::~CNodeInserter() {
  if (DepAnalysis)
    fail("!DepAnalysis", nullptr, __FILE__, __LINE__);
}

void CNodeInserter::InsertNodes(std::shared_ptr<CNode> node, bool childrenOnly, CBasicBlock *bb) {
  DepAnalysis->start(std::move(node), childrenOnly, bb);
}

void CNodeInserter::Finish() {
  DepAnalysis->finish();
  DepAnalysis.reset();
}

} // namespace SCC
