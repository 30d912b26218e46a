/*
 * Builds statements and assignments, edits the statement lists of blocks and keeps statements
 * linked to their annotations. Insertions that start at a statement look up the block around it
 * and end in the vector form of CBlockBase::InsertStmts, which finds its place by the address of a
 * reference statement. Annotations are weak links, so lookups lock them first, and cloning copies
 * them in one step and redirects them in a second. The helpers that make assignments meet in the
 * overload that compares the data types of both sides. Blank lines are statements of their own in
 * a list, which is why the block clean-up has to merge them.
 */
#include "CodeGen/IR/MatrixASTStmt.h"

#include <utility>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_ExpStatement.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/IR/OperatorFactory.h"

namespace MatrixAST {

//----------------------------------------------------------------- CStatement

namespace {
// Null for a link that has expired as well as for a call of another kind, so callers need no
// separate test for dead links.
std::shared_ptr<CFuncCallSpecial> annotationOfKind(const node_weak_ptr<CExpression> &link,
                                                   ESpecialFuncType kind) {
  auto call = dyn_pointer_cast<CFuncCallSpecial>(link.lock());
  return call && call->Kind == kind ? call : nullptr;
}
} // namespace

// The first match in list order; later annotations of the same kind are reached through
// getAnnotations or by popping this one.
std::shared_ptr<CFuncCallSpecial> CStatement::getAnnotation(ESpecialFuncType kind) const {
  for (auto &a : Annotations)
    if (auto c = annotationOfKind(a, kind))
      return c;
  return nullptr;
}

std::vector<std::shared_ptr<CFuncCallSpecial>>
CStatement::getAnnotations(ESpecialFuncType kind) const {
  std::vector<std::shared_ptr<CFuncCallSpecial>> out;
  for (auto &a : Annotations)
    if (auto c = annotationOfKind(a, kind))
      out.push_back(c);
  return out;
}

// Takes out the link only. The caller gets shared ownership of the call, which stays where it is
// in the tree.
std::shared_ptr<CFuncCallSpecial> CStatement::popAnnotation(ESpecialFuncType kind) {
  for (auto it = Annotations.begin(); it != Annotations.end(); ++it)
    if (auto c = annotationOfKind(*it, kind)) {
      // The erase invalidates the iterator, so the loop must be left here; `c` was locked before
      // and stays valid.
      Annotations.erase(it);
      return c;
    }
  return nullptr;
}

// The list must not be this statement's own Annotations: a vector cannot insert a range of itself.
void CStatement::addAnnotations(const std::vector<node_weak_ptr<CExpression>> &list) {
  Annotations.insert(Annotations.end(), list.begin(), list.end());
}

void CStatement::moveAnnotations(std::vector<node_weak_ptr<CExpression>> &list) {
  addAnnotations(list);
  list.clear();
}

void CStatement::insertBefore(std::shared_ptr<CStatement> stmt) {
  // A statement held by another statement (a for loop's iterator
  // assignment) gives way to its nearest statement ancestor in a block.
  CStatement *at = this;
  auto parent = Parent.lock();
  while (parent && !dyn_cast<CBlockBase>(parent.get())) {
    auto p = parent;
    while (p && !dyn_cast<CStatement>(p.get()))
      p = p->Parent.lock();
    // The parent left here is no block, so the cast below gives null and the assertion reports it.
    if (!p)
      break;
    // `at` and `parent` must move together, because InsertStmts looks for `at` among the direct
    // entries of the block. For an iterator assignment, `at` becomes the loop statement and
    // `parent` the block that lists the loop.
    at = static_cast<CStatement *>(p.get());
    parent = p->Parent.lock();
  }
  auto block = dyn_pointer_cast<CBlockBase>(parent);
  QTV_ASSERT_NODE(block && "parent", this);
  block->InsertStmts(Before, 0, stmt, at);
}

// Unlike insertBefore this does not climb: the statement itself must be an entry of the block.
// Both counts give blank lines behind `stmt`, those of linesB first: with 1 and 2 the list reads
// this, stmt, 2 lines, 1 line. When this statement is a return, `stmt` goes in front of it.
void CStatement::insertAfter(std::shared_ptr<CStatement> stmt, int32_t linesA, int32_t linesB) {
  auto block = getParent<CBlockBase>();
  QTV_ASSERT_NODE(block && "parent", this);
  block->InsertStmts(After, linesA, stmt, this);
  if (linesB != 0)
    block->InsertStmts(After, 0, make_node<CEmptyStatement>(stmt->Pos, linesB), stmt.get());
}

// Does nothing when there is no block or the block does not list the statement. The list may hold
// the last reference, so a caller that goes on using the statement must own it.
void CStatement::removeFromParent() {
  auto block = getParent<CBlockBase>();
  if (!block)
    return;
  for (auto it = block->Statements.begin(); it != block->Statements.end(); ++it)
    if (it->get() == this) {
      // Nothing may touch a member after this line, since the erase can destroy the statement.
      block->Statements.erase(it);
      return;
    }
}

// Runs for each child as it is attached. shared_from_this needs an owner, so an expression can be
// attached only once a shared pointer holds the statement, not in its constructor.
void CStatement::member_assigned(plain_ptr<CNode> child, EChildLinks links) {
  CNode::member_assigned(child, links);
  if (node_kind_cast<CExpression>(child.get()))
    CVisitor_ExpStatement::run(child.get(),
                               std::static_pointer_cast<CStatement>(shared_from_this()));
}

// The copied links still point at the source's annotations. Setting bPostCloneMap asks for the
// second step, post_clone_map, which can redirect them once the clones are known.
void CStatement::post_clone(CNode *source, SCloneInfo &info) {
  CNode::post_clone(source, info);
  Annotations = static_cast<CStatement *>(source)->Annotations;
  if (!Annotations.empty())
    info.bPostCloneMap = true;
}

void CStatement::post_clone_map(SCloneInfo &info) {
  if (!info.Map)
    return;
  for (auto &a : Annotations) {
    auto target = a.lock();
    // Only a target that was cloned along is redirected. An annotation outside the cloned subtree
    // keeps its link to the original node, and an expired link stays as it is.
    if (target && info.Map->count(target->Id))
      a = info.Map->getClone(std::static_pointer_cast<CExpression>(target));
  }
}

//------------------------------------------------------- expression statements

void CExpressionStatement::construct(const CPos &pos, std::shared_ptr<CExpression> exp,
                                     bool print) {
  CStatement::construct(pos);
  Exp = exp;
  Print = print;
  IsCondition = false;
}

// Looks at the topmost node only: a user call nested inside an operator does not count.
bool CExpressionStatement::isUserCall() const { return Exp && dyn_cast<CFuncCallUser>(Exp.get()); }

bool CExpressionStatement::isSpecialFunction() const {
  return Exp && dyn_cast<CFuncCallSpecial>(Exp.get());
}

// The kinds are compared by number, so renumbering ESpecialFuncType changes what matches here.
bool CExpressionStatement::isPragma() const {
  auto c = Exp ? dyn_cast<CFuncCallSpecial>(Exp.get()) : nullptr;
  return c && (int32_t(c->Kind) == 13 || int32_t(c->Kind) == 14);
}

void CAssignExpression::construct(const CPos &pos, std::shared_ptr<CExpression> left,
                                  std::shared_ptr<CExpression> right) {
  CExpression::construct(pos, SideEffects_Unknown);
  Left = left;
  Right = right;
  DimsMapped = false;
  // A scalar right side fixes the size at once; in the other cases no size is set here. The right
  // side may be null.
  if (right && std::as_const(*right).getSize().isScalar())
    setScalarSize();
}

std::shared_ptr<CVariableRef> CAssignExpression::getLeftVar() const {
  return getAccessInnerVref(Left.get());
}

// Builds new nodes on every path, so the result can be placed in the tree beside the l-value it
// came from. Struct accesses recurse: for x.f the reference to x becomes a use first, then a new
// access to f is made over it.
std::shared_ptr<CExpression> CAssignExpression::lvalue2rvalue(std::shared_ptr<CExpression> lvalue) {
  if (auto r = dyn_pointer_cast<CVariableRef>(lvalue))
    return make_node<CVariableRef>(r->Pos, r->getVar(), UseDef_Use, CVariableRef::Element_Auto);
  if (auto a = dyn_pointer_cast<CArrayAccessLValue>(lvalue)) {
    // Reads through a copy of the reference the assignment uses.
    auto indices = MatrixAST::clone(a->Access);
    return make_node<CArrayAccess>(a->Pos, a->Type, MatrixAST::clone(a->VarUse), indices);
  }
  if (auto s = dyn_pointer_cast<CStructAccess>(lvalue)) {
    auto exp = s->Exp ? lvalue2rvalue(s->Exp.ptr()) : nullptr;
    auto r = make_node<CStructAccess>(s->Pos, lvalue2rvalue(s->StructVar.ptr()), exp, s->FieldName);
    // The copy reads the field, so the flag is cleared after the node is made.
    r->IsLValue = false;
    return r;
  }
  QTV_ASSERT_NODE(false && "false", lvalue);
  return nullptr;
}

void CAssignStatement::construct(const CPos &pos, std::shared_ptr<CAssignExpression> exp,
                                 bool print) {
  CStatement::construct(pos);
  Exp = exp;
  Print = print;
}

std::shared_ptr<CAssignStatement> make_assignstatement(const CPos &pos,
                                                       std::shared_ptr<CExpression> left,
                                                       std::shared_ptr<CExpression> right,
                                                       bool print) {
  // The types are compared only when both are known, so assignments can be built before type
  // inference has run.
  if (left->getDT().isDefined() && right->getDT().isDefined())
    QTV_ASSERT_NODE(left->getDT() == right->getDT() && "Left->getDT() == Right->getDT()", right);
  auto e = make_node<CAssignExpression>(pos, left, right);
  return make_node<CAssignStatement>(pos, e, print);
}

std::shared_ptr<CAssignStatement> make_assignstatement(const CPos &pos,
                                                       std::shared_ptr<CVariable> var,
                                                       std::shared_ptr<CExpression> right) {
  auto ref = make_node<CVariableRef>(pos, var, UseDef_Def, CVariableRef::Element_Auto);
  return make_assignstatement(pos, ref, right, false);
}

std::shared_ptr<CAssignStatement> make_assignstatement_fmt(const CPos &pos,
                                                           std::shared_ptr<CExpression> left,
                                                           std::shared_ptr<CExpression> right) {
  auto s = make_assignstatement(pos, left, right, false);
  operatorFactory().calcFormatInPlace(s->Exp.ptr());
  operatorFactory().calcFormatInPlace(s->Exp->Left.ptr());
  return s;
}

// The variable needs a known type, as it is the target of the cast. The right side may lack one
// only if it is a terminal expression.
std::shared_ptr<CAssignStatement> make_assignstatement_cast(const CPos &pos,
                                                            std::shared_ptr<CVariable> var,
                                                            std::shared_ptr<CExpression> right) {
  QTV_ASSERT_NODE(var->getDT().isDefined() && "Left->getDT().isDefined()", var);
  QTV_ASSERT_NODE((right->getDT().isDefined() || dyn_pointer_cast<CTermExpression>(right)) &&
                      "Right->getDT().isDefined() || dynamic_pointer_cast<CTermExpression>(Right)",
                  right);
  // Must come before the assignment is made, which asserts equal types. An undefined type also
  // differs, so such a terminal goes through typeCast too.
  if (right->getDT() != var->getDT())
    right = operatorFactory().typeCast(right->Pos, right, var->getDT());
  return make_assignstatement(pos, var, right);
}

//--------------------------------------------------------------------- blocks

namespace {
// A node's block asked for whole, as its release reads all of it.
template <class T> void prefetchNodeBlock(const T *n) {
  // The length follows the static type of the pointer: through a base pointer only the base part
  // plus 16 bytes is asked for.
  prefetchBytes<true>(nodeBlockOf(n), sizeof(T) + 16);
}
// The counts and first lines of a node of a class not known here.
void prefetchNodeStart(const CNode *n) { prefetchBytes<true>(nodeBlockOf(n), 128); }

// The assignment of a statement that is one, else null.
const CAssignExpression *assignmentOf(const CStatement *s) {
  // Null is tested first because typeid of a dereferenced null pointer throws. The comparison is
  // exact, so a class derived from CAssignStatement would not match.
  if (!s || typeid(*s) != typeid(CAssignStatement))
    return nullptr;
  return static_cast<const CAssignStatement *>(s)->Exp.get();
}

// The operands of an operator and the constant of a literal, with the
// node's own format: the next level of an expression's release. A format
// still promised is no node: asking the slot for it would make one only to
// release it.
void prefetchOperands(const CExpression *e) {
  if (!e)
    return;
  prefetchNodeBlock(e->Format.peek());
  const std::type_info &t = typeid(*e);
  if (t == typeid(COperator)) {
    for (auto &c : static_cast<const COperator *>(e)->Child)
      prefetchNodeStart(c.get());
  } else if (t == typeid(CMatrix)) {
    prefetchNodeStart(static_cast<const CMatrix *>(e)->Data.get());
  }
}
} // namespace

CBlockBase::~CBlockBase() {
  // The statements are released one after the other, each a subtree that is
  // no longer in the cache on a large file. Releasing one takes longer than
  // a fetch from memory, so the statements ahead are asked for one level of
  // their assignment per step, each level once the one above it is at hand:
  // the statement five ahead, the assignment four ahead, its sides three
  // ahead, the right side's operands two ahead and theirs one ahead.
  constexpr int Levels = 5;
  std::list<node_shared_ptr<CStatement>>::iterator ahead[Levels];
  for (int l = 0; l < Levels; ++l) {
    // With the front at index 0, ahead[0] starts at index 1 and ahead[4] at index 5; in a short
    // list they stop at the end.
    ahead[l] = Statements.begin();
    for (int i = 0; i <= l && ahead[l] != Statements.end(); ++i)
      ++ahead[l];
  }
  // Each level must be stepped once per turn, whatever it finds, or the distances drift. Statement
  // 5 is asked for in the first turn, passes levels 3 to 0 in the next four and is released in the
  // sixth.
  auto step = [&](int level) -> const CStatement * {
    if (ahead[level] == Statements.end())
      return nullptr;
    return (ahead[level]++)->get();
  };
  while (!Statements.empty()) {
    if (const CStatement *s = step(4))
      prefetchNodeBlock(s);
    if (const CAssignExpression *a = assignmentOf(step(3)))
      prefetchNodeBlock(a);
    if (const CAssignExpression *a = assignmentOf(step(2))) {
      prefetchNodeBlock(a->Format.peek());
      prefetchNodeStart(a->Left.get());
      prefetchNodeStart(a->Right.get());
    }
    if (const CAssignExpression *a = assignmentOf(step(1)))
      prefetchOperands(a->Right.get());
    if (const CAssignExpression *a = assignmentOf(step(0)))
      if (const CExpression *r = a->Right.get(); r && typeid(*r) == typeid(COperator))
        for (auto &c : static_cast<const COperator *>(r)->Child)
          prefetchOperands(c.get());
    // Erasing a list entry invalidates only iterators to that entry, and those in `ahead` are all
    // past the front.
    Statements.pop_front();
  }
}

// `reference` matters only for Before and After. Each case inserts in front of one fixed iterator,
// which keeps the new statements in their given order.
void CBlockBase::InsertStmts(EInsertPos pos, int32_t lines,
                             const std::vector<std::shared_ptr<CStatement>> &stmts,
                             plain_ptr<CStatement> reference) {
  std::shared_ptr<CStatement> empty;
  if (lines != 0) {
    // The blank lines take their position from the first new statement, so there must be one.
    QTV_ASSERT_NODE(!stmts.empty() && "!stmts.empty()", this);
    empty = make_node<CEmptyStatement>(stmts.front()->Pos, lines);
  }
  auto find = [&] {
    auto it = Statements.begin();
    while (it != Statements.end() && it->get() != reference.get())
      ++it;
    QTV_ASSERT_NODE(it != Statements.end() && "it != Statements.end()", this);
    return it;
  };
  switch (pos) {
  // The blank lines end up between the new statements and the old ones, as `at` is the empty
  // statement just pushed: a and b with one line, put into a list holding x, give a, b, empty, x.
  case Begin: {
    if (empty)
      Statements.push_front(empty);
    auto at = Statements.begin();
    for (auto &s : stmts)
      Statements.insert(at, s);
    break;
  }
  // Here the blank lines come first: empty, a, b, then the reference.
  case Before: {
    auto at = find();
    if (empty)
      Statements.insert(at, empty);
    for (auto &s : stmts)
      Statements.insert(at, s);
    break;
  }
  case End:
  case After: {
    auto at = pos == End ? Statements.end() : std::next(find());
    // New statements never land behind the returns that end a list.
    while (at != Statements.begin()) {
      // A null entry ends the walk like any other statement. Appending a with one blank line to
      // the list x, return gives x, a, empty, return.
      auto prev = std::prev(at);
      if (!*prev || !dyn_cast<CReturnStatement>(prev->get()))
        break;
      at = prev;
    }
    for (auto &s : stmts)
      Statements.insert(at, s);
    if (empty)
      Statements.insert(at, empty);
    break;
  }
  }
}

void CBlockBase::InsertStmts(EInsertPos pos, int32_t lines, std::shared_ptr<CStatement> stmt,
                             plain_ptr<CStatement> reference) {
  InsertStmts(pos, lines, std::vector<std::shared_ptr<CStatement>>{stmt}, reference);
}

void CBlockBase::InsertStmts(EInsertPos pos, int32_t lines,
                             const std::list<std::shared_ptr<CStatement>> &stmts,
                             plain_ptr<CStatement> reference) {
  InsertStmts(pos, lines, std::vector<std::shared_ptr<CStatement>>(stmts.begin(), stmts.end()),
              reference);
}

void CBlockBase::removeNull() {
  Statements.remove_if([](auto &s) { return !s; });
}

void CVarKillStatement::construct(const CPos &pos, std::shared_ptr<CVariableRef> ref) {
  CStatement::construct(pos);
  Vref = std::move(ref);
}

void CClearStatement::construct(const CPos &pos,
                                const std::vector<std::shared_ptr<CExpression>> &list) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  for (auto &e : list)
    VarList.push_back(e);
}

void CBlock::construct(const CPos &pos, std::shared_ptr<CStatement> first) {
  CStatement::construct(pos);
  if (first)
    Statements.push_back(first);
  // Made even for an empty block; removeUnnecessaryChildBlocks reads a child's Variables without a
  // null test.
  Variables = make_node<CVariableContainer>();
}

// The largest single entry among the direct statements, not a sum; 0 when there is none.
int32_t CBlock::getMaxEmptyLines() const {
  int32_t n = 0;
  for (auto &s : Statements)
    if (auto e = dyn_cast<CEmptyStatement>(s.get()))
      n = std::max(n, e->NoLines);
  return n;
}

void CBlock::mergeEmptyLines(bool useMax) {
  for (auto it = Statements.begin(); it != Statements.end();) {
    auto e = dyn_cast<CEmptyStatement>(it->get());
    if (!e) {
      ++it;
      continue;
    }
    if (e->NoLines == 0) {
      it = Statements.erase(it);
      continue;
    }
    auto next = std::next(it);
    auto n = next == Statements.end() ? nullptr : dyn_cast<CEmptyStatement>(next->get());
    if (!n) {
      ++it;
      continue;
    }
    // The first of the pair takes the combined count: 2 and 1 lines become 3 as a sum, or 2 as the
    // maximum.
    e->NoLines = useMax ? std::max(e->NoLines, n->NoLines) : e->NoLines + n->NoLines;
    it = Statements.erase(next);
  }
}

// Moves the statements of a child block up into this one. A block that declares variables or
// carries annotations stays, since dissolving it would lose them.
void CBlock::removeUnnecessaryChildBlocks() {
  mergeEmptyLines(false);
  for (auto it = Statements.begin(); it != Statements.end();) {
    auto child = dyn_pointer_cast<CBlock>(it->ptr());
    if (!child || !child->Variables->Variable.empty() || !child->Annotations.empty()) {
      ++it;
      continue;
    }
    // The child's widest gap is put on both sides of its statements, so a child with gaps of 1 and
    // 2 lines is set off by 2 lines.
    int32_t lines = child->getMaxEmptyLines();
    std::vector<std::shared_ptr<CStatement>> moved;
    for (auto &s : child->Statements)
      moved.push_back(s.ptr());
    // `child` still owns the block, so its position can be read below. `it` now stands behind the
    // old place, so everything inserted in front of it keeps its order and is not visited again by
    // this loop.
    it = Statements.erase(it);
    if (lines != 0)
      Statements.insert(it, make_node<CEmptyStatement>(child->Pos, lines));
    for (auto &s : moved)
      Statements.insert(it, s);
    if (lines != 0)
      Statements.insert(it, make_node<CEmptyStatement>(child->Pos, lines));
  }
  // The maximum is used this time so that the added gaps do not pile up: a gap of 2 beside an
  // existing line of 1 gives 2, not 3.
  mergeEmptyLines(true);
  // A block without a statement above it keeps its blank lines at both ends; for a nested one they
  // are stripped.
  if (!getParent<CStatement>())
    return;
  while (!Statements.empty() && dyn_cast<CEmptyStatement>(Statements.front().get()))
    Statements.pop_front();
  while (!Statements.empty() && dyn_cast<CEmptyStatement>(Statements.back().get()))
    Statements.pop_back();
}

//-------------------------------------------------------- parameter statement

void CParameterStatement::check() {
  CNode::check();
  // Global parameters must form the tail of the list: local, global, global passes, while global,
  // local fails at i = 1. Lists of none or one have nothing to compare.
  for (size_t i = 1; i < Param.size(); ++i)
    if (Param[i - 1]->isGlobalParameter())
      QTV_ASSERT_NODE(Param[i]->isGlobalParameter() && "Param[i]->isGlobalParameter()", this);
  // Connected parameters must agree on being global; one without a live link is skipped.
  for (auto &p : Param)
    if (auto c = p->Connected.lock())
      QTV_ASSERT_NODE(p->isGlobalParameter() == c->isGlobalParameter() &&
                          "p->isGlobalParameter() == c->isGlobalParameter()",
                      this);
}

} // namespace MatrixAST
