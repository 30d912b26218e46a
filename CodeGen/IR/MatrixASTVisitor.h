// Generic visitors over the node tree.
#pragma once

#include <functional>
#include <list>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {

enum ERecursion : int32_t {
  Recursion_None = 0,
  Recursion_All = 1,
  Recursion_StopAtMatch = 2,
  Recursion_ChildrenFirst = 3,
};

namespace detail {
// Whether a node is a T depends on its class alone: dyn_cast asks
// dynamic_cast once per class it meets instead of once per node.
template <class T> T *castByClass(CNode *node) { return dyn_cast<T>(node); }
// Whether a walk collecting T may meet one in a format (the format itself;
// what lies below its size expression is visited either way).
template <class T> constexpr bool skipsBareFormats() {
  return !std::is_same<std::remove_cv_t<T>, CNode>::value &&
         !std::is_same<std::remove_cv_t<T>, CFormat>::value;
}
} // namespace detail

// Collects the nodes of class T in walking order; the walk runs in the
// constructor.
template <class T> class CVisitor_List : public CNodeVisitor {
public:
  std::list<std::shared_ptr<T>> List;
  ERecursion Mode;

  CVisitor_List(plain_ptr<CNode> start, ERecursion mode) : Mode(mode) {
    SkipBareFormats = detail::skipsBareFormats<T>();
    visit(start.get(), "");
  }

  void visit(CNode *node, const char *) override {
    T *t = detail::castByClass<T>(node);
    if (Mode == Recursion_ChildrenFirst) {
      node->accept(this);
      if (t)
        List.push_back(std::static_pointer_cast<T>(node->shared_from_this()));
      return;
    }
    if (t)
      List.push_back(std::static_pointer_cast<T>(node->shared_from_this()));
    if (Mode == Recursion_None)
      return;
    if (t && Mode == Recursion_StopAtMatch)
      return;
    node->accept(this);
  }
};

template <class T> class CVisitor_Callback : public CNodeVisitor {
public:
  std::function<bool(T *)> Func;
  ERecursion Mode;

  CVisitor_Callback(plain_ptr<CNode> start, std::function<bool(T *)> func, ERecursion mode)
      : Func(std::move(func)), Mode(mode) {
    SkipBareFormats = detail::skipsBareFormats<T>();
    visit(start.get(), "");
  }

  void visit(CNode *node, const char *) override {
    if (!Func)
      return;
    T *t = detail::castByClass<T>(node);
    if (Mode == Recursion_ChildrenFirst) {
      node->accept(this);
      if (t && Func && !Func(t))
        Func = nullptr;
      return;
    }
    if (t && !Func(t)) {
      Func = nullptr;
      return;
    }
    if (Mode == Recursion_None || (t && Mode == Recursion_StopAtMatch))
      return;
    node->accept(this);
  }
};

// As CVisitor_Callback, but the function may replace the node in its slot;
// the descent goes into whatever the slot holds after the call.
template <class T> class CVisitor_ModCallback : public CNodeModVisitor {
public:
  std::function<bool(std::shared_ptr<CNode> &, std::shared_ptr<T>)> Func;
  ERecursion Mode;

  CVisitor_ModCallback(plain_ptr<CNode> start,
                       std::function<bool(std::shared_ptr<CNode> &, std::shared_ptr<T>)> func,
                       ERecursion mode)
      : Func(std::move(func)), Mode(mode) {
    SkipBareFormats = detail::skipsBareFormats<T>();
    std::shared_ptr<CNode> slot = start->shared_from_this();
    visit(slot, "");
  }

  void visit(std::shared_ptr<CNode> &node, const char *) override {
    if (!Func || !node)
      return;
    if (Mode == Recursion_ChildrenFirst) {
      node->accept(this);
      if (!Func)
        return;
      if (auto t = dyn_pointer_cast<T>(node))
        if (!Func(node, t))
          Func = nullptr;
      return;
    }
    bool match = false;
    if (auto t = dyn_pointer_cast<T>(node)) {
      match = true;
      if (!Func(node, t)) {
        Func = nullptr;
        return;
      }
    }
    if (Mode == Recursion_None || (match && Mode == Recursion_StopAtMatch) || !node)
      return;
    node->accept(this);
  }
};

// Collects the direct children of a node in member order: call the node's
// accept with it.
class CVisitor_GetChildren : public CNodeModVisitor {
public:
  // One block for the few children of a node, where a list takes one each:
  // the constant folding of the propagation asks for them on every try.
  std::vector<std::shared_ptr<CNode>> Children;
  CVisitor_GetChildren() {
    LeavesVisitedSlots = true;
    Children.reserve(4);
  }
  void visit(std::shared_ptr<CNode> &node, const char *) override { Children.push_back(node); }
};

template <class T> class CVisitor_Contains : public CNodeVisitor {
public:
  bool Found = false;
  CVisitor_Contains() { SkipBareFormats = detail::skipsBareFormats<T>(); }
  void visit(CNode *node, const char *) override {
    if (dyn_cast<T>(node))
      Found = true;
    node->accept(this);
  }
};

// Calls a function on every child slot; the function decides whether to descend.
class CNodeModVisitor_Func : public CNodeModVisitor {
public:
  std::function<void(std::shared_ptr<CNode> &, const char *)> Func;
  explicit CNodeModVisitor_Func(std::function<void(std::shared_ptr<CNode> &, const char *)> f)
      : Func(std::move(f)) {}
  void visit(std::shared_ptr<CNode> &node, const char *member) override {
    auto saved = Func;
    saved(node, member);
    Func = saved;
  }
};

} // namespace MatrixAST

// Replaces the slot that holds Old by New; does not descend.
class CVisitor_ReplaceBy : public MatrixAST::CNodeModVisitor {
public:
  MatrixAST::CNode *Old;
  std::shared_ptr<MatrixAST::CNode> New;
  int32_t Count = 0;
  CVisitor_ReplaceBy(MatrixAST::CNode *o, std::shared_ptr<MatrixAST::CNode> n)
      : Old(o), New(std::move(n)) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *) override {
    if (node.get() != Old)
      return;
    node = New;
    ++Count;
  }
};

// Replaces the slot that holds Old by a node made on the spot; does not descend.
class CVisitor_ReplaceByFunc : public MatrixAST::CNodeModVisitor {
public:
  MatrixAST::CNode *Old;
  std::function<std::shared_ptr<MatrixAST::CNode>()> Make;
  int32_t Count = 0;
  CVisitor_ReplaceByFunc(MatrixAST::CNode *o, std::function<std::shared_ptr<MatrixAST::CNode>()> f)
      : Old(o), Make(std::move(f)) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *) override {
    if (node.get() != Old)
      return;
    node = Make();
    ++Count;
  }
};
