/*
 * Manages the propagation's records: a tree node's record holds status, dependency edges and
 * results, and is filed by node id in a container and by status in the pass's StatusList. insert
 * files a record as NotExecutable or Ready, and setStatus and setPriority keep StatusList in step
 * afterwards. ActivateDepNodes follows the RevDep edges of a changed record and makes its
 * dependants Ready again. Loop iterations run ahead get sub-containers of their own, and the phi
 * and loop-end lookups choose the iteration to read from. CLatticeAccess performs such reads on
 * behalf of the record being calculated.
 */
#include "CodeGen/Propagation/PassSCC_NodeInfo.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "qblib2/Misc/IndentFilter.h"

namespace SCC {

using namespace MatrixAST;

namespace {
[[noreturn]] void fail(const char *cond, const CNode *node, const char *file, int line) {
  qtv_assert_impl(cond, file, line, node);
}
// An expression, so it can stand wherever a statement can. The text is reported in place of the
// condition, and __FILE__ and __LINE__ name the place of use.
#define SCC_CHECK(cond, text, node) ((cond) ? (void)0 : fail(text, node, __FILE__, __LINE__))

// Raises the debug stream's indentation while a step runs.
struct SDebugIndent {
  COutputFilter_AutoIndent::CAutoIndent Indent;
  explicit SDebugIndent(std::ostream *os) {
    // A null stream leaves the indentation alone, so callers can create the object whether or not
    // tracing is on.
    if (os)
      Indent.indent(*os, 1);
  }
};
} // namespace

// The names are indexed by the number of the dependency kind and must keep the order of EDepType.
const char *getDepTypeStr(EDepType t) {
  static const char *const names[] = {"Child", "Format", "Var", "Func", "CtrlFlow"};
  SCC_CHECK(int(t) >= 0 && int(t) <= 4, "false", nullptr);
  return names[int(t)];
}

// ---- status list ----

void CExpInfoStatusList::failKey(const CNodeInfo &r) {
  fail("container >= 0 && Id >= 0", r.Node.get(), __FILE__, __LINE__);
}

// CountedAs remembers the status a record is counted under, -1 for none. Dropping the old count
// first keeps a record from being counted twice: going from 0 to 2 lowers Counts[0] and raises
// Counts[2].
void CExpInfoStatusList::place(CNodeInfo *r) {
  if (r->CountedAs >= 0)
    --Counts[size_t(r->CountedAs)];
  r->CountedAs = int8_t(r->Status);
  ++Counts[size_t(r->Status)];
}

// Only Ready records are held individually, under their key; for the other statuses there is just
// a number.
void CExpInfoStatusList::insert(CNodeInfo *r) {
  if (r->Status == ENodeStatus::Ready)
    Ready.assign(key(*r), r);
  else
    place(r);
}
// Goes by the current Status and key, so call it before the status, priority or id of the record
// changes.
void CExpInfoStatusList::erase(CNodeInfo *r) {
  if (r->Status == ENodeStatus::Ready) {
    Ready.take(key(*r));
    return;
  }
  if (r->CountedAs == int8_t(r->Status)) {
    --Counts[size_t(r->Status)];
    r->CountedAs = -1;
  }
}
// Expects Status to hold the new value already; `from` tells where the record was filed until now.
void CExpInfoStatusList::move(CNodeInfo *r, ENodeStatus from) {
  if (from != ENodeStatus::Ready) {
    // The count is lowered only if the record really was counted there, which keeps a record never
    // filed from upsetting the numbers.
    if (r->CountedAs == int8_t(from)) {
      --Counts[size_t(from)];
      r->CountedAs = -1;
    }
    return insert(r);
  }
  const key_t k = key(*r);
  // A record that was not in the Ready table, or is leaving it, is filed like a new one according
  // to its present status.
  if (!Ready.take(k) || r->Status != ENodeStatus::Ready)
    return insert(r);
  Ready.assign(k, r);
}
void CExpInfoStatusList::refile(CNodeInfo *r, ENodePriority from) {
  if (r->Status != ENodeStatus::Ready) {
    // Counts do not depend on the priority, so a record already counted needs nothing.
    if (r->CountedAs != int8_t(r->Status))
      insert(r);
    return;
  }
  const ENodePriority to = r->Priority;
  // The entry lies under a key made with the old priority, so that priority is put back for a
  // moment to build the key. With the new one, take would miss the entry and leave it behind.
  r->Priority = from;
  const key_t old = key(*r);
  r->Priority = to;
  if (!Ready.take(old))
    return insert(r);
  Ready.assign(key(*r), r);
}
CNodeInfo *CExpInfoStatusList::first(ENodeStatus s) const {
  // Records of other statuses are only counted, so there is no first one to return.
  SCC_CHECK(s == ENodeStatus::Ready, "s == ENodeStatus::Ready", nullptr);
  return Ready.first();
}
size_t CExpInfoStatusList::size(ENodeStatus s) const {
  return s == ENodeStatus::Ready ? Ready.size() : Counts[size_t(s)];
}

// ---- records ----

CNodeInfo::CNodeInfo(const CNodeInfo &o)
    : std::enable_shared_from_this<CNodeInfo>(), Node(o.Node), Id(o.Id), Status(o.Status),
      Priority(o.Priority), Kind(o.Kind), Container(o.Container), DelId(o.DelId),
      ChangeCount(o.ChangeCount), Function(o.Function), BB(o.BB), Dep(o.Dep), RevDep(o.RevDep),
      LastChange(o.LastChange), LastCheck(o.LastCheck),
      m_Rare(o.m_Rare ? std::make_unique<SRare>(*o.m_Rare) : nullptr) {}

// The write path: the block of seldom used members is allocated on first use. Readers go through
// the const accessors, which allocate nothing.
CNodeInfo::SRare &CNodeInfo::rare() {
  if (!m_Rare)
    m_Rare = std::make_unique<SRare>();
  return *m_Rare;
}

namespace {
// Adds `p` to the sorted `v`; false when it holds it already.
bool addHigherIdSource(std::vector<std::pair<int, CNodeInfo *>> &v, std::pair<int, CNodeInfo *> p) {
  // Ids that arrive in rising order are appended without a search.
  if (v.empty() || v.back() < p) {
    v.push_back(p);
    return true;
  }
  auto it = std::lower_bound(v.begin(), v.end(), p);
  // The iterator can be dereferenced without an end test, because the last element is known here
  // to be no less than p.
  if (*it == p)
    return false;
  v.insert(it, p);
  return true;
}

// One shared empty block answers for all records without their own. It is const, and changes have
// to go through rare().
const CNodeInfo::SRare &noRare() {
  static const CNodeInfo::SRare none;
  return none;
}
} // namespace

const std::set<int> &CNodeInfo::higherIds() const {
  return (m_Rare ? *m_Rare : noRare()).HigherIds;
}
const std::vector<std::pair<int, CNodeInfo *>> &CNodeInfo::higherIdSources() const {
  return (m_Rare ? *m_Rare : noRare()).HigherIdSources;
}
const std::set<std::pair<ELatticeType, uint64_t>> &CNodeInfo::higherIdReasons() const {
  return (m_Rare ? *m_Rare : noRare()).HigherIdReasons;
}
const std::string &CNodeInfo::protocol() const { return (m_Rare ? *m_Rare : noRare()).Protocol; }

// Covers statuses 0 to 3 only and stops on others, so a caller that may hold another value tests
// first, as setStatus does.
const char *CNodeInfo::getStatusStr(ENodeStatus s) {
  static const char *const names[] = {"NotExecutable", "Ready", "Finish", "FinishLocked"};
  SCC_CHECK(int(s) >= 0 && int(s) <= 3, "false", nullptr);
  return names[int(s)];
}

std::string CNodeInfo::formatLattice(ELatticeType t) const {
  if (auto *exp = record_cast<CExpInfo>(this))
    return exp->formatLattice(t);
  if (auto *exec = record_cast<CExecInfo>(this))
    return exec->formatLattice(t);
  fail("false", Node.get(), __FILE__, __LINE__);
}

// Neither holds the record: filing it again frees nothing, and a hold would
// cost two atomic count changes on every status change.
void CNodeInfo::setStatus(ENodeStatus s) {
  SPropagationState *st = state();
  std::ostream *dbg = st && st->DebugLevel > 3 ? st->Debug : nullptr;
  if (dbg) {
    auto name = [](ENodeStatus x) { return int(x) <= 3 ? getStatusStr(x) : "-"; };
    *dbg << "setStatus " << Node->formatId() << " " << Node->getClassName() << ": " << name(Status)
         << "=>" << name(s) << " " << CVisitor_PrintExpression::toString(Node.get()) << "\n";
    // Held to the end of the block, so that whatever the status change prints appears one level
    // deeper.
    SDebugIndent indent(dbg);
    changeStatus(st, s);
    return;
  }
  // Without the trace no indentation is raised: this runs on every step.
  if (s != Status)
    changeStatus(st, s);
}

void CNodeInfo::changeStatus(SPropagationState *st, ENodeStatus s) {
  if (s == Status)
    return;
  // FinishLocked is final. Setting it again is harmless because equal statuses have returned
  // above, but any other change stops here.
  SCC_CHECK(Status != ENodeStatus::FinishLocked, "OldStatus != ENodeStatus::FinishLocked",
            Node.get());
  const ENodeStatus old = Status;
  // Written before the move, since StatusList reads the new status from the record and gets the
  // old one as argument.
  Status = s;
  if (st)
    st->StatusList.move(this, old);
}

// Without a propagation state there is no list to correct, and the field alone is set. Otherwise
// refile needs the old priority to find the entry.
void CNodeInfo::setPriority(ENodePriority p) {
  SPropagationState *st = state();
  if (!st) {
    Priority = p;
    return;
  }
  const ENodePriority old = Priority;
  Priority = p;
  st->StatusList.refile(this, old);
}

// Records that this node reads `to`. Both directions are kept, with the same kind, and must change
// together. Inserting a pair again replaces its kind: Child and then Var leaves Var.
void CNodeInfo::insertDep(CNodeInfo *to, EDepType kind) {
  Dep[to] = kind;
  to->RevDep[this] = kind;
  SPropagationState *st = state();
  // Dependencies made in step 0 stay out of the protocol.
  if (st && st->DebugLevel > 0 && st->Step != 0)
    protocol() += "Dep" + std::to_string(st->Step) + ": Insert dep to " + to->formatNodeId() + "\n";
}

void CNodeInfo::removeDep(CNodeInfo *to) {
  CNodeInfo *from = this;
  // Both halves of the edge have to exist; removing an unknown dependency is an error, not a
  // no-op.
  SCC_CHECK(from->Dep.count(to), "from->Dep.count(to)", Node.get());
  SCC_CHECK(to->RevDep.count(this), "to->RevDep.count(this)", Node.get());
  SPropagationState *st = state();
  // The protocol text reads the kind from Dep, so it is written before the erase.
  if (st && st->DebugLevel > 0)
    protocol() += "Dep" + std::to_string(st->Step) + ": Removed dep " + getDepTypeStr(Dep[to]) +
                  " to " + to->formatNodeId() + "\n";
  Dep.erase(to);
  to->RevDep.erase(this);
}

// Called when this node's result has changed; sends the dependants back to work. Given ids are
// handed on to the dependants that are not linked by control flow.
void CNodeInfo::ActivateDepNodes(const std::set<int> *higherIds) {
  ++ChangeCount;
  for (auto &[dep, kind] : RevDep) {
    // A control flow dependant becomes Ready from any status but FinishLocked, even from
    // NotExecutable, because the change may be what makes it executable.
    if (kind == EDepType::CtrlFlow) {
      dep->setStatus(ENodeStatus::Ready);
      continue;
    }
    // Each id reaches a dependant once from this node: ids that went round
    // a loop do not put its nodes back into recalculation.
    if (higherIds)
      for (int id : *higherIds)
        if (addHigherIdSource(dep->rare().HigherIdSources, {id, this}))
          dep->rare().HigherIds.insert(id);
    // A NotExecutable dependant waits for enableNodes, a Ready one is queued already, and a locked
    // one must not change.
    if (dep->Status == ENodeStatus::Finish)
      dep->setStatus(ENodeStatus::Ready);
  }
}

// True only the first time a pair of type and reason is added, so a caller can tell a new reason
// from a repeated one.
bool CNodeInfo::addHigherIdReason(ELatticeType t, unsigned long reason) {
  return rare().HigherIdReasons.insert({t, uint64_t(reason)}).second;
}

// Container number and node id: node 42 of container 0 gives n0_42, and once removed as the fourth
// record n0_42_del3.
std::string CNodeInfo::formatNodeId() const {
  std::string s = "n" + std::to_string(containerId()) + "_" + std::to_string(Id);
  if (DelId != -1)
    s += "_del" + std::to_string(DelId);
  return s;
}

namespace {
// The name of the member of `parent` that holds `child`.
class CVisitor_MemberName : public CNodeVisitor {
public:
  const CNode *Child;
  std::string Name;
  explicit CVisitor_MemberName(const CNode *child) : Child(child) {}
  void visit(CNode *node, const char *member) override {
    // The first non-empty name wins if the parent holds the child in several members.
    if (node == Child && Name.empty())
      Name = member ? member : "";
  }
};
} // namespace

std::string CNodeInfo::formatExpPath() const {
  std::string path;
  // Climbs from the node and puts each level in front, so the text starts at the enclosing
  // statement and ends at the node. Without a statement it goes up to the root, which shows as
  // "noparent".
  for (std::shared_ptr<CNode> n = Node; n;) {
    std::shared_ptr<CNode> parent = n->getParentNode();
    std::string member = "noparent";
    if (parent) {
      CVisitor_MemberName v(n.get());
      parent->accept(&v);
      member = v.Name;
    }
    path = "[" + member + "] " + n->getInfo() + (path.empty() ? "" : " => ") + path;
    if (n->NodeKind == NodeKind_Statement)
      break;
    n = parent;
  }
  return (Container ? Container->formatIterationPath() : std::string()) + path;
}

void CNodeInfo::output1(std::ostream &os) const {
  os << formatNodeId() << " " << Node->formatId() << "\t" << Node->Pos << "\t" << formatExpPath()
     << "\n";
  SPropagationState *st = state();
  if (st && st->Report)
    os << "  " << st->Report->FormatInFileCutout(Node->Pos, "", st->MarkBegin, st->MarkEnd);
}

void CNodeInfo::output2(std::ostream &os) const {
  std::string p;
  // Indents each protocol line after the first to match the two blanks printed below.
  for (char c : protocol())
    p += c == '\n' ? std::string("\n  ") : std::string(1, c);
  os << "  " << p;
}

void CNodeInfo::output(std::ostream &os) const {
  // Expression records have an output of their own. That one must call output1 and output2 rather
  // than this function, which would send it straight back and recurse without end.
  if (auto *exp = record_cast<CExpInfo>(this))
    return exp->output(os);
  output1(os);
  output2(os);
}

void CExpInfo::failLatticeType() const { fail("false", Node.get(), __FILE__, __LINE__); }

std::string CExpInfo::formatLattice(ELatticeType t) const {
  std::ostringstream os;
  switch (t) {
  case ELatticeType::Size:
    os << LatticeSize;
    break;
  case ELatticeType::NDim:
    os << LatticeNDim;
    break;
  case ELatticeType::DT:
    os << LatticeDT;
    break;
  case ELatticeType::SE:
    os << LatticeSubElement;
    break;
  case ELatticeType::FH:
    os << LatticeFuncHandle;
    break;
  case ELatticeType::VR:
    os << LatticeValRange;
    break;
  case ELatticeType::Val:
    os << LatticeVal;
    break;
  default:
    SCC_CHECK(false, "false", Node.get());
  }
  return os.str();
}

void CExpInfo::output(std::ostream &os) const {
  output1(os);
  static const std::pair<const char *, ELatticeType> lines[] = {
      {"  Val     : ", ELatticeType::Val},  {"  NDim    : ", ELatticeType::NDim},
      {"  Size    : ", ELatticeType::Size}, {"  DT      : ", ELatticeType::DT},
      {"  ValRange: ", ELatticeType::VR},   {"  SE      : ", ELatticeType::SE},
      {"  FH      : ", ELatticeType::FH}};
  for (const auto &[label, t] : lines) {
    // Both bottom statuses are left out, so a missing line means that the lattice holds no usable
    // value.
    ELatticeStatus s = getLatticeStatus(t);
    if (s == ELatticeStatus::Top || s == ELatticeStatus::Const)
      os << label << formatLattice(t) << "\n";
  }
  os << "  LastChangeBreakpoint: " << formatLastChangeBreakpoint() << "\n";
  output2(os);
}

bool CExpInfo::requireFullSize() const {
  return dyn_cast<CVariableRef>(Node.get()) || dyn_cast<CParameterExpression>(Node.get());
}

namespace {
bool inPhiOrPi(const CNode *n) {
  if (n->findParent<CPhiStatement>() || n->findParent<CPiStatement>())
    return true;
  // Leaving SSA form takes a phi's definition out of its expression before
  // the records are checked; its statement link still names the phi.
  auto *ref = dyn_cast<CVariableRef>(n);
  // Only a reference without a parent is judged by its statement link; one that still sits in an
  // expression was covered by the parent search above.
  return ref && !ref->getParentNode() && (ref->getPhiStatement() || ref->getPiStatement());
}
} // namespace

// A lattice may end at bottom for operands of phi and pi statements, for a global parameter, and
// for a direct child of one.
bool CExpInfo::allowBottom() const {
  if (inPhiOrPi(Node.get()))
    return true;
  if (auto *p = dyn_cast<CParameterExpression>(Node.get()); p && p->isGlobalParameter())
    return true;
  auto parent = Node->getParent<CParameterExpression>();
  return parent && parent->isGlobalParameter();
}

// Tells whether an undefined result is acceptable. Anything but a variable reference is accepted
// at once; a reference needs one of the exceptions below.
bool CExpInfo::allowUndef(bool defAllowed) const {
  auto *ref = dyn_cast<CVariableRef>(Node.get());
  if (!ref)
    return true;
  if (auto p = ref->getParent<CParameterExpression>()) {
    if (p->IO != InOut_In && p->isGlobalParameter())
      return true;
    // An input parameter qualifies if it is global, or if it belongs to a function and stands in
    // its parameter statement.
    if (p->IO == InOut_In &&
        (p->isGlobalParameter() || (p->InFunction() && p->findParent<CParameterStatement>())))
      return true;
  }
  auto var = ref->getVar();
  // The definition of a struct variable may be undefined whatever defAllowed says.
  if (ref->isDef() && var && var->getDT().isStruct())
    return true;
  if (CPassMakeSSA::isPseudoExp(std::static_pointer_cast<CExpression>(Node)))
    return true;
  return defAllowed && ref->isDef();
}

void CExpInfo::applyLattices(CExpression &exp) const {
  CFormat &fmt = *exp.Format;
  // A size the format already has is kept. Only an unknown one is filled, from the full size if
  // that is constant, else from the number of dimensions alone.
  if (fmt.Size.Type == CSize::SizeType_Unknown) {
    if (LatticeSize.isConst())
      fmt.Size = LatticeSize.Const;
    else if (LatticeNDim.isConst())
      fmt.Size.setConstNDim(LatticeNDim.Const);
  }
  // Unlike the size, a constant data type replaces whatever the format had.
  if (LatticeDT.isConst()) {
    fmt.DataType = LatticeDT.Const;
    // The type first: the parent is looked up (a counted reference) for a
    // void one only.
    if (fmt.DataType.isVoid() && exp.getParent<CExpression>())
      fail("!node2->Format->DataType.isVoid()", &exp, __FILE__, __LINE__);
  }
  if (LatticeValRange.isConst()) {
    fmt.ValRange.Lower = LatticeValRange.Const.Lower;
    fmt.ValRange.Upper = LatticeValRange.Const.Upper;
    fmt.ValRange.Modulo = LatticeValRange.Const.Modulo;
  }
  // Set even when no constant range was found: it marks that the range was worked out, not that
  // bounds exist.
  fmt.ValRange.Computed = true;
}

// The step of the last check and then the last change per lattice type, for example " Check12
// Size7 NDim7" and so on, in the order of LatticeTypeStr.
std::string CExpInfo::formatLastChangeBreakpoint() const {
  std::string s = " Check" + std::to_string(LastCheck);
  for (int t = 0; t < LatticeTypeCount; ++t)
    s += std::string(" ") + LatticeTypeStr[t] + std::to_string(LastChange[t]);
  return s;
}

bool CExecInfo::canExecute() const {
  // Bottom means the condition is not known at compile time, so both outcomes have to be assumed
  // and execution is possible.
  if (Exec.isBottom())
    return true;
  // Top is not decided yet and counts as not executable for now. Of the constants, 0 gives false
  // and 1 gives true.
  if (!Exec.isConst())
    return false;
  auto c = get_constant(Exec.Const);
  return c && c->getDouble() != 0;
}

std::string CExecInfo::formatLattice(ELatticeType t) const {
  // An execution record has a single lattice, which goes under the type Val; asking for another
  // type is an error.
  SCC_CHECK(t == ELatticeType::Val, "false", Node.get());
  std::ostringstream os;
  os << Exec;
  return os.str();
}

// Read access that never allocates: a statement without pre-execution data answers with one shared
// empty object. Changes go through editPreExecution.
const CStmtInfo::SPreExecution &CStmtInfo::preExecution() const {
  static const SPreExecution none;
  return m_PreExecution ? *m_PreExecution : none;
}

CStmtInfo::SPreExecution &CStmtInfo::editPreExecution() {
  if (!m_PreExecution)
    m_PreExecution = std::make_unique<SPreExecution>();
  return *m_PreExecution;
}

CStmtInfo::SPreExecution::SIterationInfo &CStmtInfo::getPreExecution(size_t i) {
  // Tested before the access, because the index operator below would silently create a missing
  // iteration.
  SCC_CHECK(preExecution().Iteration.count(i), "PreExecution.Iteration.count(Iteration)",
            Node.get());
  return editPreExecution().Iteration[i];
}

// ---- containers ----

int CExpInfoContainer::s_NextContainerId = 0;

// Blocks are ordered by id instead of address, which keeps the order the same between runs. Two
// blocks with equal ids would be one key.
bool CExpInfoContainer::compare_bb_t::operator()(const CBasicBlock *a, const CBasicBlock *b) const {
  return a->Id < b->Id;
}

namespace {
bool idLess(const CNode *a, const CNode *b) { return a->Id < b->Id; }
} // namespace

// Keeps the nodes of a block sorted by id and without duplicates. A node with a higher id than the
// last is appended; if the id is present, the node held stays and the result is false.
bool CExpInfoContainer::CBlockNodes::insert(CNode *node) {
  if (Nodes.empty() || Nodes.back()->Id < node->Id) {
    Nodes.push_back(node);
    return true;
  }
  auto it = std::lower_bound(Nodes.begin(), Nodes.end(), node, idLess);
  if (it != Nodes.end() && (*it)->Id == node->Id)
    return false;
  Nodes.insert(it, node);
  return true;
}

size_t CExpInfoContainer::CBlockNodes::erase(const CNode *node) {
  auto it = std::lower_bound(Nodes.begin(), Nodes.end(), node, idLess);
  // The match is by id, so the argument need not be the very node object stored.
  if (it == Nodes.end() || (*it)->Id != node->Id)
    return 0;
  Nodes.erase(it);
  return 1;
}

size_t CExpInfoContainer::CBlockNodes::count(const CNode *node) const {
  auto it = std::lower_bound(Nodes.begin(), Nodes.end(), node, idLess);
  return it != Nodes.end() && (*it)->Id == node->Id ? 1 : 0;
}

CExpInfoContainer::CExpInfoContainer(SPropagationState *pass, CExpInfoContainer *parent)
    : Pass(pass), Parent(parent), Id(s_NextContainerId++), NodeInfo(parent == nullptr) {}

// For nodes that must have a record. The owning pointer returned keeps the record alive even if it
// is removed meanwhile, which remove relies on.
std::shared_ptr<CNodeInfo> CExpInfoContainer::getNodeInfo(const CNode *node) const {
  CNodeInfo *r = lookup(node);
  SCC_CHECK(r, "Node is not available, either not inserted or already deleted", node);
  return r->shared_from_this();
}

// The typed lookups check presence as getNodeInfo does, without taking a
// reference: they are on the path of every lattice read.
void CExpInfoContainer::failMissing(const CNode *node) {
  fail("Node is not available, either not inserted or already deleted", node, __FILE__, __LINE__);
}

// A missing record stops the pass, while a record of another kind comes back as null.
CExecInfo *CExpInfoContainer::getExecInfo(const CNode *node) const {
  return record_cast<CExecInfo>(lookupChecked(node));
}
CStmtInfo *CExpInfoContainer::getStmtInfo(const CNode *node) const {
  return record_cast<CStmtInfo>(lookupChecked(node));
}
bool CExpInfoContainer::hasNodeInfo(const CNode *node) const {
  return NodeInfo.count(node->Id) != 0;
}
// The record of the entry block stands for the whole function: a function counts as present once
// that block has been inserted.
bool CExpInfoContainer::hasFunc(const CFunction &function) const {
  auto in = function.getInOutBB(InOut_In);
  return in && hasNodeInfo(in.get());
}

// `from` is looked up in this container and `to` in the given one, so an edge can lead from a loop
// statement into one of its iterations.
std::optional<EDepType> CExpInfoContainer::hasDep(const CNode *from, const CNode *to,
                                                  const CExpInfoContainer *containerOfTo) const {
  return hasDep(*lookupChecked(from), *(containerOfTo ? containerOfTo : this)->lookupChecked(to));
}

std::optional<EDepType> CExpInfoContainer::hasDep(const CNodeInfo &from, const CNodeInfo &to) {
  auto it = from.Dep.find(&to);
  if (it == from.Dep.end())
    return std::nullopt;
  return it->second;
}

std::vector<CExpInfoContainer *> CExpInfoContainer::getSubContainerRecursive() const {
  std::vector<CExpInfoContainer *> out;
  // Each container comes before its own sub-containers. The pointers returned do not own;
  // SubContainers keeps the objects alive.
  for (const auto &c : SubContainers) {
    out.push_back(c.get());
    for (CExpInfoContainer *d : c->getSubContainerRecursive())
      out.push_back(d);
  }
  return out;
}

// The loop's statement record lives in the parent container, not among the records of the
// iteration. The top container has no loop and gives null.
CStmtInfo *CExpInfoContainer::getSubInfoStmtInfo() const {
  if (!Parent || !LoopStmt)
    return nullptr;
  CNodeInfo *r = Parent->lookup(LoopStmt.get());
  return record_cast<CStmtInfo>(r);
}

// Usable from iteration 1 on. In iteration 0 the index wraps to a huge number, which the presence
// check in getPreExecution turns into an error.
std::shared_ptr<CNodeInfo> CExpInfoContainer::getNodeInfo_PrevIteration(const CNode *node) const {
  CStmtInfo *loop = getSubInfoStmtInfo();
  SCC_CHECK(loop, "PreExecution.Iteration.count(Iteration)", node);
  auto &info = loop->getPreExecution(size_t(Iteration - 1));
  auto prev = info.Container.lock();
  return prev->getNodeInfo(node);
}

std::string CExpInfoContainer::formatIterationPath() const {
  // A container without a loop ends the recursion. The outer loop comes first, so iteration 0
  // inside iteration 2 reads "Iteration 2 => Iteration 0 => ".
  if (!LoopStmt)
    return "";
  return (Parent ? Parent->formatIterationPath() : std::string()) + "Iteration " +
         std::to_string(Iteration) + " => ";
}

// Common part of the typed inserts below. The caller sets the priority beforehand, because filing
// in StatusList depends on it. A second record under the same id is an error.
void CExpInfoContainer::insert(const std::shared_ptr<CFunction> &function, CBasicBlock *bb,
                               const std::shared_ptr<CNode> &node,
                               std::shared_ptr<CNodeInfo> record) {
  ENodeStatus status = ENodeStatus::NotExecutable;
  if (bb) {
    CExecInfo *exec = record_cast<CExecInfo>(lookup(bb));
    // A node added to a block that is already enabled starts Ready, as enableNodes may have run
    // for that block before. Without a block it starts NotExecutable.
    if (exec && exec->Enabled)
      status = ENodeStatus::Ready;
  }
  std::ostream *dbg = Pass && Pass->DebugLevel > 3 ? Pass->Debug : nullptr;
  if (dbg)
    *dbg << "insert: " << node->formatId() << " " << CNodeInfo::getStatusStr(status) << "\n";
  SDebugIndent indent(dbg);
  record->Id = node->Id;
  record->Node = node;
  record->Container = this;
  record->Function = function;
  record->BB = bb;
  // Assigned directly: setStatus would move a record that is not filed yet.
  record->Status = status;
  noteSparseKind(*record);
  // The table holds the record from here on; one search both finds a record
  // held under the id and files the new one.
  CNodeInfo *filed = record.get();
  if (!NodeInfo.insert(node->Id, std::move(record)))
    fail("NodeInfo.count(Node->Id) == 0: Node already existent, clone missing?", node.get(),
         __FILE__, __LINE__);
  if (Pass)
    Pass->StatusList.insert(filed);
  if (!bb)
    return;
  // A run of inserts into the same block searches BBNodes just once. The remembered pointer relies
  // on the map's entries staying where they are.
  if (!LastBlockNodes || LastBlockId != bb->Id) {
    LastBlockNodes = &BBNodes[bb];
    LastBlockId = bb->Id;
  }
  LastBlockNodes->insert(node.get());
}

// Gives -1 for the size kinds that have no number of dimensions, so that getConstNDim is never
// asked about them.
int getConstNDim2(const CSize &size) {
  if (size.Type == CSize::SizeType_Unknown || size.Type == CSize::SizeType_Undef ||
      size.Type == CSize::SizeType_UndefWeak)
    return -1;
  return int(size.getConstNDim(false));
}

CExpInfo *CExpInfoContainer::insertExp(const std::shared_ptr<CFunction> &function, CBasicBlock *bb,
                                       const std::shared_ptr<CNode> &node, bool inFormat,
                                       ENodePriority priority) {
  auto made = NodeInfo.make<CExpInfo>();
  // The plain pointer is taken before the ownership moves into the table and stays usable for as
  // long as the table holds the record.
  CExpInfo *record = made.get();
  // Filed once, under its priority.
  record->Priority = priority;
  insert(function, bb, node, std::move(made));
  record->InFormat = inFormat;
  // Constants and undefined values need no calculation: all seven lattices are filled here and the
  // record is finished at once.
  if (is_constant(node.get(), true) || dyn_cast<CUndefValue>(node.get())) {
    auto exp = std::static_pointer_cast<CExpression>(node);
    // Has to run first, since the lattices copy type, size and range from the format and storing
    // the value checks that the format is complete.
    CalcFormat::CalcFormatInPlace(exp, function);
    const CFormat &fmt = *exp->Format;
    record->LatticeVal.set(ELatticeStatus::Const, exp);
    record->LatticeDT.set(ELatticeStatus::Const, fmt.DataType);
    record->LatticeSize.set(ELatticeStatus::Const, fmt.Size);
    record->LatticeNDim.set(ELatticeStatus::Const, getConstNDim2(fmt.Size));
    record->LatticeValRange.set(ELatticeStatus::Const, fmt.ValRange);
    record->LatticeSubElement.set(ELatticeStatus::Const, SSubElementList());
    record->LatticeFuncHandle.set(ELatticeStatus::Const, SFuncHandleList());
    // The record is already filed, so this goes through setStatus to take it out of its list. From
    // here on changeStatus refuses any other status.
    record->setStatus(ENodeStatus::FinishLocked);
  }
  return record;
}

CExecInfo *CExpInfoContainer::insertExec(const std::shared_ptr<CFunction> &function,
                                         CBasicBlock *bb, const std::shared_ptr<CNode> &node,
                                         ENodePriority priority) {
  auto made = NodeInfo.make<CExecInfo>();
  CExecInfo *record = made.get();
  record->Priority = priority;
  insert(function, bb, node, std::move(made));
  return record;
}

CStmtInfo *CExpInfoContainer::insertStmt(const std::shared_ptr<CFunction> &function,
                                         CBasicBlock *bb, const std::shared_ptr<CNode> &node) {
  auto made = NodeInfo.make<CStmtInfo>();
  CStmtInfo *record = made.get();
  insert(function, bb, node, std::move(made));
  return record;
}

// Makes `from` a reader of `to`: when `to` changes, ActivateDepNodes can wake `from`. Both nodes
// need records already, and `to` may live in another container.
void CExpInfoContainer::insertDep(const CNode *from, const CNode *to, EDepType kind,
                                  const CExpInfoContainer *containerOfTo) {
  std::ostream *dbg = Pass && Pass->DebugLevel > 3 ? Pass->Debug : nullptr;
  if (dbg)
    *dbg << "insertDep " << from->formatId() << " -> " << to->formatId() << " "
         << getDepTypeStr(kind) << "\n";
  SDebugIndent indent(dbg);
  CNodeInfo *f = lookupChecked(from);
  CNodeInfo *t = (containerOfTo ? containerOfTo : this)->lookupChecked(to);
  f->insertDep(t, kind);
}

void CExpInfoContainer::insertDep(CNodeInfo &from, CNodeInfo &to, EDepType kind) {
  std::ostream *dbg = Pass && Pass->DebugLevel > 3 ? Pass->Debug : nullptr;
  if (dbg)
    *dbg << "insertDep " << from.Node->formatId() << " -> " << to.Node->formatId() << " "
         << getDepTypeStr(kind) << "\n";
  from.insertDep(&to, kind);
}

void CExpInfoContainer::enableNodes(CBasicBlock *bb) {
  auto &nodes = BBNodes[bb];
  // Works on a copy, so the loop does not depend on the block's list staying unchanged while
  // statuses are set.
  std::vector<CNode *> list(nodes.begin(), nodes.end());
  for (CNode *n : list) {
    CNodeInfo *r = lookup(n);
    // Records that have already left NotExecutable keep their status, so enabling a block twice
    // repeats no work.
    if (r && r->Status == ENodeStatus::NotExecutable)
      r->setStatus(ENodeStatus::Ready);
  }
}

// Takes a record out of every structure that refers to it: dependency edges, block list, worklist
// and table. The order matters at the places noted below.
void CExpInfoContainer::remove(const CNode *node) {
  // Holds the record while the table gives up its own reference.
  std::shared_ptr<CNodeInfo> r = getNodeInfo(node);
  // removeDep erases from the map being walked, so the loop starts from begin each time instead of
  // keeping an iterator.
  while (!r->Dep.empty())
    r->removeDep(r->Dep.begin()->first);
  while (!r->RevDep.empty())
    r->RevDep.begin()->first->removeDep(r.get());
  if (r->BB) {
    auto it = BBNodes.find(r->BB);
    if (it != BBNodes.end())
      it->second.erase(r->Node.get());
  }
  CExpInfoContainer *owner = r->Container ? r->Container : this;
  // Must happen while Status and id are still the filed ones, because erase finds the record by
  // them.
  if (owner->Pass)
    owner->Pass->StatusList.erase(r.get());
  owner->NodeInfo.erase(r->Id);
  // Removed records are kept, so pointers to them elsewhere still lead to an object, and one that
  // can be recognised by its status.
  owner->Removed.push_back(r);
  // Written directly, since changeStatus would refuse a locked record and would file this one
  // again.
  r->Status = ENodeStatus::Deleted;
  // Position in Removed: the first record removed gets 0 and prints with the suffix _del0.
  r->DelId = int(owner->Removed.size()) - 1;
}

// Adds the id to SparseKindIds, sorted and without repeats, if the node is a back propagation flag
// or an operator that is or may become a short-circuit one. remove leaves the list alone, so an id
// in it need not have a record any more.
void CExpInfoContainer::noteSparseKind(const CNodeInfo &record) {
  const CNode *node = record.Node.get();
  // The flags are pi expressions: the cross cast only for those.
  bool sparse = dyn_cast<CPiExpression>(node) &&
                dynamic_cast<const CPiBackPropagationFlag *>(node) != nullptr;
  // An operator without its operation yet may get a short-circuit one.
  if (auto *op = dyn_cast<COperator>(node))
    sparse = !op->Op || MatrixOperators::isop_binary_shortcircuit(op);
  if (!sparse)
    return;
  // Ids come mostly in rising order.
  auto at = std::lower_bound(SparseKindIds.begin(), SparseKindIds.end(), record.Id);
  if (at == SparseKindIds.end() || *at != record.Id)
    SparseKindIds.insert(at, record.Id);
}

void CExpInfoContainer::moveContentTo(CExpInfoContainer &other) {
  // If the target already has a record under an id, that record stays and this one is not taken
  // over.
  for (auto &r : NodeInfo)
    if (other.NodeInfo.insert(r->Id, r))
      other.noteSparseKind(*r);
  NodeInfo.clear();
  SparseKindIds.clear();
}

void CExpInfoContainer::applyCloneMap(const CCloneMap &map) {
  // The table is keyed by node id and the ids are about to change, so it is emptied and rebuilt
  // from this copy.
  std::vector<std::shared_ptr<CNodeInfo>> old(NodeInfo.begin(), NodeInfo.end());
  NodeInfo.clear();
  SparseKindIds.clear();
  for (auto &record : old) {
    auto it = map.find(record->Id);
    // The map holds weak references: a node without an entry, or whose clone is gone, keeps its
    // old node and id.
    if (it != map.end())
      if (auto clone = it->second.lock()) {
        // The worklist files records by id: refile it under the new one.
        SPropagationState *st = record->state();
        if (st)
          st->StatusList.erase(record.get());
        record->Node = clone;
        record->Id = clone->Id;
        if (st)
          st->StatusList.insert(record.get());
      }
    if (NodeInfo.insert(record->Id, record))
      noteSparseKind(*record);
  }
  // A loop run ahead inside the copied code is found again in the copy.
  if (LoopStmt) {
    auto it = map.find(LoopStmt->Id);
    if (it != map.end())
      if (auto clone = it->second.lock())
        LoopStmt = clone;
  }
  for (auto &sub : SubContainers)
    sub->applyCloneMap(map);
}

// First half of starting a loop iteration: creates its container and registers it with the loop
// statement. The records of the loop body have to be inserted into it before Step2, which looks
// them up. SubContainers owns the container; the iteration entry only refers to it weakly.
CStmtInfo::SPreExecution::SIterationInfo &
CExpInfoContainer::insertPreExecution_Step1(const SSubInfo &sub) {
  auto child = std::make_shared<CExpInfoContainer>(Pass, this);
  child->LoopStmt = sub.LoopStmt;
  child->Iteration = sub.Iteration;
  SubContainers.push_back(child);
  CStmtInfo *loop = getStmtInfo(sub.LoopStmt.get());
  auto &info = loop->editPreExecution().Iteration[size_t(sub.Iteration)];
  info.Container = child;
  info.Pending = 0;
  if (Pass && Pass->DebugLevel > 1 && Pass->Debug)
    *Pass->Debug << "#" << Pass->Step << " PreExecution New Iteration " << sub.Iteration << " "
                 << loop->formatExpPath() << "\n";
  return info;
}

// Second half, run once the sub-container has its records: ties the loop statement to its
// conditions and rewires the phis to the right iteration.
void CExpInfoContainer::insertPreExecution_Step2(CStmtInfo::SPreExecution::SIterationInfo &info) {
  std::shared_ptr<CExpInfoContainer> sub = info.Container.lock();
  CStmtInfo *loop = getStmtInfo(sub->LoopStmt.get());
  const auto &pre = loop->preExecution();
  // The condition is looked up inside the iteration, so the loop statement is woken when the
  // condition's result for this very iteration changes.
  if (pre.Cond)
    loop->insertDep(sub->getNodeInfo(pre.Cond->Cond.get()).get(), EDepType::CtrlFlow);
  // This condition is read from the enclosing container, not from the iteration.
  if (info.Pending == 0 && pre.CondFirst)
    loop->insertDep(getNodeInfo(pre.CondFirst->Cond.get()).get(), EDepType::CtrlFlow);
  std::vector<std::shared_ptr<CNodeInfo>> records;
  records.assign(sub->NodeInfo.begin(), sub->NodeInfo.end());
  for (auto &r : records) {
    auto phi = dyn_pointer_cast<CPhiExpression>(r->Node);
    if (!phi)
      continue;
    // A phi's operands depend on the iteration, so its edges are all dropped and built anew.
    while (!r->Dep.empty())
      r->removeDep(r->Dep.begin()->first);
    // The execution check is switched off here: with it, operands on edges not yet executable
    // would be left out instead of getting their dependency.
    for (auto &e : sub->getPhiExpUse(phi, true))
      r->insertDep(e.get(), EDepType::Child);
  }
}

// Selects the phi operands that count in this container. Take a loop phi with x0 from the entry
// and x2 from the back edge: iteration 0 uses x0, and iteration 2 uses the x2 calculated in
// iteration 1. Outside a loop run ahead, every operand is a candidate.
std::vector<std::shared_ptr<CExpInfo>>
CExpInfoContainer::getPhiExpUse(std::shared_ptr<CPhiExpression> phi, bool noExecCheck) {
  std::vector<std::shared_ptr<CExpInfo>> out;
  CNodeInfo *phiRecord = getNodeInfo(phi.get()).get();
  for (size_t i = 0; i < phi->Use.size(); ++i) {
    std::shared_ptr<CCtrlFlowEdge> edge = phi->UseEdge[i].lock();
    auto e = getNodeInfo<CExpInfo>(phi->Use[i].get());
    if (LoopStmt) {
      bool backEdge = edge && edge->Types.contains(CCtrlFlowEdge::EdgeType_LoopBack) &&
                      edge->getLoopBackLoopStmt().get() == LoopStmt.get();
      if (backEdge) {
        // Nothing has come round the loop before the first iteration.
        if (Iteration == 0)
          continue;
        e = record_pointer_cast<CExpInfo>(getNodeInfo_PrevIteration(phi->Use[i].get()));
      } else if (Iteration > 0) {
        auto from = edge ? edge->From.lock() : nullptr;
        // The edge starts in a block with no record in this container, so it enters from outside
        // the loop and matters in iteration 0 only.
        if (!from || !hasNodeInfo(from.get()))
          continue;
      }
    }
    if (!noExecCheck) {
      CExecInfo *exec = record_cast<CExecInfo>(e->Container->lookup(edge.get()));
      SCC_CHECK(exec, "Node is not available, either not inserted or already deleted", edge.get());
      if (!exec->canExecute()) {
        // The operand is skipped, but the phi now depends on the edge and becomes Ready again as
        // soon as the edge's state changes.
        phiRecord->insertDep(exec, EDepType::CtrlFlow);
        continue;
      }
    }
    out.push_back(e);
  }
  return out;
}

// Finds the record that holds a variable's value after a loop. If the loop was not run ahead or
// that failed, it is the ordinary record; after a success it is the definition in the last
// iteration; null means this is not decided yet.
CExpInfo *CExpInfoContainer::getPiLoopEndExpInfo(std::shared_ptr<CPiLoopEnd> pi) {
  auto loopStmt = pi->Loop.lock();
  CStmtInfo *loop = getStmtInfo(loopStmt.get());
  switch (loop->preExecution().Status) {
  case EPreExecutionStatus::Unused:
  case EPreExecutionStatus::Failed:
    return getExpInfo(pi->Exp.get());
  case EPreExecutionStatus::Success: {
    // The iterations are ordered by number, so the last entry is the final one.
    auto last = loop->preExecution().Iteration.rbegin()->second.Container.lock();
    auto *ref = dyn_cast<CVariableRef>(pi->Exp.get());
    SCC_CHECK(ref && ref->getSSADef(), "false", pi.get());
    CExpInfo *def = last->getExpInfo(ref->getSSADef().get());
    // The dependency is made here because the last iteration is known only now; CLatticeAccess
    // runs checkDep on the record returned.
    getNodeInfo(pi.get())->insertDep(def, EDepType::Var);
    return def;
  }
  case EPreExecutionStatus::Top:
    return nullptr;
  }
  return nullptr;
}

// ---- lattice access ----

void CLatticeAccess::failDep(CExpInfo *r) {
  fail("Entry->OrgEI->Dep.count(EI)", r->Node.get(), __FILE__, __LINE__);
}

std::vector<CLatticeAccess>
CLatticeAccess::getPhiExpUse(std::shared_ptr<CPhiExpression> phi) const {
  std::vector<CLatticeAccess> out;
  // Only operands on executable edges are passed on. They share Entry, so what is read through
  // them is noted for the same calculation.
  for (auto &r : EI->Container->getPhiExpUse(phi, false)) {
    checkDep(r.get());
    out.emplace_back(r.get(), Entry);
  }
  return out;
}

CLatticeAccess CLatticeAccess::getPiLoopEndExpInfo(std::shared_ptr<CPiLoopEnd> pi) const {
  CExpInfo *r = EI->Container->getPiLoopEndExpInfo(pi);
  checkDep(r);
  return CLatticeAccess(r, Entry);
}

// Searches the struct's recorded stores for a field without following a phi. An access with a null
// EI means that no store can be named; the caller must test for it.
CLatticeAccess CLatticeAccess::getSubElementNoPhi(EMayMust mode, const std::string &name,
                                                  CArrayAccessBase::EType type,
                                                  const std::vector<double> &indices) const {
  CLatticeAccess none(nullptr, Entry);
  if (!EI)
    return none;
  const CLatticeSubElement &se = EI->LatticeSubElement;
  // Tells the calculation that it has read an undecided input, even though the answer is only
  // "none".
  if (se.isTop())
    Entry->InputTop = true;
  // Notes that the record reads its own lattice; for SE, number 3, this sets bit 8.
  if (EI == Entry->OrgEI)
    Entry->SelfRead |= uint8_t(1u << int(ELatticeType::SE));
  if (!se.isConst())
    return none;
  auto it = se.Const.Data->find(name);
  if (it == se.Const.Data->end())
    return none;
  const SSubElement *taken = nullptr;
  for (const SSubElement &e : it->second) {
    int m = e.matchAccess(type, indices);
    // May accepts the first store that could match, Must only a proven one. With stores f(inf) and
    // f(2) and a query for 2, May yields f(inf), whereas Must meets the undecided f(inf) first and
    // gives up.
    if (m == 0 || (m == 2 && mode == EMayMust::May)) {
      taken = &e;
      break;
    }
    if (m == 2)
      return none;
  }
  if (!taken)
    return none;
  std::shared_ptr<CExpInfo> r = taken->ExpInfo.lock();
  SCC_CHECK(r, "false", EI->Node.get());
  // Which store is read shows only during the calculation, so the edge is added here; a later
  // change of the store then wakes the calculating record.
  Entry->OrgEI->insertDep(r.get(), EDepType::Var);
  return CLatticeAccess(r.get(), Entry);
}

// Looks for the field itself first and otherwise for an entry named %phi, whose record is then
// asked for the field. Only one phi is followed, since that second question does not look for %phi
// again.
CLatticeAccess CLatticeAccess::getSubElement(EMayMust mode, const std::string &name,
                                             CArrayAccessBase::EType type,
                                             const std::vector<double> &indices) const {
  CLatticeAccess direct = getSubElementNoPhi(mode, name, type, indices);
  if (direct.EI)
    return direct;
  CLatticeAccess phi = getSubElementNoPhi(mode, SSubElementList::PhiName, type, indices);
  if (phi.EI)
    return phi.getSubElementNoPhi(mode, name, type, indices);
  return CLatticeAccess(nullptr, Entry);
}

CLatticeAccess CLatticeAccess::getSubElement(EMayMust mode,
                                             std::shared_ptr<CPiSubElement> pi) const {
  auto access = pi->Access.lock();
  SSubElement e;
  // The indices come from the current records, so an index that is not constant yet takes part as
  // unknown and the match can be undecided.
  e.fill(*EI->Container, *access);
  return getSubElement(mode, access->FieldName, e.Type, e.Index);
}

} // namespace SCC

// The index values of a struct access, from the records of its indices.
void SCC::SSubElement::fill(CExpInfoContainer &container, const MatrixAST::CStructAccess &access) {
  // Type and indices are reset first, so the object can be filled repeatedly. An access without
  // array indices ends with an empty list, the same form setSubElementNoAccess stores.
  Type = MatrixAST::CArrayAccessBase::Type_SubscriptAccess;
  Index.clear();
  auto aa = access.getArrayAccess();
  if (!aa)
    return;
  Type = aa->Type;
  for (const auto &idx : aa->Access) {
    // Infinity stays unless the index has a constant value, and matchAccess reads it as unknown.
    // For s(i).f a constant i of 3 gives {3}, any other i gives {inf}.
    double v = std::numeric_limits<double>::infinity();
    CExpInfo *r = container.getExpInfo(idx.get());
    if (r && r->LatticeVal.isConst())
      if (auto c = MatrixAST::get_constant(r->LatticeVal.Const))
        v = c->getDouble();
    Index.push_back(v);
  }
}
