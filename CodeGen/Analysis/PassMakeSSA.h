// The SSA pass: construction, orphan-phi removal, loop-end pi nodes and the
// move to representation 2; SSA removal; the pi-node pass that runs before
// the blocks exist.
#pragma once

#include <iosfwd>
#include <memory>
#include <set>
#include <vector>

#include "CodeGen/Basic/MatrixParserTokenBuilder.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/Pass.h"

class CCompileContext;
class CReport;

namespace MatrixAST {
class COperator;
class CPiExpression;
} // namespace MatrixAST

class CPassMakeSSA : public CPassFunc {
public:
  // Drops the phis whose value nothing reads from the lists of their blocks;
  // it replaces no node, so the read-only walk does. Phis lie outside
  // expressions: formats are passed over.
  class CVisitor_RemoveOrphanPHI : public MatrixAST::CNodeVisitor {
  public:
    explicit CVisitor_RemoveOrphanPHI(std::ostream &debug) : m_Debug(debug) {
      SkipBareFormats = true;
    }
    void visit(MatrixAST::CNode *node, const char *member) override;
    // Phis dropped so far.
    size_t Removed = 0;

  private:
    std::ostream &m_Debug;
  };

  // Adds the SSA links and the pseudo lines of phi and pi statements to the
  // report.
  // Reads the tree only, and nothing in a format without size expression.
  class CVisitor_Report : public MatrixAST::CNodeVisitor {
  public:
    explicit CVisitor_Report(std::shared_ptr<CReport> report) : m_Report(std::move(report)) {
      SkipBareFormats = true;
    }
    void visit(MatrixAST::CNode *node, const char *member) override;

  private:
    // The pseudo line of one phi or pi statement; moves its positions there.
    void addSpecialLine(MatrixAST::CStatement &stmt);

    bool m_Walking = false;
    std::shared_ptr<CReport> m_Report;
    std::vector<MatrixAST::CStatement *> m_Special;
    std::vector<std::pair<MatrixAST::CVariableRef *, MatrixAST::CVariableRef *>> m_Links;
  };

  // Writes the nodes of one pseudo statement into a report line and moves
  // each node's position onto the text it got.
  class CVisitor_FormatSpecialLine : public MatrixAST::CNodeVisitor {
  public:
    explicit CVisitor_FormatSpecialLine(CMatrixParserTokenBuilder &builder) : m_Builder(builder) {}
    void visit(MatrixAST::CNode *node, const char *member) override;

  private:
    void visitList(const std::vector<MatrixAST::CNode *> &nodes);

    CMatrixParserTokenBuilder &m_Builder;
  };

  // Where the pseudo line of the statement at index p of a statement
  // sequence goes: the line and the sub-index asked for.
  struct SSpecialLinePlace {
    uint64_t Line = 0;
    int32_t Idx = 0;
  };
  static SSpecialLinePlace
  placeSpecialLine(const std::vector<std::shared_ptr<MatrixAST::CStatement>> &seq, size_t p,
                   uint64_t blockLine);

  CPassMakeSSA(CCompileContext &ctx, bool reportLines, bool piLoopEnd);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
  // A pi statement after each loop for every definition inside it that is
  // read after it.
  void addPiLoopEnd(std::shared_ptr<MatrixAST::CFunction> func);

  static void RemoveOrphanPhi(std::shared_ptr<MatrixAST::CNode> node);
  static bool isPseudoStmt(std::shared_ptr<MatrixAST::CStatement> stmt);
  static bool isPseudoExp(std::shared_ptr<MatrixAST::CExpression> exp);

private:
  CCompileContext &m_Context;
  bool m_ReportLines;
  bool m_PiLoopEnd;
};

// Pi statements from conditions and pragmas, before the blocks exist.
class CPassMakeSSA_PiNodes : public CPassFunc {
public:
  // Turns the facts of branch, loop and assertion conditions and of the
  // barrier pragmas into pi statements. It replaces no node, only adds
  // statements to blocks: the read-only walk does.
  class CVisitor_PiRange : public MatrixAST::CNodeVisitor {
  public:
    // Where the pi statements of one condition go, and how much of the
    // condition they capture.
    struct SInsertLocation {
      MatrixAST::CBlockBase *Block = nullptr;
      MatrixAST::EInsertPos Position = MatrixAST::Begin;
      MatrixAST::CStatement *Statement = nullptr;
      // Size and data-type refinements made for this condition.
      int32_t Count = 0;
      // Conjunction terms of the condition.
      int32_t Terms = 1;
    };

    // A format without size expression holds no condition: passed by unread.
    CVisitor_PiRange(CCompileContext &ctx, std::shared_ptr<MatrixAST::CFunction> func)
        : m_Context(ctx), m_Function(std::move(func)) {
      SkipBareFormats = true;
    }
    void visit(MatrixAST::CNode *node, const char *member) override;

    void analyzeCondition(SInsertLocation &loc, std::shared_ptr<MatrixAST::CExpression> c);
    void analyzeCompare(SInsertLocation &loc, std::shared_ptr<MatrixAST::COperator> op);
    void analyzeCompare(SInsertLocation &loc, std::shared_ptr<MatrixAST::COperator> op,
                        std::shared_ptr<MatrixAST::CVariable> v);
    void analyzeDataTypeCheck(SInsertLocation &loc, std::shared_ptr<MatrixAST::COperator> op,
                              CDataType type);
    static MatrixAST::CVariableRef *checkVar(MatrixAST::plain_ptr<MatrixAST::CExpression> e,
                                             MatrixAST::plain_ptr<MatrixAST::CVariable> v);
    static bool hasVref(std::shared_ptr<MatrixAST::CExpression> within,
                        std::shared_ptr<MatrixAST::CExpression> ref);
    void insertPiStmt(SInsertLocation &loc, std::shared_ptr<MatrixAST::CPiExpression> pi,
                      std::shared_ptr<MatrixAST::CVariable> var, MatrixAST::CPos const &pos);
    void insertPiStmt(SInsertLocation &loc, std::shared_ptr<MatrixAST::CPiExpression> pi,
                      std::shared_ptr<MatrixAST::CVariableRef> ref);

  private:
    // The size case: true when it made its pi statement.
    bool analyzeSize(SInsertLocation &loc, MatrixAST::COperator &op);
    // a || b: nothing, unless it is the frontend's form of a & b.
    void analyzeDisjunction(SInsertLocation &loc, MatrixAST::COperator &op);

    [[maybe_unused]] CCompileContext &m_Context;
    std::shared_ptr<MatrixAST::CFunction> m_Function;
  };

  // Collects the expressions of a comparison that stand for one variable:
  // its references and the array accesses based on them.
  class CVisitor_PiNodes_CheckCompare : public MatrixAST::CNodeVisitor {
  public:
    // Formats end its walk: one without size expression is not even visited.
    explicit CVisitor_PiNodes_CheckCompare(MatrixAST::CVariable *var) : m_Var(var) {
      SkipBareFormats = true;
    }
    void visit(MatrixAST::CNode *node, const char *member) override;

    std::set<MatrixAST::CExpression *, MatrixAST::compare_node_by_id_less> Found;
    // One of them reads only part of the array.
    bool Partial = false;

  private:
    MatrixAST::CVariable *m_Var;
  };

  explicit CPassMakeSSA_PiNodes(CCompileContext &ctx);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
  void addPiRange(std::shared_ptr<MatrixAST::CFunction> func);

private:
  CCompileContext &m_Context;
};

// Leaves SSA form: phi and pi statements and every SSA link go; functions
// return from representation 2 to 1.
class CVisitor_RemoveSSA : public MatrixAST::CNodeModVisitor {
public:
  // Whether the walk met a statement expression: a tree without one keeps
  // its blocks out of its expressions, which a later walk for blocks may
  // pass by.
  bool MetLambda = false;
  // Whether it met a decision or the setting of one: a tree without one
  // needs no walk to put in their values.
  bool MetDecision = false;
  // Whether it met a setting of a function's files (isFileSetting): a tree
  // without one needs no walk to read them.
  bool MetFileSetting = false;

  // A format without size expression holds no reference: not visited.
  CVisitor_RemoveSSA() { SkipBareFormats = true; }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};
