// Tree consistency checker, run after every finished phase: one owner per
// node, parent and statement links, variable registration, SSA and phi
// links, parameter connections, control-flow edges, loop, break and access
// links, settled data types and scalar form after loop lowering. A shared
// node is a warning; every other violation is an internal assertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"

namespace CalcFormat {
class ICalcDataType_InPlace_Copy;
}

namespace MatrixAST {
class CFormat;
class CFunction;
class CTranslationUnit;
class CExpression;
class CVariable;
class CVariableRef;
class CStatement;
class CStructAccess;
class CPiStatement;
} // namespace MatrixAST

class CVisitor_Check : public MatrixAST::CNodeVisitor {
public:
  // The bits of CNode::CheckMarks. A run sets them and clears them all
  // when it ends: a mark kept in the node costs no lookup, and its cache
  // line is read for the checks anyway.
  static constexpr uint8_t Mark_Visited = 1;
  // Listed in the use set of the definition it names, as the definition's
  // check found: its own check needs no lookup in that set.
  static constexpr uint8_t Mark_InDefUses = 4;
  // An expression whose visit checked its bare format. The format itself
  // is left unmarked, so the end of the run does not touch it again; met a
  // second time, it is known by this mark on the holder it links to.
  static constexpr uint8_t Mark_HeldFormatChecked = 8;

  // The nodes from the start node down to the one being checked: a chain
  // of frames that live in the visits' own stack frames, so a step down
  // and back costs no container; the classes that the checks ask for are
  // answered without a scan.
  class SNodePath {
  public:
    // Filled by push(), each field only where it is read: a frame is made
    // per node visited.
    struct SFrame {
      MatrixAST::CNode *Node;
      // The class flags, set for a statement.
      uint32_t Flags;
      // The node's own link, read where the node keeps it (no copy, so no
      // count change): taken when the first child asks, or at once for a
      // statement; null until then.
      const std::weak_ptr<MatrixAST::CNode> *Self;
      // Self leads to the node: it is owned by a shared pointer. The node
      // stays alive while it is on the path, so this is asked once.
      bool Owned;
      SFrame *Up;
      // What the path answered before this frame came on it, kept by a
      // statement and an array access, the frames that change it.
      SFrame *UpStatement;
      MatrixAST::CNode *UpAccess;
    };

    bool empty() const { return !Top; }
    MatrixAST::CNode *back() const { return Top->Node; }
    // The statement is on the path. Only statements are asked for, and
    // rarely (a link that is not to the innermost one): the statements'
    // own chain is followed, so no node is marked on its way down.
    bool containsStatement(const MatrixAST::CNode *statement) const {
      for (const SFrame *f = Statement; f; f = f->UpStatement)
        if (f->Node == statement)
          return true;
      return false;
    }
    // True when some entry is a T; T is one of the classes the checks ask for.
    template <class T> bool containsClass() const;
    // The innermost array access on the path, or null.
    MatrixAST::CNode *innermostAccess() const { return Access; }
    // The link leads to the innermost statement on the path. Compared by
    // owner, it takes no reference: most links of expressions and formats
    // are answered so.
    template <class T> bool innermostStatementIs(const std::weak_ptr<T> &link) const {
      if (!Statement || !Statement->Owned)
        return false;
      const std::weak_ptr<MatrixAST::CNode> &s = *Statement->Self;
      return !link.owner_before(s) && !s.owner_before(link);
    }
    // The class flags of the innermost statement on the path; 0 without one.
    uint32_t innermostStatementFlags() const { return Statement ? Statement->Flags : 0; }
    // The frame below the innermost one: that of the node whose visit
    // reached it. Null for the start node.
    const SFrame *enclosingFrame() const { return Top->Up; }

    // The node's parent link leads to the innermost node on the path.
    // Compared by owner against that node's own link, taken once for all
    // its children: a lock per node would be an atomic update each.
    [[gnu::always_inline]] inline bool innermostIsParentOf(const MatrixAST::CNode *node);

    // The frame stays where it is until its pop; the node's mark says that
    // it is on the path.
    void push(SFrame &frame, MatrixAST::CNode *node, uint32_t classFlags);
    void pop(uint32_t classFlags);

  private:
    SFrame *Top = nullptr;
    SFrame *Statement = nullptr;
    MatrixAST::CNode *Access = nullptr;
    uint32_t StructAccesses = 0;
    uint32_t PiStatements = 0;
  };

  struct SContext {
    MatrixAST::CNode *Node = nullptr;
    SNodePath Path;
    // Inside a variable: its formats, initialiser and sub-elements.
    bool InVariable = false;
    std::shared_ptr<MatrixAST::CFunction> F;
  };

  static int CheckCount;

  // Gives the tables that runs share back to the heap: after the last run
  // of a compilation they would only add to the peak of the output phases.
  static void releaseSharedTables();

  SContext Context;

  CVisitor_Check();
  ~CVisitor_Check();
  CVisitor_Check(const CVisitor_Check &) = delete;
  CVisitor_Check &operator=(const CVisitor_Check &) = delete;

  void visit(MatrixAST::CNode *node, const char *member) override;

  // The positioned counts are kept by a run that prints them: that of a
  // unit with the debug level at 1 or more.
  uint64_t getStatements() const { return Statements; }
  uint64_t getStatementsPositioned() const { return StatementsPositioned; }
  uint64_t getExpressions() const { return Expressions; }
  uint64_t getExpressionsPositioned() const { return ExpressionsPositioned; }
  // The warnings of nodes met a second time.
  uint32_t getMetAgain() const { return MetAgain; }

private:
  // The nodes the walk has marked, whose marks it clears when the start
  // node's walk ends (by an error too): kept from run to run, so a run
  // allocates nothing once it has been grown.
  std::vector<MatrixAST::CNode *> &Visited;
  void clearMarks();
  // Clears the marks when the start node's walk ends: the tree may go
  // before the checker does.
  struct SMarksGuard {
    CVisitor_Check *Check;
    ~SMarksGuard() {
      if (Check)
        Check->clearMarks();
    }
  };
  // Definitions whose root is checked once the walk is over: those the
  // walk reached hang below the start node, only the others are followed up.
  std::vector<std::pair<MatrixAST::CNode *, MatrixAST::CNode *>> &PendingDefs;
  static std::vector<std::pair<MatrixAST::CNode *, MatrixAST::CNode *>> SharedPendingDefs;
  // A variable that references link to, with the answers that depend on
  // it alone. Most references of a unit name a few variables each: the
  // link is compared by owner with the entry's, not locked reference by
  // reference. The entries filled are emptied when the start node's walk
  // ends, so no freed node's memory is kept; the table itself is kept from
  // run to run, as most runs check one function and fill a few entries.
  struct SVariableEntry {
    std::weak_ptr<MatrixAST::CVariable> Owner;
    MatrixAST::CVariable *Var = nullptr;
    bool SubElement = false;
    // Its root was found to be the start node's.
    bool SameRoot = false;
  };
  static constexpr size_t VariableEntries = 256;
  std::vector<SVariableEntry> &Variables;
  // The slots of Variables filled since the start node's walk began.
  std::vector<uint32_t> &FilledVariables;
  static std::vector<SVariableEntry> SharedVariables;
  static std::vector<uint32_t> SharedFilledVariables;
  void clearVariables();
  // The entry of the reference's variable; null when the link is empty or
  // its variable gone.
  [[gnu::always_inline]] inline SVariableEntry *variableOf(const MatrixAST::CVariableRef *ref);
  // The same when the entry is empty or another variable's: fills it.
  [[gnu::noinline]] SVariableEntry *fillVariable(const MatrixAST::CVariableRef *ref);
  // The data-type calculator of the function being walked, made once per
  // function rather than once per expression.
  std::unique_ptr<CalcFormat::ICalcDataType_InPlace_Copy> Calc;
  // The function the walk was in before each function on the path.
  std::vector<std::shared_ptr<MatrixAST::CFunction>> SavedFunctions;
  static std::vector<MatrixAST::CNode *> SharedVisited;
  static bool Running;
  MatrixAST::CTranslationUnit *TU = nullptr;
  // Every node of the walk hangs below the start node, so they share its
  // root: found once, not once per reference.
  MatrixAST::CNode *Root = nullptr;
  // The node whose visit reached the one being checked: its parent, once
  // the parent link is checked. Null for the start node.
  MatrixAST::CNode *Enclosing = nullptr;
  // The class flags of Enclosing (0 without one), known since its visit.
  uint32_t EnclosingFlags = 0;
  // Those of the node being visited, for its children.
  uint32_t NodeFlags = 0;
  // The parameter whose rules ran last, and whether its connected one
  // (if any) has its order: read by the check of its reference.
  const MatrixAST::CNode *ConnectedParam = nullptr;
  bool ConnectedOrderMatches = true;
  bool CountPositions = false;
  uint64_t Statements = 0;
  uint64_t StatementsPositioned = 0;
  uint64_t Expressions = 0;
  uint64_t ExpressionsPositioned = 0;
  uint32_t MetAgain = 0;

  // The visit of the start node: the run's set-up around the node's visit.
  [[gnu::noinline]] void visitStart(MatrixAST::CNode *node);
  // The checks and walk of a node met for the first time, of the class
  // flags given. Outer: a node of the few classes that set what the walk
  // knows for the nodes below it (C_Outer), visited out of line.
  template <bool Start, bool Outer>
  [[gnu::always_inline]] inline void visitNode(MatrixAST::CNode *node, uint32_t flags);
  [[gnu::noinline]] void visitOuter(MatrixAST::CNode *node, uint32_t flags);
  // A node met a second time: a warning, not an assertion.
  [[gnu::noinline, gnu::cold]] void reportMetAgain(MatrixAST::CNode *node);
  // The rules of a format without size expression, which has no children,
  // met by the walk.
  void visitBareFormat(MatrixAST::CFormat *format);
  // The same for the bare format of the expression being visited, checked
  // in the walk's place for it.
  [[gnu::always_inline]] inline void visitHeldFormat(MatrixAST::CNode *holder,
                                                     MatrixAST::CFormat *format);
  // The same for a format met before or not linked to its holder.
  [[gnu::noinline, gnu::cold]] void
  visitHeldFormatAstray(MatrixAST::CNode *holder, MatrixAST::CFormat *format, bool parentLinked);
  template <bool Outer>
  [[gnu::always_inline]] inline void visitChildren(MatrixAST::CNode *node, uint32_t flags);
  // False when the node's children are not to be visited.
  template <bool Outer>
  [[gnu::always_inline]] inline bool checkNode(MatrixAST::CNode *node, uint32_t flags);
  // The checks of the classes few nodes are of, out of the common path.
  [[gnu::noinline]] void checkRare(MatrixAST::CNode *node, uint32_t flags);
  [[gnu::always_inline]] inline void checkExpression(MatrixAST::CNode *node, uint32_t flags);
  [[gnu::always_inline]] inline void checkDataType(MatrixAST::CNode *node);
  // The reference's data type was found right by the rule of a plain read
  // or of a definition; false when the full check is to run.
  [[gnu::always_inline]] inline bool matchesVariableType(MatrixAST::CVariableRef *ref);
  [[gnu::always_inline]] inline bool definesVariableType(MatrixAST::CVariableRef *ref);
  // The calculator for the function being walked.
  [[gnu::noinline]] void makeCalc();
  // The expression's data type differs from the one calculated.
  [[gnu::noinline, gnu::cold]] void reportDataType(MatrixAST::CExpression *e);
  [[gnu::always_inline]] inline void checkFormat(MatrixAST::CNode *node);
  [[gnu::noinline]] void checkSizePragma(MatrixAST::CFormat *format);
  [[gnu::always_inline]] inline void checkVariableRef(MatrixAST::CNode *node);
  // The reference is defined by a phi or a pi statement.
  bool isPhiOrPiRef(const MatrixAST::CVariableRef *ref) const;
  // The reference's variable is var, null when its link is empty or gone.
  void checkParameterRef(MatrixAST::CNode *ref, MatrixAST::CNode *param, MatrixAST::CVariable *var);
  void checkPhi(MatrixAST::CNode *node);
  void checkVariable(MatrixAST::CNode *node);
  void checkFunction(MatrixAST::CNode *node);
  void checkLoop(MatrixAST::CNode *node);
  void checkBasicBlock(MatrixAST::CNode *node);
  void checkParameter(MatrixAST::CNode *node);
  bool printsStatistics() const;
  void printStatistics() const;
  void checkPendingDefs();
  // The variable hangs below the same root as the walk's start node.
  bool sameRoot(MatrixAST::CNode *node);
  // The same for a node the walk has not reached, by its parent links.
  [[gnu::noinline]] bool climbsToRoot(MatrixAST::CNode *node);
};

// Follows the parent links up to the node without a live parent.
MatrixAST::CNode *getRootParent(MatrixAST::CNode *node);

// A statement on the path is the innermost one or lies above it.
template <> inline bool CVisitor_Check::SNodePath::containsClass<MatrixAST::CStatement>() const {
  return Statement != nullptr;
}
template <> inline bool CVisitor_Check::SNodePath::containsClass<MatrixAST::CStructAccess>() const {
  return StructAccesses != 0;
}
template <> inline bool CVisitor_Check::SNodePath::containsClass<MatrixAST::CPiStatement>() const {
  return PiStatements != 0;
}
