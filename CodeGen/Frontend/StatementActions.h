// Factories of the control statements that the grammar builds. Until the
// IR's own classes of these statements exist, they build one stand-in node
// class; the grammar and the passes use only the factories and the queries
// below, so the stand-in goes without touching them.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"

namespace MatrixAST {

// A control statement as parsed: conditions (or loop variable and range) in
// Exps, branch bodies in Blocks.
class CParsedCtrlStatement : public TNode<CParsedCtrlStatement, CCtrlFlowStatement> {
public:
  enum EKind : int32_t { Kind_If, Kind_While, Kind_For, Kind_Break, Kind_Continue, Kind_Return };
  EKind Kind = Kind_If;
  node_vector_shared_ptr<CExpression> Exps;
  node_vector_shared_ptr<CBlock> Blocks;
  // Position of each branch; for a for loop the position of its "=".
  std::vector<CPos> BranchPos;
  bool HasElse = false;

  explicit CParsedCtrlStatement(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, EKind kind);
  template <class V> void members(V &v) {
    v(Exps, "Exps");
    v(Blocks, "Blocks");
  }
  std::string getInfo() const override;
};

// A call whose callee is still a name: a user function or a built-in.
class CParsedFuncCall : public TNode<CParsedFuncCall, CFuncCall> {
public:
  explicit CParsedFuncCall(use_make_node t) : TNode(t) {}
};

// An indexed assignment target: the variable read (Use) and written (Def).
class CParsedArrayAccessLValue : public TNode<CParsedArrayAccessLValue, CArrayAccessBase> {
public:
  node_shared_ptr<CExpression> Use;
  node_shared_ptr<CExpression> Def;

  explicit CParsedArrayAccessLValue(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, EType type, std::shared_ptr<CExpression> use,
                 std::shared_ptr<CExpression> def);
  template <class V> void members(V &v) {
    v(Use, "Use");
    v(Def, "Def");
  }
  std::shared_ptr<CExpression> getUseExp() override { return Use; }
};

std::shared_ptr<CFuncCall> make_funccallgeneric(const CPos &pos, const std::string &name);
std::shared_ptr<CArrayAccessBase> make_arrayaccesslvalue(const CPos &pos,
                                                         CArrayAccessBase::EType type,
                                                         std::shared_ptr<CExpression> use,
                                                         std::shared_ptr<CExpression> def);
bool isFuncCallGeneric(const CNode *node);
// The loop variable and the range of a for statement; null for others.
CExpression *getForVar(CNode &stmt);
CExpression *getForRange(CNode &stmt);

// The condition of one switch case: the switch value equals the case value
// as a whole.
std::shared_ptr<CExpression> make_caseequal(const CPos &pos, std::shared_ptr<CExpression> value,
                                            std::shared_ptr<CExpression> caseValue);
// a || b
std::shared_ptr<CExpression> make_caseor(const CPos &pos, std::shared_ptr<CExpression> a,
                                         std::shared_ptr<CExpression> b);

std::shared_ptr<CStatement> make_ifstatement(const CPos &pos);
void addIf(CStatement &ifStmt, const CPos &pos, std::shared_ptr<CExpression> cond,
           std::shared_ptr<CBlock> block);
void addElse(CStatement &ifStmt, const CPos &pos, std::shared_ptr<CBlock> block);
std::shared_ptr<CStatement> make_whilestatement(const CPos &pos, std::shared_ptr<CExpression> cond,
                                                std::shared_ptr<CBlock> block);
// assignPos: where the loop variable is assigned (the "=").
std::shared_ptr<CStatement> make_forstatement(const CPos &pos, const CPos &assignPos,
                                              std::shared_ptr<CExpression> var,
                                              std::shared_ptr<CExpression> range,
                                              std::shared_ptr<CBlock> block);
std::shared_ptr<CStatement> make_breakstatement(const CPos &pos);
std::shared_ptr<CStatement> make_continuestatement(const CPos &pos);
std::shared_ptr<CStatement> make_returnstatement(const CPos &pos);

} // namespace MatrixAST
