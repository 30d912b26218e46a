// Node classes that only the grammars create. Those marked with
// CParseNodeFlag live only until the end of the parser pass, which replaces
// each of them; the others stay in the tree.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/NodeAllocator.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"

namespace MatrixAST {

// The format node of an expression that holds no size expression, as the
// grammar makes them all: a walk that converts parsed names passes it by.
inline bool holdsNoParsedName(CNode *node) {
  auto *f = node_kind_cast<CFormat>(node);
  return f && !f->Size.Exp;
}

// A statement below which name resolution made no call and met no "end" or
// ":" index: the later walks of the parser pass, which act on those only,
// pass it by.
inline bool holdsNoCallOrKeyword(CNode *node) {
  auto *s = node_kind_cast<CStatement>(node);
  return s && s->NoCallsOrKeywords;
}

// A real literal as the grammar makes it: a matrix over one constant,
// neither of whose formats holds a size expression. It holds no name, end or
// colon, so the walks of the parser pass pass it by.
inline bool isRealLiteral(CNode *node) {
  auto *m = dyn_cast<CMatrix>(node);
  return m && dyn_cast<CConstantReal>(m->Data.get());
}

// The class numbers of the classes the parser's walks test for most often,
// taken once: a typeid comparison compares the classes' names whenever they
// differ. A class that got no number (0) is matched by no node.
struct SParsedClasses {
  uint8_t Operator = detail::nodeClassIndex<COperator>();
  uint8_t Matrix = detail::nodeClassIndex<CMatrix>();
  uint8_t Assign = detail::nodeClassIndex<CAssignExpression>();
  uint8_t AssignStatement = detail::nodeClassIndex<CAssignStatement>();
  uint8_t Block = detail::nodeClassIndex<CBlock>();
  uint8_t Vector;
  uint8_t Name;
  uint8_t Double = detail::nodeClassIndex<CConstantDouble>();

  SParsedClasses();
  static const SParsedClasses &get() {
    static const SParsedClasses classes;
    return classes;
  }
};
// The node is of exactly the class of that number.
inline bool isClass(const CNode *n, uint8_t number) {
  return number != 0 && n->ClassIndex == number;
}

// Hands the children of the most frequent expression classes (operators,
// assignments, literal matrices) to the walk without their format. No format
// holds a size expression during the parser pass (sizes are computed only
// once the calls are bound), so a format is passed by unread: this spares a
// cache miss per expression in each walk over a large file. Sanitizer builds
// check that it is bare. False for any other class, which the caller then
// visits whole.
namespace detail {
inline void checkBareFormat(const CExpression &e) {
#if !ZQV_NODE_POOL
  QTV_ASSERT_NODE(!e.Format || !e.Format->Size.Exp, &e);
#else
  (void)e;
#endif
}
// The first lines of a node and of its reference counts.
inline void prefetchNode(const CNode *n) { prefetchBytes(nodeBlockOf(n), 128); }
template <class V, class S> void visitChild(V &v, S &slot, const char *member) {
  if constexpr (std::is_base_of<CNodeModVisitor, V>::value)
    v.visit_any(slot, member);
  else
    v.visit_any(slot.get(), member);
}
} // namespace detail

template <class V> bool visitChildrenPastFormat(V &v, CNode *node) {
  const SParsedClasses &is = SParsedClasses::get();
  if (isClass(node, is.Operator)) {
    auto &op = static_cast<COperator &>(*node);
    detail::checkBareFormat(op);
    // The operands are visited in turn: the later ones load meanwhile.
    for (auto &c : op.Child)
      detail::prefetchNode(c.get());
    for (auto &c : op.Child)
      detail::visitChild(v, c, "Child");
    for (auto &p : op.OpParam)
      detail::visitChild(v, p, "OpParam");
    return true;
  }
  if (isClass(node, is.Assign)) {
    auto &a = static_cast<CAssignExpression &>(*node);
    detail::checkBareFormat(a);
    detail::prefetchNode(a.Right.get());
    detail::visitChild(v, a.Left, "Left");
    detail::visitChild(v, a.Right, "Right");
    return true;
  }
  if (isClass(node, is.Matrix)) {
    auto &m = static_cast<CMatrix &>(*node);
    detail::checkBareFormat(m);
    detail::visitChild(v, m.Data, "Data");
    return true;
  }
  return false;
}

// Visits a block's variables, then its statements as the member walk does,
// while asking for the statements ahead and, once they are near, for their
// assignment's sides: a walk over a large file otherwise waits for memory
// at every node it reaches first. False for a node that is no plain block.
namespace detail {
inline void prefetchAssignment(const CStatement *s, int depth) {
  if (!isClass(s, SParsedClasses::get().AssignStatement))
    return;
  const CAssignExpression *a = static_cast<const CAssignStatement *>(s)->Exp.get();
  if (!a)
    return;
  if (depth == 1) {
    prefetchNode(a);
    return;
  }
  prefetchNode(a->Left.get());
  prefetchNode(a->Right.get());
}
} // namespace detail

template <class V> bool visitBlockAhead(V &v, CNode *node) {
  if (!isClass(node, SParsedClasses::get().Block))
    return false;
  auto &b = static_cast<CBlock &>(*node);
  detail::visitChild(v, b.Variables, "Variables");
  constexpr int Far = 8, Near = 4, Nearest = 2;
  auto far = b.Statements.begin(), near = far, nearest = far;
  auto advance = [&](auto &it, int steps) {
    for (int i = 0; i < steps && it != b.Statements.end(); ++i)
      ++it;
  };
  advance(far, Far);
  advance(near, Near);
  advance(nearest, Nearest);
  for (auto it = b.Statements.begin(); it != b.Statements.end(); ++it) {
    if (far != b.Statements.end()) {
      detail::prefetchNode(far->get());
      ++far;
    }
    if (near != b.Statements.end()) {
      detail::prefetchAssignment(near->get(), 1);
      ++near;
    }
    if (nearest != b.Statements.end()) {
      detail::prefetchAssignment(nearest->get(), 2);
      ++nearest;
    }
    detail::visitChild(v, *it, "Statements");
  }
  return true;
}

// Construction of the parse-only expressions below: they share one bare
// format, which nothing sets while they exist.
void constructParseExpression(CExpression &e, const CPos &pos, ESideEffects effects);

namespace detail {
// The fields of a name, to size its room below.
struct SIdentifierLayout : CTermExpression, CParseNodeFlag {
  std::string Name;
  bool IsConstant;
  bool IsLValue;
};
// The same for bracket lists and ranges.
struct SVectorLayout : CExpression, CParseNodeFlag {
  node_vector_shared_ptr<CExpression> ExpVec;
  int32_t EType;
};
struct SRangeLayout : CExpression, CParseNodeFlag {
  node_shared_ptr<CExpression> First;
  node_shared_ptr<CExpression> Second;
};
// Room that brings a parse node of layout L to the size of the node R that
// replaces it (see CExpressionIdentifier).
template <class L, class R> constexpr size_t roomFor() {
  return sizeof(R) > sizeof(L) ? sizeof(R) - sizeof(L) : 1;
}
} // namespace detail

class CExpressionIdentifier : public CTermExpression, public CParseNodeFlag {
public:
  std::string Name;
  bool IsConstant = false;
  bool IsLValue = false;
  // Room up to the size of the variable reference that replaces the name:
  // node memory is kept per block size, so the block a name frees serves
  // the next reference instead of staying unused beside fresh memory.
  unsigned char Room[sizeof(CVariableRef) > sizeof(detail::SIdentifierLayout)
                         ? sizeof(CVariableRef) - sizeof(detail::SIdentifierLayout)
                         : 1];

  explicit CExpressionIdentifier(use_make_node t) : CTermExpression(t) {}
  // The grammar hands each name over: taken without a copy between.
  void construct(const CPos &pos, std::string &&name, bool isConstant);
  void construct(const CPos &pos, const std::string &name, bool isConstant);
  std::string getInfo() const override { return getClassName() + "<" + Name + ">"; }
  MATRIXAST_CLONE(CExpressionIdentifier)
};

class CExpressionString : public CTermExpression, public CParseNodeFlag {
public:
  std::string Text;

  explicit CExpressionString(use_make_node t) : CTermExpression(t) {}
  void construct(const CPos &pos, std::string text);
  std::string getInfo() const override { return getClassName() + "<" + Text + ">"; }
  MATRIXAST_CLONE(CExpressionString)

  // A 1 x n character row, one constant per byte. MATLAB's '' is 0 x 0
  // (emptySquare), so it concatenates and sizes as [] does; Scilab's stays
  // 1 x 0.
  static std::shared_ptr<CMatrixData> makeCharVector(const CPos &pos, const std::string &text,
                                                     bool emptySquare = false);
};

class CExpressionVector : public CExpression, public CParseNodeFlag {
public:
  enum EVecType : int32_t {
    Type_Column = 0, // bracket list; the elements are rows
    Type_Cell = 1,   // brace list; the elements are rows
    Type_Row = 2,    // the elements of one row
  };

  node_vector_shared_ptr<CExpression> ExpVec;
  EVecType EType = Type_Column;
  // Room up to the size of the concatenation that replaces the list, as a
  // name has room for its reference.
  unsigned char Room[detail::roomFor<detail::SVectorLayout, COperator>()];

  explicit CExpressionVector(use_make_node t) : CExpression(t) {}
  // Takes the elements over; the list keeps its room for its owner to reuse.
  void construct(const CPos &pos, EVecType kind, std::vector<std::shared_ptr<CExpression>> &&v);
  std::string getInfo() const override;
  MATRIXAST_CLONE(CExpressionVector)
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

class CArrayFuncExpression : public CExpression, public CParseNodeFlag {
public:
  node_shared_ptr<CExpression> Exp;
  node_vector_shared_ptr<CExpression> Parameter;
  bool IsLValue = false;
  bool IsCell = false;

  explicit CArrayFuncExpression(use_make_node t) : CExpression(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> first = nullptr);
  MATRIXAST_CLONE(CArrayFuncExpression)
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

class CRangeExpression : public CExpression, public CParseNodeFlag {
public:
  node_shared_ptr<CExpression> First;
  node_shared_ptr<CExpression> Second;
  // Room up to the size of the colon vector that replaces the range.
  unsigned char Room[detail::roomFor<detail::SRangeLayout, CColonVector>()];

  explicit CRangeExpression(use_make_node t) : CExpression(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> first,
                 std::shared_ptr<CExpression> second);
  MATRIXAST_CLONE(CRangeExpression)
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

// A bare ":" in an index: the whole dimension.
class CRangeExpressionInfinite : public CExpression {
public:
  explicit CRangeExpressionInfinite(use_make_node t) : CExpression(t) {}
  void construct(const CPos &pos) { CExpression::construct(pos, SideEffects_Unknown); }
  MATRIXAST_CLONE(CRangeExpressionInfinite)
};

// "global a b" and "clear a b": the listed names.
class CGlobalStatement : public CTermStatement {
public:
  node_vector_shared_ptr<CExpression> VarList;

  explicit CGlobalStatement(use_make_node t) : CTermStatement(t) {}
  void construct(const CPos &pos, const std::vector<std::shared_ptr<CExpression>> &list);
  MATRIXAST_CLONE(CGlobalStatement)
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

// switch/case/otherwise until it becomes a chain of if branches. Entry i of
// CaseExps and CaseStmts belong to the i-th case. Otherwise is no member
// slot: the owner bookkeeping and accept leave it alone, and clone copies it
// by hand, as each copy is converted on its own.
class CSwitchStatement : public CStatement, public CParseNodeFlag {
public:
  node_shared_ptr<CExpression> SwitchExp;
  node_vector_shared_ptr<CExpression> CaseExps;
  node_vector_shared_ptr<CBlock> CaseStmts;
  std::shared_ptr<CBlock> Otherwise;

  explicit CSwitchStatement(use_make_node t) : CStatement(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> switchExp);
  void addCase(std::shared_ptr<CExpression> exp, std::shared_ptr<CBlock> block);
  std::shared_ptr<CNode> clone(SCloneInfo &info) override;
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

// A "function" definition until the parser pass registers the function it
// holds. The parameter lists are slots that accept does not visit, so a
// clone shares them with its source.
class CFunctionStatement : public CStatement, public CParseNodeFlag {
public:
  node_shared_ptr<CFunction> Function;
  std::string Name;
  node_vector_shared_ptr<CExpressionIdentifier> InParams;
  node_vector_shared_ptr<CExpressionIdentifier> OutParams;

  explicit CFunctionStatement(use_make_node t) : CStatement(t) {}
  void construct(ELanguage language, const CPos &pos, std::string name);
  MATRIXAST_CLONE(CFunctionStatement)
  void memberlist_changeContainingClass(CNode *owner) override;
  void memberlist_checkContainingClass(CNode *owner) override;
  void accept(CNodeVisitor *v) override;
  void accept(CNodeModVisitor *v) override;
};

} // namespace MatrixAST
