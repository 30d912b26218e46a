// Array and structure access.
#pragma once

#include "CodeGen/IR/MatrixAST_Format.h"

namespace MatrixAST {

class CArrayAccessBase : public TNodeBase<CArrayAccessBase, CExpression> {
public:
  enum EType : int32_t {
    // C-level element access, zero-based, one index per C array dimension.
    Type_CArrayAccess = 0,
    Type_SubscriptAccess = 1,
    Type_LinearAccess = 2,
    Type_CellAccess = 3,
  };

  EType Type = Type_SubscriptAccess;
  node_vector_shared_ptr<CExpression> Access;
  // Per index: it covers the whole extent of its dimension.
  std::vector<bool> FullWidthAccess;

  explicit CArrayAccessBase(use_make_node t) : TNodeBase(t) {}
  void construct(const CPos &pos, EType type,
                 const std::vector<std::shared_ptr<CExpression>> &indices);

  template <class V> void members(V &v) { v(Access, "Access"); }

  // The expression whose value the access reads.
  virtual std::shared_ptr<CExpression> getUseExp() = 0;
};

// An indexed read of Exp.
class CArrayAccess : public TNode<CArrayAccess, CArrayAccessBase> {
public:
  node_shared_ptr<CExpression> Exp;
  // For a linear read: the one non-singleton dimension of index and value.
  int32_t IndexVectorDim = -1;
  int32_t ExpVectorDim = -1;
  bool DropSingletonDims = true;

  explicit CArrayAccess(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, EType type, std::shared_ptr<CExpression> exp,
                 const std::vector<std::shared_ptr<CExpression>> &indices = {});

  template <class V> void members(V &v) { v(Exp, "Exp"); }
  std::shared_ptr<CExpression> getUseExp() override { return Exp; }
};

} // namespace MatrixAST
