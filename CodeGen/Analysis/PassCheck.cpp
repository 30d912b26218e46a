#include "CodeGen/Analysis/PassCheck.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <type_traits>

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/Visitor_ConstPropagation.h"

using namespace MatrixAST;

int CVisitor_Check::CheckCount = 0;

//---------------------------------------------------------- class flags

namespace {

// The classes the checks tell apart, computed once per dynamic class.
constexpr uint32_t C_TranslationUnit = 1u << 0;
constexpr uint32_t C_VariableRef = 1u << 1;
constexpr uint32_t C_Parameter = 1u << 2;
constexpr uint32_t C_Phi = 1u << 3;
constexpr uint32_t C_Variable = 1u << 4;
constexpr uint32_t C_Function = 1u << 5;
constexpr uint32_t C_Loop = 1u << 6;
constexpr uint32_t C_Break = 1u << 7;
constexpr uint32_t C_BasicBlock = 1u << 8;
constexpr uint32_t C_EndKeyword = 1u << 9;
constexpr uint32_t C_AccessLValue = 1u << 10;
constexpr uint32_t C_StructAccess = 1u << 11;
constexpr uint32_t C_PiStatement = 1u << 12;
constexpr uint32_t C_CTypeOrCast = 1u << 13;
constexpr uint32_t C_AccessBase = 1u << 14;
constexpr uint32_t C_VariableContainer = 1u << 15;
constexpr uint32_t C_FuncCall = 1u << 16;
constexpr uint32_t C_AssignExpression = 1u << 17;
constexpr uint32_t C_Statement = 1u << 18;
constexpr uint32_t C_Expression = 1u << 19;
constexpr uint32_t C_Format = 1u << 20;
constexpr uint32_t C_PhiStatement = 1u << 21;
constexpr uint32_t C_ParameterStatement = 1u << 22;
// A term whose data type is its own: the calculator only asks it to be a
// valid one. Terms of the classes it reads otherwise (references, special
// constants, loop references) and those assigned to are not.
constexpr uint32_t C_PlainTerm = 1u << 23;
// The classes whose entries the path keeps track of.
constexpr uint32_t C_PathClasses = C_Statement | C_StructAccess | C_PiStatement | C_AccessBase;
// The classes checked after references, none of them frequent: most nodes
// pass them over with one test.
// The classes whose visit changes what the walk knows for the nodes below
// (the unit, the function, being inside a variable): few nodes, visited out
// of line, so that the others neither save nor restore it.
constexpr uint32_t C_Outer = C_TranslationUnit | C_Function | C_Variable;
constexpr uint32_t C_Rare = C_Phi | C_Variable | C_Function | C_Loop | C_Break | C_BasicBlock |
                            C_EndKeyword | C_AccessLValue | C_StructAccess | C_Parameter;

uint32_t classify(const CNode *n) {
  uint32_t f = 0;
  auto is = [n](auto *tag) { return dynamic_cast<decltype(tag)>(n) != nullptr; };
  f |= is((const CTranslationUnit *)nullptr) ? C_TranslationUnit : 0;
  f |= is((const CVariableRef *)nullptr) ? C_VariableRef : 0;
  f |= is((const CParameterExpression *)nullptr) ? C_Parameter : 0;
  f |= is((const CPhiExpression *)nullptr) ? C_Phi : 0;
  f |= is((const CVariable *)nullptr) ? C_Variable : 0;
  f |= is((const CFunction *)nullptr) ? C_Function : 0;
  f |= is((const CLoopStatement *)nullptr) ? C_Loop : 0;
  f |= is((const CBreakStatement *)nullptr) ? C_Break : 0;
  f |= is((const CBasicBlock *)nullptr) ? C_BasicBlock : 0;
  f |= is((const CArrayAccessEndKeyword *)nullptr) ? C_EndKeyword : 0;
  f |= is((const CArrayAccessLValue *)nullptr) ? C_AccessLValue : 0;
  f |= is((const CStructAccess *)nullptr) ? C_StructAccess : 0;
  f |= is((const CPiStatement *)nullptr) ? C_PiStatement : 0;
  f |= is((const CCType *)nullptr) || is((const CCCast *)nullptr) ? C_CTypeOrCast : 0;
  f |= is((const CArrayAccessBase *)nullptr) ? C_AccessBase : 0;
  f |= is((const CVariableContainer *)nullptr) ? C_VariableContainer : 0;
  f |= is((const CFuncCall *)nullptr) ? C_FuncCall : 0;
  f |= is((const CAssignExpression *)nullptr) ? C_AssignExpression : 0;
  f |= is((const CPhiStatement *)nullptr) ? C_PhiStatement : 0;
  f |= is((const CParameterStatement *)nullptr) ? C_ParameterStatement : 0;
  const bool plainTerm =
      is((const CTermExpression *)nullptr) && !is((const CVariableRef *)nullptr) &&
      !is((const CSpecialConstant *)nullptr) && !is((const CForReference *)nullptr) &&
      !is((const CMatrix *)nullptr) && !is((const COperator *)nullptr) &&
      !is((const CMultiResult *)nullptr) && !is((const CEmptyLValue *)nullptr) &&
      !is((const CArrayAccessLValue *)nullptr) && !is((const CStructAccess *)nullptr) &&
      !is((const CParameterExpression *)nullptr);
  f |= plainTerm ? C_PlainTerm : 0;
  f |= n->NodeKind == NodeKind_Statement ? C_Statement : 0;
  f |= n->NodeKind == NodeKind_Expression ? C_Expression : 0;
  f |= n->NodeKind == NodeKind_Format ? C_Format : 0;
  return f;
}

// A reference lists no slot of its own and no class derives from it: it
// holds its format alone, which the children's visit checks in the walk's
// place.
static_assert(std::is_final<CVariableRef>::value && !detail::has_own_members<CVariableRef>::value,
              "a reference holds its format alone");

// No class that the checks tell apart is a format: a format's flags follow
// from its family, without the cache.
template <class... T> constexpr bool NoneIsFormat = (!std::is_base_of<CFormat, T>::value && ...);
static_assert(
    NoneIsFormat<CTranslationUnit, CVariable, CFunction, CBasicBlock, CVariableContainer,
                 CLoopStatement, CBreakStatement, CPiStatement, CPhiStatement, CVariableRef,
                 CParameterExpression, CPhiExpression, CArrayAccessEndKeyword, CArrayAccessLValue,
                 CStructAccess, CCType, CCCast, CArrayAccessBase, CFuncCall, CAssignExpression,
                 CParameterStatement>,
    "a format class among the checked classes");

[[gnu::always_inline]] inline uint32_t classOf(const CNode *n) {
  if (n->NodeKind == NodeKind_Format)
    return C_Format;
  return TNodeClassCache<classify>::get(n);
}

// The node's own link where enable_shared_from_this keeps it: a copy
// (weak_from_this) would change its weak count twice, an atomic update each,
// for every node with children.
const std::weak_ptr<CNode> &selfLink(const CNode *n) {
  using Base = std::enable_shared_from_this<CNode>;
  static_assert(std::is_standard_layout<Base>::value &&
                    sizeof(Base) == sizeof(std::weak_ptr<CNode>),
                "the base holds the node's own link and nothing else");
  const auto &link = *reinterpret_cast<const std::weak_ptr<CNode> *>(static_cast<const Base *>(n));
#if !ZQV_NODE_POOL
  // Sanitizer builds check that the link read in place is the node's.
  const std::weak_ptr<const CNode> copy = n->weak_from_this();
  QTV_ASSERT_NODE(!link.owner_before(copy) && !copy.owner_before(link) && "the node's own link", n);
#endif
  return link;
}

// The node is alive, so its own link has an owner exactly when a shared
// pointer holds it: the link's block pointer tells, without a read of the
// block, which for one node in four lies on a cache line of its own.
bool hasOwner(const std::weak_ptr<CNode> &self) {
  return std::weak_ptr<CNode>().owner_before(self);
}

// The link leads to the live node that self belongs to: every node has a
// control block of its own, so sharing the owner is being the same node.
// The caller knows self to be live: the owners alone are compared, without
// a read of the control block.
template <class T, class U>
bool sameOwner(const std::weak_ptr<T> &link, const std::weak_ptr<U> &self) {
  return !link.owner_before(self) && !self.owner_before(link);
}

// The slot checks of a format (check() of the node base), called without
// the format's virtual table: a bare format's rules read none of the first
// cache line of its node, which the table pointer alone would bring in.
// CFormat is final and keeps the base's check(), so this is the call the
// table would make.
static_assert(std::is_same<decltype(&CFormat::check), void (CNode::*)()>::value,
              "a format's check() is the node base's");
[[gnu::always_inline]] inline void checkFormatSlots(CFormat *f) {
  f->CFormat::memberlist_checkContainingClass(f);
}

bool writes(EUseDef k) { return k == UseDef_Def || k == UseDef_UseDef || k == UseDef_Update; }
bool reads(EUseDef k) { return k == UseDef_Use || k == UseDef_UseDef || k == UseDef_Update; }

bool isSubElement(const CVariable *var) {
  auto p = var->getParentNode();
  return p && (classOf(p.get()) & C_Variable);
}

// An argument of a call that is written to: the left side of an assignment
// or part of one. The call yields the element it is given (the cache
// simulator's write wrapper).
bool isAssignedCall(CNode *param) {
  if (!(classOf(param) & C_Parameter))
    return false;
  auto call = param->getParentNode();
  auto parent = call ? call->getParentNode() : nullptr;
  if (!parent)
    return false;
  if (auto *assign = dyn_cast<CAssignExpression>(parent.get()))
    return assign->Left.get() == call.get();
  return isLValue(parent.get());
}

} // namespace

//------------------------------------------------------------------- path

inline void CVisitor_Check::SNodePath::push(SFrame &frame, CNode *node, uint32_t classFlags) {
  frame.Node = node;
  frame.Up = Top;
  frame.Self = nullptr;
  Top = &frame;
  // Most nodes are none of the classes the path answers for: what the
  // path answered before is kept in the frames of those that change it.
  if (!(classFlags & C_PathClasses))
    return;
  if (classFlags & C_Statement) {
    frame.Flags = classFlags;
    frame.Self = &selfLink(node);
    frame.Owned = hasOwner(*frame.Self);
    frame.UpStatement = Statement;
    Statement = &frame;
  }
  StructAccesses += (classFlags & C_StructAccess) != 0;
  PiStatements += (classFlags & C_PiStatement) != 0;
  if (classFlags & C_AccessBase) {
    frame.UpAccess = Access;
    Access = node;
  }
}

inline void CVisitor_Check::SNodePath::pop(uint32_t classFlags) {
  SFrame &frame = *Top;
  Top = frame.Up;
  if (!(classFlags & C_PathClasses))
    return;
  if (classFlags & C_Statement)
    Statement = frame.UpStatement;
  if (classFlags & C_AccessBase)
    Access = frame.UpAccess;
  StructAccesses -= (classFlags & C_StructAccess) != 0;
  PiStatements -= (classFlags & C_PiStatement) != 0;
}

inline bool CVisitor_Check::SNodePath::innermostIsParentOf(const CNode *node) {
  SFrame &top = *Top;
  if (!top.Self) {
    top.Self = &selfLink(top.Node);
    top.Owned = hasOwner(*top.Self);
  }
  // Not owned by a shared pointer: no owner to compare.
  if (!top.Owned)
    return node->Parent.lock().get() == top.Node;
  const std::weak_ptr<CNode> &self = *top.Self;
  return !node->Parent.owner_before(self) && !self.owner_before(node->Parent);
}

//---------------------------------------------------------------- helpers

CNode *getRootParent(CNode *node) {
  std::shared_ptr<CNode> keep;
  for (auto p = node->Parent.lock(); p; p = p->Parent.lock()) {
    keep = p;
    node = p.get();
  }
  return node;
}

//------------------------------------------------------------------ visit

std::vector<CNode *> CVisitor_Check::SharedVisited;
bool CVisitor_Check::Running = false;

std::vector<std::pair<CNode *, CNode *>> CVisitor_Check::SharedPendingDefs;

std::vector<CVisitor_Check::SVariableEntry> CVisitor_Check::SharedVariables;
std::vector<uint32_t> CVisitor_Check::SharedFilledVariables;

CVisitor_Check::CVisitor_Check()
    : Visited(SharedVisited), PendingDefs(SharedPendingDefs), Variables(SharedVariables),
      FilledVariables(SharedFilledVariables) {
  // Bare formats are checked in their holder's visit, without a visit each.
  SkipBareFormats = true;
  // One run at a time: they share the visited table.
  QTV_ASSERT(!Running && "one checker run at a time");
  Running = true;
  PendingDefs.clear();
}

CVisitor_Check::~CVisitor_Check() { Running = false; }

void CVisitor_Check::clearMarks() {
  // The nodes are those of the start node's tree, still held by the caller.
  // Last met first: those are the ones still in the caches. The earlier
  // nodes of a large tree are out of them by now and asked for ahead.
  constexpr size_t Ahead = 16;
  CNode *const *nodes = Visited.data();
  size_t i = Visited.size();
  for (; i > Ahead; --i) {
    __builtin_prefetch(nodes[i - 1 - Ahead], 1);
    nodes[i - 1]->CheckMarks = 0;
  }
  for (; i > 0; --i)
    nodes[i - 1]->CheckMarks = 0;
  Visited.clear();
  clearVariables();
}

void CVisitor_Check::clearVariables() {
  for (uint32_t slot : FilledVariables)
    Variables[slot] = SVariableEntry();
  FilledVariables.clear();
}

void CVisitor_Check::releaseSharedTables() {
  QTV_ASSERT(!Running && "no checker run going on");
  std::vector<CNode *>().swap(SharedVisited);
  std::vector<SVariableEntry>().swap(SharedVariables);
  std::vector<uint32_t>().swap(SharedFilledVariables);
  std::vector<std::pair<CNode *, CNode *>>().swap(SharedPendingDefs);
}

inline bool CVisitor_Check::sameRoot(CNode *node) {
  return (node->CheckMarks & Mark_Visited) || climbsToRoot(node);
}

bool CVisitor_Check::climbsToRoot(CNode *node) {
  // A node the walk reached hangs below the start node by parent links its
  // visit asserted: an ancestor so marked ends the climb, which for a
  // variable is mostly its container's function.
  std::shared_ptr<CNode> keep;
  for (CNode *n = node;;) {
    auto p = n->Parent.lock();
    if (!p)
      return n == Root;
    keep = std::move(p);
    n = keep.get();
    if (n->CheckMarks & Mark_Visited)
      return true;
  }
}

void CVisitor_Check::checkPendingDefs() {
  for (auto &[var, def] : PendingDefs)
    QTV_ASSERT_NODE(sameRoot(def) && "getRootParent(Defs[i]) == getRootParent(this)", var);
  PendingDefs.clear();
}

void CVisitor_Check::checkSizePragma(CFormat *f) {
  if (auto pragma = f->SizePragma.lock()) {
    auto inFunction = pragma->findParent<CFunction>();
    QTV_ASSERT_NODE(inFunction == Context.F && "Size node lies in the same function", f);
  }
}

inline void CVisitor_Check::checkFormat(CNode *node) {
  auto *f = static_cast<CFormat *>(node);
  // Its statement is its expression's, checked there. Few formats have a
  // size pragma: the table lookup and the lock are out of the common path.
  if (!Context.InVariable && !f->SizePragma.empty())
    checkSizePragma(f);
  if (f->Size.Type == CSize::SizeType_Exp)
    QTV_ASSERT_NODE(f->Size.Exp && "Size.Exp", f);
}

void CVisitor_Check::reportMetAgain(CNode *n) {
  ++MetAgain;
  QTVError::Error.Raise(n->Pos, ErrorInfo_MulRef,
                        QTVError::SAttr().add("object", n->getClassName() + " " + n->formatId()),
                        false);
}

namespace {
// The holder checked the format as its bare one earlier in this run.
bool checkedByHolder(const CNode *holder, const CFormat *f) {
  return holder && (holder->CheckMarks & CVisitor_Check::Mark_HeldFormatChecked) &&
         static_cast<const CExpression *>(holder)->Format.get() == f;
}
} // namespace

void CVisitor_Check::visitBareFormat(CFormat *f) {
  if (f->CheckMarks & Mark_Visited)
    return reportMetAgain(f);
  const bool parentLinked = Context.Path.innermostIsParentOf(f);
  // Only the holder its link names can have met it unmarked.
  if (checkedByHolder(parentLinked ? Context.Path.back() : f->Parent.lock().get(), f))
    return reportMetAgain(f);
  Visited.push_back(f);
  f->CheckMarks |= Mark_Visited;
  checkFormatSlots(f);
  QTV_ASSERT_NODE(parentLinked && "n->Parent == Context.Node", f);
  checkFormat(f);
}

inline void CVisitor_Check::visitHeldFormat(CNode *holder, CFormat *f) {
  // Nearly every format is met once and linked to its holder: the other
  // cases are out of line, so this path is inline in the holder's visit.
  const bool parentLinked = Context.Path.innermostIsParentOf(f);
  if (__builtin_expect((f->CheckMarks & Mark_Visited) || !parentLinked, false))
    return visitHeldFormatAstray(holder, f, parentLinked);
  holder->CheckMarks |= Mark_HeldFormatChecked;
  checkFormatSlots(f);
  checkFormat(f);
}

void CVisitor_Check::visitHeldFormatAstray(CNode *holder, CFormat *f, bool parentLinked) {
  if (f->CheckMarks & Mark_Visited)
    return reportMetAgain(f);
  // Linked to the holder, the format cannot have been met unmarked before:
  // the holder is visited once, and no other holder gets past the link.
  if (!parentLinked && checkedByHolder(f->Parent.lock().get(), f))
    return reportMetAgain(f);
  holder->CheckMarks |= Mark_HeldFormatChecked;
  checkFormatSlots(f);
  QTV_ASSERT_NODE(parentLinked && "n->Parent == Context.Node", f);
  checkFormat(f);
}

template <bool Outer> inline void CVisitor_Check::visitChildren(CNode *n, uint32_t flags) {
  // A variable's formats come first among its children, in the walk's
  // order; variables are few, so below them the walk visits every format.
  if (Outer && (flags & C_Variable)) {
    const bool skip = SkipBareFormats;
    SkipBareFormats = false;
    n->accept(this);
    SkipBareFormats = skip;
    return;
  }
  // An expression's format is its first child: the walk passes over a bare
  // one, which is checked here in its place. A flag that calls a format
  // with size expression bare must not hide that expression.
  auto *e = node_kind_cast<CExpression>(n);
  if (e && e->FormatBare && SkipBareFormats && e->Format) {
    CFormat *f = e->Format.get();
    if (f->Size.Exp) {
      SkipBareFormats = false;
      visit_any(f, "Format");
      SkipBareFormats = true;
    } else {
      visitHeldFormat(e, f);
      // A reference's one slot is its format, which its walk would pass by.
      if (flags & C_VariableRef)
        return;
    }
  }
  n->accept(this);
}

void CVisitor_Check::visit(CNode *n, const char *) {
  QTV_ASSERT(n && "node");
  // The start node's visit sets the run up: the others pay no test for it.
  if (__builtin_expect(Context.Path.empty(), false))
    return visitStart(n);
  // Without a size expression a format has no child: its rules need no
  // frame on the path. The walk still brings those below a variable and
  // those that its holder does not call bare.
  if (n->NodeKind == NodeKind_Format && !static_cast<CFormat *>(n)->Size.Exp)
    return visitBareFormat(static_cast<CFormat *>(n));
  if (n->CheckMarks & Mark_Visited) {
    // Met again: reported, but neither checked nor walked once more.
    reportMetAgain(n);
    return;
  }
  const uint32_t flags = classOf(n);
  if (__builtin_expect(flags & C_Outer, false))
    return visitOuter(n, flags);
  visitNode<false, false>(n, flags);
}

void CVisitor_Check::visitOuter(CNode *n, uint32_t flags) { visitNode<false, true>(n, flags); }

void CVisitor_Check::visitStart(CNode *n) {
  if (n->CheckMarks & Mark_Visited) {
    reportMetAgain(n);
    return;
  }
  // The entries' answers hold for one start node: the guard empties them
  // with the marks.
  SMarksGuard guard{this};
  Root = getRootParent(n);
  visitNode<true, true>(n, classOf(n));
}

template <bool Start, bool Outer> inline void CVisitor_Check::visitNode(CNode *n, uint32_t flags) {
  CNode *enclosing = Context.Node;
  Visited.push_back(n);
  // A definition's check may have marked it as listed in its use set.
  n->CheckMarks |= Mark_Visited;
  const uint32_t enclosingFlags = Start ? (enclosing ? classOf(enclosing) : 0) : NodeFlags;
  // Only the visit of a variable changes it, for the nodes below.
  [[maybe_unused]] const bool savedInVariable = Context.InVariable;
  // Functions are few: the one the walk is in is saved for them alone.
  if (Outer && (flags & C_Function))
    SavedFunctions.push_back(Context.F);
  // Asked while the parent is still the innermost node on the path.
  const bool parentLinked = Start || Context.Path.innermostIsParentOf(n);
  Context.Node = n;
  SNodePath::SFrame frame;
  Context.Path.push(frame, n, flags);

  n->check();
  QTV_ASSERT_NODE(parentLinked && "n->Parent == Context.Node", n);

  Enclosing = enclosing;
  EnclosingFlags = enclosingFlags;
  NodeFlags = flags;
  if (checkNode<Outer>(n, flags))
    visitChildren<Outer>(n, flags);
  NodeFlags = enclosingFlags;
  if (Start)
    checkPendingDefs();
  if (Outer && (flags & C_TranslationUnit))
    printStatistics();

  Context.Path.pop(flags);
  Context.Node = enclosing;
  if (!Outer)
    return;
  Context.InVariable = savedInVariable;
  if (flags & C_Function) {
    Context.F = std::move(SavedFunctions.back());
    SavedFunctions.pop_back();
  }
}

template <bool Outer> bool CVisitor_Check::checkNode(CNode *n, uint32_t flags) {
  if (flags & C_Statement) {
    ++Statements;
    if (CountPositions)
      StatementsPositioned += n->Pos.isKnown();
    if (static_cast<CStatement *>(n)->Ignore)
      return false;
  }
  if (Outer && (flags & C_TranslationUnit)) {
    TU = static_cast<CTranslationUnit *>(n);
    CountPositions = printsStatistics();
    return true;
  }
  if (flags & C_Expression)
    checkExpression(n, flags);
  if (flags & C_Format)
    checkFormat(n);
  if (flags & C_VariableRef)
    checkVariableRef(n);
  if (flags & C_Rare)
    checkRare(n, flags);
  return true;
}

void CVisitor_Check::checkRare(CNode *n, uint32_t flags) {
  if (flags & C_Phi)
    checkPhi(n);
  if (flags & C_Variable)
    checkVariable(n);
  if (flags & C_Function)
    checkFunction(n);
  if (flags & C_Loop)
    checkLoop(n);
  if (flags & C_Break) {
    auto loop = static_cast<CBreakStatement *>(n)->LoopStmt.lock();
    QTV_ASSERT_NODE(Context.Path.containsStatement(loop.get()) && "Path.contains(LoopStmt)", n);
  }
  if (flags & C_BasicBlock)
    checkBasicBlock(n);
  if (flags & C_EndKeyword) {
    auto access = static_cast<CArrayAccessEndKeyword *>(n)->Access.lock();
    QTV_ASSERT_NODE(access && access.get() == Context.Path.innermostAccess() &&
                        "Access == nearest enclosing CArrayAccessBase",
                    n);
  }
  if (flags & C_AccessLValue) {
    CNode *p = Enclosing;
    QTV_ASSERT_NODE(p && ((classOf(p) & C_AssignExpression) || isLValue(p) || isAssignedCall(p)) &&
                        "getParent() is a CAssignExpression or an l-value",
                    n);
    QTV_ASSERT_NODE(!static_cast<CArrayAccessLValue *>(n)->Access.empty() && "!Access.empty()", n);
  }
  if (flags & C_StructAccess) {
    auto *s = static_cast<CStructAccess *>(n);
    QTV_ASSERT_NODE(!s->FieldName.empty() && "!Element.empty()", n);
    if (s->StructVar && (classOf(s->StructVar.get()) & C_VariableRef)) {
      EUseDef k = static_cast<CVariableRef *>(s->StructVar.get())->UseDef;
      QTV_ASSERT_NODE((k == UseDef_Use || k == UseDef_Update) && "StructVar kind is Use or Update",
                      n);
    }
  }
  if (flags & C_Parameter)
    checkParameter(n);
}

void CVisitor_Check::checkExpression(CNode *node, uint32_t flags) {
  auto *e = static_cast<CExpression *>(node);
  ++Expressions;
  if (CountPositions)
    ExpressionsPositioned += e->Pos.isKnown();
  // A link to the innermost statement on the path is alive and on it.
  if (!Context.InVariable && !Context.Path.innermostStatementIs(e->Statement.Ptr)) {
    auto stmt = e->Statement.lock();
    QTV_ASSERT_NODE(stmt && "Statement", e);
    QTV_ASSERT_NODE(
        (!Context.Path.containsClass<CStatement>() || Context.Path.containsStatement(stmt.get())) &&
            "!Path.containsClass<CStatement>() || Path.contains(Statement)",
        e);
  }
  if (TU && TU->LoopifyDone) {
    const CSize &size = e->getSize();
    QTV_ASSERT_NODE((size.Type == CSize::SizeType_Scalar || size.Type == CSize::SizeType_Void ||
                     (flags & C_CTypeOrCast)) &&
                        "size is Scalar or Void, or a CCType or CCCast",
                    e);
    QTV_ASSERT_NODE(
        !MatrixOperators::isop_scalarize(e) && "!MatrixOperators::isop_scalarize(node2)", e);
  }
  if (!Context.F || Context.F->Mode <= CFunction::Propagated)
    return;
  if ((flags & C_VariableRef) && isPhiOrPiRef(static_cast<CVariableRef *>(e)))
    return;
  if (Context.Path.containsClass<CPiStatement>())
    return;
  if ((flags & C_VariableRef) && matchesVariableType(static_cast<CVariableRef *>(e)))
    return;
  // The calculator's rule for a plain term: a valid type is its own. An
  // invalid one takes the calculator's way, which reports it.
  if ((flags & C_PlainTerm) && e->getDT().isValid())
    return;
  checkDataType(node);
}

inline bool CVisitor_Check::matchesVariableType(CVariableRef *ref) {
  // The calculator's rules for a plain read and a definition, answered
  // without it. Any other reference, or a type that differs, takes the
  // calculator's way, which reports it. The formats are read in the
  // calculator's order.
  if (ref->UseDef == UseDef_Def)
    return definesVariableType(ref);
  // A read of a variable whose type is known has that type.
  if (ref->UseDef != UseDef_Use ||
      (ref->Element != CVariableRef::Element_Data && ref->Element != CVariableRef::Element_Scalar))
    return false;
  SVariableEntry *entry = variableOf(ref);
  if (!entry)
    return false;
  const CDataType &own = ref->getDT();
  const CDataType &var = entry->Var->getDT();
  if (var.Type == CDataType::DataType_Unknown || var.Type == CDataType::DataType_Invalid)
    return false;
  return var.equalNoCLang(own);
}

inline bool CVisitor_Check::definesVariableType(CVariableRef *ref) {
  // A definition has the type of the expression it stands in, which agrees
  // with the variable's where both are known; below a node that is no
  // expression its type is its own. That node is its parent, as its visit
  // asserted.
  const CDataType &own = ref->getDT();
  auto *parent = node_kind_cast<CExpression>(Enclosing);
  if (!parent)
    return true;
  const CDataType &from = parent->getDT();
  if (SVariableEntry *entry = variableOf(ref)) {
    const CDataType &var = entry->Var->getDT();
    if (var.isDefined() && from.isDefined() && !from.equalNoCLang(var))
      return false;
  }
  return from.equalNoCLang(own);
}

inline void CVisitor_Check::checkDataType(CNode *node) {
  auto *e = static_cast<CExpression *>(node);
  if (!Calc || Calc->Func != Context.F)
    makeCalc();
  Calc->Result = e->getDT();
  CalcFormat::CalcDataType(e, *Calc);
  if (!Calc->Result.equalNoCLang(e->getDT()))
    reportDataType(e);
}

void CVisitor_Check::makeCalc() {
  Calc = std::make_unique<CalcFormat::ICalcDataType_InPlace_Copy>(Context.F, nullptr, 0, std::cerr);
}

void CVisitor_Check::reportDataType(CExpression *e) {
  std::cerr << "Calculated data type: " << Calc->Result.formatShow(CDataType::ShowOpt_Debug)
            << std::endl;
  std::cerr << "Existing data type: " << e->getDT().formatShow(CDataType::ShowOpt_Debug)
            << std::endl;
  QTV_ASSERT_NODE(false && "calculated data type equals the existing data type", e);
}

inline CVisitor_Check::SVariableEntry *CVisitor_Check::variableOf(const CVariableRef *ref) {
  // The id the link remembers only picks the entry: a hit is the same owner.
  // The entry's variable was live when it was filled in this run, which
  // frees no node: its owner is compared without a read of the variable's
  // control block, a line of its own for most references.
  if (!Variables.empty()) {
    SVariableEntry &e = Variables[uint32_t(ref->Var.DebugNodeId) % VariableEntries];
    if (e.Var && sameOwner(ref->Var.Ptr, e.Owner))
      return &e;
  }
  return fillVariable(ref);
}

CVisitor_Check::SVariableEntry *CVisitor_Check::fillVariable(const CVariableRef *ref) {
  // Made at the first reference of a compilation's first run that has one.
  if (Variables.empty())
    Variables.resize(VariableEntries);
  const uint32_t slot = uint32_t(ref->Var.DebugNodeId) % VariableEntries;
  SVariableEntry &e = Variables[slot];
  auto var = ref->Var.lock();
  if (!var)
    return nullptr;
  if (!e.Var)
    FilledVariables.push_back(slot);
  e.Owner = var;
  e.Var = var.get();
  e.SubElement = isSubElement(var.get());
  e.SameRoot = false;
  return &e;
}

inline void CVisitor_Check::checkVariableRef(CNode *node) {
  auto *ref = static_cast<CVariableRef *>(node);
  // A reference is an expression: its statement link was found alive and
  // on the path by the expression's rules just before.
  QTV_ASSERT_NODE(ref->UseDef != UseDef_Unknown && "UseDef != UseDef_Unknown", ref);
  SVariableEntry *entry = variableOf(ref);
  CVariable *var = entry ? entry->Var : nullptr;
  if (ref->UseDef != UseDef_Pseudo)
    QTV_ASSERT_NODE(var && "Var", ref);
  // The reference hangs below the start node, whose root is Root; the
  // variable's root stays the same for the whole run.
  if (var && !entry->SameRoot) {
    QTV_ASSERT_NODE(sameRoot(var) && "getRootParent(this) == getRootParent(Var)", ref);
    entry->SameRoot = true;
  }

  if (EnclosingFlags & C_Parameter)
    checkParameterRef(ref, Enclosing, var);

  if (ref->UseDef != UseDef_Pseudo && var && entry->SubElement)
    QTV_ASSERT_NODE((isPhiOrPiRef(ref) || Context.Path.containsClass<CStructAccess>()) &&
                        "isPhi() || isPi() || Path.containsClass<CStructAccess>()",
                    ref);

  if (Context.F && Context.F->Representation == CFunction::ERepresentation::SSA) {
    if (ref->isUse())
      QTV_ASSERT_NODE(ref->SSADef && "isUse() implies SSADef", ref);
    // A definition checked before found it in its use set.
    if (ref->SSADef && !(ref->CheckMarks & Mark_InDefUses))
      QTV_ASSERT_NODE(ref->SSADef->SSAUse.count(ref) && "SSADef->SSAUse.contains(this)", ref);
  } else if (Context.F) {
    QTV_ASSERT_NODE(!ref->SSADef && "!SSADef", ref);
    QTV_ASSERT_NODE(ref->SSAUse.empty() && "SSAUse.empty()", ref);
  }
  // Most references are no definition with uses.
  if (ref->SSAUse.empty())
    return;
  for (CVariableRef *use : ref->SSAUse) {
    QTV_ASSERT_NODE(use->SSADef.get() == ref && "SSAUse[i]->SSADef == this", ref);
    // Listed so that the mark is cleared with the others.
    if (!use->CheckMarks)
      Visited.push_back(use);
    use->CheckMarks |= Mark_InDefUses;
  }
}

bool CVisitor_Check::isPhiOrPiRef(const CVariableRef *ref) const {
  // Most references belong to the innermost statement on the path, whose
  // class it keeps.
  if (Context.Path.innermostStatementIs(ref->Statement.Ptr))
    return Context.Path.innermostStatementFlags() & (C_PiStatement | C_PhiStatement);
  auto s = ref->Statement.lock();
  return s && (classOf(s.get()) & (C_PiStatement | C_PhiStatement));
}

void CVisitor_Check::checkParameterRef(CNode *node, CNode *param, CVariable *var) {
  auto *ref = static_cast<CVariableRef *>(node);
  auto *pe = static_cast<CParameterExpression *>(param);
  // The parameter's parent is the node below it on the path, whose parent
  // link its visit asserted: its class answers where the parameter stands,
  // without a lock of that link. The parameter's frame took its own link
  // for the reference's parent check.
  const SNodePath::SFrame *peFrame = Context.Path.enclosingFrame();
  uint32_t parentFlags = 0;
  if (peFrame->Up)
    parentFlags = classOf(peFrame->Up->Node);
  else if (auto parent = pe->Parent.lock())
    parentFlags = classOf(parent.get());
  const bool inFuncCall = parentFlags & C_FuncCall;
  const bool inFunction = parentFlags & C_ParameterStatement;
  if (inFuncCall && pe->Exp.get() == ref && ref->UseDef != UseDef_Pseudo) {
    QTV_ASSERT_NODE(writes(ref->UseDef) == pe->hasIO(InOut_Out) &&
                        "reference writes exactly when the argument passes out",
                    ref);
    QTV_ASSERT_NODE(reads(ref->UseDef) == pe->hasIO(InOut_In) &&
                        "reference reads exactly when the argument passes in",
                    ref);
  }
  if (inFunction && !pe->isGlobalParameter()) {
    QTV_ASSERT_NODE(var && "Var", ref);
    // Compared by owner with the parameter's own link when a shared pointer
    // holds it: no count change.
    auto linksHere = [&](const node_weak_ptr<CParameterExpression> &link) {
      if (peFrame->Owned)
        return sameOwner(link.Ptr, *peFrame->Self);
      return link.lock().get() == pe;
    };
    if (pe->IO == InOut_In)
      QTV_ASSERT_NODE(linksHere(var->ParamInExp) && "Var->ParamInExp == pe", ref);
    if (pe->IO == InOut_Out)
      QTV_ASSERT_NODE(linksHere(var->ParamOutExp) && "Var->ParamOutExp == pe", ref);
  }
  // The parameter's own rules compared its formats with the connected
  // one's and kept the answer for the order.
  if (pe == ConnectedParam) {
    QTV_ASSERT_NODE(ConnectedOrderMatches && "pe->Order == pe2->Order", ref);
    return;
  }
  if (auto pe2 = pe->Connected.lock()) {
    QTV_ASSERT_NODE(pe->ParamFormat == pe2->ParamFormat && "pe->ParamFormat == pe2->ParamFormat",
                    ref);
    QTV_ASSERT_NODE(pe->Order == pe2->Order && "pe->Order == pe2->Order", ref);
  }
}

void CVisitor_Check::checkPhi(CNode *node) {
  auto *phi = static_cast<CPhiExpression *>(node);
  if (Context.F)
    QTV_ASSERT_NODE(Context.F->Representation == CFunction::ERepresentation::SSA &&
                        "F->Representation == SSA",
                    phi);
  QTV_ASSERT_NODE(phi->Use.size() == phi->UseEdge.size() && "Use.size() == UseEdge.size()", phi);
  if (phi->Def)
    QTV_ASSERT_NODE(!phi->Def->SSAUse.empty() && "!Def->SSAUse.empty()", phi);
  for (auto &use : phi->Use)
    QTV_ASSERT_NODE(use->SSADef && "Use[i]->SSADef", phi);
}

void CVisitor_Check::checkVariable(CNode *node) {
  auto *var = static_cast<CVariable *>(node);
  // Compared by owner, the links take no reference each.
  // Without an owner (never held by a shared pointer) no link leads to it.
  const std::weak_ptr<CNode> &self = selfLink(var);
  const bool owned = hasOwner(self);
  for (CVariableRef *r : var->Uses)
    QTV_ASSERT_NODE(owned && sameOwner(r->Var.Ptr, self) && "Uses[i]->Var == this", var);
  for (CVariableRef *r : var->Defs) {
    QTV_ASSERT_NODE(owned && sameOwner(r->Var.Ptr, self) && "Defs[i]->Var == this", var);
    PendingDefs.emplace_back(var, r);
  }
  for (CVariableRef *r : var->PseudoUses)
    QTV_ASSERT_NODE(owned && sameOwner(r->Var.Ptr, self) && "PseudoUses[i]->Var == this", var);
  if (auto r = var->Reference.lock()) {
    auto it = r->ReferencedBy.find(var->Id);
    QTV_ASSERT_NODE(it != r->ReferencedBy.end() && it->second.lock().get() == var &&
                        "Reference->ReferencedBy[Id] == this",
                    var);
  }
  if (EnclosingFlags & C_VariableContainer) {
    auto unit = Enclosing->getParentNode();
    const bool inUnit = unit && (classOf(unit.get()) & C_TranslationUnit);
    QTV_ASSERT_NODE(var->bGlobal == inUnit && "bGlobal == container in the CTranslationUnit", var);
  }
  if (var->Init && var->Init->getDT().Type > CDataType::DataType_Undef) {
    CDataType init = var->Init->getDT();
    // A string initialises a C char array.
    if (init.Type == CDataType::DataType_String) {
      init.Type = CDataType::DataType_Char;
      init.Bits = -1;
      init.CLanguage = true;
    }
    QTV_ASSERT_NODE(var->getDT() == init && "Format->DataType == Init->DataType", var);
  }
  // The parameter holds its expression while it is locked.
  if (auto pin = var->ParamInExp.lock()) {
    auto *ref = dyn_cast<CVariableRef>(pin->Exp.get());
    QTV_ASSERT_NODE(ref && owned && sameOwner(ref->Var.Ptr, self) && "ParamInExp->Exp->Var == this",
                    var);
    QTV_ASSERT_NODE(pin->hasIO(InOut_In) && "ParamInExp->hasIO(InOut_In)", var);
  }
  if (auto pout = var->ParamOutExp.lock()) {
    auto *ref = dyn_cast<CVariableRef>(pout->Exp.get());
    QTV_ASSERT_NODE(
        ref && owned && sameOwner(ref->Var.Ptr, self) && "ParamOutExp->Exp->Var == this", var);
    QTV_ASSERT_NODE(pout->hasIO(InOut_Out) && "ParamOutExp->hasIO(InOut_Out)", var);
  }
  Context.InVariable = true;
}

void CVisitor_Check::checkFunction(CNode *node) {
  auto *f = static_cast<CFunction *>(node);
  Context.F = f->shared_from_this<CFunction>();
  for (auto &c : f->Caller) {
    auto call = c.second.lock();
    QTV_ASSERT_NODE(call && "Caller[i] alive", f);
    QTV_ASSERT_NODE(call->Function.lock().get() == f && "Caller[i]->Function == this", f);
  }
  if (f->Mode <= CFunction::Parsed)
    return;
  const bool single = f->Caller.size() == 1;
  for (auto &c : f->Caller) {
    auto call = c.second.lock();
    for (EInOut io : {InOut_In, InOut_Out}) {
      auto &params = f->getParam(io);
      auto &args = io == InOut_In ? call->ParamIn : call->ParamOut;
      QTV_ASSERT_NODE(params.size() == args.size() && "getParam(io).size() == Call->Param.size()",
                      call);
      for (size_t i = 0; i < params.size(); ++i) {
        auto pc = params[i]->Connected.lock();
        auto ac = args[i]->Connected.lock();
        if (single)
          QTV_ASSERT_NODE(pc.get() == args[i].get() && ac.get() == params[i].get() &&
                              "parameter and argument connected",
                          call);
        else
          QTV_ASSERT_NODE(!pc && !ac && "no parameter connected", call);
      }
    }
  }
}

void CVisitor_Check::checkLoop(CNode *node) {
  auto *loop = static_cast<CLoopStatement *>(node);
  for (auto &b : loop->Breaks) {
    auto brk = b.second.lock();
    QTV_ASSERT_NODE(brk && "Breaks[i] alive", loop);
    QTV_ASSERT_NODE(brk->LoopStmt.lock().get() == loop && "Breaks[i]->LoopStmt == this", loop);
  }
}

void CVisitor_Check::checkBasicBlock(CNode *node) {
  auto *bb = static_cast<CBasicBlock *>(node);
  // The edges' ends compared by owner with the block's own link: no
  // reference taken per end.
  const std::weak_ptr<CNode> &self = selfLink(bb);
  const bool owned = hasOwner(self);
  for (auto &e : bb->CFGNext)
    QTV_ASSERT_NODE(owned && sameOwner(e->From.Ptr, self) && "CFGNext[i]->From == this", bb);
  for (auto &w : bb->CFGPrev)
    if (auto e = w.lock())
      QTV_ASSERT_NODE(owned && sameOwner(e->To.Ptr, self) && "CFGPrev[i]->To == this", bb);
}

void CVisitor_Check::checkParameter(CNode *node) {
  auto *pe = static_cast<CParameterExpression *>(node);
  auto c = pe->Connected.lock();
  // Its reference's rules take the order's answer from here.
  ConnectedParam = pe;
  ConnectedOrderMatches = !c || pe->Order == c->Order;
  if (!c)
    return;
  QTV_ASSERT_NODE(pe->ParamFormat == c->ParamFormat && "ParamFormat == Connected->ParamFormat", pe);
  QTV_ASSERT_NODE(pe->IO == c->IO && "IO == Connected->IO", pe);
}

bool CVisitor_Check::printsStatistics() const {
  return TU && TU->Options && TU->getOptions().Debug.get() >= 1;
}

void CVisitor_Check::printStatistics() const {
  if (!printsStatistics())
    return;
  std::cerr << "Pos Coverage: " << StatementsPositioned << "/" << Statements << " (Statement)   "
            << ExpressionsPositioned << "/" << Expressions << " (Expression)" << std::endl;
  std::cerr << "Resources: " << CNode::NextId << " nodes, " << CVisitor_ConstPropagation::Breakpoint
            << " const propagations, " << CheckCount << " checks" << std::endl;
}
