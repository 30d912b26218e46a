// The class tests by cached offset give what dynamic_cast gives, also for
// a base that does not lie at the start of the node, and again once the
// answer for the class is kept.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixASTVar.h"

using namespace MatrixAST;

namespace {

template <class T, class From> void expectSameCast(From *n) {
  // The first call fills the class's entry, the second reads it.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(static_cast<const void *>(dyn_cast<T>(n)),
              static_cast<const void *>(dynamic_cast<T *>(n)))
        << typeid(T).name() << " from " << (n ? typeid(*n).name() : "null") << " round " << round;
    EXPECT_EQ(isa<T>(n), dynamic_cast<T *>(n) != nullptr);
  }
}

} // namespace

TEST(NodeCast, MatchesDynamicCastOverClassesAndStaticTypes) {
  auto i = make_node<CConstantInt>(CPos(), int64_t(3));
  auto d = make_node<CConstantDouble>(CPos(), 2.5);
  auto c = make_node<CComplexConstant>(CPos(), i, d);
  auto v = make_node<CVariable>(CPos(), "a");
  std::vector<CNode *> nodes = {i.get(), d.get(), c.get(), v.get(), nullptr};
  for (CNode *n : nodes) {
    // IConstant lies behind the expression part of a constant: the result
    // is an adjusted address, not the node's own.
    expectSameCast<IConstant>(n);
    expectSameCast<CConstantReal>(n);
    expectSameCast<CConstantInt>(n);
    expectSameCast<CExpression>(n);
    expectSameCast<CVariable>(n);
    expectSameCast<const CConstantReal>(static_cast<const CNode *>(n));
    expectSameCast<IConstant>(dynamic_cast<CExpression *>(n));
  }
  ASSERT_NE(dyn_cast<IConstant>(c.get()), nullptr);
  EXPECT_NE(static_cast<void *>(dyn_cast<IConstant>(c.get())), static_cast<void *>(c.get()));
}

// The family bases are answered by the kind the node got when made: a copy
// keeps it, and a node of one family is none of the others.
TEST(NodeCast, FamilyBasesMatchDynamicCastAlsoForCopies) {
  auto i = make_node<CConstantInt>(CPos(), int64_t(3));
  auto stmt = make_node<CExpressionStatement>(CPos(), i, false);
  auto brk = make_node<CBreakStatement>(CPos());
  auto fmt = make_node<CFormat>();
  auto v = make_node<CVariable>(CPos(), "a");
  std::shared_ptr<CNode> copyOfStmt = clone(stmt.get());
  std::shared_ptr<CNode> copyOfFmt = clone(fmt.get());
  std::vector<CNode *> nodes = {i.get(), stmt.get(),       brk.get(),       fmt.get(),
                                v.get(), copyOfStmt.get(), copyOfFmt.get(), nullptr};
  for (CNode *n : nodes) {
    expectSameCast<CExpression>(n);
    expectSameCast<CStatement>(n);
    expectSameCast<CFormat>(n);
    expectSameCast<const CStatement>(static_cast<const CNode *>(n));
  }
  // Up to a base and to the class itself: the node unchanged.
  EXPECT_EQ(dyn_cast<CExpression>(i.get()), i.get());
  EXPECT_EQ(dyn_cast<CNode>(brk.get()), brk.get());
  EXPECT_EQ(dyn_cast<CConstantInt>(i.get()), i.get());
}

TEST(NodeCast, PointerCastSharesOwnership) {
  std::shared_ptr<CNode> n = make_node<CConstantInt>(CPos(), int64_t(7));
  const long before = n.use_count();
  auto r = dyn_pointer_cast<CConstantReal>(n);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->getInt64(), 7);
  EXPECT_EQ(n.use_count(), before + 1);
  EXPECT_FALSE(dyn_pointer_cast<CVariable>(n));
  EXPECT_FALSE(dyn_pointer_cast<CVariable>(std::shared_ptr<CNode>()));

  // A moved cast takes the source's count over and leaves the source empty.
  const long held = n.use_count();
  CConstantReal *part = dyn_cast<CConstantReal>(n.get());
  auto moved = moved_pointer_cast(std::move(n), part);
  EXPECT_FALSE(n);
  EXPECT_EQ(moved.get(), part);
  EXPECT_EQ(moved.use_count(), held);
  EXPECT_EQ(r.use_count(), held);
}
