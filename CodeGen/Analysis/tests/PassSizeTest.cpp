// Size pragmas on hand-built calls, dimension counts of unknown sizes and
// the gate of the post-size pass.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/PassSize.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

struct SizePragmas : ::testing::Test {
  CTree T;
  std::shared_ptr<CVariable> X = T.var("x", false);
  std::shared_ptr<CVariable> Y = T.var("y", false);

  void SetUp() override {
    QTVError::Error.NoteLevel = 2;
    QTVError::Error.ShownCount = 0;
  }
  void TearDown() override { QTVError::Error.NoteLevel = 2; }

  // A pragma statement of kind 1, 2 or 3 naming x; kind 2 takes the size 1 x 3.
  std::shared_ptr<CExpressionStatement> pragma(int kind,
                                               std::shared_ptr<CFuncCallSpecial> *out = nullptr) {
    // The kind serves both as index into this table and as the value cast to ESpecialFuncType, so
    // the two must stay in step. Entry 0 is a filler because kinds start at 1.
    static const char *names[] = {"", "zqv_fixedsize", "zqv_size", "zqv_dynamic"};
    auto p = T.pos();
    auto call = make_node<CFuncCallSpecial>(p, std::string(names[kind]), ESpecialFuncType(kind),
                                            SideEffects_Yes);
    call->addParamIn(make_node<CVariableRef>(p, X, UseDef_Use));
    if (kind == 2) {
      call->addParamIn(make_constdbl(p, 1));
      call->addParamIn(make_constdbl(p, 3));
      // A known size is planted here so that the first test can see the pass set it back to
      // Unknown.
      call->getSize().setType(CSize::SizeType_Scalar);
    }
    // The caller gets the call, not the statement around it, because the links on references point
    // to the call.
    if (out)
      *out = call;
    return make_node<CExpressionStatement>(p, call, false);
  }
  // y = x: returns the reading reference of x.
  std::shared_ptr<CVariableRef> read(std::shared_ptr<CStatement> *stmt) {
    auto ref = T.use(X);
    *stmt = T.assign("", Y, ref);
    return ref;
  }
  std::shared_ptr<CFuncCallSpecial> linkOf(const std::shared_ptr<CExpression> &e) {
    return e->Format->SizePragma.lock();
  }
  std::string run() {
    // Notes are written to stderr, so the captured text is the list of notes this run showed.
    testing::internal::CaptureStderr();
    CPassSizePragmas().start(T.Fn);
    return testing::internal::GetCapturedStderr();
  }
};

using SizePragmasDeathTest = SizePragmas;

} // namespace

TEST_F(SizePragmas, ScopedToTheirBlockAndEndedByDynamic) {
  std::shared_ptr<CFuncCallSpecial> p1, p2, p3;
  std::shared_ptr<CStatement> s0, s1, s2, s3, s4, s5;
  auto before = read(&s0);
  auto first = pragma(2, &p1);
  auto after = read(&s1);
  auto second = pragma(2, &p2);
  auto inBranch = read(&s2);
  auto cond = make_constdbl(T.pos(), 1);
  auto ifs = T.ifStmt("c", cond, T.block({second, s2}));
  auto afterBranch = read(&s3);
  auto dynamic = pragma(3);
  auto ended = read(&s4);
  auto again = pragma(2, &p3);
  auto restarted = read(&s5);
  T.body({s0, first, s1, ifs, s3, dynamic, s4, again, s5});

  run();
  EXPECT_EQ(linkOf(before), nullptr);
  EXPECT_EQ(linkOf(after), p1);
  EXPECT_EQ(linkOf(inBranch), p2);
  EXPECT_EQ(linkOf(afterBranch), p1);
  EXPECT_EQ(linkOf(ended), nullptr);
  EXPECT_EQ(linkOf(restarted), p3);

  // The pragma's own size is left to the propagation; its statement is
  // skipped by later passes but kept in the dependency analysis.
  EXPECT_EQ(p1->getSize().Type, CSize::SizeType_Unknown);
  for (auto &s : {first, second, dynamic, again}) {
    EXPECT_TRUE(s->Ignore);
    EXPECT_TRUE(s->EvaluateIgnored);
  }
  EXPECT_FALSE(s1->Ignore);
}

TEST_F(SizePragmas, AssignedValueIsLinkedOnlyWhileItsSizeIsUnknown) {
  std::shared_ptr<CFuncCallSpecial> p;
  // A reference to y has no size yet, while the constant 4 below is a scalar from the start. These
  // are the two cases for the right-hand side.
  auto open = make_node<CVariableRef>(T.pos(), Y, UseDef_Use);
  auto known = make_constdbl(T.pos(), 4);
  auto s1 = T.assign("", X, open);
  auto s2 = T.assign("", X, known);
  T.body({pragma(2, &p), s1, s2});

  run();
  auto left = [](const std::shared_ptr<CStatement> &s) {
    return std::static_pointer_cast<CAssignStatement>(s)->Exp->Left.ptr();
  };
  // The assigned x is linked in both statements. The value is linked only in the first, because a
  // link on the constant would put its known scalar size in question.
  EXPECT_EQ(linkOf(left(s1)), p);
  EXPECT_EQ(linkOf(open), p);
  EXPECT_EQ(linkOf(left(s2)), p);
  EXPECT_EQ(linkOf(known), nullptr);
  EXPECT_EQ(known->getSize().Type, CSize::SizeType_Scalar);
}

TEST_F(SizePragmas, IndexedAssignmentsTakeFixedSizeFirstAndNotesNeedLevelThree) {
  auto indexed = [&] {
    auto p = T.pos();
    // The lvalue for x(2) = 5 holds two references to x, one for the old contents and one for the
    // new definition, and the pass treats them apart from the lvalue itself.
    auto lv = make_node<CArrayAccessLValue>(
        p, CArrayAccessBase::Type_LinearAccess, make_node<CVariableRef>(p, X, UseDef_Use),
        make_node<CVariableRef>(p, X, UseDef_Def),
        std::vector<std::shared_ptr<CExpression>>{make_constdbl(p, 2)});
    auto s = make_assignstatement(p, lv, make_constdbl(p, 5), false);
    return std::make_pair(lv, std::static_pointer_cast<CStatement>(s));
  };
  std::shared_ptr<CFuncCallSpecial> p;
  auto size = pragma(2, &p);
  auto [sized, s1] = indexed();
  auto fixed = pragma(1);
  auto [both, s2] = indexed();
  T.body({size, s1, fixed, s2});

  // Level-2 notes stay hidden at the default note level.
  EXPECT_EQ(run(), "");
  EXPECT_FALSE(sized->FixedSize);
  EXPECT_EQ(linkOf(sized), p);
  EXPECT_TRUE(both->FixedSize);
  EXPECT_EQ(linkOf(both), nullptr);
  // The plain references below the fixed lvalue keep the pragma link.
  EXPECT_EQ(linkOf(both->VarUse.ptr()), p);

  // The second run goes over a tree that is already marked and must still report both cases.
  // TearDown puts the level back for later tests.
  QTVError::Error.NoteLevel = 3;
  std::string out = run();
  EXPECT_NE(out.find("N00032 Note: Setting variable access to interval/constant size for "
                     "variable: 'x'."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("N00021 Note: Setting variable access to fixed size for variable: 'x'."),
            std::string::npos)
      << out;
}

TEST_F(SizePragmasDeathTest, PragmaInABasicBlockMustFollowOnlyPhisAndPis) {
  std::shared_ptr<CStatement> s;
  read(&s);
  auto bb = make_node<CBasicBlock>(T.pos());
  bb->Statements.push_back(s);
  bb->Statements.push_back(pragma(1));
  T.body({bb});
  EXPECT_DEATH(CPassSizePragmas().start(T.Fn), "isPseudoStmt");
}

namespace {

struct NDim : ::testing::Test {
  CTree T;
  std::shared_ptr<CVariable> X = T.var("x", false);
  CVisitor_Size_CalcNDim V;

  std::shared_ptr<CVariableRef> def() { return make_node<CVariableRef>(T.pos(), X, UseDef_Def); }
  std::shared_ptr<CVariableRef> use(const std::shared_ptr<CVariableRef> &d) {
    auto u = T.use(X);
    // A use leads to its count only through this link, not through the variable they share.
    u->setSSADef(d.get());
    return u;
  }
};

} // namespace

TEST_F(NDim, LoopCarriedPhiTakesTheLargestOtherDefinition) {
  // x1 = <3-d value>; x3 = phi(x1, x2); x2 = x3
  auto d1 = def();
  auto value = make_constdbl(T.pos(), 0);
  value->getSize().setConstDimension(CSizeConstVec{2, 2, 2});
  auto s1 = make_assignstatement(T.pos(), d1, value, false);

  auto d3 = def();
  auto phi = make_node<CPhiStatement>(T.pos(), d3);
  auto d2 = def();
  phi->Exp->Use.push_back(use(d1));
  phi->Exp->Use.push_back(use(d2));
  auto s2 = make_assignstatement(T.pos(), d2, use(d3), false);
  T.body({s1, phi, s2});

  ASSERT_EQ(phi->Exp->getSize().Type, CSize::SizeType_Unknown);
  // d1 brings 3 dimensions from its 2 x 2 x 2 value. d2 copies d3, which is the phi's own result,
  // so that path leads back to the start and must not stop the calculation; the phi takes 3 from
  // d1.
  EXPECT_EQ(V.getNDim(phi->Exp.get()), 3);
  EXPECT_EQ(phi->Exp->getSize().Type, CSize::SizeType_NDim);
  // The whole cycle takes its count at once: the loop-carried definitions
  // have the phi's count.
  EXPECT_EQ(d3->getSize().NDim, 3);
  EXPECT_EQ(d2->getSize().NDim, 3);
  // Walking the whole function afterwards must confirm the stored counts, not lower them, and also
  // fills the copy's expression.
  V.visit_any(T.Fn.get(), "");
  EXPECT_EQ(d3->getSize().NDim, 3);
  EXPECT_EQ(d2->getSize().NDim, 3);
  EXPECT_EQ(s2->Exp->getSize().NDim, 3);
  // A known size is kept; a void value counts no dimensions.
  EXPECT_EQ(value->getSize().Type, CSize::SizeType_Const);
  auto call =
      make_node<CFuncCallSpecial>(T.pos(), std::string("p"), ESpecialFuncType(14), SideEffects_Yes);
  call->getSize() = CSize();
  EXPECT_EQ(V.CalcNDim(call.get()), 0);
}

TEST_F(NDim, WalkStoresCountsOnlyForUnknownSizes) {
  auto d = def();
  auto c = make_constdbl(T.pos(), 1);
  auto s = make_assignstatement(T.pos(), d, c, false);
  auto pi = make_node<CPiExpression>(T.pos(), use(d));
  auto d2 = make_node<CVariableRef>(T.pos(), X, UseDef_Def);
  T.body({s, make_assignstatement(T.pos(), d2, pi, false)});
  V.visit_any(T.Fn.get(), "");
  // The scalar constant keeps its type. Its count, 0 for a scalar, is stored in d and passes
  // through the pi expression to d2.
  EXPECT_EQ(c->getSize().Type, CSize::SizeType_Scalar);
  EXPECT_EQ(d->getSize().Type, CSize::SizeType_NDim);
  EXPECT_EQ(d->getSize().NDim, 0);
  EXPECT_EQ(pi->getSize().NDim, 0);
  EXPECT_EQ(d2->getSize().NDim, 0);
}

TEST(PostSize, WaitsForThePropagation) {
  CTree t;
  auto x = t.var("x", false);
  auto d = make_node<CVariableRef>(t.pos(), x, UseDef_Def);
  t.body({make_assignstatement(t.pos(), d, make_constdbl(t.pos(), 1), false)});
  SOptions o;
  auto tu = make_node<CTranslationUnit>(o);
  tu->InstFunc->insertFunc(t.Fn);
  // With SCCDone still unset the pass returns without touching d; the same call after the flag is
  // set stores the count.
  CPassPostSize(tu).start(tu);
  EXPECT_EQ(d->getSize().Type, CSize::SizeType_Unknown);
  tu->SCCDone = true;
  CPassPostSize(tu).start(tu);
  EXPECT_EQ(d->getSize().Type, CSize::SizeType_NDim);
  EXPECT_EQ(d->getSize().NDim, 0);
}

TEST(PostSize, ParametersOfOpenSizeCountAsMatrices) {
  CTree t;
  auto in = t.Fn->addParam(t.pos(), "a", InOut_In);
  auto out = t.Fn->addParam(t.pos(), "r", InOut_Out);
  // Both the output parameter and its reference are emptied, which leaves the variable's 1 x 3 x 2
  // as the only source for the count of 3.
  out->getSize() = CSize();
  auto r = std::dynamic_pointer_cast<CVariableRef>(out->Exp.ptr());
  ASSERT_TRUE(r);
  r->getSize() = CSize();
  r->getVar()->getSize().setConstDimension(CSizeConstVec{1, 3, 2});
  SOptions o;
  auto tu = make_node<CTranslationUnit>(o);
  tu->SCCDone = true;
  tu->InstFunc->insertFunc(t.Fn);
  CPassPostSize(tu).start(tu);
  // The input has no caller here: a matrix. The output reads its variable.
  EXPECT_EQ(in->getSize().getConstNDim(), 2);
  EXPECT_EQ(in->Exp->getSize().getConstNDim(), 2);
  EXPECT_EQ(out->getSize().getConstNDim(), 3);
}
