// Basic blocks and the control-flow edges between them.
#pragma once

#include <string>
#include <vector>

#include "CodeGen/IR/MatrixASTCtrl.h"

namespace MatrixAST {

class CBasicBlock;
class CCondStatement;

// Owned by its source block, names its target.
class CCtrlFlowEdge : public CNode {
public:
  enum EType : int32_t {
    EdgeType_Unknown = 0,
    EdgeType_TruePath = 1,
    EdgeType_FalsePath = 2,
    EdgeType_LoopBack = 3,
    EdgeType_ZeroLoop = 4,
  };

  // A set of kinds, one bit per kind.
  class CTypeSet {
  public:
    uint32_t Bits = 0;
    void insert(EType t) { Bits |= 1u << t; }
    void erase(EType t) { Bits &= ~(1u << t); }
    bool contains(EType t) const { return (Bits >> t) & 1u; }
    bool empty() const { return Bits == 0; }
    // The texts of the kinds in ascending order, joined by ",".
    std::string format() const;
  };

  node_weak_ptr<CBasicBlock> From;
  node_weak_ptr<CBasicBlock> To;
  CTypeSet Types;

  explicit CCtrlFlowEdge(use_make_node t) : CNode(t) {}
  void construct(const CPos &pos) {
    CNode::construct();
    Pos = pos;
  }

  void set(std::shared_ptr<CBasicBlock> from, std::shared_ptr<CBasicBlock> to);
  std::shared_ptr<CCondStatement> getCond() const;
  std::shared_ptr<CExpressionStatement> getZeroLoopStmt() const;
  std::shared_ptr<CLoopStatement> getLoopBackLoopStmt() const;

  static std::string Type2Str(EType t);
  std::string getInfo() const override;
};

class CBasicBlock : public TNode<CBasicBlock, CBlockBase> {
public:
  bool bSingleBB = false;
  bool bKeep = false;
  node_vector_shared_ptr<CCtrlFlowEdge> CFGNext;
  std::vector<node_weak_ptr<CCtrlFlowEdge>> CFGPrev;

  explicit CBasicBlock(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos) { CStatement::construct(pos); }

  template <class V> void members(V &v) { v(CFGNext, "CFGNext"); }

  static std::shared_ptr<CBasicBlock> make_bb(const CPos &pos, std::shared_ptr<CStatement> stmt);
  static std::shared_ptr<CBasicBlock> make_singlebb(std::shared_ptr<CStatement> stmt);
  static std::shared_ptr<CBasicBlock> make_singlebb(std::shared_ptr<CExpression> e);
  // The expression slot of the single statement.
  node_shared_ptr<CExpression> &refSingleExp();
  // A basic block's last statement, any other statement itself.
  static std::shared_ptr<CStatement> skip(std::shared_ptr<CStatement> s);

  std::vector<std::shared_ptr<CCtrlFlowEdge>> getCFGPrevEdge() const;
  std::vector<std::shared_ptr<CBasicBlock>> getCFGPrevBB() const;
  std::vector<std::shared_ptr<CBasicBlock>> getCFGNextBB() const;
  bool eraseCFGNext(std::shared_ptr<CCtrlFlowEdge> e);
  bool eraseCFGPrev(std::shared_ptr<CCtrlFlowEdge> e);
};

} // namespace MatrixAST
