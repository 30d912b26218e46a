// A copy without some children hands out the ids a full copy does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "CodeGen/IR/CloneSkipping.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/tests/StubOp.h"

using namespace MatrixAST;
using namespace MatrixOperators;

namespace {

// An operation that holds a node of its own, which its copy copies.
class COpHolding final : public OpTestUtil::CStubOp {
public:
  std::shared_ptr<CExpression> Held;
  COpHolding() : CStubOp("holding") {}
  std::shared_ptr<IOp> cloneOp() const override {
    auto copy = std::make_shared<COpHolding>(*this);
    if (Held)
      copy->Held = clone(Held);
    return copy;
  }
};

std::shared_ptr<COperator> op(std::vector<std::shared_ptr<CExpression>> operands,
                              std::shared_ptr<CExpression> held = nullptr) {
  auto o = make_op<COpHolding>();
  o->Held = std::move(held);
  return make_node<COperator>(CPos(), o, operands);
}

std::shared_ptr<CExpression> literal(double x) { return make_constdbl(CPos(), x); }

std::shared_ptr<CExpression> varRef(const std::shared_ptr<CVariable> &v) {
  return make_node<CVariableRef>(CPos(), v, UseDef_Use);
}

// A format of a size expression below the operand: more nodes to count.
std::shared_ptr<CExpression> sized(std::shared_ptr<CExpression> e) {
  e->getSize().Exp = op({literal(2), literal(3)});
  return e;
}

struct SCase {
  const char *name;
  std::function<std::shared_ptr<COperator>(const std::shared_ptr<CVariable> &)> make;
  std::vector<size_t> skip;
};

} // namespace

TEST(CloneSkipping, TakesTheIdsOfTheFullCopy) {
  const SCase cases[] = {
      {"nothing skipped",
       [](auto &v) {
         return op({literal(1), varRef(v)});
       },
       {}},
      {"a literal",
       [](auto &v) {
         return op({literal(1), varRef(v)});
       },
       {0}},
      {"a variable",
       [](auto &v) {
         return op({literal(1), varRef(v)});
       },
       {1}},
      {"every operand",
       [](auto &v) {
         return op({literal(1), varRef(v), literal(7)});
       },
       {0, 1, 2}},
      {"an operator",
       [](auto &v) {
         return op({op({varRef(v), literal(2)}), literal(1)});
       },
       {0}},
      {"an operation holding a node",
       [](auto &v) {
         return op({op({varRef(v)}, literal(4)), literal(1)});
       },
       {0}},
      {"a sized format",
       [](auto &v) {
         return op({sized(varRef(v)), literal(1)});
       },
       {0}},
      {"a user call",
       [](auto &) {
         return op({op({make_node<CFuncCallUser>(CPos(), std::string("f"))}), literal(1)});
       },
       {0}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto v = make_node<CVariable>(CPos(), "x");
    // Two equal trees: one copied in full, the other without the listed
    // operands, each from the same next id.
    auto full = c.make(v), part = c.make(v);
    const int32_t start = CNode::NextId;
    clone(full);
    const int32_t fullIds = CNode::NextId - start;
    // The full copy is gone, as the caller's is: the partial copy's nodes
    // take the same ids.
    const size_t uses = v->Uses.size();

    std::vector<CNode *> held;
    std::vector<std::shared_ptr<CExpression> *> slots;
    for (size_t k : c.skip) {
      held.push_back(part->Child[k].get());
      slots.push_back(&part->Child[k].raw());
    }
    CNode::NextId = start;
    auto copy = std::dynamic_pointer_cast<COperator>(cloneSkipping(part.get(), slots));
    ASSERT_TRUE(copy);
    EXPECT_EQ(CNode::NextId - start, fullIds);
    CNode::NextId = start + fullIds;

    // The source is as it was; the copy leaves the skipped slots empty,
    // unless the operand holds what only a copy can count.
    for (size_t i = 0; i < c.skip.size(); ++i) {
      const size_t k = c.skip[i];
      EXPECT_EQ(part->Child[k].get(), held[i]);
      EXPECT_EQ(held[i]->ParentId, part->Id);
      const bool copied = std::string(c.name) == "a user call";
      EXPECT_EQ(copy->Child[k].get() != nullptr, copied) << k;
    }
    for (size_t k = 0; k < part->Child.size(); ++k) {
      if (std::find(c.skip.begin(), c.skip.end(), k) != c.skip.end())
        continue;
      ASSERT_TRUE(copy->Child[k]);
      EXPECT_NE(copy->Child[k].get(), part->Child[k].get());
      EXPECT_EQ(copy->Child[k]->ParentId, copy->Id);
    }
    // A skipped reference registers no copy with its variable.
    size_t kept = 0;
    for (size_t k = 0; k < part->Child.size(); ++k)
      if (std::find(c.skip.begin(), c.skip.end(), k) == c.skip.end() &&
          dyn_cast<CVariableRef>(part->Child[k].get()))
        ++kept;
    EXPECT_EQ(v->Uses.size(), uses + kept);
  }
}
