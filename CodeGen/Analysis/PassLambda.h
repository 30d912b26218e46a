// Statement expressions leave their enclosing expressions before C output:
// their statements move before or after the statement that holds them;
// short-circuit operators whose right operand has statements with side
// effects become if statements first; statements hoisted out of a branch
// condition move into a new function that returns the condition's value.
#pragma once

#include <memory>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/IR/Pass.h"

namespace MatrixAST {
class CBlock;
class CExpression;
class CFunction;
} // namespace MatrixAST

class CPassLambda : public CPass {
public:
  // The nodes on the walk's way to a statement expression, taken before
  // the walks; a node older than that and off every way holds none.
  struct SLambdaPaths;

  class CVisitor_StmtExp : public MatrixAST::CNodeModVisitor {
  public:
    // The blocks that take the statements hoisted out of one statement,
    // made when the first one comes: most statements hoist nothing. They
    // get the node ids they would have had if made at once (see open()).
    struct SFrame {
      MatrixAST::CPos Pos;
      int32_t FirstId = 0;
      std::shared_ptr<MatrixAST::CBlock> Pre;
      std::shared_ptr<MatrixAST::CBlock> Post;
      static SFrame open(const MatrixAST::CPos &pos);
      MatrixAST::CBlock &pre();
      MatrixAST::CBlock &post();
    };
    struct SContext {
      SFrame *Frame = nullptr;
      bool *Removed = nullptr;
    };

    SContext Context;
    std::shared_ptr<MatrixAST::CFunction> Function;
    bool Late = false;
    // Where set, subtrees without a statement expression are passed over.
    const SLambdaPaths *Paths = nullptr;

    CVisitor_StmtExp(std::shared_ptr<MatrixAST::CFunction> function, bool late)
        : Function(std::move(function)), Late(late) {}
    void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
    // Moves the block into a new function whose result is the condition;
    // returns the call that replaces the condition.
    std::shared_ptr<MatrixAST::CExpression> doExlining(std::shared_ptr<MatrixAST::CExpression> cond,
                                                       std::shared_ptr<MatrixAST::CBlock> block);

  private:
    void visitLambda(std::shared_ptr<MatrixAST::CNode> &node);
  };

  class CVisitor_StmtExp_ShortCircuit : public MatrixAST::CNodeModVisitor {
  public:
    std::shared_ptr<MatrixAST::CFunction> Function;
    // As for CVisitor_StmtExp.
    const SLambdaPaths *Paths = nullptr;

    // Formats end its walk: one without size expression is not even visited.
    explicit CVisitor_StmtExp_ShortCircuit(std::shared_ptr<MatrixAST::CFunction> function)
        : Function(std::move(function)) {
      SkipBareFormats = true;
    }
    void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  };

  bool DoStmtExp = true;
  bool DoShortCircuit = true;
  // Set where the caller knows that no expression of the unit holds a
  // statement (neither a statement expression nor a call through a
  // handle): the search for statement expressions then passes expressions
  // by and only counts the statements.
  bool StatementsOutsideExpressions = false;

  CPassLambda(bool doStmtExp = true, bool doShortCircuit = true)
      : DoStmtExp(doStmtExp), DoShortCircuit(doShortCircuit) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
  // After start: no function held a statement expression, so the tree is
  // as it was (only node ids were taken).
  bool leftTreeAlone() const { return m_LeftTreeAlone; }

private:
  bool m_LeftTreeAlone = true;
};
