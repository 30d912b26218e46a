// Node base of the intermediate representation: identity, creation through
// make_node, member slots that keep parent links right, the two visitor
// bases and the clone protocol. The node families live in the other
// MatrixAST* headers.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "CodeGen/Basic/BigStack.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Basic/NodeAllocator.h"
#include "CodeGen/IR/NodeCast.h"

namespace MatrixAST {

class CNode;
class CExpression;
class CStatement;
class CFormat;
class CNodeVisitor;
class CNodeModVisitor;
struct SCloneInfo;

// Non-owning pointer for arguments the callee does not keep.
template <class T> class plain_ptr {
  T *P = nullptr;

public:
  plain_ptr() = default;
  plain_ptr(std::nullptr_t) {}
  template <class U, class = std::enable_if_t<std::is_convertible<U *, T *>::value>>
  plain_ptr(U *p) : P(p) {}
  template <class U, class = std::enable_if_t<std::is_convertible<U *, T *>::value>>
  plain_ptr(const std::shared_ptr<U> &p) : P(p.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible<U *, T *>::value>>
  plain_ptr(const plain_ptr<U> &p) : P(p.get()) {}

  T *get() const { return P; }
  T *operator->() const { return P; }
  T &operator*() const { return *P; }
  operator T *() const { return P; }
};

// Tag that only make_node can produce: nodes are created nowhere else.
class use_make_node {
  template <class T, class... A> friend std::shared_ptr<T> make_node(A &&...args);
  use_make_node() = default;
};

//-------------------------------------------------------------- member slots

// No virtual functions: every slot is bound and checked through its own
// class (the member lists name it), and a vtable pointer per slot would add
// eight bytes to every child link of every node.
class INodeMember {
public:
  CNode *ContainingClass = nullptr;

  void changeContainingClass(CNode *owner) { ContainingClass = owner; }
  void checkContainingClass(CNode *owner) const {
    QTV_ASSERT(owner == ContainingClass && "this->ContainingClass == ContainingClass");
    (void)owner;
  }
};

template <class T> class node_shared_ptr;
namespace detail {
// Makes the format a slot has promised (see node_shared_ptr::promise).
void makePromisedFormat(node_shared_ptr<CFormat> &slot);
} // namespace detail

// One owned child. Assigning a pointer tells the owning node, which keeps
// the child's parent link.
//
// A format slot may hold a promise instead of a format: the id of a fresh
// format without size, type or range, bound to the slot's owner, which is
// made with that id the first time anything asks the slot for it. Nearly
// every expression of a parsed file keeps such a format untouched until
// inference, and a parse of a large file would make hundreds of thousands.
// The promise is the id in the pointer, tagged odd, with no owner; the bit
// above the tag promises a scalar size, which most operators set when made.
// A numeric literal of a small whole value promises its format too: a
// double of that value (a scalar, or 1x1 for its matrix wrapper), the value
// in the pointer's top bits, so that a parsed file's literals and their
// wrappers make no format until inference reads them.
template <class T> class node_shared_ptr : public INodeMember {
  mutable std::shared_ptr<T> Ptr;

  static constexpr bool CanPromise = std::is_same<T, CFormat>::value;

  [[gnu::always_inline]] void keepPromise() const {
    if constexpr (CanPromise)
      if (__builtin_expect(promised(), false))
        detail::makePromisedFormat(const_cast<node_shared_ptr &>(*this));
  }

public:
  using element_type = T;

  node_shared_ptr() = default;
  node_shared_ptr(CNode *owner, const std::shared_ptr<T> &p) {
    ContainingClass = owner;
    *this = p;
  }
  node_shared_ptr(CNode *owner, std::shared_ptr<T> &&p) {
    ContainingClass = owner;
    *this = std::move(p);
  }
  node_shared_ptr(const node_shared_ptr &o) : INodeMember(o), Ptr(o.ptr()) {}
  // Releasing the last owner of a deep subtree destroys it recursively.
  ~node_shared_ptr();

  node_shared_ptr &operator=(const std::shared_ptr<T> &p);
  // A fresh node (make_node, clone) moves in without a count change.
  node_shared_ptr &operator=(std::shared_ptr<T> &&p);
  node_shared_ptr &operator=(const node_shared_ptr &o);

  [[gnu::always_inline]] T *get() const {
    keepPromise();
    return Ptr.get();
  }
  T *operator->() const { return get(); }
  T &operator*() const { return *get(); }
  // A promise counts as held.
  explicit operator bool() const { return Ptr != nullptr; }
  operator std::shared_ptr<T>() const { return ptr(); }
  const std::shared_ptr<T> &ptr() const {
    keepPromise();
    return Ptr;
  }
  // Raw access for the slot form of CNodeModVisitor::visit_any.
  std::shared_ptr<T> &raw() {
    keepPromise();
    return Ptr;
  }

  // The bits of a promise: the tag, a scalar size, a literal's value, 1x1
  // extents, then the id and the literal's value.
  enum : uintptr_t {
    Promise_Tag = 1,
    Promise_Scalar = 2,
    Promise_Literal = 4,
    Promise_OneByOne = 8,
    Promise_IdShift = 4,
    Promise_ValueShift = 36,
  };
  // The whole values a literal's promise holds.
  static constexpr int64_t PromiseLiteralMax = (int64_t(1) << 27) - 1;

  // The slot holds a promise (format slots only).
  bool promised() const { return CanPromise && (bits() & Promise_Tag); }
  // The node held, null for a promise: for identity tests that must not
  // make the promised format.
  T *peek() const { return promised() ? nullptr : Ptr.get(); }
  // The id a promise stands for.
  int32_t promisedId() const { return int32_t(uint32_t(bits() >> Promise_IdShift)); }
  // The promised format's size is scalar.
  bool promisedScalar() const { return bits() & Promise_Scalar; }
  // The promise is a literal's: a double of promisedValue().
  bool promisedLiteral() const { return bits() & Promise_Literal; }
  bool promisedOneByOne() const { return bits() & Promise_OneByOne; }
  int64_t promisedValue() const { return int64_t(bits()) >> Promise_ValueShift; }
  // Holds a promise of id `id` in place of a slot that holds nothing.
  void promise(int32_t id, bool scalar = false) {
    static_assert(CanPromise, "only a format is promised");
    setBits((uintptr_t(uint32_t(id)) << Promise_IdShift) |
            (scalar ? uintptr_t(Promise_Scalar) : 0) | Promise_Tag);
  }
  // A promise of 1x1 extents, of no type or range yet.
  void promiseOneByOne(int32_t id) {
    static_assert(CanPromise, "only a format is promised");
    setBits((uintptr_t(uint32_t(id)) << Promise_IdShift) | Promise_OneByOne | Promise_Tag);
  }
  // A literal's promise of a double of `value` (at most PromiseLiteralMax
  // in magnitude), scalar or 1x1.
  void promiseLiteral(int32_t id, int64_t value, bool oneByOne) {
    static_assert(CanPromise, "only a format is promised");
    setBits(
        (uintptr_t(value) << Promise_ValueShift) | (uintptr_t(uint32_t(id)) << Promise_IdShift) |
        uintptr_t(oneByOne ? Promise_OneByOne : Promise_Scalar) | Promise_Literal | Promise_Tag);
  }
  // The slot's own storage, a promise left as it is.
  std::shared_ptr<T> &storage() { return Ptr; }

private:
  uintptr_t bits() const { return reinterpret_cast<uintptr_t>(Ptr.get()); }
  void setBits(uintptr_t b) {
    Ptr = std::shared_ptr<T>(std::shared_ptr<void>(), reinterpret_cast<T *>(b));
  }
};

template <class T, class U> bool operator==(const node_shared_ptr<T> &a, const U *b) {
  return a.get() == b;
}
template <class T> bool operator==(const node_shared_ptr<T> &a, std::nullptr_t) { return !a; }
template <class T> bool operator!=(const node_shared_ptr<T> &a, std::nullptr_t) { return bool(a); }

// Weak link between nodes that is not a parent link; remembers the target id
// for inspection in a debugger.
template <class T> class node_weak_ptr {
public:
  std::weak_ptr<T> Ptr;
  int32_t DebugNodeId = -1;

  node_weak_ptr() = default;
  node_weak_ptr(const std::shared_ptr<T> &p) : Ptr(p) { setDebugNodeId(p.get()); }
  node_weak_ptr &operator=(const std::shared_ptr<T> &p) {
    Ptr = p;
    setDebugNodeId(p.get());
    return *this;
  }
  std::shared_ptr<T> lock() const { return Ptr.lock(); }
  bool expired() const { return Ptr.expired(); }
  void reset() {
    Ptr.reset();
    DebugNodeId = -1;
  }
  void updateDebugNodeId();

private:
  // The target is at hand when the link is set: no lock needed.
  void setDebugNodeId(const T *p);
};

// A weak link without the target id: for the links that every node of a
// class holds, where the id would take eight bytes more with its padding.
template <class T> class node_weak_link {
public:
  std::weak_ptr<T> Ptr;

  node_weak_link() = default;
  node_weak_link(const std::shared_ptr<T> &p) : Ptr(p) {}
  node_weak_link &operator=(const std::shared_ptr<T> &p) {
    Ptr = p;
    return *this;
  }
  std::shared_ptr<T> lock() const { return Ptr.lock(); }
  bool expired() const { return Ptr.expired(); }
  void reset() { Ptr.reset(); }
};

// A weak link that nearly every node of a class leaves empty: one byte in
// the node, which says whether the slot has an entry in a side table keyed
// by the slot's address. Copies copy the link.
namespace detail {
const std::weak_ptr<void> &rareLinkGet(const void *slot);
void rareLinkSet(const void *slot, std::weak_ptr<void> link);
void rareLinkErase(const void *slot);
} // namespace detail

template <class T> class node_rare_weak_ptr {
  bool Set = false;

public:
  node_rare_weak_ptr() = default;
  node_rare_weak_ptr(const node_rare_weak_ptr &o) { *this = o; }
  ~node_rare_weak_ptr() { reset(); }
  node_rare_weak_ptr &operator=(const node_rare_weak_ptr &o) {
    if (this == &o)
      return *this;
    if (!o.Set) {
      reset();
      return *this;
    }
    detail::rareLinkSet(this, detail::rareLinkGet(&o));
    Set = true;
    return *this;
  }
  node_rare_weak_ptr &operator=(const std::shared_ptr<T> &p) {
    if (!p) {
      reset();
      return *this;
    }
    detail::rareLinkSet(this, std::weak_ptr<void>(p));
    Set = true;
    return *this;
  }
  std::shared_ptr<T> lock() const {
    return Set ? std::static_pointer_cast<T>(detail::rareLinkGet(this).lock()) : nullptr;
  }
  bool expired() const { return !Set || detail::rareLinkGet(this).expired(); }
  // No entry in the side table: the link was never set or was reset. Asked
  // without the table's lookup.
  bool empty() const { return !Set; }
  void reset() {
    if (Set)
      detail::rareLinkErase(this);
    Set = false;
  }
};

// Child vectors take their storage from the node pool like the nodes
// themselves: an operator's operand list is made and dropped with it.
namespace detail {
template <class E> struct is_node_shared_ptr : std::false_type {};
template <class T> struct is_node_shared_ptr<node_shared_ptr<T>> : std::true_type {};
} // namespace detail

template <class E, class P>
class node_vector : public std::vector<E, SNodeAllocator<E>>, public INodeMember {
public:
  using base_vector = std::vector<E, SNodeAllocator<E>>;

  node_vector() = default;
  node_vector(const node_vector &) = default;
  node_vector &operator=(const node_vector &o) {
    base_vector::operator=(o);
    return *this;
  }
  // The children go one after the other: their counts and first fields are
  // asked for at once, so that the later ones are at hand when reached.
  ~node_vector() {
    if constexpr (detail::is_node_shared_ptr<E>::value)
      for (auto &e : *this)
        prefetchBytes<true>(nodeBlockOf(e.get()), 128);
  }

  void changeContainingClass(CNode *owner) {
    ContainingClass = owner;
    for (auto &e : *this)
      e.changeContainingClass(owner);
  }
  void checkContainingClass(CNode *owner) const {
    INodeMember::checkContainingClass(owner);
    for (auto &e : *this)
      e.checkContainingClass(owner);
  }

  // The element takes the argument's count: no count change of its own.
  void push_back(P p) { base_vector::emplace_back(ContainingClass, std::move(p)); }
  typename base_vector::iterator insert(typename base_vector::iterator pos, P p) {
    return base_vector::emplace(pos, ContainingClass, std::move(p));
  }
  node_vector &operator=(const std::vector<P> &v) {
    base_vector::clear();
    for (auto &p : v)
      push_back(p);
    return *this;
  }
  void resize(size_t n, P value = P());
};

template <class T>
class node_vector_shared_ptr : public node_vector<node_shared_ptr<T>, std::shared_ptr<T>> {
public:
  using node_vector<node_shared_ptr<T>, std::shared_ptr<T>>::operator=;
};

// A child vector that nearly every node of a class leaves empty: one
// pointer in the node, the vector made on the first element. Absent, it
// reads as an empty vector; the owner's member list names the vector only
// while there is one. Copies copy the elements.
template <class T> class node_rare_vector_shared_ptr {
public:
  using vector_type = node_vector_shared_ptr<T>;

  node_rare_vector_shared_ptr() = default;
  node_rare_vector_shared_ptr(const node_rare_vector_shared_ptr &o)
      : Box(o.Box ? new vector_type(*o.Box) : nullptr) {}
  node_rare_vector_shared_ptr &operator=(const node_rare_vector_shared_ptr &o) {
    if (this == &o)
      return *this;
    if (!o.Box) {
      clear();
      return *this;
    }
    if (Box)
      *Box = *o.Box;
    else
      Box = new vector_type(*o.Box);
    return *this;
  }
  ~node_rare_vector_shared_ptr() { clear(); }

  // The vector, or nullptr while there is none.
  vector_type *box() { return Box; }
  const vector_type &get() const { return Box ? *Box : empty_vector(); }

  bool empty() const { return !Box || Box->empty(); }
  size_t size() const { return Box ? Box->size() : 0; }
  const node_shared_ptr<T> &operator[](size_t i) const { return get()[i]; }
  node_shared_ptr<T> &operator[](size_t i) {
    QTV_ASSERT(i < size() && "rare vector index in range");
    return (*Box)[i];
  }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  // Value-initialised iterators make the empty range of an absent vector.
  typename vector_type::iterator begin() {
    return Box ? Box->begin() : typename vector_type::iterator();
  }
  typename vector_type::iterator end() {
    return Box ? Box->end() : typename vector_type::iterator();
  }

  // Appends p, the vector bound to owner when it is made.
  void push_back(CNode *owner, std::shared_ptr<T> p) {
    if (!Box) {
      Box = new vector_type();
      Box->changeContainingClass(owner);
    }
    Box->push_back(std::move(p));
  }
  void clear() {
    delete Box;
    Box = nullptr;
  }

private:
  static const vector_type &empty_vector() {
    static const vector_type none;
    return none;
  }
  vector_type *Box = nullptr;
};

template <class V, class P> void insert_at(V &vec, size_t index, const P &element) {
  vec.insert(vec.begin() + index, element);
}

template <class T>
class node_list_shared_ptr : public std::list<node_shared_ptr<T>>, public INodeMember {
public:
  using base_list = std::list<node_shared_ptr<T>>;

  node_list_shared_ptr() = default;
  node_list_shared_ptr(const node_list_shared_ptr &) = default;
  node_list_shared_ptr &operator=(const node_list_shared_ptr &o) {
    base_list::operator=(o);
    return *this;
  }

  void changeContainingClass(CNode *owner) {
    ContainingClass = owner;
    for (auto &e : *this)
      e.changeContainingClass(owner);
  }
  void checkContainingClass(CNode *owner) const {
    INodeMember::checkContainingClass(owner);
    for (auto &e : *this)
      e.checkContainingClass(owner);
  }

  void push_back(const std::shared_ptr<T> &p) { insert(base_list::end(), p); }
  void push_front(const std::shared_ptr<T> &p) { insert(base_list::begin(), p); }
  typename base_list::iterator insert(typename base_list::iterator pos,
                                      const std::shared_ptr<T> &p);
  template <class It> void insert(typename base_list::iterator pos, It first, It last) {
    for (; first != last; ++first)
      insert(pos, std::shared_ptr<T>(*first));
  }
};

template <class K, class E, class P> class node_map : public std::map<K, E>, public INodeMember {
public:
  void changeContainingClass(CNode *owner) {
    ContainingClass = owner;
    for (auto &e : *this)
      e.second.changeContainingClass(owner);
  }
  void checkContainingClass(CNode *owner) const {
    INodeMember::checkContainingClass(owner);
    for (auto &e : *this)
      e.second.checkContainingClass(owner);
  }
};

template <class K, class T>
class node_map_shared_ptr : public node_map<K, node_shared_ptr<T>, std::shared_ptr<T>> {
public:
  // Stores p under key with parent notification.
  void set(const K &key, const std::shared_ptr<T> &p) {
    auto it = this->find(key);
    if (it == this->end())
      it = this->emplace(key, node_shared_ptr<T>()).first;
    it->second.changeContainingClass(this->ContainingClass);
    it->second = p;
    on_insert(p);
  }
  void on_insert(std::shared_ptr<T> const &p);
};

//------------------------------------------------------------------ node base

// The family a node belongs to, fixed when it is made: the walks that run on
// every hanging of a subtree tell expressions, statements and formats apart
// by it instead of by a dynamic_cast.
enum ENodeKind : uint8_t {
  NodeKind_Other = 0,
  NodeKind_Expression = 1,
  NodeKind_Statement = 2,
  NodeKind_Format = 3,
};

// Whether the children of a node just hung are known to name it as parent.
enum EChildLinks : uint8_t { ChildLinks_Unknown = 0, ChildLinks_Bound = 1 };

class CNode : public std::enable_shared_from_this<CNode> {
public:
  // The parent link before the position, which ends on an alignment of
  // four: the two bytes after these fields leave two in the end of the node
  // base (80 bytes), where an expression's and a format's own flags go.
  std::weak_ptr<CNode> Parent;
  int32_t Id = 0;
  int32_t ParentId = -1;
  CPos Pos;
  // The family and the tree checker's marks share a byte, the class number
  // has the next: a format's own flags fill the two after them, the end of
  // the node base.
  ENodeKind NodeKind : 2;
  // The tree checker's marks (visited, on its path, ...) during one of its
  // runs, zero otherwise. Not copied with the node.
  uint8_t CheckMarks : 6;
  // The node's dynamic class as a small number, handed out in the order the
  // classes are first made (0: not known); the class caches index by it, so
  // that a class test does not depend on where the linker put the class.
  uint8_t ClassIndex;

  static int32_t NextId;
  static int32_t BreakCreateId;
  static int32_t BreakAssignId;

  explicit CNode(use_make_node) : NodeKind(NodeKind_Other), CheckMarks(0), ClassIndex(0) {
    initId();
  }
  CNode(const CNode &other);
  virtual ~CNode();

  void construct() { memberlist_changeContainingClass(this); }

  virtual void post_clone(CNode *source, SCloneInfo &info);
  virtual void post_clone_map(SCloneInfo &info) {}
  // Asks for the blocks a copy of this node counts a reference of: the copy
  // then waits for them all at once instead of one after the other.
  virtual void prefetch_copied_links() const {}
  virtual void memberlist_changeContainingClass(CNode *owner) {}
  virtual void memberlist_checkContainingClass(CNode *owner) {}
  virtual CNode &operator=(const CNode &other);
  virtual std::string getInfo() const { return getClassName(); }
  virtual void member_remove(plain_ptr<CNode> child);
  // A child hung into one of the node's slots. A fresh copy, hung by the
  // clone of this node, has its own children bound to it already: its links
  // need no repair walk then.
  virtual void member_assigned(plain_ptr<CNode> child, EChildLinks links = ChildLinks_Unknown);
  virtual void accept(CNodeVisitor *visitor) {}
  virtual void accept(CNodeModVisitor *visitor) {}
  virtual std::shared_ptr<CNode> clone(SCloneInfo &info);
  virtual void check() { memberlist_checkContainingClass(this); }

  std::string getClassName() const;
  std::string formatId() const { return "Id" + std::to_string(Id); }

  std::shared_ptr<CNode> getParentNode() const { return Parent.lock(); }

  template <class T> std::shared_ptr<T> findParent() const {
    for (auto p = Parent.lock(); p; p = p->Parent.lock())
      if (auto t = dyn_pointer_cast<T>(p))
        return t;
    return nullptr;
  }
  template <class T> std::shared_ptr<T> getParent() const {
    return dyn_pointer_cast<T>(Parent.lock());
  }
  std::shared_ptr<CNode> shared_from_this() {
    return std::enable_shared_from_this<CNode>::shared_from_this();
  }
  template <class T> std::shared_ptr<T> shared_from_this() {
    return dyn_pointer_cast<T>(std::enable_shared_from_this<CNode>::shared_from_this());
  }

  template <class T> static std::shared_ptr<T> do_clone(const T *node, SCloneInfo &info);
  void do_clone2(CNode *source, SCloneInfo &info);

private:
  void initId();
};

// A node that remembers the node it was copied from (0 for an original):
// the report names the function an instance was made from by it. No other
// node keeps it, which spares four bytes in each.
class CNodeWithOrigin : public CNode {
public:
  int32_t OriginId = 0;

  explicit CNodeWithOrigin(use_make_node t) : CNode(t) {}
  CNodeWithOrigin(const CNodeWithOrigin &other) : CNode(other), OriginId(other.Id) {}
  CNode &operator=(const CNode &other) override {
    CNode::operator=(other);
    OriginId = other.Id;
    return *this;
  }
  CNodeWithOrigin &operator=(const CNodeWithOrigin &other) {
    CNodeWithOrigin::operator=(static_cast<const CNode &>(other));
    return *this;
  }
};

namespace detail {
// The family of class T; a class of none of the three families may be
// complete without them.
template <class T> constexpr ENodeKind nodeKindOf() {
  if constexpr (std::is_base_of<CExpression, T>::value)
    return NodeKind_Expression;
  else if constexpr (std::is_base_of<CStatement, T>::value)
    return NodeKind_Statement;
  else if constexpr (std::is_base_of<CFormat, T>::value)
    return NodeKind_Format;
  else
    return NodeKind_Other;
}
} // namespace detail

// The node as T when it is of T's family, else null. T is one of
// CExpression, CStatement and CFormat; the family is known at creation.
template <class T> T *node_kind_cast(CNode *node) {
  static_assert(detail::nodeKindOf<T>() != NodeKind_Other, "a family base");
  return node && node->NodeKind == detail::nodeKindOf<T>() ? static_cast<T *>(node) : nullptr;
}

template <class T> T *detail::familyCast(CNode *n) { return node_kind_cast<T>(n); }

// The only way to create a node: one allocation, weak self-reference set,
// then the class's own construct().
template <class T, class... A> std::shared_ptr<T> make_node(A &&...args) {
  auto p = std::allocate_shared<T>(SNodeAllocator<T>(), use_make_node());
  p->NodeKind = detail::nodeKindOf<T>();
  p->ClassIndex = detail::nodeClassIndex<T>();
  p->construct(std::forward<A>(args)...);
  return p;
}

template <class T, class U>
std::shared_ptr<T> dynamic_pointer_cast(const node_shared_ptr<U> &slot) {
  return dyn_pointer_cast<T>(slot.ptr());
}

//-------------------------------------------------------------- visitor bases

class CNodeVisitor {
public:
  // Far beyond the nesting of any valid program: reaching it means a cycle.
  static constexpr int32_t MaxDepth = 100000;

  int32_t Depth = 0;
  // Set by a walk that looks neither at formats nor below them: a format
  // without size expression (nearly every one) is then passed over, which
  // spares a call and the format's memory per expression.
  bool SkipBareFormats = false;
  // Set by a walk that looks only at parent links: a format its expression
  // knows to be bare is bound to that expression and holds nothing, so it
  // is passed over without reading it.
  bool SkipKnownBareFormats = false;
  virtual void visit(CNode *node, const char *member) = 0;
  // Inline: one call per node instead of two.
  [[gnu::always_inline]] void visit_any(plain_ptr<CNode> node, const char *member) {
    if (__builtin_expect(!node, false))
      failNullNode();
    ++Depth;
    if (__builtin_expect(Depth > MaxDepth, false))
      failTooDeep(node.get());
    if (__builtin_expect(stackIsLow(), false))
      visitOnBigStack(node.get(), member);
    else
      visit(node.get(), member);
    --Depth;
  }
  // visit_any for each child of one vector or list slot: every child is
  // visited at the same depth from the same frame, so the depth and the
  // stack are asked once for them all.
  template <class It>
  [[gnu::always_inline]] void visit_each(It first, It last, const char *member, bool optional) {
    if (first == last)
      return;
    if (__builtin_expect(Depth >= MaxDepth || stackIsLow(), false)) {
      for (; first != last; ++first)
        if (!optional || *first)
          visit_any(first->get(), member);
      return;
    }
    ++Depth;
    for (; first != last; ++first) {
      CNode *node = first->get();
      if (__builtin_expect(!node, false)) {
        // A required child missing: visit_any tells.
        if (!optional) {
          --Depth;
          visit_any(node, member);
          ++Depth;
        }
        continue;
      }
      visit(node, member);
    }
    --Depth;
  }

private:
  // The rare paths, out of line.
  void visitOnBigStack(CNode *node, const char *member);
  void failNullNode();
  void failTooDeep(CNode *node);
};

class CNodeModVisitor {
public:
  static constexpr int32_t MaxDepth = CNodeVisitor::MaxDepth;

  int32_t Depth = 0;
  // As for CNodeVisitor.
  bool SkipBareFormats = false;
  // Set by the clone walk only, which replaces every child by its copy:
  // visit_any then copies without a call of visit and without holding the
  // source once more.
  SCloneInfo *CloneInfo = nullptr;
  // Set by a visitor that never writes the slot of a node it is visiting
  // (it reads, collects, or changes only what lies below): visit_any then
  // hands it the slot itself instead of a copy of the slot's pointer, which
  // costs a count up and down per child.
  bool LeavesVisitedSlots = false;
  virtual void visit(std::shared_ptr<CNode> &node, const char *member) = 0;

  template <class T> bool visit_any(std::shared_ptr<T> &slot, const char *member);
  template <class T> bool visit_any(node_shared_ptr<T> &slot, const char *member);
  // visit_any for each child of one vector or list slot, the depth and the
  // stack asked once for them all as in CNodeVisitor::visit_each.
  template <class It> void visit_each(It first, It last, const char *member, bool optional);

private:
  // visit_any past the depth and stack checks; true when the slot changed.
  template <class T> bool visitIn(std::shared_ptr<T> &slot, const char *member);
  template <class T> void assigned(node_shared_ptr<T> &slot);
};

//---------------------------------------------------------------- member lists
//
// A node class lists its member slots once, in visiting order:
//
//   template <class V> void members(V &v) {
//     v(Start, "Start");
//     v(Step, "Step", Member_Optional);
//   }
//
// and derives from TNode<Class, Base> (TNodeBase for classes that are never
// instantiated). The template then provides slot binding, the binding check,
// both accept forms and clone, base members first. A class whose own members
// come before its base's sets `static constexpr bool OwnMembersFirst = true`.

// Member_BareFormat is a required format slot whose owner knows that the
// format has no size expression: a walk that passes bare formats over then
// does not open the format at all.
enum EMember { Member_Required = 0, Member_Optional = 1, Member_BareFormat = 2 };

namespace detail {
template <class M> struct member_class;
template <class C, class R, class... A> struct member_class<R (C::*)(A...)> { using type = C; };
struct SMemberProbe {
  template <class S> void operator()(S &, const char *, EMember = Member_Required) {}
};
// True when D itself (not a base of it) declares members().
template <class D, class = void> struct has_own_members : std::false_type {};
template <class D>
struct has_own_members<D, std::void_t<decltype(&D::template members<SMemberProbe>)>>
    : std::is_same<typename member_class<decltype(&D::template members<SMemberProbe>)>::type, D> {};
template <class D, class = void> struct own_members_first : std::false_type {};
template <class D>
struct own_members_first<D, std::void_t<decltype(D::OwnMembersFirst)>>
    : std::integral_constant<bool, D::OwnMembersFirst> {};
} // namespace detail

// Binds every slot to its owner.
struct SMemberBind {
  CNode *Owner;
  template <class S> void operator()(S &s, const char *, EMember = Member_Required) {
    s.changeContainingClass(Owner);
  }
};

// Asserts that every slot is bound to its owner.
struct SMemberCheck {
  CNode *Owner;
  template <class S> void operator()(S &s, const char *, EMember = Member_Required) {
    s.checkContainingClass(Owner);
  }
};

// Hands every child to a read-only visitor.
struct SMemberVisit {
  CNodeVisitor *V;
  // Inline: a walk that passes bare formats by tests a format its owner
  // knows to be bare here, without a call and without reading the format.
  template <class T>
  [[gnu::always_inline]] void operator()(node_shared_ptr<T> &s, const char *n,
                                         EMember m = Member_Required);
  template <class T>
  [[gnu::noinline]] void visitSlot(node_shared_ptr<T> &s, const char *n, EMember m);
  template <class T>
  void operator()(node_vector<node_shared_ptr<T>, std::shared_ptr<T>> &s, const char *n,
                  EMember m = Member_Required);
  template <class T>
  void operator()(node_list_shared_ptr<T> &s, const char *n, EMember m = Member_Required);
  template <class K, class T>
  void operator()(node_map<K, node_shared_ptr<T>, std::shared_ptr<T>> &s, const char *n,
                  EMember m = Member_Required);
  // Vectors of compound elements (a condition with its body): each element
  // lists its own slots.
  template <class E, class P>
  void operator()(node_vector<E, P> &s, const char *, EMember = Member_Required) {
    for (auto &e : s)
      e.members(*this);
  }
};

// Hands every child slot to a modifying visitor; replacements are re-parented.
struct SMemberModVisit {
  CNodeModVisitor *V;
  // Inline as for SMemberVisit: a format its owner knows to be bare is
  // passed by without a call.
  template <class T>
  [[gnu::always_inline]] void operator()(node_shared_ptr<T> &s, const char *n,
                                         EMember m = Member_Required);
  template <class T>
  [[gnu::noinline]] void visitSlot(node_shared_ptr<T> &s, const char *n, EMember m);
  template <class T>
  void operator()(node_vector<node_shared_ptr<T>, std::shared_ptr<T>> &s, const char *n,
                  EMember m = Member_Required);
  template <class T>
  void operator()(node_list_shared_ptr<T> &s, const char *n, EMember m = Member_Required);
  template <class K, class T>
  void operator()(node_map<K, node_shared_ptr<T>, std::shared_ptr<T>> &s, const char *n,
                  EMember m = Member_Required);
  template <class E, class P>
  void operator()(node_vector<E, P> &s, const char *, EMember = Member_Required) {
    for (auto &e : s)
      e.members(*this);
  }
};

//---------------------------------------------------------------- clone info

// A copy made by a free clone, listed when its post_clone has run: children
// before their parent, the order a walk of the finished copy visits them in.
struct SPendingCopy {
  int32_t SourceId = 0;
  // Its post_clone asked for the post-clone-map pass; one that did not has
  // nothing to retarget there.
  bool WantsMap = true;
  CNode *Copy = nullptr;
};

// Source id to copy, filled by every node of a clone and looked up by id only
// (never walked in order): open addressing keeps a lookup to one probe or two.
// A map told its ids beforehand, when they lie close together, indexes its
// slots by id instead, and falls back to hashing at the first id outside.
class CCloneMap {
public:
  struct SEntry {
    int32_t first = 0;
    bool Used = false;
    std::weak_ptr<CNode> second;
  };
  using iterator = const SEntry *;

  // An iterator of a map filled by fillCopies lasts until the next find.
  iterator find(int32_t id) const {
    if (Raw) {
      const size_t i = size_t(uint32_t(id) - uint32_t(Base));
      if (i >= Copies.size() || !Copies[i])
        return nullptr;
      Scratch.first = id;
      Scratch.Used = true;
      Scratch.second = Copies[i]->weak_from_this();
      return &Scratch;
    }
    if (Dense) {
      const size_t i = size_t(uint32_t(id) - uint32_t(Base));
      return i < Slots.size() && Slots[i].Used ? &Slots[i] : nullptr;
    }
    if (Slots.empty())
      return nullptr;
    for (size_t i = slotOf(id);; i = (i + 1) & (Slots.size() - 1)) {
      const SEntry &e = Slots[i];
      if (!e.Used)
        return nullptr;
      if (e.first == id)
        return &e;
    }
  }
  iterator end() const { return nullptr; }
  size_t count(int32_t id) const { return find(id) ? 1 : 0; }
  size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  // The entry of the id, made empty when new: a later copy replaces it.
  std::weak_ptr<CNode> &operator[](int32_t id);
  // Room for `count` entries with ids in [lo, hi], asked for once by an
  // empty map: one table of its final size instead of one per doubling.
  void reserve(int32_t lo, int32_t hi, size_t count);
  // Fills an empty map with the listed copies, whose ids lie in [lo, hi], as
  // plain pointers when the ids lie close together: a free clone records
  // every node and looks up few, so the weak references are made per
  // lookup. The caller keeps the copies alive while the map is read. False,
  // and nothing done, when the ids are too spread for that.
  bool fillCopies(int32_t lo, int32_t hi, const std::vector<SPendingCopy> &copies);

  template <class T> std::shared_ptr<T> getClone(const std::shared_ptr<T> &source) const {
    auto it = find(source->Id);
    QTV_ASSERT(it != end() && "it != end()");
    auto ret = dyn_pointer_cast<T>(it->second.lock());
    QTV_ASSERT(ret && "ret");
    return ret;
  }
  template <class T> void updateWeak(node_weak_ptr<T> &ref) const {
    if (auto p = ref.lock())
      ref = getClone(p);
  }
  template <class T> void updateWeakIfExistOrNull(node_weak_ptr<T> &ref) const {
    auto p = ref.lock();
    if (!p)
      return;
    auto it = find(p->Id);
    if (it == end()) {
      ref.reset();
      return;
    }
    ref = dyn_pointer_cast<T>(it->second.lock());
  }
  template <class T> void updateWeak(std::map<int, node_weak_ptr<T>> &refs) const {
    std::map<int, node_weak_ptr<T>> out;
    for (auto &e : refs) {
      auto c = getClone(e.second.lock());
      out[c->Id] = c;
    }
    refs.swap(out);
  }

private:
  size_t slotOf(int32_t id) const {
    return size_t((uint32_t(id) * 0x9E3779B9u) >> Shift) & (Slots.size() - 1);
  }
  void grow();
  void rehash(size_t n);
  // Turns the plain pointers of fillCopies into entries, for a later write.
  void leaveRaw();

  std::vector<SEntry> Slots;
  size_t Count = 0;
  unsigned Shift = 32;
  // Slots[i] is the entry of id Base + i.
  bool Dense = false;
  int32_t Base = 0;
  // Filled by fillCopies: Copies[i] is the copy of id Base + i, or null.
  bool Raw = false;
  std::vector<CNode *> Copies;
  mutable SEntry Scratch;
};

struct SCloneInfo {
  CCloneMap *Map = nullptr;
  bool bPostCloneMap = false;
  bool bNodePostCloneCalled = false;
  // Under the map local to one free clone, copies are listed here in the
  // order they are made and go into Map only when the post-clone-map pass
  // asks for it: a plain expression tree never pays for the map.
  std::vector<SPendingCopy> *Pending = nullptr;
  // During the post-clone-map pass of a free clone: every node of the copy,
  // its root last, so that a root can reach them all without a walk.
  const std::vector<SPendingCopy> *Copies = nullptr;
};

// Deep copy of a subtree with references inside it retargeted to the copies.
std::shared_ptr<CNode> clone(CNode *node, CCloneMap *map = nullptr);

template <class T>
std::shared_ptr<T> clone(const std::shared_ptr<T> &node, CCloneMap *map = nullptr) {
  return dyn_pointer_cast<T>(clone(static_cast<CNode *>(node.get()), map));
}
template <class T>
std::shared_ptr<T> clone(const node_shared_ptr<T> &node, CCloneMap *map = nullptr) {
  return dyn_pointer_cast<T>(clone(static_cast<CNode *>(node.get()), map));
}
template <class T> std::vector<std::shared_ptr<T>> clone(const node_vector_shared_ptr<T> &v) {
  std::vector<std::shared_ptr<T>> out;
  for (auto &e : v)
    out.push_back(clone(e));
  return out;
}

// Replaces the one slot of parent that holds child.
void replace_child(std::shared_ptr<CNode> parent, plain_ptr<CNode> child,
                   std::shared_ptr<CNode> replacement);
// The same, the replacement made by `make` when the slot is reached.
void replace_child(std::shared_ptr<CNode> parent, plain_ptr<CNode> child,
                   std::function<std::shared_ptr<CNode>()> make);
// replace_child at the node's (live) parent.
void replace_at_parent(plain_ptr<CNode> node, std::shared_ptr<CNode> replacement);
void replace_at_parent(plain_ptr<CNode> node, std::function<std::shared_ptr<CNode>()> make);

//------------------------------------------------ template member definitions

template <class T> void node_weak_ptr<T>::updateDebugNodeId() {
  auto p = Ptr.lock();
  DebugNodeId = p ? p->Id : -1;
}

template <class T> void node_weak_ptr<T>::setDebugNodeId(const T *p) {
  DebugNodeId = p ? p->Id : -1;
}

template <class T> node_shared_ptr<T>::~node_shared_ptr() {
  // The stack first: it is at hand, the count lies in the child's memory.
  if (Ptr && stackIsLow() && Ptr.use_count() == 1)
    runOnBigStack([&] { Ptr.reset(); });
}

template <class T> node_shared_ptr<T> &node_shared_ptr<T>::operator=(const std::shared_ptr<T> &p) {
  if (ContainingClass && peek())
    ContainingClass->member_remove(plain_ptr<CNode>(Ptr.get()));
  Ptr = p;
  if (ContainingClass)
    ContainingClass->member_assigned(Ptr.get());
  return *this;
}

template <class T> node_shared_ptr<T> &node_shared_ptr<T>::operator=(std::shared_ptr<T> &&p) {
  if (ContainingClass && peek())
    ContainingClass->member_remove(plain_ptr<CNode>(Ptr.get()));
  Ptr = std::move(p);
  if (ContainingClass)
    ContainingClass->member_assigned(Ptr.get());
  return *this;
}

template <class T> node_shared_ptr<T> &node_shared_ptr<T>::operator=(const node_shared_ptr &o) {
  if (this == &o)
    return *this;
  bool notify = ContainingClass && ContainingClass != o.ContainingClass;
  if (notify && peek())
    ContainingClass->member_remove(plain_ptr<CNode>(Ptr.get()));
  // A promise is bound to its owner: the other slot gets the format.
  Ptr = o.ptr();
  if (notify)
    ContainingClass->member_assigned(Ptr.get());
  return *this;
}

template <class E, class P> void node_vector<E, P>::resize(size_t n, P value) {
  if (n <= this->size()) {
    base_vector::resize(n, E());
    return;
  }
  while (this->size() < n) {
    P v = value ? std::dynamic_pointer_cast<typename P::element_type>(clone(value.get(), nullptr))
                : P();
    base_vector::emplace_back(ContainingClass, std::move(v));
  }
}

template <class T>
typename node_list_shared_ptr<T>::base_list::iterator
node_list_shared_ptr<T>::insert(typename base_list::iterator pos, const std::shared_ptr<T> &p) {
  auto it = base_list::emplace(pos, ContainingClass, p);
  if (ContainingClass)
    ContainingClass->member_assigned(p.get());
  return it;
}

template <class K, class T> void node_map_shared_ptr<K, T>::on_insert(std::shared_ptr<T> const &p) {
  if (this->ContainingClass)
    this->ContainingClass->member_assigned(p.get());
}

template <class T> bool CNodeModVisitor::visitIn(std::shared_ptr<T> &slot, const char *member) {
  if (CloneInfo) {
    if constexpr (std::is_final<T>::value) {
      // A class of no subclass is copied by its own clone, typed: no
      // virtual call, no cast and no count changes of a cast copy.
      slot = CNode::do_clone<T>(slot.get(), *CloneInfo);
      return true;
    }
    std::shared_ptr<CNode> made = slot->clone(*CloneInfo);
    T *cast = dyn_cast<T>(made.get());
    QTV_ASSERT_NODE((!made || cast) && "Cannot cast to TYPE", made.get());
    slot = moved_pointer_cast(std::move(made), cast);
    return true;
  }
  // A node class has its node base first: its slot is a node slot in layout.
  if (LeavesVisitedSlots &&
      static_cast<CNode *>(slot.get()) == reinterpret_cast<CNode *>(slot.get())) {
    const CNode *held = slot.get();
    visit(reinterpret_cast<std::shared_ptr<CNode> &>(slot), member);
    QTV_ASSERT(slot.get() == held && "A visitor that leaves visited slots replaced a node");
    (void)held;
    return false;
  }
  // The visit may replace what it is handed; the slot keeps the node it
  // held alive until then.
  std::shared_ptr<CNode> copy = slot;
  visit(copy, member);
  if (copy.get() == static_cast<CNode *>(slot.get()))
    return false;
  T *cast = dyn_cast<T>(copy.get());
  QTV_ASSERT_NODE((!copy || cast) && "Cannot cast to TYPE", copy.get());
  // The copy's own count moves into the slot.
  if (cast)
    slot = moved_pointer_cast(std::move(copy), cast);
  else
    slot.reset();
  return true;
}

template <class T> bool CNodeModVisitor::visit_any(std::shared_ptr<T> &slot, const char *member) {
  QTV_ASSERT(slot && "node");
  ++Depth;
  QTV_ASSERT_NODE(Depth <= MaxDepth && "Infinite recursion in visitor", slot.get());
  bool changed = false;
  withStack([&] { changed = visitIn(slot, member); });
  --Depth;
  return changed;
}

template <class T> void CNodeModVisitor::assigned(node_shared_ptr<T> &slot) {
  if (slot.ContainingClass)
    slot.ContainingClass->member_assigned(slot.get(),
                                          CloneInfo ? ChildLinks_Bound : ChildLinks_Unknown);
}

template <class T> bool CNodeModVisitor::visit_any(node_shared_ptr<T> &slot, const char *member) {
  if (!visit_any(slot.raw(), member))
    return false;
  assigned(slot);
  return true;
}

template <class It>
void CNodeModVisitor::visit_each(It first, It last, const char *member, bool optional) {
  if (first == last)
    return;
  if (__builtin_expect(Depth >= MaxDepth || stackIsLow(), false)) {
    for (; first != last; ++first)
      if (!optional || *first)
        visit_any(*first, member);
    return;
  }
  ++Depth;
  for (; first != last; ++first) {
    auto &slot = first->raw();
    if (__builtin_expect(!slot, false)) {
      // A required child missing: visit_any tells.
      if (!optional) {
        --Depth;
        visit_any(*first, member);
        ++Depth;
      }
      continue;
    }
    if (visitIn(slot, member))
      assigned(*first);
  }
  --Depth;
}

template <class T> std::shared_ptr<T> CNode::do_clone(const T *node, SCloneInfo &info) {
  node->prefetch_copied_links();
  auto copy = std::allocate_shared<T>(SNodeAllocator<T>(), *node);
  // A source of T's own class number is a T: no type information compared.
  const uint8_t index = detail::nodeClassIndex<T>();
  QTV_ASSERT_NODE(((index != 0 && node->ClassIndex == index) || typeid(*copy) == typeid(*node)) &&
                      "Clone function missing in class",
                  node);
  copy->ClassIndex = index;
  // Nearly every format has no size expression: nothing below it to copy.
  if constexpr (std::is_same<T, CFormat>::value)
    if (!node->Size.Exp) {
      copy->finishBareCopy(const_cast<T *>(node), info);
      return copy;
    }
  copy->do_clone2(const_cast<T *>(node), info);
  return copy;
}

// The format of slot s has no size expression; defined with the format.
template <class T> bool isBareFormat(const node_shared_ptr<T> &s, EMember m);
// Sanitizer builds check a format passed over as known bare.
template <class T> void checkKnownBareFormat(const node_shared_ptr<T> &s);

template <class T>
[[gnu::always_inline]] inline void SMemberVisit::operator()(node_shared_ptr<T> &s, const char *n,
                                                            EMember m) {
  if constexpr (std::is_same<T, CFormat>::value)
    if (m == Member_BareFormat && s) {
      // A shared bare format may be bound to another holder: only a walk of
      // parent links asks for the binding.
      if (V->SkipBareFormats && isBareFormat(s, m))
        return;
      if (V->SkipKnownBareFormats) {
        checkKnownBareFormat(s);
        return;
      }
    }
  visitSlot(s, n, m);
}
template <class T> void SMemberVisit::visitSlot(node_shared_ptr<T> &s, const char *n, EMember m) {
  if (m == Member_Optional && !s)
    return;
  // A format its owner knows to be bare never gets here: the inline caller
  // passes it by.
  if constexpr (std::is_same<T, CFormat>::value)
    if (V->SkipBareFormats && s && isBareFormat(s, m))
      return;
  V->visit_any(s.get(), n);
}
template <class T>
void SMemberVisit::operator()(node_vector<node_shared_ptr<T>, std::shared_ptr<T>> &s, const char *n,
                              EMember m) {
  V->visit_each(s.begin(), s.end(), n, m == Member_Optional);
}
template <class T>
void SMemberVisit::operator()(node_list_shared_ptr<T> &s, const char *n, EMember m) {
  V->visit_each(s.begin(), s.end(), n, m == Member_Optional);
}
template <class K, class T>
void SMemberVisit::operator()(node_map<K, node_shared_ptr<T>, std::shared_ptr<T>> &s, const char *n,
                              EMember m) {
  for (auto &e : s)
    if (m != Member_Optional || e.second)
      V->visit_any(e.second.get(), n);
}

template <class T>
[[gnu::always_inline]] inline void SMemberModVisit::operator()(node_shared_ptr<T> &s, const char *n,
                                                               EMember m) {
  if constexpr (std::is_same<T, CFormat>::value)
    if (m == Member_BareFormat && V->SkipBareFormats && s && isBareFormat(s, m))
      return;
  visitSlot(s, n, m);
}
template <class T>
void SMemberModVisit::visitSlot(node_shared_ptr<T> &s, const char *n, EMember m) {
  if (m == Member_Optional && !s)
    return;
  if constexpr (std::is_same<T, CFormat>::value)
    if (V->SkipBareFormats && s && isBareFormat(s, m))
      return;
  V->visit_any(s, n);
}
template <class T>
void SMemberModVisit::operator()(node_vector<node_shared_ptr<T>, std::shared_ptr<T>> &s,
                                 const char *n, EMember m) {
  V->visit_each(s.begin(), s.end(), n, m == Member_Optional);
}
template <class T>
void SMemberModVisit::operator()(node_list_shared_ptr<T> &s, const char *n, EMember m) {
  V->visit_each(s.begin(), s.end(), n, m == Member_Optional);
}
template <class K, class T>
void SMemberModVisit::operator()(node_map<K, node_shared_ptr<T>, std::shared_ptr<T>> &s,
                                 const char *n, EMember m) {
  for (auto &e : s)
    if (m != Member_Optional || e.second)
      V->visit_any(e.second, n);
}

// Member-list protocol for a class that is never instantiated on its own.
template <class Derived, class Base> class TNodeBase : public Base {
public:
  using Base::Base;

  void memberlist_changeContainingClass(CNode *owner) override {
    SMemberBind w{owner};
    walk(w, [&] { Base::memberlist_changeContainingClass(owner); });
  }
  void memberlist_checkContainingClass(CNode *owner) override {
    SMemberCheck w{owner};
    walk(w, [&] { Base::memberlist_checkContainingClass(owner); });
  }
  void accept(CNodeVisitor *v) override {
    SMemberVisit w{v};
    walk(w, [&] { Base::accept(v); });
  }
  void accept(CNodeModVisitor *v) override {
    SMemberModVisit w{v};
    walk(w, [&] { Base::accept(v); });
  }

private:
  template <class W, class B> void walk(W &w, B &&base) {
    if constexpr (detail::has_own_members<Derived>::value) {
      if constexpr (detail::own_members_first<Derived>::value) {
        static_cast<Derived *>(this)->members(w);
        base();
      } else {
        base();
        static_cast<Derived *>(this)->members(w);
      }
    } else {
      base();
    }
  }
};

// Member-list protocol plus clone for a class that occurs in trees.
template <class Derived, class Base> class TNode : public TNodeBase<Derived, Base> {
public:
  using TNodeBase<Derived, Base>::TNodeBase;

  std::shared_ptr<CNode> clone(SCloneInfo &info) override {
    return CNode::do_clone<Derived>(static_cast<Derived *>(this), info);
  }
};

} // namespace MatrixAST

// Every node class that can occur in a tree defines its own clone.
#define MATRIXAST_CLONE(Class)                                                                     \
  std::shared_ptr<::MatrixAST::CNode> clone(::MatrixAST::SCloneInfo &info) override {              \
    return do_clone<Class>(this, info);                                                            \
  }
