// Array and structure access.
#pragma once

#include <optional>

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Format.h"

namespace CalcFormat {
class ICalcSize;
}

namespace MatrixAST {

// Marker of the classes that live only between parsing and the parser
// pass; no storage, no operations.
class CParseNodeFlag {};

inline bool isParseNode(const CNode *n) { return dyn_cast<const CParseNodeFlag>(n); }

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

  // Inserts an index and its flag; `index` -1 appends.
  void addAccess(std::shared_ptr<CExpression> e, int index, bool fullWidth);
  bool isFullArrayAccess() const;
  // 0 for C-level accesses, 1 for source accesses.
  int getIndexOrigin() const { return Type == Type_CArrayAccess ? 0 : 1; }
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

// An indexed assignment: uses the old value and defines the new one.
class CArrayAccessLValue : public TNode<CArrayAccessLValue, CArrayAccessBase> {
public:
  node_shared_ptr<CVariableRef> VarUse;
  node_shared_ptr<CVariableRef> VarDef;
  // A size pragma fixes the variable: the assignment must not grow it.
  bool FixedSize = false;

  explicit CArrayAccessLValue(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, EType type, std::shared_ptr<CVariableRef> use,
                 std::shared_ptr<CVariableRef> def,
                 const std::vector<std::shared_ptr<CExpression>> &indices = {});

  template <class V> void members(V &v) {
    v(VarUse, "VarUse");
    v(VarDef, "VarDef");
  }
  std::shared_ptr<CExpression> getUseExp() override;
};

// "end" inside an index: the extent of the enclosing access's dimension.
class CArrayAccessEndKeyword : public TNode<CArrayAccessEndKeyword, CTermExpression> {
public:
  static constexpr int32_t Unresolved = 2147483647;
  // The index position in the access; -1 in a linear access.
  int32_t Dim = Unresolved;
  node_weak_ptr<CArrayAccessBase> Access;
  int32_t AccessId = -1;

  explicit CArrayAccessEndKeyword(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos);
  void setAccess(std::shared_ptr<CArrayAccessBase> access, int32_t dim);
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
};

// s.f: StructVar is the structure, Exp stands for the field's value.
class CStructAccess : public TNode<CStructAccess, CExpression> {
public:
  bool IsLValue = false;
  node_shared_ptr<CExpression> StructVar;
  node_shared_ptr<CExpression> Exp;
  std::string FieldName;

  explicit CStructAccess(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> structVar,
                 std::shared_ptr<CExpression> exp, std::string fieldName);

  template <class V> void members(V &v) {
    v(StructVar, "StructVar");
    v(Exp, "Exp", Member_Optional);
  }
  std::shared_ptr<CArrayAccessBase> getArrayAccess() const;
  // The innermost variable reference of a chain of accesses.
  std::shared_ptr<CVariableRef> getStructInnerVref() const;
};

} // namespace MatrixAST
