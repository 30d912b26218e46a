// Basic blocks and the control-flow graph of small functions.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

// Only groups the statements into blocks; no edges are made. The visitor is handed a base pointer
// to the function, so the whole function is visited, its input and output blocks included.
void buildBB(CTree &t) {
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_BuildBB().visit(n, "");
}

// Edges join basic blocks, so the blocks have to exist before the graph pass starts. The pass
// leaves the function's Representation at CFG, which the EdgeCases test checks.
void buildCFG(CTree &t) {
  buildBB(t);
  CPassBuildCFG().startFunction(t.Fn);
}

} // namespace

TEST(BuildBB, Shapes) {
  {
    // empty body, empty loop body, empty branch: one empty block each
    CTree t;
    auto c = t.var("c");
    // Both bodies are made with no statements, yet the expected shape shows a block in each. Later
    // passes can thus count on a block to hang edges on, even where the source has nothing.
    t.body({t.whileStmt("W", t.use(c), t.block({})), t.ifStmt("I", t.use(c), t.block({}))});
    buildBB(t);
    EXPECT_EQ(t.shape(), "{while([W]{[]}) if([I]{[]})}");
    // A function without any statement is the smallest case: its body still gets one block.
    CTree e;
    buildBB(e);
    EXPECT_EQ(e.shape(), "{[]}");
  }
  {
    CTree t;
    auto x = t.var("x"), c = t.var("c");
    t.body({t.assign("a", x, 1), t.assign("b", x, 2),
            t.ifStmt("I", t.use(c), t.block({t.assign("d", x, 3)})), t.assign("e", x, 4)});
    buildBB(t);
    EXPECT_EQ(t.shape(), "{[a b] if([I]{[d]}) [e]}");
  }
  {
    // a call statement stands alone; jumps too
    CTree t;
    auto x = t.var("x");
    // Five statements give five blocks here. The call and the return each cut the run of
    // assignments, and c still gets a block although it follows the return.
    t.body({t.assign("a", x, 1), t.call("call"), t.assign("b", x, 2), t.ret("ret"),
            t.assign("c", x, 3)});
    buildBB(t);
    EXPECT_EQ(t.shape(), "{[a] [!call] [b] [!ret] [c]}");
    // The input block is not part of the body, so its shape is asked for on its own. Its one
    // statement is wrapped in a block marked single.
    EXPECT_EQ(t.shape(t.Fn->InBlk.get()), "{[!In]}");
  }
}

// Node ids are visible in the outputs: a run of simple statements takes one
// id per statement, as if each got a block of its own, and the nodes made
// after the run keep theirs.
TEST(BuildBB, RunsTakeOneIdPerStatement) {
  CTree t;
  auto x = t.var("x"), c = t.var("c");
  t.body({t.assign("a", x, 1), t.assign("b", x, 2), t.assign("c", x, 3),
          t.ifStmt("I", t.use(c), t.block({t.assign("d", x, 4)})), t.assign("e", x, 5),
          t.call("call"), t.assign("f", x, 6), t.assign("g", x, 7)});
  // Read only once the tree is finished, so that the differences below count just the ids that the
  // block building takes.
  const int32_t before = CNode::NextId;
  buildBB(t);
  EXPECT_EQ(t.shape(), "{[a b c] if([I]{[d]}) [e] [!call] [f g]}");
  // Collects the ids in tree order: the blocks directly in the body, and for the if its condition
  // and the first block of its branch. That gives six ids, one for each block made from a to g.
  std::vector<int32_t> ids;
  for (auto &s : t.Fn->Body->Statements) {
    if (auto *bb = dyn_cast<CBasicBlock>(s.get()))
      ids.push_back(bb->Id);
    if (auto *is = dyn_cast<CIfStatement>(s.get())) {
      ids.push_back(is->CondBodies.front().Cond->Id);
      ids.push_back(is->CondBodies.front().Body->Statements.front()->Id);
    }
  }
  // a, then b and c passed over; the condition, d, e, the call, f; g passed over.
  const int32_t a = ids.front();
  // With a at id a, the statements b and c use up a + 1 and a + 2, so the condition lands on a +
  // 3. In the last run f has a + 7, and a + 8 is used up for g.
  EXPECT_EQ(ids, (std::vector<int32_t>{a, a + 3, a + 4, a + 5, a + 6, a + 7}));
  // The input block's parameter statement comes first, the output block
  // after g's id.
  EXPECT_EQ(a, before + 2);
  // NextId holds the last id given out: the input block takes before + 1 and a's block before + 2.
  // At the end g accounts for a + 8 and the output block for a + 9.
  EXPECT_EQ(CNode::NextId, a + 9);
}

// Round trip: building blocks a second time must change nothing, and removing them must give back
// the very shape the tree had at first. The tree mixes every loop kind with empty and filled
// bodies and an else branch.
TEST(BuildBB, TwiceAndRemove) {
  CTree t;
  auto x = t.var("x"), c = t.var("c"), i = t.var("i"), r = t.var("r", false);
  auto loop = t.forStmt("F", i, t.use(r), t.block({}));
  auto w = t.whileStmt("W", t.use(c), t.block({t.assign("w1", x, 1)}));
  auto j = t.var("j"), m = t.var("m");
  auto rl = t.rangeLoop("L", j, make_constdbl(CPos(), 0), t.use(m), {t.assign("l1", x, 1)});
  auto rlEmpty = t.rangeLoop("M", j, t.use(m), t.use(m), {});
  // The break needs a pointer to its loop, so the loop is made first and the break is added to its
  // body afterwards.
  std::static_pointer_cast<CBlock>(w->Body.ptr())
      ->Statements.push_back(t.jump<CBreakStatement>("brk", w));
  t.body({t.assign("a", x, 1), t.assign("b", x, 2), loop,
          t.ifStmt("I", t.use(c), t.block({}), t.block({t.assign("e", x, 3)})), w, rl, rlEmpty});
  // Kept as text, since the passes change the tree in place and nothing else would remember the
  // first shape.
  const std::string before = t.shape();
  // The header parts of a C range loop are blocks from the start.
  EXPECT_EQ(before, "{a b for(FRangeFZeroFFirstFAsgFCond{}) if(I{}ElseCond{e}) "
                    "while(W{w1 brk}) range([!LVar][!LBegin][!LEnd][!LInc]{l1}) "
                    "range([!MVar][!MBegin][!MEnd][!MInc]{})}");
  buildBB(t);
  const std::string built = t.shape();
  EXPECT_EQ(built, "{[a b] for([FRange][FZero][FFirst][FAsg][FCond]{[]}) "
                   "if([I]{[]}[ElseCond]{[e]}) while([W]{[w1] [!brk]}) "
                   "range([!LVar][!LBegin][!LEnd][!LInc]{[l1]}) "
                   "range([!MVar][!MBegin][!MEnd][!MInc]{[]})}");
  // On the second run the statements already sit in blocks. Wrapping them again would show up as
  // nested brackets, and adding further empty blocks as extra ones.
  buildBB(t);
  EXPECT_EQ(t.shape(), built);

  // No graph was built in this test, so the state that the block removal starts from is set by
  // hand. The removal moves it on to Normal.
  t.Fn->Representation = CFunction::ERepresentation::CFG;
  std::shared_ptr<CNode> n = t.Fn;
  CVisitor_RemoveBB().visit(n, "");
  EXPECT_EQ(t.Fn->Representation, CFunction::ERepresentation::Normal);
  // The empty blocks made for empty bodies must vanish too, while the four header blocks of the
  // range loops stay, as they were there before the building.
  EXPECT_EQ(t.shape(), before);
  EXPECT_EQ(t.shape(t.Fn->InBlk.get()), "{In}");
}

// The graph and block removals pass expressions by only where the SSA
// removal met no statement expression: the statements of one may hold
// basic blocks.
TEST(BuildBB, RemoveAfterSSAFindsBlocksInLambdas) {
  // Both runs take the same steps. The plain one lets the later visitors skip expressions, and the
  // other one must make them go inside.
  for (bool withLambda : {false, true}) {
    SCOPED_TRACE(withLambda ? "lambda" : "plain");
    CTree t;
    auto x = t.var("x");
    std::shared_ptr<CExpression> value = make_constdbl(t.pos(), 2);
    std::shared_ptr<CLambdaExpr> lambda;
    std::shared_ptr<CBasicBlock> inner;
    if (withLambda) {
      // The block building leaves expressions alone: the lambda's block is
      // made by hand, as a pass that lowers its statements may make one.
      lambda = make_node<CLambdaExpr>(t.pos(), value);
      auto l1 = t.assign("l1", x, 1);
      auto bb = CBasicBlock::make_bb(l1->Pos, l1);
      inner = bb;
      // A join inside the statement expression goes as one outside does.
      bb->Statements.push_front(
          make_node<CPhiStatement>(t.pos(), make_node<CVariableRef>(t.pos(), x, UseDef_Def)));
      // The block is put into the lambda, and the lambda becomes the right side of a. The block is
      // therefore reachable only through an expression, not through the statements of the body.
      lambda->Stmts->Statements.push_back(bb);
      value = lambda;
    }
    t.body({t.assign("a", x, value), t.assign("b", x, 3)});
    buildBB(t);
    if (lambda)
      ASSERT_EQ(t.shape(lambda->Stmts.get()), "{[PhiStatement l1]}");
    // Edges by hand: a loop on the body's block and one on the block inside
    // the statement expression.
    ASSERT_FALSE(t.Fn->Body->Statements.empty());
    // After the block building the first statement of the body is the block that holds a. This
    // pointer, like inner, keeps its block alive after the removal, so its edge lists can still be
    // read.
    auto outer = dyn_pointer_cast<CBasicBlock>(t.Fn->Body->Statements.front().ptr());
    ASSERT_TRUE(outer);
    // Setting an edge from a block to itself fills both CFGNext and CFGPrev of that block, so one
    // edge is enough to check that the removal empties both lists.
    make_node<CCtrlFlowEdge>(t.pos())->set(outer, outer);
    if (inner)
      make_node<CCtrlFlowEdge>(t.pos())->set(inner, inner);
    // The SSA form is also declared by hand. From here the removals must run in the order SSA,
    // graph, blocks, each one undoing one level.
    t.Fn->Representation = CFunction::ERepresentation::SSA;
    std::shared_ptr<CNode> n = t.Fn;
    // The visitor is a named object because its MetLambda is read after the visit and steers the
    // next two removals.
    CVisitor_RemoveSSA ssa;
    ssa.visit(n, "");
    EXPECT_EQ(ssa.MetLambda, withLambda);
    // The argument is true when expressions may be passed over. With a lambda met it is false, so
    // the visitor goes into the expression and finds the loop edge on inner.
    CVisitor_RemoveCFG(!ssa.MetLambda).visit(n.get(), "");
    EXPECT_TRUE(outer->CFGNext.empty());
    EXPECT_TRUE(outer->CFGPrev.empty());
    if (inner) {
      EXPECT_TRUE(inner->CFGNext.empty());
      EXPECT_TRUE(inner->CFGPrev.empty());
    }
    CVisitor_RemoveBB(!ssa.MetLambda).visit(n, "");
    EXPECT_EQ(t.Fn->Representation, CFunction::ERepresentation::Normal);
    EXPECT_EQ(t.shape(), "{a b}");
    // The body's shape prints a by its name alone and would not show a block left in the lambda,
    // so the lambda's statements are checked separately. The phi has to be gone as well.
    if (lambda)
      EXPECT_EQ(t.shape(lambda->Stmts.get()), "{l1}");
  }
}

// Leaving SSA form notes the decisions and the settings of a function's
// files met, also inside a statement expression, and no other special call.
TEST(BuildBB, RemoveSSANotesDecisions) {
  // Want is the expected MetDecision and WantFile the expected MetFileSetting. InLambda chooses
  // whether the call is a statement of the body or sits inside a statement expression.
  struct SRow {
    ESpecialFuncType Kind;
    bool InLambda;
    bool Want;
    bool WantFile;
  };
  for (const SRow &r : {SRow{SpecialFunc_Decision, false, true, false},
                        SRow{SpecialFunc_SetDecision, false, true, false},
                        SRow{SpecialFunc_Decision, true, true, false},
                        SRow{SpecialFunc_PragmaInfo, false, false, false},
                        SRow{SpecialFunc_PragmaInfo, true, false, false},
                        SRow{SpecialFunc_FuncInclude, false, false, true},
                        SRow{SpecialFunc_FuncExecShellCommand, true, false, true},
                        SRow{SpecialFunc_FuncCName, false, false, false}}) {
    SCOPED_TRACE(std::to_string(int(r.Kind)) + (r.InLambda ? " in lambda" : ""));
    CTree t;
    auto x = t.var("x");
    // The function name is the same in every row, so any difference in the flags can only come
    // from Kind.
    auto call = make_node<CFuncCallSpecial>(t.pos(), "zqv_special", r.Kind, SideEffects_No);
    std::shared_ptr<CStatement> stmt = make_node<CExpressionStatement>(t.pos(), call, false);
    // The call goes into the lambda's statements, and the assignment that holds the lambda takes
    // its place as the body's only statement.
    if (r.InLambda) {
      auto lambda = make_node<CLambdaExpr>(t.pos(), make_constdbl(t.pos(), 1));
      lambda->Stmts->Statements.push_back(stmt);
      stmt = t.assign("a", x, lambda);
    }
    t.body({stmt});
    // Only the declared form is SSA here: no blocks or phis are made, as the test looks just at
    // what the visitor notes on its way.
    t.Fn->Representation = CFunction::ERepresentation::SSA;
    std::shared_ptr<CNode> n = t.Fn;
    CVisitor_RemoveSSA ssa;
    ssa.visit(n, "");
    EXPECT_EQ(ssa.MetDecision, r.Want);
    EXPECT_EQ(ssa.MetFileSetting, r.WantFile);
  }
}

// Each row builds a tree, makes its graph and compares the printed edges as one string. The order
// of the edges therefore counts too, not only which ones exist.
TEST(BuildCFG, EdgeCases) {
  // A row carries a function instead of a finished tree, so every case can fill a fresh CTree with
  // its own names and variables.
  struct SRow {
    const char *what;
    std::function<void(CTree &)> make;
    const char *edges;
  };
  const SRow rows[] = {
      {"plain", [](CTree &t) { t.body({t.assign("a", t.var("x"), 1)}); }, "In->a{} a->Out{}"},
      {"if",
       [](CTree &t) {
         auto x = t.var("x"), c = t.var("c");
         // With no else branch the false edge goes from C straight to B, the block after the if,
         // where the edge from A arrives as well.
         t.body({t.assign("p", x, 0), t.ifStmt("C", t.use(c), t.block({t.assign("A", x, 1)})),
                 t.assign("B", x, 2)});
       },
       "In->p{} p->C{} C->A{TruePath} C->B{FalsePath} A->B{} B->Out{}"},
      {"if/else",
       [](CTree &t) {
         auto x = t.var("x"), c = t.var("c");
         // Both branches meet again in B. The else branch is entered by C's false edge, and its
         // own condition block takes no part in the graph.
         t.body({t.assign("p", x, 0),
                 t.ifStmt("C", t.use(c), t.block({t.assign("A", x, 1)}),
                          t.block({t.assign("E", x, 2)})),
                 t.assign("B", x, 3)});
       },
       "In->p{} p->C{} C->A{TruePath} C->E{FalsePath} A->B{} E->B{} B->Out{}"},
      {"constant true only branch",
       [](CTree &t) {
         auto x = t.var("x");
         // A condition known to be true needs no test: p leads straight to A, C has no edges, and
         // no FalsePath edge to B exists.
         t.body({t.assign("p", x, 0),
                 t.ifStmt("C", make_constdbl(CPos(), 1), t.block({t.assign("A", x, 1)})),
                 t.assign("B", x, 2)});
       },
       "In->p{} p->A{} A->B{} B->Out{}"},
      {"if without branches",
       [](CTree &t) {
         auto x = t.var("x");
         // An if with no condition at all still separates p and B into two blocks, and a plain
         // edge joins them across it.
         t.body({t.assign("p", x, 0), make_node<CIfStatement>(CPos()), t.assign("B", x, 2)});
       },
       "In->p{} p->B{} B->Out{}"},
      {"for",
       [](CTree &t) {
         auto x = t.var("x"), i = t.var("i"), r = t.var("r", false);
         // The header has two tests. First runs once before the loop, and its false edge is marked
         // ZeroLoop because the body never ran; Cond runs after each pass and leads back to Asg.
         t.body({t.assign("p", x, 0), t.forStmt("", i, t.use(r), t.block({t.assign("A", x, 1)})),
                 t.assign("B", x, 2)});
       },
       "In->p{} p->Range{} A->Cond{} Range->Zero{} Zero->First{} First->Asg{TruePath} "
       "First->B{FalsePath,ZeroLoop} Asg->A{} Cond->Asg{TruePath,LoopBack} Cond->B{FalsePath} "
       "B->Out{}"},
      {"while",
       [](CTree &t) {
         auto x = t.var("x"), c = t.var("c");
         // The body's edges are printed before those of the condition, since the block list visits
         // a loop's body first. The end of the body goes back to W with LoopBack.
         t.body({t.assign("p", x, 0), t.whileStmt("W", t.use(c), t.block({t.assign("A", x, 1)})),
                 t.assign("B", x, 2)});
       },
       "In->p{} p->W{} A->W{LoopBack} W->A{TruePath} W->B{FalsePath} B->Out{}"},
      {"break in an if in a loop",
       [](CTree &t) {
         auto x = t.var("x"), c = t.var("c");
         auto w = t.whileStmt("W", t.use(c), t.block({}));
         auto body = std::static_pointer_cast<CBlock>(w->Body.ptr());
         // The break leaves for B, the block after the loop, without any loop mark. Only A,
         // reached when C is false, goes back to W.
         body->Statements.push_back(
             t.ifStmt("C", t.use(c), t.block({t.jump<CBreakStatement>("brk", w)})));
         body->Statements.push_back(t.assign("A", x, 1));
         t.body({t.assign("p", x, 0), w, t.assign("B", x, 2)});
       },
       "In->p{} p->W{} C->brk{TruePath} C->A{FalsePath} brk->B{} A->W{LoopBack} W->C{TruePath} "
       "W->B{FalsePath} B->Out{}"},
      {"continue in a for",
       [](CTree &t) {
         auto x = t.var("x"), i = t.var("i"), r = t.var("r", false);
         auto f = t.forStmt("", i, t.use(r), t.block({}));
         auto body = std::static_pointer_cast<CBlock>(f->Body.ptr());
         // The continue goes to Cond and is marked LoopBack, while the normal end of the body
         // reaches Cond with no mark. A has no incoming edge here but keeps its outgoing one.
         body->Statements.push_back(t.jump<CContinueStatement>("cont", f));
         body->Statements.push_back(t.assign("A", x, 1));
         t.body({f, t.assign("B", x, 2)});
       },
       "In->Range{} cont->Cond{LoopBack} A->Cond{} Range->Zero{} Zero->First{} "
       "First->Asg{TruePath} First->B{FalsePath,ZeroLoop} Asg->cont{} "
       "Cond->Asg{TruePath,LoopBack} Cond->B{FalsePath} B->Out{}"},
      {"continue in an if in a while, then an assignment",
       [](CTree &t) {
         auto x = t.var("x"), c = t.var("c");
         auto w = t.whileStmt("W", t.use(c), t.block({}));
         auto body = std::static_pointer_cast<CBlock>(w->Body.ptr());
         body->Statements.push_back(t.assign("p", x, 0));
         // In a while loop the continue and the normal end of the body have the same target and
         // mark: both go back to the condition W with LoopBack.
         body->Statements.push_back(
             t.ifStmt("C", t.use(c), t.block({t.jump<CContinueStatement>("cont", w)})));
         body->Statements.push_back(t.assign("A", x, 1));
         t.body({w, t.assign("B", x, 2)});
       },
       "In->W{} p->C{} C->cont{TruePath} C->A{FalsePath} cont->W{LoopBack} A->W{LoopBack} "
       "W->p{TruePath} W->B{FalsePath} B->Out{}"},
      {"C range loop",
       [](CTree &t) {
         auto x = t.var("x"), i = t.var("i"), n = t.var("n");
         // The body ends in LInc, which returns to the test LEnd, not to LBegin, so the start
         // value is set once. The loop is left only by LEnd's false edge.
         t.body({t.assign("p", x, 0),
                 t.rangeLoop("L", i, make_constdbl(CPos(), 0), t.use(n), {t.assign("A", x, 1)}),
                 t.assign("B", x, 2)});
       },
       "In->p{} p->LVar{} A->LInc{} LVar->LBegin{} LBegin->LEnd{} LEnd->A{TruePath} "
       "LEnd->B{FalsePath} LInc->LEnd{TruePath,LoopBack} B->Out{}"},
      {"continue in a C range loop",
       [](CTree &t) {
         auto x = t.var("x"), i = t.var("i"), n = t.var("n");
         auto l = t.rangeLoop("L", i, make_constdbl(CPos(), 0), t.use(n), {});
         // The continue must go to the increment and not to the test, or the loop variable would
         // stay as it is.
         l->getBody()->Statements.push_back(t.jump<CContinueStatement>("cont", l));
         l->getBody()->Statements.push_back(t.assign("A", x, 1));
         t.body({l, t.assign("B", x, 2)});
       },
       "In->LVar{} cont->LInc{LoopBack} A->LInc{} LVar->LBegin{} LBegin->LEnd{} "
       "LEnd->cont{TruePath} LEnd->B{FalsePath} LInc->LEnd{TruePath,LoopBack} B->Out{}"},
      {"break in an if in a C range loop, empty body of an inner one",
       [](CTree &t) {
         auto x = t.var("x"), i = t.var("i"), j = t.var("j"), n = t.var("n"), c = t.var("c");
         auto l = t.rangeLoop("L", i, make_constdbl(CPos(), 0), t.use(n), {});
         l->getBody()->Statements.push_back(
             t.ifStmt("C", t.use(c), t.block({t.jump<CBreakStatement>("brk", l)})));
         // The inner loop's empty body is a block without named statements, printed as E. As that
         // loop ends the outer body, its exit MEnd leads to the outer increment LInc.
         l->getBody()->Statements.push_back(
             t.rangeLoop("M", j, make_constdbl(CPos(), 0), t.use(n), {}));
         t.body({l, t.assign("B", x, 2)});
       },
       "In->LVar{} C->MVar{FalsePath} C->brk{TruePath} brk->B{} E->MInc{} MVar->MBegin{} "
       "MBegin->MEnd{} MEnd->LInc{FalsePath} MEnd->E{TruePath} MInc->MEnd{TruePath,LoopBack} "
       "LVar->LBegin{} LBegin->LEnd{} LEnd->C{TruePath} LEnd->B{FalsePath} "
       "LInc->LEnd{TruePath,LoopBack} B->Out{}"},
      {"return",
       [](CTree &t) {
         auto x = t.var("x"), c = t.var("c");
         // The return goes straight to the output block, so B is reached only by C's false edge.
         t.body({t.ifStmt("C", t.use(c), t.block({t.ret("ret")})), t.assign("B", x, 2)});
       },
       "In->C{} C->ret{TruePath} C->B{FalsePath} ret->Out{} B->Out{}"},
      {"while ending a while's body, if ending a while's body",
       [](CTree &t) {
         auto x = t.var("x"), c = t.var("c");
         auto inner = t.whileStmt("W2", t.use(c), t.block({t.assign("A", x, 1)}));
         auto i2 = t.ifStmt("C", t.use(c), t.block({t.assign("D", x, 1)}));
         auto w3 = t.whileStmt("W3", t.use(c), t.block({i2}));
         // W2 is the last statement of W1's body, so its false edge is also W1's way back and
         // carries both marks. The edges from the if that ends W3's body, C and D, reach W3
         // without LoopBack.
         t.body({t.whileStmt("W1", t.use(c), t.block({inner})), w3});
       },
       "In->W1{} A->W2{LoopBack} W2->A{TruePath} W2->W1{FalsePath,LoopBack} W1->W2{TruePath} "
       "W1->W3{FalsePath} C->D{TruePath} C->W3{FalsePath} D->W3{} W3->C{TruePath} "
       "W3->Out{FalsePath}"},
  };
  // The name of the row goes into each failure message, as all rows share the same two checks.
  for (auto &r : rows) {
    CTree t;
    r.make(t);
    buildCFG(t);
    EXPECT_EQ(t.edges(), r.edges) << r.what;
    EXPECT_EQ(t.Fn->Representation, CFunction::ERepresentation::CFG) << r.what;
  }
}

TEST(BuildCFG, NeedsRepresentationZero) {
  CTree t;
  buildBB(t);
  t.Fn->Representation = CFunction::ERepresentation::CFG;
  // The blocks are there, so the declared form is the only thing wrong. The death test runs the
  // call in a child process and looks for the pattern in its error output.
  EXPECT_DEATH(CPassBuildCFG().startFunction(t.Fn), "Representation == from");
}

TEST(BuildCFG, MapOperations) {
  CTree t;
  // The statements serve only as keys. The map is given raw pointers, so these shared pointers
  // must live as long as it is used.
  auto a = t.assign("a", t.var("x"), 1), b = t.assign("b", t.var("y"), 1);
  auto c = t.assign("c", t.var("z"), 1);
  CCFG cfg;
  CCtrlFlowEdge::CTypeSet tp, fz;
  tp.insert(CCtrlFlowEdge::EdgeType_TruePath);
  fz.insert(CCtrlFlowEdge::EdgeType_FalsePath);
  fz.insert(CCtrlFlowEdge::EdgeType_ZeroLoop);
  cfg.insert(a.get(), b.get(), tp);
  // A second insert between the same two nodes replaces the kinds instead of adding to them:
  // TruePath is gone afterwards, seen from both ends.
  cfg.insert(a.get(), b.get(), fz);
  EXPECT_EQ(cfg.next(a.get()).at(b.get()).format(), "FalsePath,ZeroLoop");
  EXPECT_EQ(cfg.prev(b.get()).at(a.get()).format(), "FalsePath,ZeroLoop");
  // The edge from a to b becomes one from c to b. The kinds passed in are added to those it had,
  // and a, left without edges, drops out of the map.
  cfg.moveout(a.get(), c.get(), tp);
  EXPECT_EQ(cfg.next(c.get()).at(b.get()).format(), "TruePath,FalsePath,ZeroLoop");
  EXPECT_FALSE(cfg.CFG.count(a.get()));
  // This moves the incoming side: the edge from c to b now ends at a.
  cfg.movein(b.get(), a.get());
  EXPECT_EQ(cfg.next(c.get()).count(a.get()), 1u);
  // Taking away the last edge must leave no empty entries behind for its two ends.
  cfg.remove(c.get(), a.get());
  EXPECT_TRUE(cfg.CFG.empty());
  // Removing an edge that is not there is an error that ends the process. The brackets are escaped
  // since the expected text is a regular expression.
  EXPECT_DEATH(cfg.remove(a.get(), b.get()), "CFG\\[from\\].Next.find");
}

TEST(BuildCFG, MaintainInsert) {
  // The new statements join neighbouring blocks where there are some; a new
  // block takes over the edges that cross the statement's border.
  CTree t;
  auto x = t.var("x"), c = t.var("c");
  auto w = t.whileStmt("W", t.use(c), t.block({t.assign("A", x, 1)}));
  auto B = t.assign("B", x, 2);
  t.body({t.assign("p", x, 0), t.call("call"), w, B});
  buildCFG(t);
  EXPECT_EQ(t.edges(), "In->p{} p->call{} call->W{} A->W{LoopBack} W->A{TruePath} "
                       "W->B{FalsePath} B->Out{}");
  auto before = make_node<CBasicBlock>(CPos());
  // An empty block goes between the call and the loop. It takes over the edge from the call, while
  // A's LoopBack edge comes from inside the loop and still goes to W.
  CPassBuildCFG::Maintain_InsertBBBefore(w, before);
  CPassBuildCFG::Maintain_InsertStmtAfter(w, t.assign("n1", x, 5));
  // Both statements are put directly after the loop, so the later one comes first: n1 joins the
  // front of B's block, then n2 goes before n1.
  CPassBuildCFG::Maintain_InsertStmtAfter(w, t.assign("n2", x, 6));
  // Nothing stands before the first block of the body, so n3 gets a new block between In and p.
  CPassBuildCFG::Maintain_InsertStmtBefore(t.Fn->Body->Statements.front().ptr(),
                                           t.assign("n3", x, 7));
  // The block before the empty one is the call's, so n4 is added to its end, and the empty block
  // stays empty. It is the E in the expected edges.
  CPassBuildCFG::Maintain_InsertStmtBefore(before, t.assign("n4", x, 8));
  CPassBuildCFG::Maintain_InsertStmtAfter(B, t.assign("n5", x, 9));
  EXPECT_EQ(t.edges(), "In->n3{} n3->p{} p->call+n4{} call+n4->E{} E->W{} A->W{LoopBack} "
                       "W->A{TruePath} W->n2+n1+B+n5{FalsePath} n2+n1+B+n5->Out{}");

  // A loop at the end of the body: new blocks on both sides.
  CTree u;
  auto y = u.var("y"), d = u.var("d");
  auto w2 = u.whileStmt("W", u.use(d), u.block({u.assign("A", y, 1)}));
  u.body({w2});
  buildCFG(u);
  // No block follows the loop, so a new one is made. It takes W's false edge and leads on to the
  // output block.
  CPassBuildCFG::Maintain_InsertStmtAfter(w2, u.assign("n1", y, 5));
  CPassBuildCFG::Maintain_InsertStmtBefore(w2, u.assign("n0", y, 4));
  EXPECT_EQ(u.edges(), "In->n0{} n0->W{} A->W{LoopBack} W->A{TruePath} W->n1{FalsePath} n1->Out{}");
  auto n1 = std::dynamic_pointer_cast<CBasicBlock>(u.Fn->Body->Statements.back().ptr());
  ASSERT_TRUE(n1);
  // The new block starts one column before the end of the loop: an end at column 8 gives column 7
  // on the same line. An end at column 1 or less is used unchanged.
  EXPECT_EQ(n1->Pos.Begin,
            w2->Pos.End.Col > 1 ? SLineCol(w2->Pos.End.Line, w2->Pos.End.Col - 1) : w2->Pos.End);
}

TEST(BuildCFG, MaintainInsertAfterJumps) {
  // A jump out of the statement does not reach what is inserted after it:
  // the continue and the return skip the new block; a break out of the
  // statement itself, a loop, reaches it.
  CTree t;
  auto x = t.var("x"), c = t.var("c");
  // The loops are made with empty bodies first, because the continue and the break each need a
  // pointer to their loop.
  auto w = t.whileStmt("W", t.use(c), t.block({}));
  auto body = std::static_pointer_cast<CBlock>(w->Body.ptr());
  body->Statements.push_back(t.assign("p", x, 0));
  auto cont = t.ifStmt("C", t.use(c), t.block({t.jump<CContinueStatement>("cont", w)}));
  body->Statements.push_back(cont);
  auto v = t.whileStmt("V", t.use(c), t.block({}));
  std::static_pointer_cast<CBlock>(v->Body.ptr())
      ->Statements.push_back(t.jump<CBreakStatement>("brk", v));
  auto ret = t.ifStmt("R", t.use(c), t.block({t.ret("ret")}));
  t.body({w, v, ret});
  buildCFG(t);
  // Only C's false edge leaves the if normally, so it alone is led to n1, and n1 then goes back to
  // W. The continue keeps its own edge.
  CPassBuildCFG::Maintain_InsertStmtAfter(cont, t.assign("n1", x, 5));
  // Both ways out of V, its false edge and the break, now end at n2, which leads on to R.
  CPassBuildCFG::Maintain_InsertStmtAfter(v, t.assign("n2", x, 6));
  // The return keeps its edge to the output block although n3 now stands between the if and the
  // end of the function.
  CPassBuildCFG::Maintain_InsertStmtAfter(ret, t.assign("n3", x, 7));
  EXPECT_EQ(t.edges(), "In->W{} p->C{} C->cont{TruePath} C->n1{FalsePath} cont->W{LoopBack} "
                       "n1->W{} W->p{TruePath} W->V{FalsePath} brk->n2{} V->brk{TruePath} "
                       "V->n2{FalsePath} n2->R{} R->ret{TruePath} R->n3{FalsePath} ret->Out{} "
                       "n3->Out{}");
}

TEST(BuildCFG, MaintainInsertAroundCRangeLoop) {
  // The loop is entered at its variable block and left from its test block.
  CTree t;
  auto y = t.var("y"), i = t.var("i"), n = t.var("n");
  auto l = t.rangeLoop("L", i, make_constdbl(CPos(), 0), t.use(n), {t.assign("A", y, 1)});
  t.body({l});
  buildCFG(t);
  // Only LEnd's false edge crosses the end of the loop, so it alone moves to n1. The edge from
  // LInc back to LEnd stays inside and is not touched.
  CPassBuildCFG::Maintain_InsertStmtAfter(l, t.assign("n1", y, 5));
  CPassBuildCFG::Maintain_InsertStmtBefore(l, t.assign("n0", y, 4));
  EXPECT_EQ(t.edges(), "In->n0{} n0->LVar{} A->LInc{} LVar->LBegin{} LBegin->LEnd{} "
                       "LEnd->A{TruePath} LEnd->n1{FalsePath} LInc->LEnd{TruePath,LoopBack} "
                       "n1->Out{}");
}
