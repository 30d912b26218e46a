// The SSA pass: construction, orphan-phi removal, loop-end pi nodes and the
// move to representation 2; SSA removal; the pi-node pass that runs before
// the blocks exist.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "CodeGen/Basic/MatrixParserTokenBuilder.h"
#include "CodeGen/IR/Pass.h"

class CCompileContext;
class CReport;

namespace MatrixAST {
class CExpression;
class CStatement;
} // namespace MatrixAST

class CPassMakeSSA : public CPassFunc {
public:
  // Drops the phis whose value nothing reads.
  class CVisitor_RemoveOrphanPHI : public MatrixAST::CNodeModVisitor {
  public:
    explicit CVisitor_RemoveOrphanPHI(std::ostream &debug) : m_Debug(debug) {}
    void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  private:
    std::ostream &m_Debug;
  };

  // Adds the SSA links and the pseudo lines of phi and pi statements to the
  // report.
  class CVisitor_Report : public MatrixAST::CNodeModVisitor {
  public:
    explicit CVisitor_Report(std::shared_ptr<CReport> report) : m_Report(std::move(report)) {}
    void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;

  private:
    // The pseudo line of one phi or pi statement; moves its positions there.
    void addSpecialLine(MatrixAST::CStatement &stmt);

    enum class EStep { Start, Lines, Links };
    EStep m_Step = EStep::Start;
    std::shared_ptr<CReport> m_Report;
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
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};
