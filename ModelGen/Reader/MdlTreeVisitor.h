/*
 * Picks the nodes of class T out of a tree by dynamic_cast. Both visitors go deeper through
 * accept(), which calls visit() again for the children. CVisitor_Callback hands each match to a
 * function, while CVisitor_List does its whole walk in the constructor and leaves the matches in
 * its list.
 */
#pragma once
// Ready-made walks over the model tree: a callback per node of one class,
// and a list of the nodes of one class.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <functional>
#include <list>
#include <memory>

namespace MdlTree {

template <class T> class CVisitor_Callback : public CVisitor {
public:
  // The callback returns false to stop the whole walk.
  CVisitor_Callback(std::function<bool(T *)> cb, bool childrenFirst = false)
      : callback(std::move(cb)), childrenFirst(childrenFirst) {}

  void visit(CNode *node, const char *role) override {
    // An empty callback doubles as the stop mark: after a stop the remaining siblings still arrive
    // here, but return at once.
    if (!callback || !node)
      return;
    T *t = dynamic_cast<T *>(node);
    if (childrenFirst) {
      node->accept(this);
      // Tested again because a node further down may have stopped the walk during accept().
      if (t && callback && !callback(t))
        callback = nullptr;
      return;
    }
    // Nodes of other classes are passed through, so a T below them is still found.
    if (!t) {
      node->accept(this);
      return;
    }
    if (callback(t))
      node->accept(this);
    else
      callback = nullptr;
  }

  std::function<bool(T *)> callback;
  bool childrenFirst;
};

template <class T> class CVisitor_List : public CVisitor {
public:
  // With Recursion_None a root of class T gives just itself; any other root gives those of its
  // direct children that are T.
  enum ERecursion { Recursion_None = 0, Recursion_PreOrder = 1, Recursion_PostOrder = 2 };

  CVisitor_List(plain_ptr<CNode> root, ERecursion mode = Recursion_PreOrder) : mode(mode) {
    if (!root)
      return;
    T *t = dynamic_cast<T *>(root.get());
    if (mode == Recursion_PostOrder) {
      root->accept(this);
      // The list shares ownership, so found nodes stay alive even if they are taken out of the
      // tree.
      if (t)
        list.push_back(t->template shared_from_this<T>());
      return;
    }
    if (t)
      list.push_back(t->template shared_from_this<T>());
    if (mode == Recursion_PreOrder || !t)
      root->accept(this);
  }

  void visit(CNode *node, const char *role) override {
    if (mode == Recursion_PostOrder)
      node->accept(this);
    if (T *t = dynamic_cast<T *>(node))
      list.push_back(t->template shared_from_this<T>());
    if (mode == Recursion_PreOrder)
      node->accept(this);
  }

  std::list<std::shared_ptr<T>> list;
  ERecursion mode;
};

} // namespace MdlTree
