// Loop generation: every matrix statement becomes a nest of counted C loops
// over scalar elements, and the C-side variables are laid out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/Loops/LoopifySize.h"
#include "CodeGen/Loops/PassVarDimOrder.h"

namespace MatrixAST {
class CAssignExpression;
class CArrayAccess;
class CArrayAccessBase;
class CArrayAccessLValue;
class CBlock;
class CForStatement;
class CLambdaOutLoopBlock;
class COperator;
class CSize;
class CStatement;
} // namespace MatrixAST

class CPassLoopify : public CPass {
public:
  // Every node that existed before loop generation must have been visited
  // by it, else some construct was silently left in matrix form.
  class CVisitor_CheckCoverage : public MatrixAST::CNodeVisitor {
  public:
    int32_t StartId = 0;

    // Records a visit of the node with this id; ids from StartId on are
    // nodes made by loop generation itself, which need none.
    void mark(int32_t id) {
      if (id < 0 || id >= StartId)
        return;
      if (Seen.size() < size_t(StartId))
        Seen.resize(size_t(StartId));
      Seen[size_t(id)] = true;
    }
    void visit(MatrixAST::CNode *node, const char *memberName) override;

  private:
    // Indexed by node id: ids are dense, so a bit per node beats a hash map
    // on the pass's hottest path.
    std::vector<bool> Seen;
  };

  class CVisitor_Loopify : public MatrixAST::CNodeModVisitor, public CLoopifySize {
  public:
    struct SContext {
      std::shared_ptr<MatrixAST::CFunction> CurFunction;
      // Zero-based index of the element being computed, one size_t
      // expression per dimension; empty for whole values.
      exp_list DimSize;
      // Receives what must run before the statement's loop nest.
      std::shared_ptr<MatrixAST::CLambdaOutLoopBlock> OutLoopBlock;
      size_var_map SizeVars;
      bool InSize = false;
    };

    SContext Context;
    CVisitor_CheckCoverage CheckCoverage;
    // Per source loop being lowered: its iterator index list, one entry per
    // dimension of the range (the first is 1: the iterator takes a whole
    // column).
    std::map<const MatrixAST::CForStatement *, exp_list> IterIdx;
    // Per element index the statement's loops split into tiles: the operator
    // they were split for and the outer and inner loop indices.
    struct STileIdx {
      const MatrixAST::COperator *Node;
      exp_ptr Outer, Inner;
    };
    std::map<const MatrixAST::CExpression *, STileIdx> TileIdx;
    // The assignment of the statement being lowered whose element loop would
    // read elements it already overwrote.
    std::shared_ptr<MatrixAST::CAssignExpression> ReadWriteConflict;

    // `startId`: the node counter when loop generation begins.
    explicit CVisitor_Loopify(int32_t startId);

    void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;

    // ILoopifyCallback
    std::shared_ptr<MatrixAST::CFunction> getCurFunction() override;
    exp_ptr Loopify(const exp_list &indices, exp_ptr e) override;
    using CLoopifySize::Index2Subscription;
    using CLoopifySize::LoopifySize;
    using CLoopifySize::Subscription2Index;
    bool CanUnroll(int64_t iterations, exp_ptr e) override;
    bool TileIndex(const MatrixAST::COperator *node, const exp_ptr &index, exp_ptr &outer,
                   exp_ptr &inner) override;

  protected:
    size_var_map &getSizeVars() override { return Context.SizeVars; }
    bool &getInSize() override { return Context.InSize; }
    void preserveContext(const std::function<void()> &f) override;
    void loopifyScalar(exp_ptr &e) override;

  private:
    // Visits a slot with DimSize set to `idx` (the rest of the context kept).
    template <class S> void visitWith(S &slot, const exp_list &idx, const char *member);
    void countSubtree(MatrixAST::CNode *node);

    bool visitStatement(std::shared_ptr<MatrixAST::CNode> &node);
    void visitLoopStatement(std::shared_ptr<MatrixAST::CNode> &node,
                            std::shared_ptr<MatrixAST::CStatement> stmt);
    void visitAssign(std::shared_ptr<MatrixAST::CAssignExpression> a);
    // Computes the right side of the lowered assignment `a` into a temporary
    // first, in a copy of its loop nest `nest` placed before it in `block`.
    void assignThroughTemporary(std::shared_ptr<MatrixAST::CAssignExpression> a,
                                std::shared_ptr<MatrixAST::CStatement> nest,
                                std::shared_ptr<MatrixAST::CBlock> block, const exp_list &dims,
                                const MatrixAST::CSize &shape);
    void visitFor(std::shared_ptr<MatrixAST::CNode> &node,
                  std::shared_ptr<MatrixAST::CForStatement> f);
    void visitBlock(std::shared_ptr<MatrixAST::CBlock> b);

    void visitExpression(std::shared_ptr<MatrixAST::CNode> &node);
    void visitOperator(std::shared_ptr<MatrixAST::CNode> &node,
                       std::shared_ptr<MatrixAST::COperator> op);
    void visitMatrixData(std::shared_ptr<MatrixAST::CNode> &node);
    void visitArrayRead(std::shared_ptr<MatrixAST::CNode> &node,
                        std::shared_ptr<MatrixAST::CArrayAccess> a);
    void visitArrayWrite(std::shared_ptr<MatrixAST::CArrayAccessLValue> a);
    void lowerSubscripts(MatrixAST::CArrayAccessBase &a, const exp_list &dims);
    // The indices into the vector (or 1x1) subscript sub of the element at dims of
    // target, when sub has another number of dimensions; others keep dims.
    exp_list linearSubscript(const exp_list &dims, exp_ptr target, exp_ptr sub);
    // A zero-based linear subscript held in an "idx" variable when it is
    // complex; `hold` then takes its assignment.
    exp_ptr linearIndex(exp_ptr sub, std::shared_ptr<MatrixAST::CStatement> &hold,
                        const MatrixAST::CPos &pos);
    // Puts the held assignment of an index before the access in `wrap`, the
    // slot of the access, which a lambda then takes.
    void holdIndex(std::shared_ptr<MatrixAST::CStatement> hold,
                   std::shared_ptr<MatrixAST::CNode> &wrap, const MatrixAST::CPos &pos);
  };

  explicit CPassLoopify(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

private:
  CCompileContext &Ctx;
};
