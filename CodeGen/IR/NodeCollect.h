// The nodes of one class below a start node (itself included), in walking
// order, as CVisitor_List with Recursion_All finds them but in one vector:
// no heap node per entry, which counts in the walks over a whole unit.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/MatrixASTVisitor.h"

namespace MatrixAST {

template <class T> class CVisitor_Collect : public CNodeVisitor {
public:
  std::vector<std::shared_ptr<T>> Found;
  CVisitor_Collect() { SkipBareFormats = detail::skipsBareFormats<T>(); }
  void visit(CNode *node, const char *) override {
    if (T *t = dyn_cast<T>(node))
      Found.push_back(std::shared_ptr<T>(node->shared_from_this(), t));
    node->accept(this);
  }
};

template <class T> std::vector<std::shared_ptr<T>> collectNodes(plain_ptr<CNode> start) {
  CVisitor_Collect<T> v;
  v.visit(start.get(), "");
  return std::move(v.Found);
}

// Whether a node of class T below a start node (itself included) meets a
// condition; the walk ends at the first that does.
template <class T, class Pred> bool anyNode(plain_ptr<CNode> start, Pred pred) {
  bool any = false;
  CVisitor_Callback<T>(
      start,
      [&](T *t) {
        any = pred(t);
        return !any;
      },
      Recursion_All);
  return any;
}

} // namespace MatrixAST
