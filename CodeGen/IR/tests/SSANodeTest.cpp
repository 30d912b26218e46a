// Phi and pi nodes: construction, the parallel use and edge lists, the pi
// statement's class text, cloning of every class and the slot type checks.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace {

const CPos P = CPos::create("s.m");

std::shared_ptr<CVariableRef> ref(std::shared_ptr<CVariable> v, EUseDef ud = UseDef_Use) {
  return make_node<CVariableRef>(P, v, ud);
}
std::shared_ptr<CExpression> num(double v) { return make_node<CConstantDouble>(P, v); }

// Replaces every node of one class by a constant.
template <class T> class CVisitor_ReplaceClass : public CNodeModVisitor {
public:
  // The node comes as a reference to the parent's pointer, so assigning to it swaps the child in
  // place. A replaced node is not descended into; other nodes pass the visitor on to their
  // children.
  void visit(std::shared_ptr<CNode> &node, const char *) override {
    if (std::dynamic_pointer_cast<T>(node)) {
      node = num(0);
      return;
    }
    node->accept(this);
  }
};

// The list starts with the node itself and goes on through its children at all depths, in the
// order of the walk.
template <class T> std::vector<std::shared_ptr<T>> listOf(CNode *n) {
  auto l = CVisitor_List<T>(n, Recursion_All).List;
  return {l.begin(), l.end()};
}

} // namespace

TEST(SSANodes, PhiStatementAndEraseUse) {
  auto x = make_node<CVariable>(P, "x");
  auto def = ref(x, UseDef_Def);
  // The size must be set before the phi is built, as the phi takes its format from the definition
  // at construction. The checks below expect the same 1 by 3 size in a separate Format node.
  def->getSize().setConstDimension(1, 3);
  auto stmt = make_node<CPhiStatement>(P, def);
  auto phi = stmt->Exp.ptr();
  ASSERT_TRUE(phi);
  EXPECT_EQ(phi->Def.ptr(), def);
  EXPECT_TRUE(phi->Use.empty());
  EXPECT_TRUE(phi->UseEdge.empty());
  EXPECT_EQ(phi->SideEffects, SideEffects_No);
  EXPECT_EQ(stmt->SideEffects, SideEffects_Unknown);
  EXPECT_NE(phi->Format.get(), def->Format.get());
  EXPECT_EQ(phi->getSize().Dim, (CSizeConstVec{1, 3}));
  EXPECT_EQ(phi->getParentNode(), stmt);
  EXPECT_EQ(def->getParentNode(), phi);
  // Building the statement also sets the definition's link back to it, which is how a definition
  // can be traced to its phi.
  EXPECT_EQ(def->Statement.lock(), stmt);

  // Three uses with stand-in edges (any node serves as link target here).
  std::vector<std::shared_ptr<CVariableRef>> uses;
  for (int i = 0; i < 3; ++i) {
    uses.push_back(ref(x));
    phi->Use.push_back(uses.back());
    phi->UseEdge.emplace_back();
    // The ids 100, 101 and 102 serve as labels: they show which edge entry is left after the
    // erase, although the links point to nothing.
    phi->UseEdge.back().DebugNodeId = 100 + i;
  }
  EXPECT_EQ(uses[1]->getParentNode(), phi);
  // Use and UseEdge belong together by index, so the erase must remove the same position from
  // both. Taking out index 1 leaves the first and third use with the labels 100 and 102.
  phi->eraseUse(1);
  ASSERT_EQ(phi->Use.size(), 2u);
  ASSERT_EQ(phi->UseEdge.size(), 2u);
  EXPECT_EQ(phi->Use[0].ptr(), uses[0]);
  EXPECT_EQ(phi->Use[1].ptr(), uses[2]);
  EXPECT_EQ(phi->UseEdge[0].DebugNodeId, 100);
  EXPECT_EQ(phi->UseEdge[1].DebugNodeId, 102);
  stmt->check();
}

TEST(SSANodes, PiStatementKeepsItsClassText) {
  auto x = make_node<CVariable>(P, "x");
  auto bound = make_node<CPiBoundExpression>(P, ref(x));
  bound->Bound = make_node<CAllInterval>(P, num(0), num(10));
  auto assign = make_node<CAssignExpression>(P, ref(x, UseDef_Def), bound);
  auto stmt = make_node<CPiStatement>(P, assign);
  EXPECT_EQ(stmt->getInfo(), "PiStatement<PiBoundExpression>");
  // The text is formed when the statement is built and not when it is asked for. Changing the
  // right side to another class afterwards therefore leaves getInfo as it was.
  assign->Right = make_node<CPiLowPriority>(P, ref(x));
  EXPECT_EQ(stmt->getInfo(), "PiStatement<PiBoundExpression>");
  EXPECT_EQ(assign->getParentNode(), stmt);
}

TEST(SSANodes, EveryClassClonesToItself) {
  auto x = make_node<CVariable>(P, "x");
  // The loop is here only as the target of the CPiLoopEnd link; it is not a child of the node that
  // is cloned.
  auto loop = make_node<CForStatement>(
      P, P, ref(x), make_node<CColonVector>(P, num(1), num(3), nullptr), make_node<CBlock>(P));

  auto size = make_node<CPiSize>(P, ref(x));
  size->Size = num(4);
  size->Relation = ScalarOperators::LessEqual;
  size->Dim = 1;
  auto mod = make_node<CPiModulo>(P, ref(x));
  mod->Modulo = num(2);
  auto dt = make_node<CPiDataType>(P, ref(x));
  dt->DataType.set(CDataType::DataType_Int, 16, true, false, 0);
  auto np = make_node<CPiNoPropagation>(P, ref(x));
  np->NoPropagation.NoRangePropagation = true;
  auto prev = make_node<CPiRangePrevNext>(P, num(3), true);
  auto bound = make_node<CPiBoundExpression>(P, ref(x));
  // prev becomes a child of this interval and is also listed by itself below, so it is cloned both
  // as a part of bound and as a root.
  bound->Bound = make_node<CAllInterval>(P, num(0), prev);
  auto end = make_node<CPiLoopEnd>(P, ref(x), loop);
  auto sub = make_node<CPiSubElement>(P, ref(x), nullptr);
  auto pphi = make_node<CPiPhi>(P);
  pphi->Use.push_back(ref(x));
  pphi->Use.push_back(num(1));
  auto low = make_node<CPiLowPriority>(P, ref(x));
  auto phi = make_node<CPhiExpression>(P, ref(x, UseDef_Def));
  phi->Use.push_back(ref(x));
  phi->UseEdge.emplace_back();
  phi->UseEdge.back().DebugNodeId = 77;
  auto piStmt =
      make_node<CPiStatement>(P, make_node<CAssignExpression>(P, ref(x, UseDef_Def), low));

  std::vector<std::shared_ptr<CNode>> all = {size, mod, dt,   np,  prev, bound,
                                             end,  sub, pphi, low, phi,  piStmt};
  for (auto &n : all) {
    auto c = clone(n.get());
    ASSERT_TRUE(c);
    // The nodes are held as CNode here, so the comparison of the dynamic types shows whether a
    // class falls back to the clone of its base.
    EXPECT_EQ(typeid(*c), typeid(*n)) << n->getInfo();
    EXPECT_NE(c->Id, n->Id);
    // Children are new nodes.
    auto src = listOf<CExpression>(n.get());
    auto dst = listOf<CExpression>(c.get());
    // Both lists come from the same walk order, so index i names matching nodes. The sizes must
    // agree first, or the loop would read past the end of dst.
    ASSERT_EQ(src.size(), dst.size()) << n->getInfo();
    for (size_t i = 0; i < src.size(); ++i)
      EXPECT_NE(src[i], dst[i]) << n->getInfo();
    c->check();
  }
  auto csize = std::static_pointer_cast<CPiSize>(clone(size.get()));
  // The type check above cannot see lost field values, so from here on the members that are not
  // child nodes are compared class by class.
  EXPECT_EQ(csize->Relation, ScalarOperators::LessEqual);
  EXPECT_EQ(csize->Dim, 1);
  EXPECT_NE(csize->Size.get(), size->Size.get());
  EXPECT_NE(csize->Exp.get(), size->Exp.get());
  EXPECT_NE(dynamic_cast<CPiBackPropagationFlag *>(csize.get()), nullptr);
  auto cmod = std::static_pointer_cast<CPiModulo>(clone(mod.get()));
  EXPECT_NE(cmod->Modulo.get(), mod->Modulo.get());
  auto cdt = std::static_pointer_cast<CPiDataType>(clone(dt.get()));
  EXPECT_EQ(cdt->DataType, dt->DataType);
  auto cnp = std::static_pointer_cast<CPiNoPropagation>(clone(np.get()));
  EXPECT_TRUE(cnp->NoPropagation.NoRangePropagation);
  // Both flags are looked at: one was set and must survive, the other was left alone and must not
  // be switched on by the copy.
  EXPECT_FALSE(cnp->NoPropagation.NoConstPropagation);
  auto cprev = std::static_pointer_cast<CPiRangePrevNext>(clone(prev.get()));
  EXPECT_TRUE(cprev->Next);
  auto cend = std::static_pointer_cast<CPiLoopEnd>(clone(end.get()));
  EXPECT_EQ(cend->Loop.lock(), loop); // weak links keep their target
  auto cphi = std::static_pointer_cast<CPhiExpression>(clone(phi.get()));
  ASSERT_EQ(cphi->UseEdge.size(), 1u);
  // The edge list has to be copied along with the uses, entry for entry, or the two lists would no
  // longer match by index.
  EXPECT_EQ(cphi->UseEdge[0].DebugNodeId, 77);
  EXPECT_NE(cphi->Def.get(), phi->Def.get());
  auto cstmt = std::static_pointer_cast<CPiStatement>(clone(piStmt.get()));
  EXPECT_EQ(cstmt->getInfo(), "PiStatement<PiLowPriority>");
  // sub was built with a null second expression; the text then has empty brackets instead of
  // failing on the null pointer.
  EXPECT_EQ(sub->getInfo(), "PiSubElement<>");
}

TEST(SSANodes, PiPhiWithoutUsesVisitsItsFormatOnly) {
  auto pphi = make_node<CPiPhi>(P);
  auto seen = listOf<CNode>(pphi.get());
  // The two nodes are the pi phi itself at index 0 and its format at index 1. An empty use list
  // adds no entry, not even a null one.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].get(), pphi->Format.get());
  EXPECT_EQ(pphi->SideEffects, SideEffects_Unknown);
}

TEST(SSANodesDeathTest, PhiStatementSlotKeepsItsClass) {
  auto x = make_node<CVariable>(P, "x");
  auto stmt = make_node<CPhiStatement>(P, ref(x, UseDef_Def));
  CVisitor_ReplaceClass<CPhiExpression> v;
  // The visitor puts a constant where the statement expects its phi expression. The slot casts the
  // new node back to its own class, and this fails instead of storing a node of the wrong type.
  EXPECT_DEATH(stmt->accept(&v), "Cannot cast to TYPE");
  // Inside the phi expression a use must stay a reference as well.
  auto phi = make_node<CPhiExpression>(P, ref(x, UseDef_Def));
  phi->Use.push_back(ref(x));
  // The definition and the use are both references, so whichever slot the walk reaches first gets
  // the constant and ends the process.
  CVisitor_ReplaceClass<CVariableRef> r;
  EXPECT_DEATH(phi->accept(&r), "Cannot cast to TYPE");
}
