// SSA construction, the SSA pass with loop-end pi nodes, removal and repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Access.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

void toCFG(CTree &t) {
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_BuildBB().visit(n, "");
  CPassBuildCFG().startFunction(t.Fn);
}

// Construction only, phis without use included.
void construct(CTree &t) {
  toCFG(t);
  CMakeSSA(std::cerr).processFunction(t.Fn);
}

// The pass as phase "ssa" runs it, with loop-end pi nodes and without
// report lines.
struct SContext {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  SContext() {
    Options.In = "t.m";
    Ctx = std::make_unique<CCompileContext>(Options, ZQV_STAGE_DIR);
    Ctx->Init();
  }
};

void ssaPass(CTree &t, bool piLoopEnd = true) {
  static SContext ctx;
  toCFG(t);
  CPassMakeSSA(*ctx.Ctx, false, piLoopEnd).startFunction(t.Fn);
}

std::vector<std::shared_ptr<CPhiStatement>> phis(const CNode *root) {
  CVisitor_List<CPhiStatement> l(const_cast<CNode *>(root), Recursion_All);
  return {l.List.begin(), l.List.end()};
}

// The reading reference of the assignment's right side.
CVariableRef *rhsUse(const std::shared_ptr<CStatement> &s) {
  auto a = std::static_pointer_cast<CAssignStatement>(s);
  return dynamic_cast<CVariableRef *>(a->Exp->Right.get());
}
CVariableRef *lhsDef(const std::shared_ptr<CStatement> &s) {
  auto a = std::static_pointer_cast<CAssignStatement>(s);
  return dynamic_cast<CVariableRef *>(a->Exp->Left.get());
}

CBasicBlock *blockOf(const CNode *n) { return n->findParent<CBasicBlock>().get(); }

} // namespace

TEST(MakeSSA, EntryReadGetsPhiWithoutOperands) {
  CTree t;
  auto x = t.var("x"), y = t.var("y");
  auto a = t.assign("a", y, t.use(x));
  auto b = t.assign("b", y, t.use(x));
  t.body({a, t.call("call"), b});
  construct(t);
  auto p = phis(t.Fn.get());
  ASSERT_EQ(p.size(), 1u);
  // Entry chain: the input block's block and the body's first one.
  EXPECT_EQ(blockOf(p[0].get()), t.Fn->getInOutBB(InOut_In).get());
  EXPECT_EQ(blockOf(p[0].get())->Statements.front(), p[0].get());
  EXPECT_TRUE(p[0]->Exp->Use.empty());
  EXPECT_EQ(rhsUse(a)->SSADef, p[0]->Exp->Def.get());
  EXPECT_EQ(rhsUse(b)->SSADef, p[0]->Exp->Def.get());
  EXPECT_EQ(p[0]->Exp->Def->SSAUse.size(), 2u);
}

TEST(MakeSSA, ReadAfterClearSeesTheClearsValue) {
  // The clear's phi comes after the function's walk: the reads behind it
  // must still find it, and those before it the assignment.
  CTree t;
  auto x = t.var("x"), y = t.var("y");
  auto a = t.assign("a", x, 1);
  auto before = t.assign("before", y, t.use(x));
  auto clear = t.name(std::static_pointer_cast<CStatement>(make_node<CClearStatement>(
                          t.pos(), std::vector<std::shared_ptr<CExpression>>{t.use(x)})),
                      "clear");
  auto after = t.assign("after", y, t.use(x));
  t.body({a, before, clear, after});
  construct(t);
  EXPECT_EQ(rhsUse(before)->SSADef, lhsDef(a));
  auto p = phis(t.Fn.get());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0]->Exp->Use.empty());
  EXPECT_EQ(rhsUse(after)->SSADef, p[0]->Exp->Def.get());
}

TEST(MakeSSA, TwoBranchJoin) {
  for (bool assignBoth : {true, false}) {
    CTree t;
    auto x = t.var("x"), y = t.var("y"), c = t.var("c");
    auto x0 = t.assign("x0", x, 0), c0 = t.assign("c0", c, 1);
    auto a = assignBoth ? t.assign("A", x, 1) : t.assign("A", y, 1);
    auto e = assignBoth ? t.assign("E", x, 2) : t.assign("E", y, 2);
    auto r = t.assign("r", y, t.use(x));
    t.body({x0, c0, t.ifStmt("C", t.use(c), t.block({a}), t.block({e})), r});
    construct(t);
    auto p = phis(t.Fn.get());
    if (!assignBoth) {
      // the join phi was trivial: the read sees the definition before the if
      EXPECT_TRUE(p.empty());
      EXPECT_EQ(rhsUse(r)->SSADef, lhsDef(x0));
      continue;
    }
    ASSERT_EQ(p.size(), 1u);
    auto &phi = *p[0]->Exp;
    EXPECT_EQ(blockOf(p[0].get()), blockOf(r.get()));
    ASSERT_EQ(phi.Use.size(), 2u);
    ASSERT_EQ(phi.UseEdge.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      auto edge = phi.UseEdge[i].lock();
      ASSERT_TRUE(edge);
      EXPECT_EQ(edge->To.lock().get(), blockOf(r.get()));
      EXPECT_EQ(edge->From.lock().get(), blockOf(phi.Use[i]->SSADef));
    }
    EXPECT_EQ(phi.Use[0]->SSADef, lhsDef(a));
    EXPECT_EQ(phi.Use[1]->SSADef, lhsDef(e));
    EXPECT_EQ(rhsUse(r)->SSADef, phi.Def.get());
  }
}

TEST(MakeSSA, LoopWithoutDefinitionRelinks) {
  // x0; while c { y = x; y = x }: the header phi of x goes, both reads see x0
  CTree t;
  auto x = t.var("x"), y = t.var("y"), c = t.var("c");
  auto x0 = t.assign("x0", x, 0), c0 = t.assign("c0", c, 1);
  auto r1 = t.assign("r1", y, t.use(x)), r2 = t.assign("r2", y, t.use(x));
  t.body({x0, c0, t.whileStmt("W", t.use(c), t.block({r1, t.call("call"), r2}))});
  construct(t);
  EXPECT_EQ(rhsUse(r1)->SSADef, lhsDef(x0));
  EXPECT_EQ(rhsUse(r2)->SSADef, lhsDef(x0));
  for (auto &p : phis(t.Fn.get()))
    EXPECT_NE(p->Exp->Def->getVar(), x) << "phi of x stayed";
  EXPECT_EQ(lhsDef(x0)->SSAUse.size(), 2u);
}

TEST(MakeSSA, LoopCarriedValue) {
  // x0; while c { x = x + 1 }: the header phi merges x0 and the body's x
  CTree t;
  auto x = t.var("x"), c = t.var("c");
  auto x0 = t.assign("x0", x, 0), c0 = t.assign("c0", c, 1);
  auto inc = t.assign("inc", x, t.use(x));
  auto w = t.whileStmt("W", t.use(c), t.block({inc}));
  t.body({x0, c0, w});
  construct(t);
  auto p = phis(t.Fn.get());
  std::shared_ptr<CPhiStatement> px;
  for (auto &q : p)
    if (q->Exp->Def->getVar() == x)
      px = q;
  ASSERT_TRUE(px);
  EXPECT_EQ(blockOf(px.get()), w->Cond.get());
  ASSERT_EQ(px->Exp->Use.size(), 2u);
  EXPECT_EQ(px->Exp->Use[0]->SSADef, lhsDef(x0));
  EXPECT_EQ(px->Exp->Use[1]->SSADef, lhsDef(inc));
  EXPECT_EQ(rhsUse(inc)->SSADef, px->Exp->Def.get());
}

// A read that no definition of its variable reaches sees the entry's
// undefined value, however many joins and loops lie between; a definition
// later in an enclosing loop still reaches it through the loop's header.
TEST(MakeSSA, ReadsWithoutReachingDefinition) {
  enum EShape { AfterJoinsAndLoop, DefinedLaterOutside, DefinedLaterInLoop, DefinedInOuterLoop };
  for (EShape shape :
       {AfterJoinsAndLoop, DefinedLaterOutside, DefinedLaterInLoop, DefinedInOuterLoop}) {
    CTree t;
    auto x = t.var("x"), y = t.var("y"), z = t.var("z"), c = t.var("c");
    auto c0 = t.assign("c0", c, 1);
    auto r = t.assign("r", y, t.use(x));
    auto d = t.assign("d", x, 1);
    auto join = [&] {
      return t.ifStmt("C", t.use(c), t.block({t.assign("A", z, 1)}),
                      t.block({t.assign("E", z, 2)}));
    };
    auto loop = [&] { return t.whileStmt("W", t.use(c), t.block({t.assign("L", z, 3)})); };
    std::shared_ptr<CWhileStatement> outer;
    if (shape == AfterJoinsAndLoop)
      t.body({c0, join(), loop(), join(), r});
    else if (shape == DefinedLaterOutside)
      t.body({c0, loop(), join(), r, d});
    else if (shape == DefinedLaterInLoop)
      t.body({c0, join(), outer = t.whileStmt("O", t.use(c), t.block({r, join(), d}))});
    else
      t.body({c0, loop(),
              outer = t.whileStmt("O", t.use(c), t.block({join(), r, loop(), join(), d}))});
    construct(t);
    CVariableRef *seen = rhsUse(r)->SSADef;
    ASSERT_TRUE(seen) << shape;
    auto phi = seen->getPhiStatement();
    ASSERT_TRUE(phi) << shape;
    if (!outer) {
      EXPECT_EQ(blockOf(phi.get()), t.Fn->getInOutBB(InOut_In).get()) << shape;
      EXPECT_TRUE(phi->Exp->Use.empty()) << shape;
      for (auto &p : phis(t.Fn.get()))
        EXPECT_TRUE(p->Exp->Def->getVar() != x || p == phi) << "a phi of x between, " << shape;
      continue;
    }
    EXPECT_EQ(blockOf(phi.get()), outer->Cond.get()) << shape;
    // A join right before the loop gives the header one operand per branch.
    size_t fromEntry = 0, fromDef = 0;
    for (auto &u : phi->Exp->Use) {
      auto entry = u->SSADef->getPhiStatement();
      if (u->SSADef == lhsDef(d))
        ++fromDef;
      else if (entry && entry->Exp->Use.empty() &&
               blockOf(entry.get()) == t.Fn->getInOutBB(InOut_In).get())
        ++fromEntry;
    }
    EXPECT_EQ(fromDef, 1u) << shape;
    EXPECT_GE(fromEntry, 1u) << shape;
    EXPECT_EQ(fromEntry + fromDef, phi->Exp->Use.size()) << shape;
  }
}

TEST(MakeSSA, ChainsMerge) {
  // Blocks joined by single edges are one chain: no phi between them.
  CTree t;
  auto x = t.var("x"), y = t.var("y");
  auto a = t.assign("a", x, 1), b = t.assign("b", y, t.use(x));
  t.body({a, t.call("call"), b});
  construct(t);
  EXPECT_NE(blockOf(a.get()), blockOf(b.get()));
  EXPECT_TRUE(phis(t.Fn.get()).empty());
  EXPECT_EQ(rhsUse(b)->SSADef, lhsDef(a));
}

TEST(MakeSSA, JoinPhisKeepTheIdsOfLaterNodes) {
  // Whether made or not, and whether made at once or later with the ids set
  // aside (the second join), a join's phi takes the ids of a phi with an
  // operand per predecessor: the nodes made after it keep theirs.
  for (bool assignBoth : {true, false}) {
    CTree t;
    auto x = t.var("x"), y = t.var("y"), c = t.var("c");
    auto branches = [&](const char *name, int value) {
      auto a = t.assign(name, assignBoth ? x : y, value);
      auto e = t.assign(name, assignBoth ? x : y, value + 1);
      return std::make_pair(a, e);
    };
    auto [a1, e1] = branches("A1", 1);
    auto [a2, e2] = branches("A2", 3);
    auto x0 = t.assign("x0", x, 0);
    auto r = t.assign("r", y, t.use(x)), s = t.assign("s", y, t.use(x));
    t.body({x0, t.assign("c0", c, 1), t.ifStmt("C1", t.use(c), t.block({a1}), t.block({e1})), r,
            t.ifStmt("C2", t.use(c), t.block({a2}), t.block({e2})), s});
    toCFG(t);
    int32_t phiIds = CNode::NextId;
    {
      auto def = make_node<CVariableRef>(CPos(), x, UseDef_Def);
      auto phi = make_node<CPhiStatement>(CPos(), def);
      for (int i = 0; i < 2; ++i)
        make_node<CVariableRef>(CPos(), x, UseDef_Use);
    }
    phiIds = CNode::NextId - phiIds;
    const int32_t before = CNode::NextId;
    CMakeSSA(std::cerr).processFunction(t.Fn);
    // Three joins read: x after each if, and c for the second condition.
    EXPECT_EQ(CNode::NextId - before, 3 * phiIds);
    auto p = phis(t.Fn.get());
    if (!assignBoth) {
      EXPECT_TRUE(p.empty());
      EXPECT_EQ(rhsUse(s)->SSADef, lhsDef(x0));
      continue;
    }
    ASSERT_EQ(p.size(), 2u);
    std::vector<int32_t> ids;
    for (auto &phi : p) {
      ids.push_back(phi->Exp->Def->Id);
      for (auto &u : phi->Exp->Use)
        ids.push_back(u->Id);
    }
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [&](int32_t id) { return id > before; }));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "no id taken twice";
    auto &second = *rhsUse(s)->SSADef->getPhiStatement()->Exp;
    ASSERT_EQ(second.Use.size(), 2u);
    EXPECT_EQ(second.Use[0]->SSADef, lhsDef(a2));
    EXPECT_EQ(second.Use[1]->SSADef, lhsDef(e2));
    EXPECT_EQ(blockOf(rhsUse(s)->SSADef), blockOf(s.get()));
  }
}

TEST(MakeSSA, TrivialPhiRemoval) {
  // Direct calls on a block with hand-made phis.
  CTree t;
  auto x = t.var("x");
  auto a = t.assign("a", x, 1);
  auto bb = CBasicBlock::make_bb(CPos(), a);
  t.Fn->Body->Statements.push_back(bb);
  auto addPhi = [&](std::vector<CVariableRef *> ops) {
    auto def = make_node<CVariableRef>(CPos(), x, UseDef_Def);
    auto phi = make_node<CPhiStatement>(CPos(), def);
    bb->Statements.push_back(phi);
    for (auto *o : ops) {
      auto op = make_node<CVariableRef>(CPos(), x, UseDef_Use);
      op->setSSADef(o ? o : def.get());
      phi->Exp->Use.push_back(op);
      phi->Exp->UseEdge.emplace_back();
      op->Statement = std::static_pointer_cast<CStatement>(phi);
    }
    return phi;
  };
  CMakeSSA ssa(std::cerr);
  {
    // all operands are the phi itself: it stays
    auto self = addPhi({nullptr, nullptr});
    EXPECT_EQ(ssa.tryRemoveTrivialPhi(self.get()), self->Exp->Def.get());
    EXPECT_EQ(self->Exp->Use.size(), 2u);
    EXPECT_EQ(self->getParent<CBasicBlock>(), bb);
  }
  {
    // p1 = phi(a, p1) is trivial; p2 = phi(a, p1) becomes trivial with it;
    // a reader of p2 ends at a
    auto p1 = addPhi({lhsDef(a), nullptr});
    auto p2 = addPhi({lhsDef(a), p1->Exp->Def.get()});
    auto reader = make_node<CVariableRef>(CPos(), x, UseDef_Use);
    reader->setSSADef(p2->Exp->Def.get());
    EXPECT_EQ(ssa.tryRemoveTrivialPhi(p1.get()), lhsDef(a));
    EXPECT_FALSE(p1->getParent<CBasicBlock>() && p1->Exp->Def);
    EXPECT_FALSE(p2->Exp->Def) << "the cascade removes p2";
    EXPECT_EQ(reader->SSADef, lhsDef(a));
  }
  {
    // q = phi(a, r), p = phi(q, p), r = phi(p, r): p goes for q, which
    // makes r go for q, which makes q go for a; p's replacement is a, not
    // the value of the phi removed below it
    auto q = addPhi({lhsDef(a), nullptr});
    auto p = addPhi({q->Exp->Def.get(), nullptr});
    auto r = addPhi({p->Exp->Def.get(), nullptr});
    q->Exp->Use[1]->setSSADef(r->Exp->Def.get());
    EXPECT_EQ(ssa.tryRemoveTrivialPhi(p.get()), lhsDef(a));
    EXPECT_FALSE(p->Exp->Def || q->Exp->Def || r->Exp->Def);
  }
  {
    // two different values: stays
    auto b = t.assign("b", x, 2);
    bb->Statements.push_back(b);
    auto p = addPhi({lhsDef(a), lhsDef(b)});
    EXPECT_EQ(ssa.tryRemoveTrivialPhi(p.get()), p->Exp->Def.get());
  }
}

TEST(MakeSSA, DeterministicOrder) {
  // Two runs over equal trees give the same phis and operands in the same
  // order.
  auto run = [] {
    CTree t;
    auto x = t.var("x"), y = t.var("y"), c = t.var("c");
    t.body({t.assign("c0", c, 1),
            t.ifStmt("C", t.use(c), t.block({t.assign("A", x, 1), t.assign("B", y, 1)}),
                     t.block({t.assign("E", y, 2), t.assign("F", x, 2)})),
            t.assign("r", c, t.use(x)), t.assign("s", c, t.use(y))});
    construct(t);
    std::string out;
    for (auto &p : phis(t.Fn.get())) {
      out += p->Exp->Def->getVar()->Name + "(";
      for (auto &u : p->Exp->Use)
        out += u->SSADef->getVar()->Name + std::to_string(u->SSADef->Pos.Begin.Line) + " ";
      out += ")";
    }
    return out;
  };
  const std::string first = run();
  EXPECT_EQ(first, run());
  EXPECT_FALSE(first.empty());
}

TEST(SSAPass, StraightLineAndOrphans) {
  CTree t;
  auto x = t.var("x"), y = t.var("y"), c = t.var("c");
  t.body({t.assign("a", x, 1), t.assign("b", y, t.use(x))});
  ssaPass(t);
  EXPECT_TRUE(phis(t.Fn.get()).empty());
  EXPECT_EQ(t.Fn->Representation, CFunction::ERepresentation::SSA);

  // x defined in both branches but never read after: the join phi is gone
  CTree u;
  auto ux = u.var("x"), uc = u.var("c");
  u.body(
      {u.assign("c0", uc, 1),
       u.ifStmt("C", u.use(uc), u.block({u.assign("A", ux, 1)}), u.block({u.assign("E", ux, 2)})),
       u.assign("r", uc, u.use(ux))});
  construct(u);
  EXPECT_EQ(phis(u.Fn.get()).size(), 1u);
  CTree v;
  auto vx = v.var("x"), vc = v.var("c");
  v.body({v.assign("c0", vc, 1), v.ifStmt("C", v.use(vc), v.block({v.assign("A", vx, 1)}),
                                          v.block({v.assign("E", vx, 2)}))});
  ssaPass(v);
  EXPECT_TRUE(phis(v.Fn.get()).empty());
  (void)c;
}

TEST(SSAPass, LoopEndPi) {
  // s = 0; for i = r { s = s + 1 }; t = s
  CTree t;
  auto s = t.var("s"), i = t.var("i"), r = t.var("r", false), u = t.var("u");
  auto s0 = t.assign("s0", s, 0);
  auto inc = t.assign("inc", s, t.use(s));
  auto in2 = t.assign("in2", u, t.use(s));
  auto loop = t.forStmt("F", i, t.use(r), t.block({inc, t.call("call"), in2}));
  auto after = t.assign("after", u, t.use(s));
  t.body({t.assign("r0", r, 1), s0, loop, after});
  ssaPass(t);
  CVisitor_List<CPiStatement> pis(t.Fn.get(), Recursion_All);
  // one pi for s; i is not read after the loop
  ASSERT_EQ(pis.List.size(), 1u);
  auto pi = pis.List.front();
  auto assign = pi->Exp;
  auto *le = dynamic_cast<CPiLoopEnd *>(assign->Right.get());
  ASSERT_TRUE(le);
  EXPECT_EQ(le->Loop.lock(), loop);
  auto *def = dynamic_cast<CVariableRef *>(assign->Left.get());
  auto *op = dynamic_cast<CVariableRef *>(le->Exp.get());
  ASSERT_TRUE(def && op);
  EXPECT_EQ(def->getVar(), s);
  // directly after the loop, in the block that follows it
  auto next = std::next(std::find_if(t.Fn->Body->Statements.begin(), t.Fn->Body->Statements.end(),
                                     [&](auto &e) { return e.get() == loop.get(); }));
  ASSERT_NE(next, t.Fn->Body->Statements.end());
  EXPECT_EQ(pi->getParent<CBasicBlock>().get(), next->get());
  // the exit phi of s takes the pi's value on the loop's last edge; inside
  // the loop nothing changed
  auto *exitPhi = rhsUse(after)->SSADef->getPhiStatement().get();
  ASSERT_TRUE(exitPhi);
  ASSERT_EQ(exitPhi->Exp->Use.size(), 2u);
  EXPECT_EQ(exitPhi->Exp->Use[0]->SSADef, lhsDef(s0));
  EXPECT_EQ(exitPhi->Exp->Use[1]->SSADef, def);
  EXPECT_EQ(op->SSADef, lhsDef(inc));
  EXPECT_EQ(rhsUse(in2)->SSADef, lhsDef(inc));
  EXPECT_TRUE(CPassMakeSSA::isPseudoStmt(pi));
  EXPECT_TRUE(CPassMakeSSA::isPseudoExp(std::static_pointer_cast<CExpression>(pi->Exp.ptr())));
  EXPECT_FALSE(CPassMakeSSA::isPseudoStmt(nullptr));
  EXPECT_FALSE(CPassMakeSSA::isPseudoStmt(after));
}

TEST(SSAPass, LoopEndPiWhile) {
  // s = 0; while c { s = s + 1 }; u = s: the header phi's value leaves the
  // loop through one pi, which the read after the loop sees
  CTree t;
  auto s = t.var("s"), c = t.var("c"), u = t.var("u");
  auto inc = t.assign("inc", s, t.use(s));
  auto w = t.whileStmt("W", t.use(c), t.block({inc}));
  auto after = t.assign("after", u, t.use(s));
  t.body({t.assign("c0", c, 1), t.assign("s0", s, 0), w, after});
  ssaPass(t);
  CVisitor_List<CPiStatement> pis(t.Fn.get(), Recursion_All);
  ASSERT_EQ(pis.List.size(), 1u);
  auto assign = pis.List.front()->Exp;
  EXPECT_EQ(rhsUse(after)->SSADef, assign->Left.get());
  auto *le = dynamic_cast<CPiLoopEnd *>(assign->Right.get());
  ASSERT_TRUE(le);
  CVariableRef *header = static_cast<CVariableRef *>(le->Exp.get())->SSADef;
  ASSERT_TRUE(header && header->getPhiStatement());
  EXPECT_EQ(rhsUse(inc)->SSADef, header);
  EXPECT_EQ(blockOf(pis.List.front().get()), blockOf(after.get()));
}

TEST(SSAPass, NoPiForLoopLocalValues) {
  CTree t;
  auto s = t.var("s"), c = t.var("c"), u = t.var("u");
  t.body({t.assign("c0", c, 1),
          t.whileStmt("W", t.use(c), t.block({t.assign("d", s, 1), t.assign("e", u, t.use(s))}))});
  ssaPass(t);
  CVisitor_List<CPiStatement> pis(t.Fn.get(), Recursion_All);
  EXPECT_TRUE(pis.List.empty());
  CTree v;
  auto vs = v.var("s"), vc = v.var("c"), vu = v.var("u");
  v.body({v.assign("c0", vc, 1), v.whileStmt("W", v.use(vc), v.block({v.assign("d", vs, 1)})),
          v.assign("e", vu, v.use(vs))});
  ssaPass(v, false);
  CVisitor_List<CPiStatement> none(v.Fn.get(), Recursion_All);
  EXPECT_TRUE(none.List.empty()) << "no pi nodes without the flag";
}

TEST(RemoveSSA, LeavesNoTrace) {
  CTree t;
  auto s = t.var("s"), i = t.var("i"), r = t.var("r", false), u = t.var("u"), c = t.var("c");
  auto loop = t.forStmt("F", i, t.use(r), t.block({t.assign("inc", s, t.use(s))}));
  t.body({t.assign("r0", r, 1), t.assign("c0", c, 1), t.assign("s0", s, 0), loop,
          t.ifStmt("C", t.use(c), t.block({t.assign("A", s, 1)})), t.assign("after", u, t.use(s)),
          t.assign("undef", u, t.use(t.var("z")))});
  ssaPass(t);
  EXPECT_FALSE(phis(t.Fn.get()).empty());
  // Another owner may keep the dropped phis' operands alive (the
  // propagation's records do): they must not point at a definition that
  // no longer lists them, or whichever of the two dies last reads freed
  // memory.
  std::vector<std::shared_ptr<CVariableRef>> operands;
  for (auto &phi : phis(t.Fn.get()))
    for (auto &use : phi->Exp->Use)
      operands.push_back(use.ptr());
  ASSERT_FALSE(operands.empty());
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_RemoveSSA().visit(n, "");
  for (auto &op : operands)
    EXPECT_FALSE(op->SSADef) << op->formatNameId();
  EXPECT_EQ(t.Fn->Representation, CFunction::ERepresentation::CFG);
  EXPECT_TRUE(phis(t.Fn.get()).empty());
  CVisitor_List<CPiStatement> pis(t.Fn.get(), Recursion_All);
  EXPECT_TRUE(pis.List.empty());
  CVisitor_List<CVariableRef> refs(t.Fn.get(), Recursion_All);
  for (auto &ref : refs.List) {
    EXPECT_FALSE(ref->SSADef);
    EXPECT_TRUE(ref->SSAUse.empty());
  }
  CVisitor_List<CBasicBlock> blocks(t.Fn.get(), Recursion_All);
  for (auto &b : blocks.List)
    for (auto &st : b->Statements)
      EXPECT_TRUE(st);
  EXPECT_DEATH(CVisitor_RemoveSSA().visit(n, ""), "Representation == from");
}

TEST(MaintainSSA, RemoveDef) {
  {
    // a definition nothing uses: only its kind changes
    CTree t;
    auto x = t.var("x");
    auto a = t.assign("a", x, 1);
    t.body({a});
    ssaPass(t);
    SSA::MaintainSSA_RemoveDef(
        std::static_pointer_cast<CVariableRef>(lhsDef(a)->shared_from_this()));
    EXPECT_EQ(lhsDef(a)->UseDef, UseDef_Pseudo);
    EXPECT_TRUE(phis(t.Fn.get()).empty());
  }
  {
    // the second of two straight-line definitions: its uses see the first
    CTree t;
    auto x = t.var("x"), y = t.var("y");
    auto a = t.assign("a", x, 1), b = t.assign("b", x, 2);
    auto r1 = t.assign("r1", y, t.use(x)), r2 = t.assign("r2", y, t.use(x));
    t.body({a, b, r1, t.call("call"), r2});
    ssaPass(t);
    EXPECT_EQ(rhsUse(r2)->SSADef, lhsDef(b));
    SSA::MaintainSSA_RemoveDef(
        std::static_pointer_cast<CVariableRef>(lhsDef(b)->shared_from_this()));
    EXPECT_EQ(rhsUse(r1)->SSADef, lhsDef(a));
    EXPECT_EQ(rhsUse(r2)->SSADef, lhsDef(a));
    EXPECT_TRUE(lhsDef(b)->SSAUse.empty());
  }
  {
    // x defined before an if and in one branch: after removing the branch's
    // definition the join phi goes and the read sees the first definition
    CTree t;
    auto x = t.var("x"), y = t.var("y"), c = t.var("c");
    auto x0 = t.assign("x0", x, 0), a = t.assign("A", x, 1), r = t.assign("r", y, t.use(x));
    t.body({x0, t.assign("c0", c, 1), t.ifStmt("C", t.use(c), t.block({a})), r});
    ssaPass(t);
    ASSERT_EQ(phis(t.Fn.get()).size(), 1u);
    SSA::MaintainSSA_RemoveDef(
        std::static_pointer_cast<CVariableRef>(lhsDef(a)->shared_from_this()));
    EXPECT_EQ(rhsUse(r)->SSADef, lhsDef(x0));
    for (auto &p : phis(t.Fn.get()))
      EXPECT_FALSE(p->Exp->Def && p->Exp->Def->getVar() == x && !p->Exp->Def->SSAUse.empty());
  }
  {
    // the read lies in a loop, blocks away from both definitions, with
    // blocks naming only other variables between: the repair still finds
    // the first definition through the loop's header
    CTree t;
    auto x = t.var("x"), y = t.var("y"), z = t.var("z"), c = t.var("c");
    auto x0 = t.assign("x0", x, 0), b = t.assign("b", x, 1), r = t.assign("r", y, t.use(x));
    auto other = t.assign("o", z, t.use(c));
    t.body({x0, t.assign("c0", c, 1), t.ifStmt("C", t.use(c), t.block({other})), b,
            t.whileStmt("W", t.use(c), t.block({t.assign("z1", z, t.use(z)), r}))});
    ssaPass(t);
    ASSERT_EQ(rhsUse(r)->SSADef, lhsDef(b));
    SSA::MaintainSSA_RemoveDef(
        std::static_pointer_cast<CVariableRef>(lhsDef(b)->shared_from_this()));
    EXPECT_EQ(rhsUse(r)->SSADef, lhsDef(x0));
    EXPECT_TRUE(lhsDef(b)->SSAUse.empty());
  }
  {
    CTree t;
    auto x = t.var("x");
    auto a = t.assign("a", x, t.use(x));
    t.body({a});
    ssaPass(t);
    EXPECT_DEATH(SSA::MaintainSSA_RemoveDef(
                     std::static_pointer_cast<CVariableRef>(rhsUse(a)->shared_from_this())),
                 "isDef");
  }
}

TEST(MaintainSSA, RemoveDefsInSequence) {
  // Repairs one after another in one function share a builder: each must
  // find what a repair of its own finds, with nothing left from the one
  // before (filled or sealed blocks, recorded definitions, open phis).
  struct SCase {
    CTree T;
    std::vector<std::shared_ptr<CStatement>> Defs, Reads;
    SCase() {
      auto x = T.var("x"), y = T.var("y"), z = T.var("z"), c = T.var("c");
      auto x0 = T.assign("x0", x, 0), a = T.assign("A", x, 1), b = T.assign("b", x, 2);
      auto z0 = T.assign("z0", z, 0), z1 = T.assign("z1", z, 3);
      auto r = T.assign("r", y, T.use(x)), r2 = T.assign("r2", y, T.use(x));
      auto rz = T.assign("rz", y, T.use(z));
      T.body({x0, z0, T.assign("c0", c, 1), T.ifStmt("C", T.use(c), T.block({a, z1})), b,
              T.whileStmt("W", T.use(c), T.block({T.assign("zz", z, T.use(z)), r})), r2, rz});
      ssaPass(T);
      Defs = {x0, a, b, z0, z1};
      Reads = {r, r2, rz};
    }
    // Per read: the index of its definition among Defs, or -1 for a phi.
    std::vector<int> reached() {
      std::vector<int> r;
      for (auto &s : Reads) {
        int k = -1;
        for (size_t i = 0; i < Defs.size(); ++i)
          if (rhsUse(s)->SSADef == lhsDef(Defs[i]))
            k = int(i);
        r.push_back(k);
      }
      return r;
    }
    size_t livePhis() {
      size_t n = 0;
      for (auto &p : phis(T.Fn.get()))
        n += p->Exp->Def && !p->Exp->Def->SSAUse.empty();
      return n;
    }
    std::shared_ptr<CVariableRef> def(size_t i) {
      return std::static_pointer_cast<CVariableRef>(lhsDef(Defs[i])->shared_from_this());
    }
  };
  // The definitions to remove, in order: b, then A (the join phi goes),
  // with those of another variable before or between them.
  const std::vector<std::vector<size_t>> orders = {{2, 1}, {2, 4, 1}, {4, 2, 1, 3}};
  for (auto &order : orders) {
    SCase alone, shared;
    SSA::CRemoveDefs repairs;
    for (size_t i : order) {
      SSA::MaintainSSA_RemoveDef(alone.def(i));
      repairs.remove(shared.def(i));
      EXPECT_EQ(shared.reached(), alone.reached()) << "after removing " << i;
      EXPECT_EQ(shared.livePhis(), alone.livePhis()) << "after removing " << i;
    }
  }
  {
    // without b and A every read of x sees x0
    SCase t;
    SSA::CRemoveDefs repairs;
    for (size_t i : {2, 1})
      repairs.remove(t.def(i));
    EXPECT_EQ(t.reached()[0], 0);
    EXPECT_EQ(t.reached()[1], 0);
  }
}

TEST(SSAPass, CRangeLoop) {
  // b = 0; s = 0; n = 5
  // for (i = b; i < n; i++) { if c { s = 2; continue } s = s; y = i }
  // u = s
  CTree t;
  auto b = t.var("b"), s = t.var("s"), n = t.var("n"), i = t.var("i"), c = t.var("c");
  auto y = t.var("y"), u = t.var("u");
  auto b0 = t.assign("b0", b, 0), s0 = t.assign("s0", s, 0), n0 = t.assign("n0", n, 5);
  auto A = t.assign("A", s, 2), inc = t.assign("inc", s, t.use(s)),
       ri = t.assign("ri", y, t.use(i));
  auto l = t.rangeLoop("L", i, t.use(b), t.use(n), {});
  l->getBody()->Statements.push_back(
      t.ifStmt("C", t.use(c), t.block({A, t.jump<CContinueStatement>("cont", l)})));
  l->getBody()->Statements.push_back(inc);
  l->getBody()->Statements.push_back(ri);
  auto after = t.assign("after", u, t.use(s));
  t.body({t.assign("c0", c, 1), b0, s0, n0, l, after});
  ssaPass(t);

  auto singleUse = [](const node_shared_ptr<CBasicBlock> &bb) {
    return static_cast<CVariableRef *>(bb->refSingleExp().get());
  };
  // The loop variable has its one definition in the variable block; the
  // header reads see the definitions before the loop.
  EXPECT_EQ(rhsUse(ri)->SSADef, singleUse(l->VarDefBlk));
  EXPECT_EQ(singleUse(l->BeginBlk)->SSADef, lhsDef(b0));
  EXPECT_EQ(singleUse(l->EndBlk)->SSADef, lhsDef(n0));

  // s: a phi in the increment block joins the continue's and the body end's
  // values; the test block's phi joins the start value and that one.
  std::shared_ptr<CPhiStatement> incPhi, endPhi;
  for (auto &p : phis(t.Fn.get())) {
    ASSERT_EQ(p->Exp->Def->getVar(), s);
    (blockOf(p.get()) == l->IncrementBlk.get() ? incPhi : endPhi) = p;
  }
  ASSERT_TRUE(incPhi && endPhi);
  EXPECT_EQ(blockOf(endPhi.get()), l->EndBlk.get());
  ASSERT_EQ(incPhi->Exp->Use.size(), 2u);
  EXPECT_EQ(incPhi->Exp->Use[0]->SSADef, lhsDef(A));
  EXPECT_EQ(incPhi->Exp->Use[1]->SSADef, lhsDef(inc));
  ASSERT_EQ(endPhi->Exp->Use.size(), 2u);
  EXPECT_EQ(endPhi->Exp->Use[0]->SSADef, lhsDef(s0));
  EXPECT_EQ(endPhi->Exp->Use[1]->SSADef, incPhi->Exp->Def.get());
  EXPECT_EQ(rhsUse(inc)->SSADef, endPhi->Exp->Def.get());

  // One loop-end pi, after the loop, carries the test block's value out.
  CVisitor_List<CPiStatement> pis(t.Fn.get(), Recursion_All);
  ASSERT_EQ(pis.List.size(), 1u);
  auto *le = dynamic_cast<CPiLoopEnd *>(pis.List.front()->Exp->Right.get());
  ASSERT_TRUE(le);
  EXPECT_EQ(le->Loop.lock(), l);
  EXPECT_EQ(static_cast<CVariableRef *>(le->Exp.get())->SSADef, endPhi->Exp->Def.get());
  EXPECT_EQ(rhsUse(after)->SSADef, pis.List.front()->Exp->Left.get());
  EXPECT_EQ(blockOf(pis.List.front().get()), blockOf(after.get()));

  // Removal leaves the header blocks with their single expression.
  std::shared_ptr<CNode> root = t.Fn;
  CVisitor_RemoveSSA().visit(root, "");
  EXPECT_TRUE(phis(t.Fn.get()).empty());
  for (auto *bb : {&l->VarDefBlk, &l->BeginBlk, &l->EndBlk, &l->IncrementBlk})
    EXPECT_EQ((*bb)->Statements.size(), 1u);
  CVisitor_RemoveCFG().visit(root.get(), "");
  CVisitor_RemoveBB().visit(root, "");
  EXPECT_EQ(t.Fn->Representation, CFunction::ERepresentation::Normal);
  EXPECT_EQ(t.shape(l.get()), "range([!LVar][!LBegin][!LEnd][!LInc]{if(C{A cont}) inc ri})");
}

// Structure fields: definitions per access, pi-phis for writes that may
// overlap the read, extraction from whole definitions.
namespace {

struct SStructTree {
  CTree T;
  std::shared_ptr<CVariable> S = T.var("s");
  std::shared_ptr<CVariable> A = S->getSubElementCreate("a", CPos());
  std::shared_ptr<CVariable> Src = T.var("t");
  std::shared_ptr<CVariable> I = T.var("i");
  std::shared_ptr<CVariable> Y = T.var("y");

  // s.a = c, or s(index).a = c.
  std::shared_ptr<CStatement> write(const std::string &n, double c, double index = 0) {
    auto p = T.pos();
    std::shared_ptr<CExpression> structSide;
    if (index > 0) {
      structSide = make_node<CArrayAccessLValue>(
          p, CArrayAccessBase::Type_SubscriptAccess, make_node<CVariableRef>(p, S, UseDef_Use),
          make_node<CVariableRef>(p, S, UseDef_Update),
          std::vector<std::shared_ptr<CExpression>>{make_constdbl(p, index)});
    } else {
      structSide = make_node<CVariableRef>(p, S, UseDef_Update);
    }
    auto left = make_node<CStructAccess>(p, structSide, make_node<CVariableRef>(p, A, UseDef_Def),
                                         std::string("a"));
    left->IsLValue = true;
    return T.name(std::static_pointer_cast<CStatement>(
                      make_assignstatement(p, left, make_constdbl(p, c), false)),
                  n);
  }
  // y = s.a, y = s(c).a, or y = s(i).a with a variable index.
  std::shared_ptr<CStatement> read(const std::string &n, double index = 0, bool variable = false) {
    auto p = T.pos();
    std::shared_ptr<CExpression> structSide = T.use(S);
    if (index > 0 || variable) {
      std::shared_ptr<CExpression> idx =
          variable ? std::static_pointer_cast<CExpression>(T.use(I)) : make_constdbl(p, index);
      structSide = make_node<CArrayAccess>(p, CArrayAccessBase::Type_SubscriptAccess, T.use(S),
                                           std::vector<std::shared_ptr<CExpression>>{idx});
    }
    auto sa = make_node<CStructAccess>(p, structSide, T.use(A), std::string("a"));
    return T.assign(n, Y, sa);
  }
  CVariableRef *fieldOf(const std::shared_ptr<CStatement> &s) {
    auto a = std::static_pointer_cast<CAssignStatement>(s);
    auto *sa = dynamic_cast<CStructAccess *>(a->Exp->Left.get());
    if (!sa)
      sa = dynamic_cast<CStructAccess *>(a->Exp->Right.get());
    return dynamic_cast<CVariableRef *>(sa->Exp.get());
  }
  std::vector<std::shared_ptr<CPiStatement>> pis() {
    CVisitor_List<CPiStatement> l(T.Fn.get(), Recursion_All);
    return {l.List.begin(), l.List.end()};
  }
};

// The statement after s in its block.
const CNode *nextAfter(const std::shared_ptr<CStatement> &s) {
  auto &list = blockOf(s.get())->Statements;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == s.get())
      return ++it == list.end() ? nullptr : it->get();
  return nullptr;
}

template <class P> P *piOf(const std::shared_ptr<CPiStatement> &s) {
  return dynamic_cast<P *>(s->Exp->Right.get());
}

} // namespace

TEST(MakeSSAStruct, FieldReadLinksToItsWrite) {
  SStructTree f;
  auto w = f.write("w", 1), r = f.read("r");
  f.T.body({w, r});
  construct(f.T);
  EXPECT_EQ(f.fieldOf(r)->SSADef.get(), f.fieldOf(w));
  EXPECT_TRUE(f.pis().empty());
}

TEST(MakeSSAStruct, WholeDefinitionGivesOneExtraction) {
  for (bool fieldFirst : {false, true}) {
    SStructTree f;
    auto w = f.write("w", 1);
    auto whole = f.T.assign("whole", f.S, f.T.use(f.Src));
    auto r1 = f.read("r1"), r2 = f.read("r2");
    if (fieldFirst)
      f.T.body({w, whole, r1, r2});
    else
      f.T.body({whole, r1, r2});
    construct(f.T);
    // s = t hides s.a = 1: the reads extract the field from the new s.
    auto pis = f.pis();
    ASSERT_EQ(pis.size(), 1u) << fieldFirst;
    auto *sub = piOf<CPiSubElement>(pis[0]);
    ASSERT_TRUE(sub);
    auto *op = dynamic_cast<CVariableRef *>(sub->Exp.get());
    EXPECT_EQ(op->SSADef.get(), lhsDef(whole));
    EXPECT_EQ(nextAfter(whole), pis[0].get());
    auto *def = dynamic_cast<CVariableRef *>(pis[0]->Exp->Left.get());
    EXPECT_EQ(f.fieldOf(r1)->SSADef.get(), def);
    EXPECT_EQ(f.fieldOf(r2)->SSADef.get(), def);
  }
}

TEST(MakeSSAStruct, ConstantIndicesSelectTheirWrite) {
  SStructTree f;
  auto w1 = f.write("w1", 5, 1), w2 = f.write("w2", 6, 2), r = f.read("r", 1);
  f.T.body({w1, w2, r});
  construct(f.T);
  EXPECT_EQ(f.fieldOf(r)->SSADef.get(), f.fieldOf(w1));
  EXPECT_TRUE(f.pis().empty());
}

TEST(MakeSSAStruct, VariableIndexMergesNewestFirst) {
  // The second write to s(2).a replaces the first; s(1).a = 5 stays.
  for (bool rewrite : {false, true}) {
    SStructTree f;
    auto w1 = f.write("w1", 5, 1), w2 = f.write("w2", 6, 2), w3 = f.write("w3", 7, 2);
    auto r = f.read("r", 0, true);
    if (rewrite)
      f.T.body({w1, w2, w3, r});
    else
      f.T.body({w1, w2, r});
    construct(f.T);
    auto pis = f.pis();
    ASSERT_EQ(pis.size(), 1u);
    auto *pp = piOf<CPiPhi>(pis[0]);
    ASSERT_TRUE(pp);
    ASSERT_EQ(pp->Use.size(), 3u) << rewrite;
    auto opDef = [&](size_t k) {
      return dynamic_cast<CVariableRef *>(pp->Use[k].get())->SSADef.get();
    };
    EXPECT_EQ(opDef(0), f.fieldOf(rewrite ? w3 : w2));
    EXPECT_EQ(opDef(1), f.fieldOf(w1));
    // The value from before the chain: the entry's undefined field.
    EXPECT_TRUE(opDef(2)->getPhiStatement());
    EXPECT_EQ(f.fieldOf(r)->SSADef.get(), pis[0]->Exp->Left.get());
    // Right after the newest write it merges.
    auto newest = rewrite ? w3 : w2;
    EXPECT_EQ(nextAfter(newest), pis[0].get());
  }
}

TEST(MakeSSAStruct, DefinitionSetKeepsOrder) {
  // One definition lies in place, more move out; a write drops the ones it
  // covers and the newest stays last.
  SStructTree f;
  auto access = [&](std::shared_ptr<CStatement> s) {
    auto a = std::static_pointer_cast<CAssignStatement>(s);
    return CMakeSSA::accessvector_t{dyn_pointer_cast<CStructAccess>(a->Exp->Left.ptr())};
  };
  auto one = access(f.write("o", 1, 1)), two = access(f.write("t", 1, 2)),
       three = access(f.write("h", 1, 3));
  std::vector<std::shared_ptr<CVariableRef>> d;
  for (int k = 0; k < 5; ++k)
    d.push_back(make_node<CVariableRef>(f.T.pos(), f.A, UseDef_Def));
  CMakeSSA::SVarSet set;
  auto entries = [&] {
    std::vector<CVariableRef *> out;
    for (auto &e : set)
      out.push_back(e.first);
    return out;
  };
  EXPECT_TRUE(entries().empty());
  set.setEnd(d[0].get(), one);
  set.setEnd(d[1].get(), one);
  EXPECT_EQ(entries(), (std::vector<CVariableRef *>{d[1].get()}));
  set.setEnd(d[2].get(), two);
  set.setEnd(d[3].get(), three);
  EXPECT_EQ(entries(), (std::vector<CVariableRef *>{d[1].get(), d[2].get(), d[3].get()}));
  set.setEnd(d[4].get(), two);
  EXPECT_EQ(entries(), (std::vector<CVariableRef *>{d[1].get(), d[3].get(), d[4].get()}));
  EXPECT_EQ(set.rbegin()->first, d[4].get());
  EXPECT_EQ(set.rbegin()->second, two);
}

TEST(MakeSSAStruct, AccessMatching) {
  SStructTree f;
  auto access = [&](std::shared_ptr<CStatement> s) {
    auto a = std::static_pointer_cast<CAssignStatement>(s);
    auto sa = dyn_pointer_cast<CStructAccess>(a->Exp->Left.ptr());
    if (!sa)
      sa = dyn_pointer_cast<CStructAccess>(a->Exp->Right.ptr());
    return CMakeSSA::accessvector_t{sa};
  };
  auto plain = access(f.write("p", 1)), one = access(f.write("o", 1, 1)),
       two = access(f.write("t", 1, 2)), two2 = access(f.read("t2", 2)),
       var = access(f.read("v", 0, true));
  struct SCase {
    CMakeSSA::accessvector_t A, B;
    CMakeSSA::EMatch Expect;
  } cases[] = {
      {plain, plain, CMakeSSA::Match_Yes}, {one, one, CMakeSSA::Match_Yes},
      {two, two2, CMakeSSA::Match_Yes},    {one, two, CMakeSSA::Match_No},
      {var, two, CMakeSSA::Match_Maybe},   {plain, one, CMakeSSA::Match_Yes},
      {plain, two, CMakeSSA::Match_No},    {plain, var, CMakeSSA::Match_Maybe},
      {{}, {}, CMakeSSA::Match_Yes},
  };
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k)
    EXPECT_EQ(CMakeSSA::matchAccess(cases[k].A, cases[k].B), cases[k].Expect) << k;
}
