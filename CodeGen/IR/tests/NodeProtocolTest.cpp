// Node identity, member slots and parent links, visitors, replacement and
// cloning, on the node classes that exist and on small test-only classes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/Analysis/PassCheck.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

namespace {

std::shared_ptr<CExpression> num(double v) { return make_node<CConstantDouble>(CPos(), v); }

std::shared_ptr<COperator> add(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b) {
  return MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, a, b);
}

// A later node class: it declares its members once and gets binding,
// checking, both accept forms and clone from TNode. Counts its walks.
class CTestPair : public TNode<CTestPair, CExpression> {
public:
  node_shared_ptr<CExpression> A;
  node_shared_ptr<CExpression> B;
  node_vector_shared_ptr<CExpression> List;
  static int Accepts;

  explicit CTestPair(use_make_node t) : TNode(t) {}
  void construct(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b = nullptr) {
    CExpression::construct(CPos());
    A = a;
    B = b;
  }
  template <class V> void members(V &v) {
    v(A, "A");
    v(B, "B", Member_Optional);
    v(List, "List");
  }
  using TNode::accept;
  void accept(CNodeVisitor *v) override {
    ++Accepts;
    TNode::accept(v);
  }
};
int CTestPair::Accepts = 0;

// Inherits its base's clone instead of defining its own.
class CNoOwnClone : public CConstantDouble {
public:
  explicit CNoOwnClone(use_make_node t) : CConstantDouble(t) {}
};

// Defines no clone at all.
class CNoClone : public CNode {
public:
  explicit CNoClone(use_make_node t) : CNode(t) {}
};

std::vector<std::string> names(const std::list<std::shared_ptr<CExpression>> &l) {
  std::vector<std::string> out;
  for (auto &e : l)
    out.push_back(e->getInfo());
  return out;
}

} // namespace

TEST(NodeIdentity, CopyIdsAndBreakHooks) {
  auto a = num(1);
  auto b = clone(a);
  EXPECT_GT(b->Id, a->Id);
  EXPECT_EQ(b->ParentId, -1);
  // Functions remember the node they were copied from, by copy and by
  // assignment.
  auto fn = make_node<CFunction>(CPos());
  auto copied = clone(fn);
  EXPECT_EQ(copied->OriginId, fn->Id);
  EXPECT_EQ(fn->OriginId, 0);
  auto assigned = make_node<CFunction>(CPos());
  static_cast<CNode &>(*assigned) = static_cast<const CNode &>(*fn);
  EXPECT_EQ(assigned->OriginId, fn->Id);

  // "breakid": the hook fires on creation and destruction of that node.
  int calls = QTVError::BreakOnDebugCalls;
  CNode::BreakCreateId = CNode::NextId + 1;
  auto c = make_node<CEmptyStatement>(CPos());
  EXPECT_EQ(QTVError::BreakOnDebugCalls, calls + 1);
  c.reset();
  EXPECT_EQ(QTVError::BreakOnDebugCalls, calls + 2);
  CNode::BreakCreateId = 0;

  // "breakassign": on hanging and on taking out of the slot.
  auto x = num(2);
  auto pair = make_node<CTestPair>(num(3));
  CNode::BreakAssignId = x->Id;
  calls = QTVError::BreakOnDebugCalls;
  pair->A = x;
  EXPECT_EQ(QTVError::BreakOnDebugCalls, calls + 1);
  pair->A = num(4);
  EXPECT_EQ(QTVError::BreakOnDebugCalls, calls + 2);
  CNode::BreakAssignId = 0;

  auto f = make_node<CFunction>(CPos::create("a.m"));
  auto g = make_node<CFunction>(CPos::create("b.m"));
  auto blk = make_node<CBlock>(CPos());
  g->Body->Statements.push_back(blk);
  EXPECT_EQ(blk->findParent<CFunction>(), g);
  EXPECT_EQ(g->findParent<CFunction>(), nullptr);
  EXPECT_EQ(blk->getParent<CFunction>(), nullptr);
  EXPECT_EQ(blk->getParent<CBlock>(), g->Body.ptr());
}

// The family tag stands in for a dynamic_cast in the linking walks: it must
// match the class for every kind of node and survive cloning.
TEST(NodeIdentity, FamilyFollowsTheClassAndItsClones) {
  struct Row {
    std::shared_ptr<CNode> node;
    bool expression, statement, format;
  };
  auto sum = add(num(1), num(2));
  const Row rows[] = {
      {num(1), true, false, false},
      {sum, true, false, false},
      {make_node<CTestPair>(num(3)), true, false, false},
      {make_node<CEmptyStatement>(CPos()), false, true, false},
      {make_node<CBlock>(CPos()), false, true, false},
      {sum->Format.ptr(), false, false, true},
      {make_node<CVariable>(CPos(), "v"), false, false, false},
  };
  int n = 0;
  for (auto &r : rows) {
    for (auto &node : {r.node, clone(r.node)}) {
      EXPECT_EQ(node_kind_cast<CExpression>(node.get()) != nullptr, r.expression) << n;
      EXPECT_EQ(node_kind_cast<CStatement>(node.get()) != nullptr, r.statement) << n;
      EXPECT_EQ(node_kind_cast<CFormat>(node.get()) != nullptr, r.format) << n;
      EXPECT_EQ(node_kind_cast<CExpression>(node.get()), dynamic_cast<CExpression *>(node.get()))
          << n;
      EXPECT_EQ(node_kind_cast<CStatement>(node.get()), dynamic_cast<CStatement *>(node.get()))
          << n;
    }
    ++n;
  }
  EXPECT_EQ(node_kind_cast<CExpression>(nullptr), nullptr);
}

// One table over the ways a child moves between slots.
TEST(MemberSlots, MoveCopyEraseTable) {
  auto x = make_node<CTestPair>(num(0));
  auto y = make_node<CTestPair>(num(0));
  auto c = num(7);

  // Stored twice into one slot: the owner stays the parent.
  x->A = c;
  x->A = c;
  EXPECT_EQ(c->getParentNode(), x);
  EXPECT_EQ(c->ParentId, x->Id);

  // Store into B of y, then clear A of x: the clear leaves y's link alone.
  y->B = c;
  EXPECT_EQ(c->getParentNode(), y);
  x->A = num(1);
  EXPECT_EQ(c->getParentNode(), y);

  // Clear first, then store: same end state.
  y->B = nullptr;
  EXPECT_EQ(c->getParentNode(), nullptr);
  EXPECT_EQ(c->ParentId, -1);
  x->B = c;
  EXPECT_EQ(c->getParentNode(), x);

  // A copy between two slots of one node keeps the parent; a copy into a
  // slot of another node makes that node the parent.
  x->A = x->B;
  EXPECT_EQ(c->getParentNode(), x);
  EXPECT_EQ(x->A.get(), c.get());
  y->A = x->B;
  EXPECT_EQ(c->getParentNode(), y);

  // Erasing from a container through its standard interface keeps the link.
  auto d = num(8);
  x->List.push_back(d);
  EXPECT_EQ(d->getParentNode(), x);
  x->List.erase(x->List.begin());
  EXPECT_EQ(d->getParentNode(), x);
  auto blk = make_node<CBlock>(CPos());
  auto s = make_node<CEmptyStatement>(CPos());
  blk->Statements.push_back(s);
  blk->Statements.clear();
  EXPECT_EQ(s->getParentNode(), blk);

  // Growing a vector by resize hangs separate clones.
  x->List.resize(3, num(5));
  ASSERT_EQ(x->List.size(), 3u);
  EXPECT_NE(x->List[0].get(), x->List[1].get());
  EXPECT_EQ(x->List[2]->getParentNode(), x);
  insert_at(x->List, 1, num(6));
  EXPECT_EQ(x->List[1]->getParentNode(), x);
  x->check();
}

TEST(MemberSlots, HangingAConsistentSubtreeVisitsOnlyDirectChildren) {
  auto inner = make_node<CTestPair>(num(1), num(2));
  auto mid = make_node<CTestPair>(inner);
  CTestPair::Accepts = 0;
  auto top = make_node<CTestPair>(num(0));
  top->A = mid;
  // The repair walk enters mid once; inner already names mid as parent.
  EXPECT_EQ(CTestPair::Accepts, 1);
  EXPECT_EQ(inner->getParentNode(), mid);
}

// An operator's extra operands are made with the first one: until then
// walks, checks and copies see no vector; after it, the operands are
// children like the others, bound to the operator and copied with it.
TEST(MemberSlots, RareOperandVectorMadeOnFirstAndCopiedWithItsHolder) {
  auto op = add(num(1), num(2));
  const size_t plain = CVisitor_List<CExpression>(op.get(), Recursion_All).List.size();
  EXPECT_EQ(op->OpParam.box(), nullptr);
  EXPECT_TRUE(op->OpParam.empty());
  EXPECT_EQ(op->OpParam.begin(), op->OpParam.end());
  EXPECT_EQ(clone(op)->OpParam.box(), nullptr);

  auto extra = num(9);
  op->OpParam.push_back(op.get(), extra);
  ASSERT_EQ(op->OpParam.size(), 1u);
  EXPECT_EQ(extra->getParentNode(), op);
  EXPECT_EQ(CVisitor_List<CExpression>(op.get(), Recursion_All).List.size(), plain + 1);
  op->check();

  auto copy = clone(op);
  ASSERT_EQ(copy->OpParam.size(), 1u);
  EXPECT_NE(copy->OpParam[0].get(), extra.get());
  EXPECT_EQ(copy->OpParam[0]->getParentNode(), copy);
  EXPECT_EQ(extra->getParentNode(), op);
  copy->check();

  op->OpParam.clear();
  EXPECT_EQ(op->OpParam.box(), nullptr);
  EXPECT_EQ(copy->OpParam.size(), 1u);
  EXPECT_EQ(CVisitor_List<CExpression>(op.get(), Recursion_All).List.size(), plain);
}

TEST(MemberSlotsDeathTest, StaleBindingFailsTheCheck) {
  auto a = make_node<CTestPair>(num(0));
  auto b = make_node<CTestPair>(num(0));
  a->memberlist_changeContainingClass(b.get());
  EXPECT_DEATH(a->check(), "this->ContainingClass == ContainingClass");
}

TEST(Visitors, ListModes) {
  // (1 + 2) + 3
  auto one = num(1), two = num(2), three = num(3);
  auto inner = add(one, two);
  auto top = add(inner, three);
  EXPECT_EQ(names(CVisitor_List<CExpression>(top.get(), Recursion_None).List),
            (std::vector<std::string>{top->getInfo()}));
  EXPECT_EQ(CVisitor_List<CExpression>(top.get(), Recursion_StopAtMatch).List.size(), 1u);
  auto pre = CVisitor_List<CExpression>(top.get(), Recursion_All).List;
  EXPECT_EQ(pre, (std::list<std::shared_ptr<CExpression>>{top, inner, one, two, three}));
  auto post = CVisitor_List<CExpression>(top.get(), Recursion_ChildrenFirst).List;
  EXPECT_EQ(post, (std::list<std::shared_ptr<CExpression>>{one, two, inner, three, top}));
  // Mode 2 stops at constants but walks through the operators.
  auto consts = CVisitor_List<CConstantReal>(top.get(), Recursion_StopAtMatch).List;
  EXPECT_EQ(consts.size(), 3u);
  // Formats are walked too: one per expression.
  EXPECT_EQ(CVisitor_List<CFormat>(top.get(), Recursion_All).List.size(), 5u);
}

TEST(Visitors, CallbacksStopAndReplace) {
  auto top = add(add(num(1), num(2)), num(3));
  int seen = 0;
  CVisitor_Callback<CConstantReal>(
      top.get(),
      [&](CConstantReal *) {
        ++seen;
        return false;
      },
      Recursion_All);
  EXPECT_EQ(seen, 1);

  // Every constant 2 becomes 20; the walk continues below the replacement.
  CVisitor_ModCallback<CConstantDouble>(
      top.get(),
      [&](std::shared_ptr<CNode> &slot, std::shared_ptr<CConstantDouble> c) {
        if (c->Value == 2)
          slot = num(20);
        return true;
      },
      Recursion_All);
  auto inner = std::static_pointer_cast<COperator>(top->Child[0].ptr());
  auto c = std::dynamic_pointer_cast<CConstantDouble>(inner->Child[1].ptr());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Value, 20);
  EXPECT_EQ(c->getParentNode(), inner);

  CVisitor_GetChildren children;
  top->accept(&children);
  EXPECT_EQ(children.Children, (std::vector<std::shared_ptr<CNode>>{
                                   top->Format.ptr(), top->Child[0].ptr(), top->Child[1].ptr()}));
}

TEST(Visitors, ReplaceChildBothForms) {
  auto a = num(1), b = num(2);
  auto op = add(a, b);
  auto r = num(5);
  replace_child(op, b.get(), r);
  EXPECT_EQ(op->Child[1].get(), r.get());
  EXPECT_EQ(r->getParentNode(), op);
  // The replaced node keeps its old link until it is hung elsewhere.
  EXPECT_EQ(b->getParentNode(), op);

  int made = 0;
  replace_at_parent(a.get(), [&]() -> std::shared_ptr<CNode> {
    ++made;
    return num(9);
  });
  EXPECT_EQ(made, 1);
  EXPECT_EQ(std::static_pointer_cast<CConstantDouble>(op->Child[0].ptr())->Value, 9);

  // A modifying walk that replaces nothing reports false and changes nothing.
  CNodeModVisitor_Func none([](std::shared_ptr<CNode> &, const char *) {});
  std::shared_ptr<CExpression> slot = op;
  long uses = op.use_count();
  EXPECT_FALSE(none.visit_any(slot, ""));
  EXPECT_EQ(op.use_count(), uses);

  // An optional empty slot is skipped by the modifying walk.
  auto f = make_node<CStructAccess>(
      CPos(), make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "s"), UseDef_Use),
      nullptr, "f");
  int visited = 0;
  CNodeModVisitor_Func count(
      [&](std::shared_ptr<CNode> &, const char *m) { visited += std::string(m) == "Exp"; });
  f->accept(&count);
  EXPECT_EQ(visited, 0);
}

TEST(Visitors, ModifyingWalkOverAVectorReplacesAndLinks) {
  auto pair = make_node<CTestPair>(num(0));
  std::vector<std::shared_ptr<CExpression>> items{num(1), num(2), num(3)};
  pair->List = items;
  auto twenty = num(20);
  std::vector<std::string> seen;
  CNodeModVisitor_Func replace([&](std::shared_ptr<CNode> &slot, const char *m) {
    seen.push_back(m);
    if (slot == items[1])
      slot = twenty;
  });
  pair->accept(&replace);
  EXPECT_EQ(seen, (std::vector<std::string>{"Format", "A", "List", "List", "List"}));
  EXPECT_EQ(replace.Depth, 0);
  EXPECT_EQ(pair->List[0].get(), items[0].get());
  EXPECT_EQ(pair->List[1].get(), twenty.get());
  EXPECT_EQ(pair->List[2].get(), items[2].get());
  EXPECT_EQ(twenty->getParentNode(), pair);
  // The slot holds the replacement once and let go of what it held.
  EXPECT_EQ(twenty.use_count(), 2);
  EXPECT_EQ(items[1].use_count(), 1);
  EXPECT_EQ(items[0].use_count(), 2);

  // The read walk meets the children at one depth below their holder.
  std::vector<int32_t> depths;
  struct CDepths : CNodeVisitor {
    std::vector<int32_t> *Out;
    void visit(CNode *node, const char *) override {
      Out->push_back(Depth);
      if (node_kind_cast<CExpression>(node))
        node->accept(this);
    }
  } walk;
  walk.Out = &depths;
  walk.SkipBareFormats = true;
  walk.visit_any(pair.get(), "");
  EXPECT_EQ(depths, (std::vector<int32_t>{1, 2, 2, 2, 2}));
  EXPECT_EQ(walk.Depth, 0);
}

TEST(Visitors, WalkThatLeavesVisitedSlotsGetsTheSlotsThemselves) {
  auto pair = make_node<CTestPair>(num(0), num(1));
  pair->List = std::vector<std::shared_ptr<CExpression>>{num(2), num(3)};
  std::vector<const void *> slots;
  std::vector<long> counts;
  CNodeModVisitor_Func collect([&](std::shared_ptr<CNode> &slot, const char *) {
    slots.push_back(&slot);
    counts.push_back(slot.use_count());
  });
  collect.LeavesVisitedSlots = true;
  collect.SkipBareFormats = true;
  pair->accept(&collect);
  // The typed slots of the node, in member order, and no count taken.
  EXPECT_EQ(slots, (std::vector<const void *>{&pair->A.raw(), &pair->B.raw(), &pair->List[0].raw(),
                                              &pair->List[1].raw()}));
  EXPECT_EQ(counts, (std::vector<long>{1, 1, 1, 1}));
  EXPECT_EQ(collect.Depth, 0);
  // Without the flag the walk hands a counted copy.
  counts.clear();
  collect.LeavesVisitedSlots = false;
  pair->accept(&collect);
  EXPECT_EQ(counts, (std::vector<long>{2, 2, 2, 2}));
}

TEST(VisitorsDeathTest, WalkThatLeavesVisitedSlotsMustNotReplace) {
  auto op = add(num(1), num(2));
  CNodeModVisitor_Func replace([](std::shared_ptr<CNode> &slot, const char *) { slot = num(5); });
  replace.LeavesVisitedSlots = true;
  replace.SkipBareFormats = true;
  EXPECT_DEATH(op->accept(&replace), "A visitor that leaves visited slots replaced a node");
}

TEST(VisitorsDeathTest, ReplacementChecks) {
  auto a = num(1);
  auto op = add(a, a);
  // Held by two slots.
  EXPECT_DEATH(replace_child(op, a.get(), num(2)), "replace_visitor.Count == 1");
  // Held only deeper down.
  auto top = add(add(num(1), num(2)), num(3));
  auto deep = std::static_pointer_cast<COperator>(top->Child[0].ptr())->Child[0].ptr();
  EXPECT_DEATH(replace_child(top, deep.get(), num(4)), "replace_visitor.Count == 1");
  // A replacement of the wrong class.
  auto st = make_node<CExpressionStatement>(CPos(), num(1), false);
  EXPECT_DEATH(replace_child(st, st->Exp.get(), make_node<CEmptyStatement>(CPos())),
               "Cannot cast to TYPE");
  // A required member emptied by a replacement fails the next read walk.
  auto op2 = add(num(1), num(2));
  replace_child(op2, op2->Child[0].get(), std::shared_ptr<CNode>());
  EXPECT_DEATH(CVisitor_List<CExpression>(op2.get(), Recursion_All), "node");
  CNodeModVisitor_Func modifying([](std::shared_ptr<CNode> &, const char *) {});
  EXPECT_DEATH(op2->accept(&modifying), "node");
}

TEST(Cloning, DeepCopyAndReferences) {
  // Children shared with another tree are copied; the source keeps its links.
  auto shared = num(4);
  auto op = add(shared, num(5));
  auto copy = clone(op);
  EXPECT_NE(copy->Child[0].get(), shared.get());
  EXPECT_EQ(copy->Child[0]->getParentNode(), copy);
  EXPECT_EQ(shared->getParentNode(), op);
  EXPECT_NE(copy->Op.get(), op->Op.get());
  EXPECT_EQ(copy->Op->Name(), op->Op->Name());
  copy->check();

  // A reference cloned with its variable's block refers to the copy;
  // cloned alone it keeps the source's variable.
  auto blk = make_node<CBlock>(CPos());
  auto x = blk->Variables->insert(CPos(), "x");
  auto ref = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  blk->Statements.push_back(make_node<CExpressionStatement>(CPos(), ref, false));
  auto blk2 = clone(blk);
  auto refs = CVisitor_List<CVariableRef>(blk2.get(), Recursion_All).List;
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs.front()->getVar(), blk2->Variables->find("x"));
  EXPECT_NE(refs.front()->getVar(), x);
  auto alone = clone(ref);
  EXPECT_EQ(alone->getVar(), x);

  // One map over two clones of the same subtree holds the second copies.
  CCloneMap map;
  clone(op, &map);
  auto second = clone(op, &map);
  EXPECT_EQ(map.getClone(op), second);
  EXPECT_EQ(map.getClone(shared), second->Child[0].ptr());

  // A class from the member-list template clones its members.
  auto p = make_node<CTestPair>(num(1), num(2));
  auto pc = clone(p);
  EXPECT_NE(pc->B.get(), p->B.get());
  EXPECT_EQ(pc->B->getParentNode(), pc);
}

// Hung by the clone of their holder, copies skip the parent repair walk:
// every node of the copy, formats with size expressions and the typed
// reference slots of a phi included, must still name its holder.
TEST(Cloning, EveryCopiedNodeNamesItsHolder) {
  struct SParentCheck : CNodeVisitor {
    CNode *Holder = nullptr;
    std::vector<int32_t> Wrong;
    size_t Count = 0;
    void visit(CNode *node, const char *) override {
      ++Count;
      if (node->getParentNode().get() != Holder || node->ParentId != Holder->Id)
        Wrong.push_back(node->Id);
      CNode *saved = Holder;
      Holder = node;
      node->accept(this);
      Holder = saved;
    }
  };
  auto blk = make_node<CBlock>(CPos());
  auto x = blk->Variables->insert(CPos(), "x");
  auto sized = num(3);
  sized->getSize().NDim = 1;
  sized->getSize().setDimension({make_constsize(CPos(), 7)});
  ASSERT_TRUE(sized->getSize().Exp);
  blk->Statements.push_back(
      make_node<CExpressionStatement>(CPos(), add(sized, add(num(1), num(2))), false));
  auto phi = make_node<CPhiExpression>(CPos(), make_node<CVariableRef>(CPos(), x, UseDef_Def));
  phi->Use.push_back(make_node<CVariableRef>(CPos(), x, UseDef_Use));
  blk->Statements.push_back(make_node<CExpressionStatement>(CPos(), phi, false));

  auto copy = clone(blk);
  SParentCheck check;
  check.Holder = copy.get();
  copy->accept(&check);
  EXPECT_GT(check.Count, 20u);
  EXPECT_TRUE(check.Wrong.empty()) << check.Wrong.size() << " nodes, the first Id"
                                   << (check.Wrong.empty() ? 0 : check.Wrong.front());
  auto refs = CVisitor_List<CVariableRef>(copy.get(), Recursion_All).List;
  ASSERT_EQ(refs.size(), 2u);
  for (auto &r : refs)
    EXPECT_EQ(r->getVar(), copy->Variables->find("x"));
}

TEST(Cloning, CopyMapFindsEveryIdAcrossGrowth) {
  // Ids spread and clustered, negative and zero included, far past the first
  // table size; each entry keeps the last copy recorded for its id.
  std::vector<std::shared_ptr<CExpression>> copies;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 600; ++i)
    ids.push_back(i % 3 == 0 ? i * 4096 : i % 3 == 1 ? -i : 1000000 + i);
  CCloneMap map;
  for (int32_t id : ids) {
    copies.push_back(num(id));
    map[id] = copies.back();
  }
  auto last = num(-1);
  map[ids[5]] = last;
  EXPECT_EQ(map.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    auto it = map.find(ids[i]);
    ASSERT_NE(it, map.end()) << ids[i];
    EXPECT_EQ(it->second.lock(), i == 5 ? last : copies[i]) << ids[i];
  }
  for (int32_t id : {1, 4095, -600 - 1, 2000000, 1000000})
    EXPECT_EQ(map.count(id), 0u) << id;
  EXPECT_EQ(CCloneMap().find(0), CCloneMap().end());
}

TEST(Cloning, ReservedCopyMapKeepsEveryIdPastItsRange) {
  // A reserved map indexes close ids directly and hashes spread ones; both
  // take ids outside the reserved range later (the post-clone pass records
  // copies it makes), the close one by falling back to hashing.
  struct SCase {
    int32_t Lo, Step;
  };
  for (SCase c : {SCase{-5, 1}, SCase{1000, 3}, SCase{7, 4096}}) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 200; ++i)
      ids.push_back(c.Lo + i * c.Step);
    CCloneMap map;
    map.reserve(ids.front(), ids.back(), ids.size());
    std::vector<std::shared_ptr<CExpression>> copies;
    auto record = [&](int32_t id) {
      copies.push_back(num(id));
      map[id] = copies.back();
    };
    for (int32_t id : ids)
      record(id);
    EXPECT_EQ(map.count(ids.front() - 1), 0u);
    EXPECT_EQ(map.count(ids.back() + 1), 0u);
    if (c.Step > 1) {
      EXPECT_EQ(map.count(ids.front() + 1), 0u);
    }
    for (int32_t id : {ids.front() - 1000, ids.back() + 1000000, ids.front() - 1}) {
      ids.push_back(id);
      record(id);
    }
    map[ids[3]] = copies[0];
    EXPECT_EQ(map.size(), ids.size()) << c.Lo;
    for (size_t i = 0; i < ids.size(); ++i) {
      auto it = map.find(ids[i]);
      ASSERT_NE(it, map.end()) << c.Lo << " " << ids[i];
      EXPECT_EQ(it->second.lock(), copies[i == 3 ? 0 : i]) << c.Lo << " " << ids[i];
    }
  }
}

TEST(Cloning, CopyMapFilledFromCopiesKeepsLastAndTakesLaterWrites) {
  // Close ids go in as plain pointers: a repeated id keeps its last copy,
  // gaps stay missing, and a write afterwards keeps every entry. Ids too
  // spread are refused and leave the map empty.
  std::vector<std::shared_ptr<CExpression>> copies;
  std::vector<SPendingCopy> list;
  for (int32_t id : {-3, -1, 0, 4, -1}) {
    copies.push_back(num(id));
    list.push_back(SPendingCopy{id, true, copies.back().get()});
  }
  CCloneMap map;
  ASSERT_TRUE(map.fillCopies(-3, 4, list));
  EXPECT_EQ(map.size(), 4u);
  for (int32_t id : {-2, 1, 3, 5, -4})
    EXPECT_EQ(map.count(id), 0u) << id;
  // Source id and the copy it must find: the repeated -1 finds the last.
  const std::vector<std::pair<int32_t, size_t>> expected = {{-3, 0}, {-1, 4}, {0, 2}, {4, 3}};
  auto expectAll = [&](const char *when) {
    for (auto &[id, i] : expected) {
      auto it = map.find(id);
      ASSERT_NE(it, map.end()) << when << " " << id;
      EXPECT_EQ(it->second.lock(), copies[i]) << when << " " << id;
    }
  };
  expectAll("filled");
  auto later = num(9);
  map[100] = later;
  EXPECT_EQ(map.size(), 5u);
  EXPECT_EQ(map.find(100)->second.lock(), later);
  expectAll("after a write");

  CCloneMap spread;
  EXPECT_FALSE(spread.fillCopies(0, 1000, list));
  EXPECT_TRUE(spread.empty());
  EXPECT_EQ(spread.find(0), spread.end());
}

TEST(CloningDeathTest, MissingCloneFunctions) {
  auto n = make_node<CNoOwnClone>(CPos(), 1.0);
  EXPECT_DEATH(clone(n), "Clone function missing in class");
  auto m = make_node<CNoClone>();
  EXPECT_DEATH(clone(m), "Clone function not implemented");
}

// A long sum is a chain of operators thousands of levels deep: walking,
// cloning, checking and destroying it must not abort.
TEST(DeepTrees, LongSumIsWalkedClonedAndChecked) {
  std::shared_ptr<CExpression> sum = num(0);
  for (int i = 1; i < 3000; ++i)
    sum = add(sum, num(i));
  auto st = make_node<CExpressionStatement>(CPos::create("s.m"), sum, false);
  EXPECT_EQ(CVisitor_List<CConstantReal>(st.get(), Recursion_All).List.size(), 3000u);
  auto copy = clone(st);
  EXPECT_EQ(CVisitor_List<COperator>(copy.get(), Recursion_ChildrenFirst).List.size(), 2999u);
  CVisitor_Check check;
  std::shared_ptr<CNode> root = copy;
  check.visit_any(root, "");
  // Every node of the copy is linked to the copied statement.
  auto deepest = CVisitor_List<CConstantReal>(copy.get(), Recursion_All).List.front();
  EXPECT_EQ(deepest->Statement.lock(), copy);
  st.reset();
  copy.reset();
}

// Far deeper than the default stack allows without help.
TEST(DeepTrees, VeryLongSumGetsTheStackItNeeds) {
  std::shared_ptr<CExpression> sum = num(0);
  for (int i = 1; i < 60000; ++i)
    sum = add(sum, num(i));
  EXPECT_EQ(CVisitor_List<CConstantReal>(sum.get(), Recursion_All).List.size(), 60000u);
  auto copy = clone(sum);
  EXPECT_EQ(CVisitor_List<COperator>(copy.get(), Recursion_StopAtMatch).List.size(), 1u);
  sum.reset();
  copy.reset();
}

// The helper stack is kept from switch to switch: a switch made on it gets
// a stack of its own, an error comes back through both, and the kept stack
// serves the next switch.
TEST(DeepTrees, NestedStackSwitchesKeepApart) {
  uintptr_t outer = 0, inner = 0;
  EXPECT_THROW(runOnBigStack([&] {
                 int here = 0;
                 outer = reinterpret_cast<uintptr_t>(&here);
                 runOnBigStack([&] {
                   int there = 0;
                   inner = reinterpret_cast<uintptr_t>(&there);
                   throw std::runtime_error("inner");
                 });
               }),
               std::runtime_error);
  // Both start near the top of their stacks: on one stack they would meet.
  EXPECT_GT(outer > inner ? outer - inner : inner - outer, uintptr_t(1) << 20);
  int runs = 0;
  runOnBigStack([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST(DeepTreesDeathTest, CycleHitsTheRecursionGuard) {
  auto a = make_node<CTestPair>(num(1));
  auto b = make_node<CTestPair>(num(2));
  a->B = b;
  // Bypass the parent repair to close the cycle.
  b->B.raw() = a;
  EXPECT_DEATH(CVisitor_List<CTestPair>(a.get(), Recursion_All), "Infinite recursion in visitor");
  b->B.raw().reset();
  // The same through the children of a vector slot, for both walks.
  b->List.push_back(num(3));
  b->List.back().raw() = a;
  EXPECT_DEATH(CVisitor_List<CTestPair>(a.get(), Recursion_All), "Infinite recursion in visitor");
  CNodeModVisitor_Func descend([](std::shared_ptr<CNode> &, const char *) {});
  descend.Func = [&](std::shared_ptr<CNode> &slot, const char *) { slot->accept(&descend); };
  EXPECT_DEATH(a->accept(&descend), "Infinite recursion in visitor");
  b->List.back().raw().reset();
}
