#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/MatrixAST_Format.h"

#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/Basic/Assert.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <unordered_map>

namespace QTVError {
void BreakOnDebug();
} // namespace QTVError

namespace {
// A failed internal check prints a line for the node and each ancestor.
std::string assertTraceLine(const MatrixAST::CNode *node,
                            std::shared_ptr<const MatrixAST::CNode> &parent) {
  std::ostringstream pos;
  pos << node->Pos;
  parent = node->Parent.lock();
  return node->formatId() + "\t" + pos.str() + "\t" + node->getInfo();
}
[[maybe_unused]] const bool s_AssertTraceInstalled = (qtv_assert_settrace(&assertTraceLine), true);
} // namespace

namespace MatrixAST {

int32_t CNode::NextId = 0;
int32_t CNode::BreakCreateId = 0;
int32_t CNode::BreakAssignId = 0;

uint8_t detail::newNodeClassIndex() {
  static uint8_t last = 0;
  if (last + 1u >= IndexedClasses)
    return 0;
  return ++last;
}

namespace detail {
namespace {
// Never destroyed: nodes of static trees may outlive every other static.
std::unordered_map<const void *, std::weak_ptr<void>> &rareLinks() {
  static auto *const links = new std::unordered_map<const void *, std::weak_ptr<void>>();
  return *links;
}
} // namespace

const std::weak_ptr<void> &rareLinkGet(const void *slot) { return rareLinks().at(slot); }

void rareLinkSet(const void *slot, std::weak_ptr<void> link) {
  rareLinks()[slot] = std::move(link);
}

void rareLinkErase(const void *slot) { rareLinks().erase(slot); }
} // namespace detail

void CNode::initId() {
  Id = ++NextId;
  if (Id == BreakCreateId)
    QTVError::BreakOnDebug();
}

CNode::CNode(const CNode &other)
    : std::enable_shared_from_this<CNode>(), Pos(other.Pos), NodeKind(other.NodeKind),
      CheckMarks(0), ClassIndex(0) {
  initId();
}

CNode::~CNode() {
  if (Id == BreakCreateId)
    QTVError::BreakOnDebug();
  Id = -Id;
}

CNode &CNode::operator=(const CNode &other) {
  Pos = other.Pos;
  return *this;
}

std::string CNode::getClassName() const {
  // Demangling costs more than the rest of a node's description, and the
  // report describes every expression: once per class.
  thread_local std::unordered_map<const std::type_info *, std::string> names;
  const std::type_info *type = &typeid(*this);
  auto known = names.find(type);
  if (known != names.end())
    return known->second;
  const char *mangled = type->name();
  int status = 0;
  char *d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && d) ? d : mangled;
  std::free(d);
  const std::string ns = "MatrixAST::";
  if (name.compare(0, ns.size(), ns) == 0)
    name.erase(0, ns.size());
  // The class letter is dropped for the readable form.
  if (name.size() > 1 && name[0] == 'C' && name[1] >= 'A' && name[1] <= 'Z')
    name.erase(0, 1);
  names.emplace(type, name);
  return name;
}

namespace {

// Repairs the parent links below a freshly hung child, stopping at the first
// level that is already consistent.
class CVisitor_UpdateParent : public CNodeVisitor {
public:
  CNode *Current;
  explicit CVisitor_UpdateParent(CNode *start) : Current(start) { SkipKnownBareFormats = true; }
  void visit(CNode *node, const char *) override {
    // Ids are unique: the parent id names the parent as long as it lives.
    if (node->ParentId == Current->Id)
      return;
    node->Parent = Current->weak_from_this();
    node->ParentId = Current->Id;
    CNode *saved = Current;
    Current = node;
    node->accept(this);
    Current = saved;
  }
};

class CCloneVisitor : public CNodeModVisitor {
public:
  SCloneInfo &Info;
  explicit CCloneVisitor(SCloneInfo &info) : Info(info) { CloneInfo = &info; }
  // visit_any copies by itself; this serves walks that call visit directly.
  void visit(std::shared_ptr<CNode> &node, const char *) override { node = node->clone(Info); }
};

class CPostCloneVisitor : public CNodeVisitor {
public:
  SCloneInfo &Info;
  // Formats keep no references to retarget.
  explicit CPostCloneVisitor(SCloneInfo &info) : Info(info) { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override {
    node->accept(this);
    node->post_clone_map(Info);
  }
};

} // namespace

void CNode::member_assigned(plain_ptr<CNode> child, EChildLinks links) {
  if (!child)
    return;
  if (child->ParentId == Id)
    return;
  if (child->Id == BreakAssignId)
    QTVError::BreakOnDebug();
  auto self = weak_from_this();
  if (self.expired())
    throw std::bad_weak_ptr();
  // A format taken from a node that still holds it is held twice.
  if (child->NodeKind == NodeKind_Format && child->ParentId != -1)
    if (auto former = child->Parent.lock())
      static_cast<CFormat *>(child.get())->markShared(former.get());
  child->Parent = std::move(self);
  child->ParentId = Id;
  // The repair walk would stop at every child of a bound one.
  if (links == ChildLinks_Bound)
    return;
  CVisitor_UpdateParent v(child.get());
  child->accept(&v);
}

void CNode::member_remove(plain_ptr<CNode> child) {
  if (!child || child->ParentId != Id)
    return;
  if (child->Id == BreakAssignId)
    QTVError::BreakOnDebug();
  child->Parent.reset();
  child->ParentId = -1;
}

std::shared_ptr<CNode> CNode::clone(SCloneInfo &) {
  QTV_ASSERT_NODE(false && "Clone function not implemented", this);
  return nullptr;
}

void CNode::post_clone(CNode *source, SCloneInfo &info) {
  if (info.Pending) {
    info.Pending->push_back(SPendingCopy{source->Id, true, this});
  } else if (info.Map) {
    (*info.Map)[source->Id] = shared_from_this();
  }
  info.bNodePostCloneCalled = true;
}

void CNode::do_clone2(CNode *source, SCloneInfo &info) {
  memberlist_changeContainingClass(this);
  CCloneVisitor v(info);
  accept(&v);
  // Whether this node asks for the map pass, told apart from its children.
  const bool childrenAsked = info.bPostCloneMap;
  info.bPostCloneMap = false;
  info.bNodePostCloneCalled = false;
  post_clone(source, info);
  QTV_ASSERT_NODE(info.bNodePostCloneCalled && "Node::post_clone not called", this);
  if (info.Pending && !info.bPostCloneMap && !info.Pending->empty() &&
      info.Pending->back().Copy == this)
    info.Pending->back().WantsMap = false;
  info.bPostCloneMap = info.bPostCloneMap || childrenAsked;
}

void CNodeVisitor::visitOnBigStack(CNode *node, const char *member) {
  runOnBigStack([&] { visit(node, member); });
}

void CNodeVisitor::failNullNode() {
  const CNode *node = nullptr;
  QTV_ASSERT(node && "node");
}

void CNodeVisitor::failTooDeep(CNode *node) {
  QTV_ASSERT_NODE(Depth <= MaxDepth && "Infinite recursion in visitor", node);
}

namespace {
// The pending list of the outermost clone keeps its capacity for the next
// one; a clone started while it is in use gets a list of its own. A list
// grown past this many entries (a whole program's copy) is given back
// instead: the clones after it are a function's, and its memory would
// otherwise stay taken through the propagation's peak.
std::vector<SPendingCopy> SparePending;
bool SparePendingInUse = false;
constexpr size_t SparePendingKept = size_t(1) << 14;

class CPendingList {
public:
  std::vector<SPendingCopy> *List = &Own;

  CPendingList() {
    if (SparePendingInUse)
      return;
    SparePendingInUse = true;
    List = &SparePending;
  }
  ~CPendingList() {
    if (List != &SparePending)
      return;
    if (SparePending.capacity() > SparePendingKept)
      std::vector<SPendingCopy>().swap(SparePending);
    else
      SparePending.clear();
    SparePendingInUse = false;
  }
  CPendingList(const CPendingList &) = delete;
  CPendingList &operator=(const CPendingList &) = delete;

private:
  std::vector<SPendingCopy> Own;
};

// Moves the listed copies into the map as post_clone would have recorded
// them: in order, a later copy of the same source replacing the earlier.
// Every listed copy is still owned by the new tree, which the caller holds.
void recordPending(const std::vector<SPendingCopy> &pending, CCloneMap &map) {
  if (pending.empty())
    return;
  int32_t lo = pending.front().SourceId, hi = lo;
  for (auto &e : pending) {
    lo = std::min(lo, e.SourceId);
    hi = std::max(hi, e.SourceId);
  }
  if (map.fillCopies(lo, hi, pending))
    return;
  map.reserve(lo, hi, pending.size());
  for (auto &e : pending)
    map[e.SourceId] = e.Copy->weak_from_this();
}
} // namespace

std::weak_ptr<CNode> &CCloneMap::operator[](int32_t id) {
  if (Raw)
    leaveRaw();
  if (Dense) {
    const size_t i = size_t(uint32_t(id) - uint32_t(Base));
    if (i < Slots.size()) {
      SEntry &e = Slots[i];
      if (!e.Used) {
        e.Used = true;
        e.first = id;
        ++Count;
      }
      return e.second;
    }
    size_t n = 64;
    while (n < 2 * (Count + 1))
      n *= 2;
    rehash(n);
  }
  if (2 * (Count + 1) > Slots.size())
    grow();
  for (size_t i = slotOf(id);; i = (i + 1) & (Slots.size() - 1)) {
    SEntry &e = Slots[i];
    if (e.Used && e.first != id)
      continue;
    if (!e.Used) {
      e.Used = true;
      e.first = id;
      ++Count;
    }
    return e.second;
  }
}

void CCloneMap::reserve(int32_t lo, int32_t hi, size_t count) {
  QTV_ASSERT(Count == 0 && lo <= hi && "reserve on an empty map");
  const size_t range = size_t(int64_t(hi) - int64_t(lo)) + 1;
  // Indexed by id while that takes no more slots than hashing could.
  if (range <= 4 * count) {
    Slots.clear();
    Slots.resize(range);
    Dense = true;
    Base = lo;
    return;
  }
  size_t n = 64;
  while (n < 2 * count)
    n *= 2;
  if (n > Slots.size())
    rehash(n);
}

bool CCloneMap::fillCopies(int32_t lo, int32_t hi, const std::vector<SPendingCopy> &copies) {
  QTV_ASSERT(Count == 0 && lo <= hi && "fill of an empty map");
  const size_t range = size_t(int64_t(hi) - int64_t(lo)) + 1;
  if (range > 4 * copies.size())
    return false;
  Slots.clear();
  Dense = false;
  Raw = true;
  Base = lo;
  Copies.assign(range, nullptr);
  // In order: a later copy of the same source replaces the earlier.
  for (auto &e : copies) {
    CNode *&slot = Copies[size_t(uint32_t(e.SourceId) - uint32_t(lo))];
    Count += slot ? 0 : 1;
    slot = e.Copy;
  }
  return true;
}

void CCloneMap::leaveRaw() {
  std::vector<CNode *> raw;
  raw.swap(Copies);
  Raw = false;
  Slots.clear();
  Slots.resize(raw.size());
  Dense = true;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (!raw[i])
      continue;
    Slots[i].Used = true;
    Slots[i].first = int32_t(uint32_t(Base) + uint32_t(i));
    Slots[i].second = raw[i]->weak_from_this();
  }
}

void CCloneMap::grow() { rehash(Slots.empty() ? 64 : 2 * Slots.size()); }

void CCloneMap::rehash(size_t n) {
  std::vector<SEntry> old;
  old.swap(Slots);
  Dense = false;
  Slots.resize(n);
  Shift = 32;
  for (size_t s = n; s > 1; s >>= 1)
    --Shift;
  for (auto &e : old) {
    if (!e.Used)
      continue;
    size_t i = slotOf(e.first);
    while (Slots[i].Used)
      i = (i + 1) & (n - 1);
    Slots[i] = std::move(e);
  }
}

std::shared_ptr<CNode> clone(CNode *node, CCloneMap *map) {
  QTV_ASSERT(node && "node");
  CCloneMap local;
  CPendingList pending;
  SCloneInfo info;
  info.Map = map ? map : &local;
  if (!map)
    info.Pending = pending.List;
  auto copy = node->clone(info);
  if (!info.bPostCloneMap)
    return copy;
  if (!info.Pending) {
    CPostCloneVisitor v(info);
    copy->accept(&v);
    copy->post_clone_map(info);
    return copy;
  }
  // The list holds the copy in the order the walk of it would visit, its
  // root last: the nodes that asked are called from it, in that order.
  const std::vector<SPendingCopy> &copies = *info.Pending;
  recordPending(copies, local);
  info.Pending = nullptr;
  info.Copies = &copies;
  for (auto &e : copies)
    if (e.WantsMap && e.Copy != copy.get())
      e.Copy->post_clone_map(info);
  copy->post_clone_map(info);
  info.Copies = nullptr;
  return copy;
}

void replace_child(std::shared_ptr<CNode> parent, plain_ptr<CNode> child,
                   std::shared_ptr<CNode> replacement) {
  CVisitor_ReplaceBy replace_visitor(child.get(), std::move(replacement));
  parent->accept(&replace_visitor);
  QTV_ASSERT(replace_visitor.Count == 1 && "replace_visitor.Count == 1");
}

void replace_child(std::shared_ptr<CNode> parent, plain_ptr<CNode> child,
                   std::function<std::shared_ptr<CNode>()> make) {
  CVisitor_ReplaceByFunc replace_visitor(child.get(), std::move(make));
  parent->accept(&replace_visitor);
  QTV_ASSERT(replace_visitor.Count == 1 && "replace_visitor.Count == 1");
}

void replace_at_parent(plain_ptr<CNode> node, std::shared_ptr<CNode> replacement) {
  auto parent = node->Parent.lock();
  QTV_ASSERT(parent && "parent");
  replace_child(parent, node, std::move(replacement));
}

void replace_at_parent(plain_ptr<CNode> node, std::function<std::shared_ptr<CNode>()> make) {
  auto parent = node->Parent.lock();
  QTV_ASSERT(parent && "parent");
  replace_child(parent, node, std::move(make));
}

} // namespace MatrixAST
