// Nodes of single-assignment form: phi nodes join the definitions that reach
// a block; pi nodes give a value a new name where more is known about it.
#pragma once

#include "CodeGen/IR/MatrixASTCtrl.h"

namespace ScalarOperators {
class CBinaryOp;
}

namespace MatrixAST {

class CCtrlFlowEdge;
class CStructAccess;

// One definition of a variable and one use per incoming edge.
class CPhiExpression : public TNode<CPhiExpression, CExpression> {
public:
  node_shared_ptr<CVariableRef> Def;
  node_vector_shared_ptr<CVariableRef> Use;
  // Parallel to Use: the edge over which each use arrives.
  std::vector<node_weak_ptr<CCtrlFlowEdge>> UseEdge;

  explicit CPhiExpression(use_make_node t) : TNode(t) {}
  ~CPhiExpression() override { UseEdge.clear(); }
  void construct(const CPos &pos, std::shared_ptr<CVariableRef> def);

  // Removes a use together with its edge.
  void eraseUse(size_t index);

  template <class V> void members(V &v) {
    v(Def, "Def", Member_Optional);
    v(Use, "Use");
  }
};

class CPhiStatement : public TNode<CPhiStatement, CTermStatement> {
public:
  node_shared_ptr<CPhiExpression> Exp;

  explicit CPhiStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CVariableRef> def);

  template <class V> void members(V &v) { v(Exp, "Exp"); }
};

// Holds `x = pi(x)`; remembers which kind of pi it was made for.
class CPiStatement : public TNode<CPiStatement, CTermStatement> {
public:
  node_shared_ptr<CAssignExpression> Exp;
  std::string RightClassName;

  explicit CPiStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CAssignExpression> exp);

  std::string getInfo() const override { return CNode::getInfo() + "<" + RightClassName + ">"; }
  template <class V> void members(V &v) { v(Exp, "Exp"); }
};

// Tag of the pi variants whose fact also flows back to the refined value.
class CPiBackPropagationFlag {
public:
  virtual ~CPiBackPropagationFlag() = default;
};

class CPiExpression : public TNode<CPiExpression, CExpression> {
public:
  node_shared_ptr<CExpression> Exp;

  explicit CPiExpression(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp);

  template <class V> void members(V &v) { v(Exp, "Exp"); }
};

// The value at the end of a loop.
class CPiLoopEnd : public TNode<CPiLoopEnd, CPiExpression> {
public:
  node_weak_ptr<CLoopStatement> Loop;

  explicit CPiLoopEnd(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp,
                 std::shared_ptr<CLoopStatement> loop);
};

// The value of one structure element; the access must outlive the node.
class CPiSubElement : public TNode<CPiSubElement, CPiExpression> {
public:
  node_weak_ptr<CStructAccess> Access;

  explicit CPiSubElement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp,
                 std::shared_ptr<CStructAccess> access);

  std::string getElement() const;
  std::string getInfo() const override;
};

// The incoming values joined by a pi-phi node.
class CPiPhi : public TNode<CPiPhi, CExpression> {
public:
  node_vector_shared_ptr<CExpression> Use;

  explicit CPiPhi(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos) { CExpression::construct(pos, SideEffects_Unknown); }

  template <class V> void members(V &v) { v(Use, "Use"); }
};

// The value is an integer multiple of Modulo.
class CPiModulo : public TNode<CPiModulo, CPiExpression>, public CPiBackPropagationFlag {
public:
  node_shared_ptr<CExpression> Modulo;

  explicit CPiModulo(use_make_node t) : TNode(t) {}

  template <class V> void members(V &v) { v(Modulo, "Modulo", Member_Optional); }
};

// The value lies in Bound (an expression or an interval).
class CPiBoundExpression : public TNode<CPiBoundExpression, CPiExpression>,
                           public CPiBackPropagationFlag {
public:
  node_shared_ptr<CExpression> Bound;

  explicit CPiBoundExpression(use_make_node t) : TNode(t) {}

  template <class V> void members(V &v) { v(Bound, "Bound", Member_Optional); }
};

// Extent Dim of the value (-1: the whole size vector) relates to Size by
// Relation (LessEqual, GreaterEqual or Equal).
class CPiSize : public TNode<CPiSize, CPiExpression>, public CPiBackPropagationFlag {
public:
  node_shared_ptr<CExpression> Size;
  const ScalarOperators::CBinaryOp *Relation = nullptr;
  int32_t Dim = -1;

  explicit CPiSize(use_make_node t) : TNode(t) {}

  template <class V> void members(V &v) { v(Size, "Size", Member_Optional); }
};

// The value has this data type.
class CPiDataType : public TNode<CPiDataType, CPiExpression>, public CPiBackPropagationFlag {
public:
  CDataType DataType;

  explicit CPiDataType(use_make_node t) : TNode(t) {}
};

class CPiNoPropagation : public TNode<CPiNoPropagation, CPiExpression> {
public:
  SNoPropagation NoPropagation;

  explicit CPiNoPropagation(use_make_node t) : TNode(t) {}
};

class CPiLowPriority : public TNode<CPiLowPriority, CPiExpression> {
public:
  explicit CPiLowPriority(use_make_node t) : TNode(t) {}
};

// The next value above Exp (Next) or the previous one below it: a strict
// end of an interval.
class CPiRangePrevNext : public TNode<CPiRangePrevNext, CPiExpression> {
public:
  bool Next = false;

  explicit CPiRangePrevNext(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp, bool next);
};

} // namespace MatrixAST
