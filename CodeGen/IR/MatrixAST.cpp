#include "CodeGen/IR/MatrixAST.h"

#include <cxxabi.h>

#include <cstdlib>

namespace QTVError {
void BreakOnDebug();
} // namespace QTVError

namespace MatrixAST {

int32_t CNode::NextId = 0;
int32_t CNode::BreakCreateId = 0;
int32_t CNode::BreakAssignId = 0;

void CNode::initId() {
  Id = ++NextId;
  if (Id == BreakCreateId)
    QTVError::BreakOnDebug();
}

CNode::CNode(const CNode &other)
    : std::enable_shared_from_this<CNode>(), Origin(const_cast<CNode *>(&other)),
      OriginId(other.Id), Pos(other.Pos) {
  initId();
}

CNode::~CNode() {
  if (Id == BreakCreateId)
    QTVError::BreakOnDebug();
  Id = -Id;
}

CNode &CNode::operator=(const CNode &other) {
  Pos = other.Pos;
  Origin = const_cast<CNode *>(&other);
  OriginId = other.Id;
  return *this;
}

std::string CNode::getClassName() const {
  const char *mangled = typeid(*this).name();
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
  return name;
}

namespace {

// Repairs the parent links below a freshly hung child, stopping at the first
// level that is already consistent.
class CVisitor_UpdateParent : public CNodeVisitor {
public:
  CNode *Current;
  explicit CVisitor_UpdateParent(CNode *start) : Current(start) {}
  void visit(CNode *node, const char *) override {
    if (node->Parent.lock().get() == Current)
      return;
    node->Parent = Current->shared_from_this();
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
  explicit CCloneVisitor(SCloneInfo &info) : Info(info) {}
  void visit(std::shared_ptr<CNode> &node, const char *) override { node = node->clone(Info); }
};

class CPostCloneVisitor : public CNodeVisitor {
public:
  SCloneInfo &Info;
  explicit CPostCloneVisitor(SCloneInfo &info) : Info(info) {}
  void visit(CNode *node, const char *) override {
    node->accept(this);
    node->post_clone_map(Info);
  }
};

} // namespace

void CNode::member_assigned(std::shared_ptr<CNode> child) {
  if (!child)
    return;
  if (child->Parent.lock().get() == this)
    return;
  if (child->Id == BreakAssignId)
    QTVError::BreakOnDebug();
  child->Parent = shared_from_this();
  child->ParentId = Id;
  CVisitor_UpdateParent v(child.get());
  child->accept(&v);
}

void CNode::member_remove(plain_ptr<CNode> child) {
  if (!child || child->Parent.lock().get() != this)
    return;
  if (child->Id == BreakAssignId)
    QTVError::BreakOnDebug();
  child->Parent.reset();
  child->ParentId = -1;
}

std::shared_ptr<CNode> CNode::clone(SCloneInfo &) {
  assert(false && "Clone function not implemented");
  return nullptr;
}

void CNode::post_clone(CNode *source, SCloneInfo &info) {
  if (info.Map)
    (*info.Map)[source->Id] = shared_from_this();
  info.bNodePostCloneCalled = true;
}

void CNode::do_clone2(CNode *source, SCloneInfo &info) {
  memberlist_changeContainingClass(this);
  CCloneVisitor v(info);
  accept(&v);
  info.bNodePostCloneCalled = false;
  post_clone(source, info);
  assert(info.bNodePostCloneCalled && "Node::post_clone not called");
}

void CNodeVisitor::visit_any(plain_ptr<CNode> node, const char *member) {
  assert(node && "node");
  ++Depth;
  assert(Depth <= 999 && "Infinite recursion in visitor");
  visit(node.get(), member);
  --Depth;
}

std::shared_ptr<CNode> clone(CNode *node, CCloneMap *map) {
  assert(node && "node");
  CCloneMap local;
  SCloneInfo info;
  info.Map = map ? map : &local;
  auto copy = node->clone(info);
  if (info.bPostCloneMap) {
    CPostCloneVisitor v(info);
    copy->accept(&v);
    copy->post_clone_map(info);
  }
  return copy;
}

namespace {
class CVisitor_ReplaceBy : public CNodeModVisitor {
public:
  CNode *Old;
  std::shared_ptr<CNode> New;
  int32_t Count = 0;
  CVisitor_ReplaceBy(CNode *o, std::shared_ptr<CNode> n) : Old(o), New(std::move(n)) {}
  void visit(std::shared_ptr<CNode> &node, const char *) override {
    if (node.get() != Old)
      return;
    node = New;
    ++Count;
  }
};
} // namespace

void replace_child(std::shared_ptr<CNode> parent, plain_ptr<CNode> child,
                   std::shared_ptr<CNode> replacement) {
  CVisitor_ReplaceBy replace_visitor(child.get(), std::move(replacement));
  parent->accept(&replace_visitor);
  assert(replace_visitor.Count == 1 && "replace_visitor.Count == 1");
}

void replace_at_parent(plain_ptr<CNode> node, std::shared_ptr<CNode> replacement) {
  auto parent = node->Parent.lock();
  assert(parent && "parent");
  replace_child(parent, node, std::move(replacement));
}

} // namespace MatrixAST
