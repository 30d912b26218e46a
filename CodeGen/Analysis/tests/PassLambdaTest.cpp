// Statement expressions leaving their expressions, the short-circuit
// rewrite and the outlining of branch conditions.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/PassLambda.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Analysis/PassExlining.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

struct SUnit {
  SOptions Options;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  CTree T;
  SUnit() {
    T.Fn->Name = "g";
    T.Fn->OrigName = "g";
    T.Fn->OutputFile = "";
    TU->InstFunc->insertFunc(T.Fn);
  }
  void run() { CPassLambda(true, true).start(TU); }
};

// A call with side effects.
std::shared_ptr<CExpression> effect(CTree &t, const char *name = "h") {
  auto c = make_node<CFuncCallUser>(t.pos(), std::string(name));
  c->SideEffects = SideEffects_Yes;
  c->getSize().setType(CSize::SizeType_Scalar);
  return c;
}

std::shared_ptr<CLambdaExpr> lambda(CTree &t, int placement, std::shared_ptr<CExpression> result,
                                    std::initializer_list<std::shared_ptr<CStatement>> body) {
  auto l = make_node<CLambdaExpr>(t.pos(), result);
  l->Placement = placement;
  for (auto &s : body)
    l->Stmts->Statements.push_back(s);
  return l;
}

std::shared_ptr<CExpression> add(CTree &t, std::shared_ptr<CExpression> a,
                                 std::shared_ptr<CExpression> b) {
  return MatrixOperators::makeop_scalar_binary(t.pos(), ScalarOperators::Add, a, b,
                                               Language_Unknown);
}

std::string shapeOf(CTree &t) { return t.shape(); }

} // namespace

TEST(PassLambda, HoistBeforeAndAfter) {
  // r = (t = 5; t + 1) with kind 0 is substituted: r = 5 + 1; with a body
  // of two statements it is hoisted before the statement.
  SUnit u;
  auto &t = u.T;
  auto x = t.var("x"), tv = t.var("t"), r = t.var("r");
  auto sub = t.assign("sub", r,
                      lambda(t, 0, add(t, t.use(tv), make_constdbl(t.pos(), 1)),
                             {t.assign("b", tv, effect(t, "e1"))}));
  auto hoist = t.assign(
      "hoist", r, lambda(t, 0, t.use(tv), {t.assign("c", tv, 1), t.assign("d", x, t.use(tv))}));
  auto after = t.assign(
      "after", r, lambda(t, 1, t.use(tv), {t.assign("e", x, t.use(tv)), t.assign("f", tv, 2)}));
  // kind 1: y = t with result t stands for y
  auto y = t.var("y");
  auto store = t.assign("store", r, lambda(t, 1, t.use(tv), {t.assign("g", y, t.use(tv))}));
  t.body({sub, hoist, after, store});
  u.run();
  EXPECT_EQ(shapeOf(t), "{sub {c d hoist} {after e f} store}");
  auto st = std::static_pointer_cast<CAssignStatement>(store)->Exp->Right.ptr();
  auto stRef = std::dynamic_pointer_cast<CVariableRef>(st);
  ASSERT_TRUE(stRef);
  EXPECT_EQ(stRef->getVar(), y);
  auto rhs = std::static_pointer_cast<CAssignStatement>(sub)->Exp->Right.ptr();
  auto op = std::dynamic_pointer_cast<COperator>(rhs);
  ASSERT_TRUE(op) << rhs->getClassName();
  EXPECT_TRUE(dynamic_cast<CFuncCallUser *>(op->Child[0].get()));
  auto h = std::static_pointer_cast<CAssignStatement>(hoist)->Exp->Right.ptr();
  EXPECT_TRUE(std::dynamic_pointer_cast<CVariableRef>(h));
}

TEST(PassLambda, SingleUseSubstitution) {
  // F16: t = e; result t + t with e having side effects: hoisted, since the
  // two references would run e twice; with e free of side effects it is
  // substituted twice, and a single reference is always substituted.
  struct SRow {
    bool effects;
    bool twice;
    const char *shape;
  };
  for (auto row :
       {SRow{true, true, "{{b s}}"}, SRow{false, true, "{s}"}, SRow{true, false, "{s}"}}) {
    SUnit u;
    auto &t = u.T;
    auto tv = t.var("t"), r = t.var("r"), y = t.var("y");
    std::shared_ptr<CExpression> e =
        row.effects ? effect(t) : add(t, t.use(y), make_constdbl(t.pos(), 2));
    auto result = row.twice ? add(t, t.use(tv), t.use(tv)) : add(t, t.use(tv), t.use(y));
    t.body({t.assign("s", r, lambda(t, 0, result, {t.assign("b", tv, e)}))});
    u.run();
    EXPECT_EQ(shapeOf(t), row.shape) << row.effects << row.twice;
  }
}

TEST(PassLambda, WithoutResultRemovesStatement) {
  SUnit u;
  auto &t = u.T;
  auto x = t.var("x");
  auto note = make_constdbl(t.pos(), 7);
  auto l = lambda(t, 0, nullptr, {t.assign("a", x, 1), t.assign("b", x, 2)});
  auto s = t.name(
      std::static_pointer_cast<CStatement>(make_node<CExpressionStatement>(t.pos(), l, false)),
      "s");
  s->Annotations.push_back(note);
  t.body({s});
  u.run();
  EXPECT_EQ(shapeOf(t), "{{a b EmptyStatement}}");
  auto pre = std::dynamic_pointer_cast<CBlock>(t.Fn->Body->Statements.front().ptr());
  ASSERT_TRUE(pre);
  ASSERT_EQ(pre->Annotations.size(), 1u);
  EXPECT_EQ(pre->Annotations[0].lock(), note);
}

// The pass tells whether it changed the tree: not where no function holds
// a statement expression.
TEST(PassLambda, LeftTreeAloneWithoutStatementExpressions) {
  for (bool withLambda : {false, true}) {
    SCOPED_TRACE(withLambda ? "lambda" : "plain");
    SUnit u;
    auto &t = u.T;
    auto x = t.var("x");
    std::shared_ptr<CExpression> value = make_constdbl(t.pos(), 2);
    if (withLambda)
      value = lambda(t, 0, value, {t.assign("a", x, 1)});
    t.body({t.assign("r", x, value), t.assign("b", x, 3)});
    CPassLambda pass(true, true);
    pass.start(u.TU);
    EXPECT_EQ(pass.leftTreeAlone(), !withLambda);
    EXPECT_EQ(shapeOf(t), withLambda ? "{{a r} b}" : "{r b}");
  }
}

// Told that no expression holds a statement, the pass counts the blocks it
// would make from the statements alone: it takes the same node ids as the
// search through every expression, for conditions, loops and nested blocks.
TEST(PassLambda, StatementsOutsideExpressionsTakeTheSameIds) {
  auto idsTaken = [](bool statementsOnly) {
    SUnit u;
    auto &t = u.T;
    auto x = t.var("x"), i = t.var("i");
    auto cond = add(t, t.use(x), make_constdbl(t.pos(), 1));
    auto inner = t.ifStmt("c2", t.use(x), t.block({t.assign("d", x, 4)}), t.block({t.call("e")}));
    auto loop = t.forStmt("f", i, make_constdbl(t.pos(), 3),
                          t.block({t.assign("g", x, add(t, t.use(x), t.use(i))), inner}));
    auto branch = t.ifStmt("c1", cond, t.block({t.assign("a", x, 1), loop}));
    auto wloop = t.whileStmt("w", t.use(x), t.block({t.assign("h", x, 0)}));
    t.body({t.assign("r", x, 2), branch, wloop, t.call("b")});
    CPassLambda pass(true, true);
    pass.StatementsOutsideExpressions = statementsOnly;
    const int32_t before = CNode::NextId;
    pass.start(u.TU);
    EXPECT_TRUE(pass.leftTreeAlone());
    return CNode::NextId - before;
  };
  const int32_t all = idsTaken(false);
  EXPECT_GT(all, 0);
  EXPECT_EQ(idsTaken(true), all);
}

TEST(PassLambda, ShortCircuit) {
  struct SRow {
    ScalarOperators::CBinaryOp *op;
    bool effects;
    bool rewritten;
    bool negated;
  };
  for (auto row : {SRow{ScalarOperators::LogicalAndSC, true, true, false},
                   SRow{ScalarOperators::LogicalOrSC, true, true, true},
                   SRow{ScalarOperators::LogicalAndSC, false, false, false}}) {
    SUnit u;
    auto &t = u.T;
    auto a = t.var("a"), r = t.var("r"), x = t.var("x");
    // the first lambda of the right operand decides; a later one with side
    // effects does not count
    auto first = lambda(t, 2, t.use(x), {t.assign("in", x, row.effects ? effect(t) : t.use(a))});
    auto later = lambda(t, 2, t.use(x), {t.assign("late", x, effect(t))});
    auto rhs = MatrixOperators::makeop_scalar_binary(t.pos(), ScalarOperators::LogicalAndStrict,
                                                     first, later, Language_Unknown);
    auto sc =
        MatrixOperators::makeop_scalar_binary(t.pos(), row.op, t.use(a), rhs, Language_Unknown);
    r->getDT() = sc->getDT();
    auto s = t.assign("s", r, sc);
    t.body({s});
    CPassLambda(false, true).start(u.TU);
    auto value = std::static_pointer_cast<CAssignStatement>(s)->Exp->Right.ptr();
    if (!row.rewritten) {
      EXPECT_TRUE(MatrixOperators::isop_binary_shortcircuit(value));
      continue;
    }
    // tmp = a; if tmp (or ~tmp) { tmp = tmp op b }, placed before s; s reads tmp
    auto ref = std::dynamic_pointer_cast<CVariableRef>(value);
    ASSERT_TRUE(ref) << value->getClassName();
    auto tmp = ref->getVar();
    EXPECT_EQ(tmp->BaseName, "tmp");
    auto pre = std::dynamic_pointer_cast<CBlock>(t.Fn->Body->Statements.front().ptr());
    ASSERT_TRUE(pre);
    ASSERT_EQ(pre->Statements.size(), 3u);
    auto ifs = std::dynamic_pointer_cast<CIfStatement>(std::next(pre->Statements.begin())->ptr());
    ASSERT_TRUE(ifs);
    auto cond = ifs->CondBodies[0].getCond()->Cond.ptr();
    EXPECT_EQ(std::dynamic_pointer_cast<CVariableRef>(cond) == nullptr, row.negated);
    // the early statements of the right operand run inside the branch, before its body
    auto branch = ifs->CondBodies[0].Body.ptr();
    auto *ob = dynamic_cast<CLambdaOutLoopBlock *>(branch.get());
    auto *wrap = dynamic_cast<CBlock *>(branch.get());
    ASSERT_TRUE(wrap);
    if (!ob) {
      ASSERT_GE(wrap->Statements.size(), 2u);
      EXPECT_EQ(t.shape(wrap->Statements.front().get()), "in");
      EXPECT_TRUE(dynamic_cast<CLambdaOutLoopBlock *>(wrap->Statements.back().get()));
    } else {
      ADD_FAILURE() << "the branch body was not wrapped";
    }
  }
}

TEST(PassLambda, ElseIfConditionBecomesFunction) {
  SUnit u;
  auto &t = u.T;
  auto a = t.var("a"), x = t.var("x"), y = t.var("y");
  auto ifs = t.ifStmt("C1", t.use(a), t.block({t.assign("A", x, 1)}));
  auto cond2 =
      add(t, lambda(t, 0, t.use(y), {t.assign("p", y, effect(t)), t.assign("q", y, t.use(y))}),
          t.use(a));
  ifs->AddIf(t.pos(), cond2, t.block({t.assign("B", x, 2)}));
  t.body({t.assign("a0", a, 1), ifs});
  u.run();
  // nothing in front of the if statement
  EXPECT_EQ(shapeOf(t), "{a0 if(C1{A}CondStatement{B})}");
  auto call = std::dynamic_pointer_cast<CFuncCallUser>(ifs->CondBodies[1].getCond()->Cond.ptr());
  ASSERT_TRUE(call);
  auto g = call->getFunction();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Name, "g_cmp");
  EXPECT_TRUE(g->Exlined);
  // placed before its caller
  ASSERT_EQ(u.TU->InstFunc->Function.size(), 2u);
  EXPECT_EQ(u.TU->InstFunc->Function.front().get(), g.get());
  // the condition's value is the return value; its argument is empty
  ASSERT_FALSE(g->getParam(InOut_Out).empty());
  EXPECT_EQ(g->getParam(InOut_Out)[0]->ParamFormat, ParamFormat_Return);
  ASSERT_FALSE(call->ParamOut.empty());
  EXPECT_TRUE(dynamic_cast<CEmptyLValue *>(call->ParamOut[0]->Exp.get()));
  // a is read: an input in value form
  ASSERT_EQ(call->ParamIn.size(), 1u);
  EXPECT_EQ(call->ParamIn[0]->ParamFormat, ParamFormat_Value);
}

TEST(PassLambda, WhileConditionBecomesFunction) {
  // The condition is tested before every iteration: its statements can go
  // neither in front of the loop nor into the loop header.
  SUnit u;
  auto &t = u.T;
  auto a = t.var("a"), y = t.var("y");
  auto cond =
      add(t, lambda(t, 0, t.use(y), {t.assign("p", y, effect(t)), t.assign("q", y, t.use(y))}),
          t.use(a));
  auto ws = t.whileStmt("C", cond, t.block({t.assign("A", a, 2)}));
  t.body({t.assign("a0", a, 1), ws});
  u.run();
  EXPECT_EQ(shapeOf(t), "{a0 while(C{A})}");
  ASSERT_TRUE(ws->getCond());
  CFuncCallUser *call = nullptr;
  CVisitor_Callback<CFuncCallUser> find(
      ws->getCond(),
      [&](CFuncCallUser *c) {
        call = c;
        return false;
      },
      Recursion_All);
  ASSERT_TRUE(call);
  ASSERT_TRUE(call->getFunction());
  EXPECT_EQ(call->getFunction()->Name, "g_cmp");
}

TEST(Exlining, Parameters) {
  // for the statement block {B = A + s; acc = acc + 1; l = 3; m = l}: A and s
  // are read (matrix and value form), B written, acc read and written (one
  // output, by pointer), l and m local.
  SUnit u;
  auto &t = u.T;
  auto A = t.var("A", false), B = t.var("B", false), s = t.var("s"), acc = t.var("acc"),
       l = t.var("l"), m = t.var("m");
  auto blk = t.block({t.assign("b", B, add(t, t.use(A), t.use(s))),
                      t.assign("acc", acc, add(t, t.use(acc), make_constdbl(t.pos(), 1))),
                      t.assign("l", l, 3), t.assign("m", m, t.use(l))});
  t.body({t.assign("a0", A, 1), t.assign("s0", s, 1), t.assign("c0", acc, 0), blk,
          t.assign("r", s, add(t, t.use(B), t.use(acc)))});
  auto g = CPassExliningTrans::exlining(t.Fn, blk, "g");
  // the taken name gets a number
  EXPECT_EQ(g->Name.rfind("g_", 0), 0u) << g->Name;
  EXPECT_NE(g->Name, t.Fn->Name);
  auto body = t.Fn->Body->Statements.begin();
  std::advance(body, 3);
  auto *wrap = dynamic_cast<CBlock *>(body->get());
  ASSERT_TRUE(wrap);
  ASSERT_EQ(wrap->Statements.size(), 1u);
  auto es = std::dynamic_pointer_cast<CExpressionStatement>(wrap->Statements.front().ptr());
  ASSERT_TRUE(es);
  auto call = std::dynamic_pointer_cast<CFuncCallUser>(es->Exp.ptr());
  ASSERT_TRUE(call);
  EXPECT_EQ(call->Name, g->Name);
  EXPECT_EQ(call->getFunction(), g);
  auto names = [](const node_vector_shared_ptr<CParameterExpression> &ps) {
    std::string out;
    for (auto &p : ps) {
      auto r = std::dynamic_pointer_cast<CVariableRef>(p->Exp.ptr());
      out += (out.empty() ? "" : " ") + (r ? r->getVar()->Name : "?") + ":" +
             std::to_string(p->ParamFormat);
    }
    return out;
  };
  EXPECT_EQ(names(call->ParamIn), "A:0 s:4");
  // The written scalar reaches the caller through its address.
  EXPECT_EQ(names(call->ParamOut), "B:0 acc:1");
  EXPECT_EQ(names(g->getParam(InOut_In)), "A:0 s:4");
  EXPECT_EQ(names(g->getParam(InOut_Out)), "B:0 acc:1");
  EXPECT_TRUE(call->ParamOut[1]->getExpInnerVref()->Ptr);
  EXPECT_FALSE(call->ParamOut[0]->getExpInnerVref()->Ptr);
  EXPECT_TRUE(g->getParam(InOut_Out)[1]->getExpInnerVref()->getVar()->Ptr);
  EXPECT_FALSE(acc->Ptr);
  // g's body refers to g's own variables only
  CVisitor_List<CVariableRef> refs(g->Body.get(), Recursion_All);
  for (auto &r : refs.List)
    EXPECT_TRUE(
        isLocalVref(r->getVar()->Uses.empty() ? r.get() : *r->getVar()->Uses.begin(), g, nullptr))
        << r->getVar()->Name;
  EXPECT_TRUE(g->Body->Variables->find("l"));
  EXPECT_TRUE(g->Exlined);
}

TEST(Exlining, AllLocal) {
  SUnit u;
  auto &t = u.T;
  auto l = t.var("l");
  auto s = t.assign("l1", l, 1);
  t.body({s});
  auto g = CPassExliningTrans::exlining(t.Fn, s, "k");
  EXPECT_EQ(g->Name, "k");
  EXPECT_TRUE(g->getParam(InOut_In).empty());
  EXPECT_TRUE(g->getParam(InOut_Out).empty());
  EXPECT_TRUE(dynamic_cast<CExpressionStatement *>(t.Fn->Body->Statements.front().get()));
}
