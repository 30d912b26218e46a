// Loop generation on hand-built, sized and typed trees: statements become
// nests of counted loops, expressions become the expression of one element.
#include <gtest/gtest.h>

#include <filesystem>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Builtins/FuncRepeat.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/Ops/LoopNest.h"
#include "CodeGen/Loops/PassLoopify.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
const CDataType I32 = CDataType().set(CDataType::DataType_Int, 32, false, false, -1);
CDataType sizeType() { return CDataType().setSizeType(); }

// The tests search this printed form for names where the exact shape of an expression is left
// open, and show it in failure messages.
std::string text(plain_ptr<CNode> n) { return CVisitor_PrintExpression::toString(n); }

// Adds without folding, so the operator node is sure to exist. Type and size are set by hand
// because no typing phase runs; a caller that needs another type than D overwrites it afterwards.
exp_ptr binop_for_test(exp_ptr a, exp_ptr b) {
  auto o = makeop_scalar_binary_noopt(CPos(), SO::Add, a, b);
  o->getDT() = D;
  o->getSize().setType(CSize::SizeType_Scalar);
  return o;
}

// Builds trees in the state that loop generation expects, with types, sizes and formats set by
// hand. A test makes variables with var(), appends statements with assign(), calls run() once the
// tree is complete, and reads the result through body() and nest().
class Loopify : public ::testing::Test {
protected:
  std::shared_ptr<CFunction> F = make_node<CFunction>(CPos::create("f.m"));

  // The framework calls this once per test. Tests that replace F for each of their cases call it
  // again themselves, since a new function has neither name nor language.
  void SetUp() override {
    F->Name = "f";
    F->Language = Language_Matlab;
  }

  // A matrix variable of constant size (rows x cols), or scalar for rows < 0.
  std::shared_ptr<CVariable> var(const std::string &name, int64_t rows = -1, int64_t cols = 1) {
    auto v = F->Body->Variables->insert(CPos(), name);
    v->getDT() = D;
    if (rows < 0) {
      v->Scalar = true;
      v->getSize().setType(CSize::SizeType_Scalar);
    } else {
      v->getSize().setConstDimension(rows, cols);
    }
    // The size is a compile-time constant. The test for run-time sizes clears this flag and gives
    // the variable a range of sizes instead.
    v->Fixed = true;
    return v;
  }
  std::shared_ptr<CVariableRef> ref(const std::shared_ptr<CVariable> &v, EUseDef ud = UseDef_Use) {
    auto r = make_node<CVariableRef>(CPos(), v, ud);
    // The reference gets a format object of its own, taken at this moment. A variable's type and
    // size must therefore be final before ref() is called, or the reference keeps the old ones.
    r->Format = MatrixAST::clone(v->Format);
    return r;
  }
  static void shape(const exp_ptr &e, int64_t rows, int64_t cols) {
    // The type is set to D whatever it was before, so callers that want another type must assign
    // it after shape().
    e->getDT() = D;
    if (rows < 0)
      e->getSize().setType(CSize::SizeType_Scalar);
    else
      e->getSize().setConstDimension(rows, cols);
  }
  // left = right as a statement of the body, both of the given shape.
  std::shared_ptr<CAssignStatement> assign(exp_ptr left, exp_ptr right, int64_t rows,
                                           int64_t cols) {
    auto a = make_node<CAssignExpression>(CPos(), left, right);
    // Only the assignment node gets its shape here. The two sides must already carry theirs, from
    // ref() or from an own call of shape().
    shape(a, rows, cols);
    auto s = make_node<CAssignStatement>(CPos(), a, false);
    F->Body->Statements.push_back(s);
    return s;
  }
  CPassLoopify::CVisitor_Loopify run() {
    // The visitor is given the id that the next node will get, so nodes that were there before the
    // run can be told from those it makes. It is returned because the coverage checks go on using
    // it.
    CPassLoopify::CVisitor_Loopify v(CNode::NextId);
    v.visit_any(F, "");
    return v;
  }
  // Takes a snapshot of the statement pointers, so call it after run(); a list taken earlier would
  // still hold the statements that the pass has replaced.
  std::vector<std::shared_ptr<CStatement>> body() const {
    std::vector<std::shared_ptr<CStatement>> r;
    for (auto &s : F->Body->Statements)
      r.push_back(s.ptr());
    return r;
  }
  // The loops from the outermost in, and the statement inside the last.
  static std::vector<std::shared_ptr<CCRangeLoop>> nest(std::shared_ptr<CStatement> s,
                                                        std::shared_ptr<CStatement> *inner) {
    std::vector<std::shared_ptr<CCRangeLoop>> loops;
    // The walk ends at the first statement that is not a counted loop. If s itself is none, the
    // list is empty and inner is s, which is how the scalar cases are recognized.
    while (auto l = std::dynamic_pointer_cast<CCRangeLoop>(s)) {
      loops.push_back(l);
      // A nest must be perfect: a second statement beside an inner loop would be missed by this
      // walk, so it is reported here.
      EXPECT_EQ(l->getBody()->Statements.size(), 1u);
      s = l->getBody()->Statements.front().ptr();
    }
    *inner = s;
    return loops;
  }
  static int64_t constOf(const exp_ptr &e) {
    auto c = get_constant(e);
    // The -1 stands for "not a constant". It is no valid extent or subscript, so comparing it with
    // an expected value of 0 or more fails.
    return c ? c->getInt64() : -1;
  }
};

using LoopifyDeathTest = Loopify;

} // namespace

TEST(LoopNest, NestsLoopsOutermostFirstInTheLambda) {
  auto f = make_node<CFunction>(CPos::create("f.m"));
  auto lambda = make_node<CLambdaExpr>(CPos());
  std::vector<std::shared_ptr<CCRangeLoop>> loops;
  const CDataType t = CDataType().setSizeType();
  // The nest goes into the lambda's statements, and loops is filled with the same nodes, so a
  // caller can reach each level without walking the tree.
  insertLoopNest(*lambda, 3, CPos(), f, loops, t);
  ASSERT_EQ(loops.size(), 3u);
  ASSERT_EQ(lambda->Stmts->Statements.size(), 1u);
  EXPECT_EQ(lambda->Stmts->Statements.front().ptr(), loops[0]);
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(loops[j]->getVar()->getDT(), t);
    // rfind with position 0 can match only at the start, so this checks that the name begins with
    // "i".
    EXPECT_EQ(loops[j]->getVar()->Name.rfind("i", 0), 0u);
    EXPECT_EQ(get_constant(loops[j]->getBegin())->getInt64(), 0);
    // Begin and end are both 0, so the new nest runs nothing until its user has set the real
    // extents.
    EXPECT_EQ(get_constant(loops[j]->getEnd())->getInt64(), 0);
    EXPECT_TRUE(loops[j]->isOneIncrement());
    if (j + 1 < 3) {
      ASSERT_EQ(loops[j]->getBody()->Statements.size(), 1u);
      EXPECT_EQ(loops[j]->getBody()->Statements.front().ptr(), loops[j + 1]);
    }
  }
  // The body of the innermost loop is left empty for the statement that works on one element.
  EXPECT_TRUE(loops[2]->getBody()->Statements.empty());
  // Distinct counters.
  EXPECT_NE(loops[0]->getVar(), loops[1]->getVar());
  EXPECT_NE(loops[1]->getVar(), loops[2]->getVar());
}

TEST_F(Loopify, ElementWiseStatementBecomesColumnMajorNest) {
  auto A = var("A", 2, 3), B = var("B", 2, 3), C = var("C", 2, 3);
  // The operator is built on whole matrices, so its 2 x 3 result shape has to be given by hand
  // before the pass can derive the loops from it.
  auto sum = makeop_comp_binary(CPos(), SO::Add, ref(A), ref(B));
  shape(sum, 2, 3);
  sum->Op->PostSCC(nullptr, sum.get()); // the propagation settles the operand modes
  assign(ref(C, UseDef_Def), sum, 2, 3);
  run();
  auto stmts = body();
  ASSERT_EQ(stmts.size(), 1u);
  // The pass replaces the statement in place by a block that holds the nest, so the function still
  // has one statement.
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(stmts[0]);
  ASSERT_TRUE(outBlock);
  // Constant extents need no "size" variable: the block holds the nest only.
  ASSERT_EQ(outBlock->Statements.size(), 1u);
  std::shared_ptr<CStatement> inner;
  auto loops = nest(outBlock->Statements.front().ptr(), &inner);
  ASSERT_EQ(loops.size(), 2u);
  // The innermost loop walks dimension 0, the contiguous one.
  EXPECT_EQ(constOf(loops[0]->getEnd()), 3);
  // For the 2 x 3 result the outer loop runs over 3 columns and the inner one over 2 rows, so the
  // elements come in the order (0,0), (1,0), (0,1) and so on.
  EXPECT_EQ(constOf(loops[1]->getEnd()), 2);
  EXPECT_EQ(loops[0]->getVar()->getDT(), sizeType());
  auto a = std::dynamic_pointer_cast<CAssignStatement>(inner);
  ASSERT_TRUE(a);
  const std::string r = loops[1]->getVar()->Name, c = loops[0]->getVar()->Name;
  // Inside the nest the same assignment handles a single element, so it and both its sides must
  // have lost their matrix size.
  EXPECT_TRUE(a->Exp->getSize().isScalar());
  for (auto *side : {a->Exp->Left.get(), a->Exp->Right.get()})
    EXPECT_TRUE(side->getSize().isScalar());
  auto left = std::dynamic_pointer_cast<CArrayAccessLValue>(a->Exp->Left.ptr());
  ASSERT_TRUE(left);
  // This access type takes one zero-based subscript per dimension, so no source subscript form is
  // left on the target.
  EXPECT_EQ(left->Type, CArrayAccessBase::Type_CArrayAccess);
  ASSERT_EQ(left->Access.size(), 2u);
  auto counter = [](const exp_ptr &e) {
    auto v = std::dynamic_pointer_cast<CVariableRef>(e);
    return v ? v->getVar() : nullptr;
  };
  // Subscripts count dimensions from 0 while the loops are listed outermost first, so the two
  // orders run against each other: the row subscript belongs to the last loop.
  EXPECT_EQ(counter(left->Access[0].ptr()), loops[1]->getVar());
  EXPECT_EQ(counter(left->Access[1].ptr()), loops[0]->getVar());
  // Both operands read at the same element.
  const std::string rhs = text(a->Exp->Right.get());
  EXPECT_NE(rhs.find("A"), std::string::npos) << rhs;
  EXPECT_NE(rhs.find("B"), std::string::npos) << rhs;
  EXPECT_NE(rhs.find(r), std::string::npos) << rhs;
  EXPECT_NE(rhs.find(c), std::string::npos) << rhs;
}

TEST_F(Loopify, LoopsOnlyForNonSingletonDimensions) {
  struct Case {
    int64_t Rows, Cols;
    std::vector<int64_t> Ends; // outermost first
  };
  // A negative row count makes a scalar, which needs no loop at all. The row and the column each
  // keep one loop, over the dimension that is longer than 1.
  for (const Case &k : std::vector<Case>{{-1, 1, {}}, {1, 5, {5}}, {4, 1, {4}}}) {
    // Each case needs a function of its own, as the variables and the generated block of the case
    // before would still be in F.
    F = make_node<CFunction>(CPos::create("f.m"));
    SetUp();
    auto X = var("X", k.Rows, k.Cols), Y = var("Y", k.Rows, k.Cols);
    assign(ref(Y, UseDef_Def), ref(X), k.Rows, k.Cols);
    run();
    auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
    ASSERT_TRUE(outBlock);
    ASSERT_EQ(outBlock->Statements.size(), 1u);
    std::shared_ptr<CStatement> inner;
    auto loops = nest(outBlock->Statements.front().ptr(), &inner);
    ASSERT_EQ(loops.size(), k.Ends.size()) << k.Rows << "x" << k.Cols;
    for (size_t j = 0; j < loops.size(); ++j)
      EXPECT_EQ(constOf(loops[j]->getEnd()), k.Ends[j]);
    auto a = std::dynamic_pointer_cast<CAssignStatement>(inner);
    ASSERT_TRUE(a);
    if (k.Rows < 0) {
      // Scalars keep their plain references.
      EXPECT_TRUE(std::dynamic_pointer_cast<CVariableRef>(a->Exp->Right.ptr()));
    } else {
      // The singleton dimension is read at the constant 0.
      auto rd = std::dynamic_pointer_cast<CArrayAccess>(a->Exp->Right.ptr());
      ASSERT_TRUE(rd);
      ASSERT_EQ(rd->Access.size(), 2u);
      // In the 1 x 5 case subscript 0 is the constant and subscript 1 the counter; in the 4 x 1
      // case it is the other way round.
      EXPECT_EQ(constOf(rd->Access[k.Rows == 1 ? 0 : 1].ptr()), 0);
    }
  }
}

TEST_F(Loopify, NoAssignKeepsOnlyWhatTheBlockReceived) {
  auto X = var("X", 1, 4), Y = var("Y", 1, 4);
  auto s = assign(ref(Y, UseDef_Def), ref(X), 1, 4);
  // The flag drops the element assignment itself. Both sizes are constant, so no size definitions
  // were put into the block either, and it ends up empty but still takes the statement's place.
  s->NoAssign = true;
  run();
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  ASSERT_TRUE(outBlock);
  EXPECT_TRUE(outBlock->Statements.empty());
}

TEST_F(Loopify, MainScriptReturnsZeroAndBlocksGetBlankLines) {
  F->Name = "";
  auto x = var("x"), y = var("y");
  assign(ref(x, UseDef_Def), make_const(CPos(), 1.0, D), -1, 1);
  F->Body->Statements.push_back(make_node<CCommentStatement>(CPos(), 0, "note"));
  assign(ref(y, UseDef_Def), ref(x), -1, 1);
  // This return has no value and is not the last statement of the result. It must still be turned
  // into a return of 0, beside the one that the pass appends.
  F->Body->Statements.push_back(make_node<CReturnStatement>(CPos()));
  run();
  auto stmts = body();
  std::vector<std::string> kinds;
  for (auto &s : stmts) {
    if (auto e = std::dynamic_pointer_cast<CEmptyStatement>(s))
      kinds.push_back("empty" + std::to_string(e->NoLines));
    else if (std::dynamic_pointer_cast<CCommentStatement>(s))
      kinds.push_back("comment");
    else if (std::dynamic_pointer_cast<CReturnStatement>(s))
      kinds.push_back("return");
    else
      kinds.push_back("stmt");
  }
  // A blank line before the comment, none between the comment and the
  // statement after it; the script ends with a blank line and return 0.
  EXPECT_EQ(kinds, (std::vector<std::string>{"stmt", "empty1", "comment", "stmt", "empty1",
                                             "return", "empty1", "return"}));
  for (auto &s : stmts)
    if (auto r = std::dynamic_pointer_cast<CReturnStatement>(s)) {
      // Checked for both returns, the one from the source and the appended one.
      ASSERT_TRUE(r->Exp);
      EXPECT_EQ(constOf(r->Exp.ptr()), 0);
    }
}

TEST_F(Loopify, ConstantLiteralBecomesStaticInitVariable) {
  auto Y = var("Y", 1, 3);
  // All three elements are constants, so their values can be stored once in a table and need no
  // code at each loop run.
  auto lit = make_node<CMatrixData>(CPos(),
                                    std::vector<exp_ptr>{make_const(CPos(), 1.0, D),
                                                         make_const(CPos(), 2.0, D),
                                                         make_const(CPos(), 3.0, D)},
                                    D);
  assign(ref(Y, UseDef_Def), lit, 1, 3);
  run();
  std::shared_ptr<CVariable> init;
  // The table is a new variable of the function and is found by the start of its name, since the
  // rest of the name is left open.
  for (auto &v : F->Body->Variables->Variable)
    if (v->Name.rfind("init", 0) == 0)
      init = v.ptr();
  ASSERT_TRUE(init);
  EXPECT_TRUE(init->Const);
  EXPECT_TRUE(init->Static);
  // The table keeps the literal's 1 x 3 shape, so the column counter of the loop can index it
  // directly.
  EXPECT_EQ(init->getSize().getConstDim(1), 3);
  std::shared_ptr<CStatement> inner;
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  auto loops = nest(outBlock->Statements.front().ptr(), &inner);
  ASSERT_EQ(loops.size(), 1u);
  auto a = std::dynamic_pointer_cast<CAssignStatement>(inner);
  auto rd = std::dynamic_pointer_cast<CArrayAccess>(a->Exp->Right.ptr());
  ASSERT_TRUE(rd);
  auto base = std::dynamic_pointer_cast<CVariableRef>(rd->Exp.ptr());
  ASSERT_TRUE(base);
  // The element expression must read the table that was found above and not a second copy of the
  // literal.
  EXPECT_EQ(base->getVar(), init);
}

// A folded literal without elements makes no table (C has no array of zero
// elements): its place reads one constant of its type.
TEST_F(Loopify, EmptyLiteralReadsOneConstantOfItsType) {
  auto Y = var("Y", 0, 3);
  // This constructor takes only a size and a type, which makes a literal that has a 0 x 3 shape
  // but no element expressions.
  auto lit = make_node<CMatrixData>(CPos(), CSizeConstVec{0, 3}, D);
  assign(ref(Y, UseDef_Def), lit, 0, 3);
  run();
  for (auto &v : F->Body->Variables->Variable)
    EXPECT_NE(v->Name.rfind("init", 0), 0u) << v->Name;
  std::shared_ptr<CStatement> inner;
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  ASSERT_TRUE(outBlock);
  // Only the innermost statement matters here. It is generated although no element exists, so its
  // right side still has to be a valid scalar expression.
  nest(outBlock->Statements.front().ptr(), &inner);
  auto a = std::dynamic_pointer_cast<CAssignStatement>(inner);
  ASSERT_TRUE(a);
  auto c = std::dynamic_pointer_cast<CConstantReal>(a->Exp->Right.ptr());
  ASSERT_TRUE(c) << text(a.get());
  EXPECT_EQ(c->getDT(), D);
}

TEST_F(Loopify, VariableLiteralSelectsTheElementByIndex) {
  auto a = var("a"), b = var("b"), Y = var("Y", 1, 2);
  // The elements are variables, whose values are known only at run time, so they cannot go into a
  // constant table as in the tests above.
  auto lit = make_node<CMatrixData>(CPos(), std::vector<exp_ptr>{ref(a), ref(b)}, D);
  assign(ref(Y, UseDef_Def), lit, 1, 2);
  run();
  std::shared_ptr<CStatement> inner;
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  nest(outBlock->Statements.front().ptr(), &inner);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(inner);
  // Selecting by index takes statements, which an expression cannot hold. The lambda carries them:
  // its statements run first, and then its expression gives the value.
  auto l = std::dynamic_pointer_cast<CLambdaExpr>(as->Exp->Right.ptr());
  ASSERT_TRUE(l);
  ASSERT_EQ(l->Stmts->Statements.size(), 1u);
  auto ifs = std::dynamic_pointer_cast<CIfStatement>(l->Stmts->Statements.front().ptr());
  ASSERT_TRUE(ifs);
  // One test for the first element, the last one in the else branch.
  ASSERT_EQ(ifs->CondBodies.size(), 2u);
  const std::string first = text(ifs->CondBodies[0].Body.get());
  const std::string last = text(ifs->CondBodies[1].Body.get());
  // Each branch assigns its own element to the result. For index 0 that is a, and every other
  // index, here only 1, falls through to b.
  EXPECT_NE(first.find("= a"), std::string::npos) << first;
  EXPECT_NE(last.find("= b"), std::string::npos) << last;
}

TEST_F(Loopify, ColonElementIsStartPlusIndexTimesStep) {
  auto Y = var("Y", 1, 4);
  auto n = var("n");
  // The node takes start, stop and step in this order. The stop is the variable n, so the values
  // cannot be worked out in advance, and the length 4 comes only from the shape set below.
  auto cv = make_node<CColonVector>(CPos(), make_const(CPos(), 1.0, D), ref(n),
                                    make_const(CPos(), 1.0, D));
  shape(cv, 1, 4);
  assign(ref(Y, UseDef_Def), cv, 1, 4);
  run();
  std::shared_ptr<CStatement> inner;
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  auto loops = nest(outBlock->Statements.front().ptr(), &inner);
  ASSERT_EQ(loops.size(), 1u);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(inner);
  const std::string rhs = text(as->Exp->Right.get());
  // Element i is 1 + i * 1, so the loop counter has to appear in the expression, but its exact
  // form is left open.
  EXPECT_NE(rhs.find(loops[0]->getVar()->Name), std::string::npos) << rhs;
  EXPECT_EQ(as->Exp->Right->getDT(), D);
  EXPECT_TRUE(as->Exp->Right->getSize().isScalar());
}

TEST_F(LoopifyDeathTest, CoverageCatchesNodesLoopGenerationSkipped) {
  auto x = var("x");
  assign(ref(x, UseDef_Def), make_const(CPos(), 1.0, D), -1, 1);
  // A node that existed before loop generation but that the loop visitor
  // never saw: the check must stop.
  auto stray = make_node<CExpressionStatement>(CPos(), ref(x), false);
  auto v = run();
  // Attached only after the run, so the visitor had no chance to record it.
  F->Body->Statements.push_back(stray);
  // The framework runs this statement in a child process and matches the pattern against its error
  // output, so the visitor here is unharmed and can be used again below.
  EXPECT_DEATH(v.CheckCoverage.visit_any(F.get(), ""), "exists\\(Coverage, node->Id\\)");
  // Ignored statements are not examined.
  stray->Ignore = true;
  // Reaching the end of the test is the check: a node that is still examined would stop the
  // process.
  v.CheckCoverage.visit_any(F.get(), "");
}

namespace {

// for k = range, body: s = k; the loop's own statements get the formats the
// size phase gives them (the iterator of one column).
class LoopifyFor : public Loopify {
protected:
  std::shared_ptr<CVariable> K, S;
  std::shared_ptr<CForStatement> For;

  // A negative rows value makes k and s scalars, for ranges that yield one number per run.
  // Otherwise both are columns of that many rows.
  void make(exp_ptr range, int64_t rows, const CDataType &dt) {
    K = var("k", rows, 1);
    // The type must be in place before the ref() calls below, which copy the variable's format.
    K->getDT() = dt;
    S = var("s", rows, 1);
    S->getDT() = dt;
    auto body = make_node<CBlock>(CPos());
    auto a = make_node<CAssignExpression>(CPos(), ref(S, UseDef_Def), ref(K));
    shape(a, rows, 1);
    a->getDT() = dt;
    body->Statements.push_back(make_node<CAssignStatement>(CPos(), a, false));
    For = make_node<CForStatement>(CPos(), CPos(), ref(K, UseDef_Def), range, body);
    // The loop node makes its own assignment of the iterator to k. No size phase runs here, so
    // that assignment and its right side need their shape and type by hand, the type after
    // shape(), which resets it to D.
    auto assign = For->getAssign();
    shape(assign->Exp.ptr(), rows, 1);
    assign->Exp->getDT() = dt;
    shape(assign->Exp->Right.ptr(), rows, 1);
    assign->Exp->Right->getDT() = dt;
    F->Body->Statements.push_back(For);
  }
  std::shared_ptr<CColonVector> colon(exp_ptr start, exp_ptr step, exp_ptr stop, int64_t n,
                                      const CDataType &dt) {
    // The arguments of this helper follow the source form start:step:stop, but the node wants the
    // stop before the step, so the last two change places here.
    auto cv = make_node<CColonVector>(CPos(), start, stop, step);
    shape(cv, 1, n);
    // The count n is trusted as given: it is not computed from the three values, so a caller must
    // pass the true number of elements.
    cv->getDT() = dt;
    return cv;
  }
  static exp_ptr num(double v, const CDataType &dt) { return make_const(CPos(), v, dt); }
  std::shared_ptr<CCRangeLoop> theLoop() {
    auto stmts = body();
    // The counted loop must replace the source loop directly, with no block around it and no
    // helper statements beside it.
    EXPECT_EQ(stmts.size(), 1u);
    auto l = std::dynamic_pointer_cast<CCRangeLoop>(stmts.at(0));
    EXPECT_TRUE(l);
    return l;
  }
  // The statement k = <iterator> inside the loop, after the loop rule.
  std::shared_ptr<CAssignExpression> iteratorAssign(const std::shared_ptr<CCRangeLoop> &l) {
    // The path is: loop body, block of the source loop, block made for its first statement, nest,
    // assignment. The first statement is the iterator's, so k is set before the rest of the body
    // reads it.
    auto b = std::dynamic_pointer_cast<CBlock>(l->getBody()->Statements.front().ptr());
    EXPECT_TRUE(b) << "the source loop's body takes its place";
    auto ob = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(b->Statements.front().ptr());
    EXPECT_TRUE(ob);
    std::shared_ptr<CStatement> inner;
    // For a scalar k there is no loop to walk and the assignment is found at once; for a column
    // the walk goes through the loop over its rows.
    nest(ob->Statements.front().ptr(), &inner);
    auto a = std::dynamic_pointer_cast<CAssignStatement>(inner);
    EXPECT_TRUE(a);
    return a->Exp.ptr();
  }
};

} // namespace

TEST_F(LoopifyFor, AscendingIntegerRangeDrivesTheLoop) {
  make(colon(num(1, I32), num(1, I32), num(4, I32), 4, I32), -1, I32);
  run();
  auto l = theLoop();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->getVar()->getDT(), I32);
  EXPECT_EQ(constOf(l->getBegin()), 1);
  // The stop 4 belongs to the source range, but the end of a C loop is exclusive, so it becomes 4
  // + 1 = 5 and the counter takes 1, 2, 3 and 4.
  EXPECT_EQ(constOf(l->getEnd()), 5);
  EXPECT_EQ(constOf(l->getIncrement()), 1);
  // k takes the loop variable itself.
  auto a = iteratorAssign(l);
  auto v = std::dynamic_pointer_cast<CVariableRef>(a->Right.ptr());
  ASSERT_TRUE(v) << text(a->Right.get());
  // No start or step is added, because the counter already runs over the values of the range.
  EXPECT_EQ(v->getVar(), l->getVar());
}

TEST_F(LoopifyFor, RangesThatCannotDriveTheLoopRunOverTheColumnIndex) {
  // Descending, a zero step, and ascending up to the type's maximum (the
  // exclusive end would wrap): all count columns in size_t.
  struct Case {
    double Start, Step, Stop;
    int64_t Count;
  };
  // 10:-2:0 holds 10, 8, 6, 4, 2 and 0, so six columns. A zero step gives an empty range and a
  // loop that never runs. The last range holds eight values, but its exclusive end 2147483648 does
  // not fit into 32 signed bits.
  for (const Case &c :
       std::vector<Case>{{10, -2, 0, 6}, {1, 0, 5, 0}, {2147483640.0, 1, 2147483647.0, 8}}) {
    F = make_node<CFunction>(CPos::create("f.m"));
    SetUp();
    make(colon(num(c.Start, I32), num(c.Step, I32), num(c.Stop, I32), c.Count, I32), -1, I32);
    run();
    auto l = theLoop();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getVar()->getDT(), sizeType()) << c.Start;
    EXPECT_EQ(constOf(l->getBegin()), 0);
    // The end is the number of columns, not a value of the range, so the direction of the range
    // and the limits of its type no longer matter to the loop test.
    EXPECT_EQ(constOf(l->getEnd()), c.Count);
    // k is the range's element at the column index.
    auto a = iteratorAssign(l);
    const std::string r = text(a->Right.get());
    EXPECT_NE(r.find(l->getVar()->Name), std::string::npos) << r;
    // A bare reference would hand the column index to k. In the first case column 2 must give 10 +
    // 2 * (-2) = 6 instead.
    EXPECT_FALSE(std::dynamic_pointer_cast<CVariableRef>(a->Right.ptr())) << r;
  }
}

TEST_F(LoopifyFor, MatrixRangeLoopsOverColumnsAndTakesWholeColumns) {
  auto M = var("M", 3, 4);
  // The range has 3 rows, so k and s become 3 x 1 columns and each run takes one of the 4 columns.
  make(ref(M), 3, D);
  run();
  auto l = theLoop();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->getVar()->getDT(), sizeType());
  EXPECT_EQ(constOf(l->getBegin()), 0);
  EXPECT_EQ(constOf(l->getEnd()), 4);
  // k(r) = M(r, column): an inner loop over the column's rows.
  auto a = iteratorAssign(l);
  auto rd = std::dynamic_pointer_cast<CArrayAccess>(a->Right.ptr());
  ASSERT_TRUE(rd) << text(a->Right.get());
  ASSERT_EQ(rd->Access.size(), 2u);
  auto col = std::dynamic_pointer_cast<CVariableRef>(rd->Access[1].ptr());
  ASSERT_TRUE(col) << text(rd->Access[1].get());
  // The column is fixed by the source loop's counter, while the row subscript is left to the inner
  // loop of the assignment.
  EXPECT_EQ(col->getVar(), l->getVar());
}

TEST_F(LoopifyFor, BreakLeavesTheCLoop) {
  make(colon(num(1, I32), num(1, I32), num(4, I32), 4, I32), -1, I32);
  auto brk = make_node<CBreakStatement>(CPos());
  // Appended after make(), so it stands behind s = k in the body of the source loop.
  std::static_pointer_cast<CBlock>(For->Body.ptr())->Statements.push_back(brk);
  run();
  auto l = theLoop();
  ASSERT_TRUE(l);
  // The source loop is gone after the pass, so the break has to point to the loop that replaced
  // it. The link is weak and must be locked to compare it.
  EXPECT_EQ(brk->LoopStmt.lock(), l);
}

TEST_F(Loopify, EndKeywordIsTheExtentOfItsDimension) {
  // Y = A(end, 1) and Z = A(end) for a 4 x 5 A: the last subscript of
  // dimension 0, and the number of elements.
  auto A = var("A", 4, 5), Y = var("y"), Z = var("z");
  // Dimension 0 asks for the last row in a two-subscript access. The -1 marks a linear access,
  // where the keyword covers all elements and not one dimension.
  for (int dim : {0, -1}) {
    auto end = make_node<CArrayAccessEndKeyword>(CPos());
    shape(end, -1, 1);
    std::vector<exp_ptr> subs{end};
    if (dim == 0)
      subs.push_back(make_const(CPos(), 1.0, D));
    auto rd = make_node<CArrayAccess>(CPos(),
                                      dim == 0 ? CArrayAccessBase::Type_SubscriptAccess
                                               : CArrayAccessBase::Type_LinearAccess,
                                      ref(A), subs);
    // The keyword and its access refer to each other. The access needs the keyword as a subscript
    // when it is made, so the link back can only be set afterwards.
    end->setAccess(rd, dim);
    shape(rd, -1, 1);
    assign(ref(dim == 0 ? Y : Z, UseDef_Def), rd, -1, 1);
  }
  run();
  std::vector<std::string> reads;
  // The targets are plain scalar references, so the two accesses found are the two reads, in the
  // order of their statements.
  CVisitor_List<CArrayAccess> all(F.get(), Recursion_StopAtMatch);
  for (auto &a : all.List) {
    ASSERT_EQ(a->Type, CArrayAccessBase::Type_CArrayAccess);
    ASSERT_EQ(a->Access.size(), 2u);
    std::vector<int64_t> at;
    for (auto &s : a->Access)
      at.push_back(constOf(s.ptr()));
    // A(end, 1) is A[3, 0]; A(end) is linear 19, A[3, 4].
    reads.push_back(std::to_string(at[0]) + "," + std::to_string(at[1]));
  }
  // The linear case has 4 * 5 = 20 elements, so the zero-based position is 19, which splits into
  // row 19 mod 4 = 3 and column 19 / 4 = 4.
  EXPECT_EQ(reads, (std::vector<std::string>{"3,0", "3,4"}));
}

TEST_F(Loopify, SubscriptReadTakesTheIndexVectorsElement) {
  // B = A(2, J) with J a 1 x 3 vector of doubles: one loop over c, and the
  // read A[2 - 1, size_t(J[0, c]) - 1].
  auto A = var("A", 4, 5), J = var("J", 1, 3), B = var("B", 1, 3);
  auto rd = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, ref(A),
                                    std::vector<exp_ptr>{make_const(CPos(), 2.0, D), ref(J)});
  shape(rd, 1, 3);
  assign(ref(B, UseDef_Def), rd, 1, 3);
  run();
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  std::shared_ptr<CStatement> inner;
  auto loops = nest(outBlock->Statements.front().ptr(), &inner);
  // The subscript 2 selects a single row, so only the three columns taken from J need a loop.
  ASSERT_EQ(loops.size(), 1u);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(inner);
  auto r = std::dynamic_pointer_cast<CArrayAccess>(as->Exp->Right.ptr());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Type, CArrayAccessBase::Type_CArrayAccess);
  ASSERT_EQ(r->Access.size(), 2u);
  // Source subscripts start at 1 and C subscripts at 0. For a constant the difference is folded, 2
  // - 1 = 1, so no arithmetic is left in the access.
  EXPECT_EQ(constOf(r->Access[0].ptr()), 1);
  const std::string sub = text(r->Access[1].get());
  EXPECT_NE(sub.find("J"), std::string::npos) << sub;
  EXPECT_NE(sub.find(loops[0]->getVar()->Name), std::string::npos) << sub;
  // J holds doubles, which C does not accept as subscripts, so the expression has to be converted
  // to the size type.
  EXPECT_EQ(r->Access[1]->getDT(), sizeType()) << sub;
}

namespace {

// The whole pass on a unit whose phases before loop generation are done.
struct SUnit {
  // The context and the unit are both made from these options. As the first member they are
  // destroyed last, after both users.
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
  std::shared_ptr<CTranslationUnit> TU;
  std::shared_ptr<CFunction> Main;

  SUnit() {
    // The context takes a data directory, which lies beside the directory of the test sources.
    Ctx = std::make_unique<CCompileContext>(
        Opt, std::filesystem::path(ZQV_TEST_SOURCE_DIR).parent_path() / "data");
    TU = make_node<CTranslationUnit>(Opt);
    Main = make_node<CFunction>(CPos());
    Main->Language = Language_Matlab;
    // The pass is started on the unit, so a function must be registered there to be reached;
    // filling Main alone would not be enough.
    TU->InstFunc->insertFunc(Main);
  }
  std::shared_ptr<CVariable> var(const std::string &name, int64_t rows, int64_t cols) {
    auto v = Main->Body->Variables->insert(CPos(), name);
    v->getDT() = D;
    v->Fixed = true;
    v->getSize().setConstDimension(rows, cols);
    return v;
  }
};

} // namespace

TEST(LoopifyPass, LowersEveryFunctionAndMovesItsMode) {
  SUnit u;
  auto A = u.var("A", 2, 3), B = u.var("B", 2, 3);
  auto r = make_node<CVariableRef>(CPos(), A, UseDef_Use);
  r->Format = MatrixAST::clone(A->Format);
  auto l = make_node<CVariableRef>(CPos(), B, UseDef_Def);
  l->Format = MatrixAST::clone(B->Format);
  auto a = make_node<CAssignExpression>(CPos(), l, r);
  a->getDT() = D;
  a->getSize().setConstDimension(2, 3);
  u.Main->Body->Statements.push_back(make_node<CAssignStatement>(CPos(), a, false));
  // The mode tells the pass that the phases before it are done. Without it the pass would leave
  // the function alone, as the next test shows.
  u.Main->Mode = CFunction::VariablesDone;
  CPassLoopify(*u.Ctx).start(u.TU);
  EXPECT_EQ(u.Main->Mode, CFunction::Loopified);
  EXPECT_TRUE(u.TU->LoopifyDone);
  CVisitor_List<CCRangeLoop> loops(u.Main.get(), Recursion_All);
  // The 2 x 3 assignment needs one loop per dimension, and nothing else in the function makes a
  // loop.
  EXPECT_EQ(loops.List.size(), 2u);
  // No matrix-valued expression is left.
  CVisitor_List<CExpression> exps(u.Main.get(), Recursion_All);
  for (auto &e : exps.List)
    if (e->Format && !e->getSize().isVoid())
      EXPECT_TRUE(e->getSize().isScalar()) << e->getInfo();
  CVisitor_List<CReturnStatement> returns(u.Main.get(), Recursion_All);
  // The body was built without a return, so the one found is the return that the pass adds to the
  // main script.
  EXPECT_EQ(returns.List.size(), 1u);
}

TEST(LoopifyPass, WaitsForTheEarlierPhases) {
  // Before the phases in front of it bring the functions to mode 4 the
  // pass changes nothing.
  SUnit u;
  u.Main->Mode = CFunction::Instantiated;
  CPassLoopify(*u.Ctx).start(u.TU);
  EXPECT_EQ(u.Main->Mode, CFunction::Instantiated);
  EXPECT_FALSE(u.TU->LoopifyDone);
  // Even the closing return of a main script, which needs no statement to work on, must not have
  // been added.
  EXPECT_TRUE(u.Main->Body->Statements.empty());
}

TEST_F(Loopify, MaskedAssignmentIsGuardedByTheMaskElement) {
  // A(M) = 0 with a logical 1 x 3 mask: per element, if (M[0, c]) A[0, c] = 0.
  auto A = var("A", 1, 3), M = var("M", 1, 3);
  // The logical type makes the subscript a mask instead of a list of indices. It has to be set
  // before ref(M) copies the format.
  M->getDT() = CDataType().set(CDataType::DataType_Bool, 8, true, false, -1);
  auto target = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_LinearAccess, ref(A),
                                              ref(A, UseDef_Def), std::vector<exp_ptr>{ref(M)});
  // The shape is that of the mask, not the number of its true elements, which is known only at run
  // time.
  shape(target, 1, 3);
  assign(target, make_const(CPos(), 0.0, D), 1, 3);
  run();
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  ASSERT_TRUE(outBlock);
  std::shared_ptr<CStatement> inner;
  auto loops = nest(outBlock->Statements.front().ptr(), &inner);
  ASSERT_EQ(loops.size(), 1u);
  // The loop visits every mask element and leaves it to the condition inside to skip those that
  // are false.
  EXPECT_EQ(constOf(loops[0]->getEnd()), 3);
  auto guard = std::dynamic_pointer_cast<CIfStatement>(inner);
  ASSERT_TRUE(guard) << (inner ? inner->getInfo() : "null");
  // There is one branch and no else, so an element whose mask value is false keeps its old value.
  ASSERT_EQ(guard->CondBodies.size(), 1u);
  const std::string cond = text(guard->CondBodies[0].Cond.get());
  EXPECT_NE(cond.find("M"), std::string::npos) << cond;
  auto as = std::dynamic_pointer_cast<CAssignStatement>(
      guard->CondBodies[0].Body->Statements.front().ptr());
  ASSERT_TRUE(as);
  auto lv = std::dynamic_pointer_cast<CArrayAccessLValue>(as->Exp->Left.ptr());
  ASSERT_TRUE(lv);
  EXPECT_EQ(lv->Type, CArrayAccessBase::Type_CArrayAccess);
  EXPECT_EQ(lv->Access.size(), 2u);
}

TEST_F(Loopify, InitialValuesOfDeclarationsStayData) {
  auto lit = make_node<CMatrixData>(
      CPos(), std::vector<exp_ptr>{make_const(CPos(), 1.0, D), make_const(CPos(), 2.0, D)}, D);
  auto v = var("V", 1, 2);
  // The literal hangs on the variable and is in no statement. C can write such an initial value
  // directly, so it needs neither a loop nor a table.
  v->setInit(lit);
  auto before = v->Init.ptr();
  auto visitor = run();
  EXPECT_EQ(v->Init.ptr(), before);
  // The literal was there before the run and was not lowered, but it must not be reported as a
  // skipped node either.
  visitor.CheckCoverage.visit_any(F.get(), "");
}

TEST_F(Loopify, VariableSizeTargetGetsItsSizesAfterTheNest) {
  // Y = X with run-time sizes: the loop ends read X's size element, and
  // Y's size element takes X's sizes after the nest.
  auto X = var("X", 1, 1), Y = var("Y", 1, 1);
  for (auto &v : {X, Y}) {
    v->Fixed = false;
    CSizeIntervalVec iv(2);
    // Each dimension may have any size from 0 to 8, so the real one has to be read at run time.
    iv[0].set(0, 8);
    iv[1].set(0, 8);
    v->getSize().setConstRangeDimension(iv);
  }
  auto a = make_node<CAssignExpression>(CPos(), ref(Y, UseDef_Def), ref(X));
  a->getDT() = D;
  // The assignment gets a copy of X's range of sizes; shape() cannot be used here because it sets
  // only constant sizes.
  a->Format->Size = MatrixAST::clone(X->getSize());
  F->Body->Statements.push_back(make_node<CAssignStatement>(CPos(), a, false));
  run();
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  ASSERT_TRUE(outBlock);
  std::vector<std::shared_ptr<CStatement>> parts;
  for (auto &s : outBlock->Statements)
    parts.push_back(s.ptr());
  // Possibly shared "size" definitions, the nest, then one size update per
  // dimension of Y.
  ASSERT_GE(parts.size(), 3u);
  size_t nestAt = 0;
  // Skips the size definitions, whose number is left open, and stops at the first loop.
  while (nestAt < parts.size() && !std::dynamic_pointer_cast<CCRangeLoop>(parts[nestAt]))
    ++nestAt;
  ASSERT_LT(nestAt, parts.size());
  // The nest and the updates for the two dimensions make 3, so nothing else may follow the nest.
  ASSERT_EQ(parts.size() - nestAt, 3u);
  std::shared_ptr<CStatement> inner;
  auto loops = nest(parts[nestAt], &inner);
  EXPECT_EQ(loops.size(), 2u);
  for (size_t d = 0; d < 2; ++d) {
    // The updates stand in the order of the dimensions. Each must name both variables, since it
    // copies a size from X to Y.
    auto upd = std::dynamic_pointer_cast<CAssignStatement>(parts[nestAt + 1 + d]);
    ASSERT_TRUE(upd);
    const std::string t = text(upd->Exp.get());
    EXPECT_NE(t.find("Y"), std::string::npos) << t;
    EXPECT_NE(t.find("X"), std::string::npos) << t;
  }
}

TEST_F(Loopify, LinearlyMatchedSidesMeetInColumnMajorOrder) {
  // Y (1 x 6) = X (2 x 3) matched element by element in linear order: the
  // element c of Y reads X at (c mod 2, c / 2).
  auto X = var("X", 2, 3), Y = var("Y", 1, 6);
  auto s = assign(ref(Y, UseDef_Def), ref(X), 1, 6);
  // The shapes differ but both have 6 elements. The flag tells the pass to pair the sides by
  // linear position instead of by equal subscripts.
  s->Exp->DimsMapped = true;
  run();
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  std::shared_ptr<CStatement> inner;
  auto loops = nest(outBlock->Statements.front().ptr(), &inner);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(constOf(loops[0]->getEnd()), 6);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(inner);
  auto rd = std::dynamic_pointer_cast<CArrayAccess>(as->Exp->Right.ptr());
  ASSERT_TRUE(rd);
  ASSERT_EQ(rd->Access.size(), 2u);
  auto isOp = [](const exp_ptr &e, SO::CBinaryOp *op) {
    auto o = std::dynamic_pointer_cast<COperator>(e);
    return o && isop_scalar_binary(o.get()) == op;
  };
  // With 2 rows in X, column 3 of Y reads row 3 mod 2 = 1 and column 3 / 2 = 1, which is again
  // linear position 1 + 2 * 1 = 3.
  EXPECT_TRUE(isOp(rd->Access[0].ptr(), SO::CRem)) << text(rd->Access[0].get());
  EXPECT_TRUE(isOp(rd->Access[1].ptr(), SO::DivTrunc)) << text(rd->Access[1].get());
}

namespace {

// The loop counter a subscript reads, or null.
std::shared_ptr<CVariable> counterOf(const exp_ptr &e) {
  // Only a bare reference counts. A subscript with arithmetic around the counter gives null and so
  // fails a comparison with a loop variable.
  auto v = std::dynamic_pointer_cast<CVariableRef>(e);
  return v ? v->getVar() : nullptr;
}

} // namespace

TEST_F(Loopify, RepetitionWalksTilesAndReadsTheOperandAtLoopCounters) {
  struct Case {
    bool Elements;
    int64_t Rows, Cols, RowCount, ColCount;
    // Loop ends outermost first.
    std::vector<int64_t> Ends;
    // Per operand dimension, the loop (outermost first) whose counter it
    // reads; -1 for the constant 0.
    int Row, Col;
  };
  // In the first case the result has 3 * 4 = 12 columns, walked as 4 tiles of 3, and 2 * 2 = 4
  // rows, walked as 2 tiles of 2. The operand's row is then the counter of loop 3 and its column
  // that of loop 1.
  const std::vector<Case> cases = {
      // repmat: count outside, the operand's extent inside.
      {false, 2, 3, 2, 4, {4, 3, 2, 2}, 3, 1},
      // repelem: the operand's extent outside, the count inside.
      {true, 2, 3, 2, 4, {3, 4, 2, 2}, 2, 0},
      // A count of 1 leaves one loop in its dimension.
      {false, 2, 3, 1, 3, {3, 3, 2}, 2, 1},
      {true, 2, 3, 3, 1, {3, 2, 3}, 1, 0},
      // A row operand: no loop over its single row.
      {false, 1, 3, 4, 2, {2, 3, 4}, -1, 1},
      {true, 1, 3, 4, 2, {3, 2, 4}, -1, 0},
  };
  for (const Case &k : cases) {
    F = make_node<CFunction>(CPos::create("f.m"));
    SetUp();
    // Each extent of the result is the operand's extent times its count, which is also the product
    // of the loop ends in that dimension.
    const int64_t rows = k.Rows * k.RowCount, cols = k.Cols * k.ColCount;
    auto A = var("A", k.Rows, k.Cols), B = var("B", rows, cols);
    auto count = [](double v) {
      auto c = make_const(CPos(), v, D);
      c->getSize().setType(CSize::SizeType_Scalar);
      return c;
    };
    // The operands are the repeated matrix, the row count and the column count. The flag chooses
    // between repeating single elements and repeating the whole matrix.
    auto rep = make_node<COperator>(
        CPos(), make_op<CFunc_Repeat>(k.Elements ? "repelem" : "repmat", k.Elements),
        std::vector<exp_ptr>{ref(A), count(double(k.RowCount)), count(double(k.ColCount))});
    shape(rep, rows, cols);
    assign(ref(B, UseDef_Def), rep, rows, cols);
    run();
    const std::string what = std::string(k.Elements ? "repelem" : "repmat") + " of " +
                             std::to_string(k.Rows) + "x" + std::to_string(k.Cols) + " by " +
                             std::to_string(k.RowCount) + ", " + std::to_string(k.ColCount);
    auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
    ASSERT_TRUE(outBlock) << what;
    std::shared_ptr<CStatement> inner;
    // The nest is the last statement of the block, so definitions that may stand before it do not
    // disturb the walk.
    auto loops = nest(outBlock->Statements.back().ptr(), &inner);
    ASSERT_EQ(loops.size(), k.Ends.size()) << what;
    for (size_t j = 0; j < loops.size(); ++j)
      EXPECT_EQ(constOf(loops[j]->getEnd()), k.Ends[j]) << what << ", loop " << j;
    auto as = std::dynamic_pointer_cast<CAssignStatement>(inner);
    ASSERT_TRUE(as) << what;
    // The operand is read at plain counters: no remainder, no division.
    auto rd = std::dynamic_pointer_cast<CArrayAccess>(as->Exp->Right.ptr());
    ASSERT_TRUE(rd) << what << ": " << text(as->Exp->Right.get());
    ASSERT_EQ(rd->Access.size(), 2u) << what;
    const int want[2] = {k.Row, k.Col};
    for (size_t d = 0; d < 2; ++d) {
      const exp_ptr sub = rd->Access[d].ptr();
      if (want[d] < 0)
        EXPECT_EQ(constOf(sub), 0) << what << ": " << text(sub.get());
      else
        EXPECT_EQ(counterOf(sub), loops[size_t(want[d])]->getVar())
            << what << ", dimension " << d << ": " << text(sub.get());
    }
  }
}

TEST_F(Loopify, RepetitionOutsideAWholeAssignmentKeepsItsIndexArithmetic) {
  // B = repmat(A, 2, 1) + A reaches the repetition through the sum: one loop
  // per dimension, and the operand is read at the index modulo its extent.
  auto A = var("A", 2, 2), B = var("B", 4, 2), C = var("C", 4, 2);
  auto count = [](double v) {
    auto c = make_const(CPos(), v, D);
    c->getSize().setType(CSize::SizeType_Scalar);
    return c;
  };
  auto rep = make_node<COperator>(CPos(), make_op<CFunc_Repeat>("repmat", false),
                                  std::vector<exp_ptr>{ref(A), count(2), count(1)});
  shape(rep, 4, 2);
  auto sum = makeop_comp_binary(CPos(), SO::Add, rep, ref(C));
  shape(sum, 4, 2);
  // As for the other sum in these tests, this settles the operand modes, which needs the shapes of
  // the operands and of the result to be set first.
  sum->Op->PostSCC(nullptr, sum.get());
  assign(ref(B, UseDef_Def), sum, 4, 2);
  run();
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  ASSERT_TRUE(outBlock);
  std::shared_ptr<CStatement> inner;
  auto loops = nest(outBlock->Statements.back().ptr(), &inner);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(constOf(loops[0]->getEnd()), 2);
  // The 4 rows are one loop here and not 2 tiles of 2, because C is read in the same nest and
  // needs the full row index.
  EXPECT_EQ(constOf(loops[1]->getEnd()), 4);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(inner);
  ASSERT_TRUE(as);
  const std::string rhs = text(as->Exp->Right.get());
  // For row 3 of the result the operand is read at 3 rem 2 = 1.
  EXPECT_NE(rhs.find("rem("), std::string::npos) << rhs;
}

TEST_F(Loopify, CanUnrollWeighsCountSideEffectsAndCost) {
  F->OwnOptions = std::make_shared<SOptions>();
  F->OwnOptions->UnrollThreshold = 25;
  CPassLoopify::CVisitor_Loopify v(CNode::NextId);
  // CanUnroll is called without a run, so the current function, which holds the threshold, has to
  // be set by hand.
  v.Context.CurFunction = F;
  auto x = var("x");
  exp_ptr plain = ref(x);
  exp_ptr effects = ref(x);
  effects->SideEffects = SideEffects_Yes;
  // A sum of many terms costs more than an unrolled copy may.
  exp_ptr costly = ref(x);
  // Builds a chain of 60 additions, each with the sum so far as its left operand.
  for (int k = 0; k < 60; ++k)
    costly = binop_for_test(costly, ref(x));
  // A read of B by a plain index costs the read alone; by a table of
  // indices (what B(:) of a fixed-size B becomes) it is not estimated.
  auto B = var("B", 2, 2), j = var("j");
  exp_ptr byIndex = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, ref(B),
                                            std::vector<exp_ptr>{ref(j)});
  std::vector<exp_ptr> table;
  for (double k = 1; k <= 4; ++k)
    table.push_back(make_const(CPos(), k, D));
  exp_ptr byTable =
      make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, ref(B),
                              std::vector<exp_ptr>{make_node<CMatrixData>(CPos(), table, D, true)});
  struct Case {
    int64_t N;
    exp_ptr E;
    bool Expect;
  };
  // 25 and 26 copies of the same cheap read show that the threshold itself is still allowed. An
  // expression with side effects passes only for a count of 1, where it is evaluated once either
  // way; five copies of it are refused although five cheap reads are not.
  for (const Case &c : std::vector<Case>{{1, effects, true},
                                         {5, plain, true},
                                         {25, plain, true},
                                         {26, plain, false},
                                         {5, effects, false},
                                         {5, costly, false},
                                         {4, byIndex, true},
                                         {4, byTable, false}})
    EXPECT_EQ(v.CanUnroll(c.N, c.E), c.Expect) << c.N;
}

TEST_F(Loopify, ComplexLinearPositionIsHeldInAnIndexVariable) {
  // Y (3 x 2) = X (2 x 3) in linear order: the position r + 3 c is held in
  // "idx", set right before the element, and X's subscripts read it.
  auto X = var("X", 2, 3), Y = var("Y", 3, 2);
  auto s = assign(ref(Y, UseDef_Def), ref(X), 3, 2);
  // Both sides have 6 elements but different shapes, so row r and column c of Y must first be
  // turned into a position. For r = 1 and c = 1 it is 1 + 3 * 1 = 4, which is row 4 mod 2 = 0 and
  // column 4 / 2 = 2 of X.
  s->Exp->DimsMapped = true;
  run();
  auto outBlock = std::dynamic_pointer_cast<CLambdaOutLoopBlock>(body().at(0));
  std::shared_ptr<CStatement> inner;
  auto loops = nest(outBlock->Statements.front().ptr(), &inner);
  ASSERT_EQ(loops.size(), 2u);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(inner);
  auto l = std::dynamic_pointer_cast<CLambdaExpr>(as->Exp->Right.ptr());
  ASSERT_TRUE(l) << text(as->Exp->Right.get());
  // The definition of the index variable is the lambda's only statement, so the position is
  // computed once per element and both subscripts of X can use it.
  ASSERT_EQ(l->Stmts->Statements.size(), 1u);
  auto def = std::dynamic_pointer_cast<CAssignStatement>(l->Stmts->Statements.front().ptr());
  ASSERT_TRUE(def);
  auto idx = std::dynamic_pointer_cast<CVariableRef>(def->Exp->Left.ptr());
  ASSERT_TRUE(idx);
  EXPECT_EQ(idx->getVar()->Name.rfind("idx", 0), 0u);
  // The lambda's own expression is the read of X, evaluated after the definition.
  const std::string read = text(l->Exp.get());
  EXPECT_NE(read.find(idx->getVar()->Name), std::string::npos) << read;
}

TEST(LoopifyPass, SourceLoopBecomesOneCLoop) {
  // for k = 1:4, s = s + k, end: the whole pass leaves one C loop whose
  // counter runs over the range's values, and no source loop.
  SUnit u;
  auto scalar = [&](const std::string &name) {
    auto v = u.Main->Body->Variables->insert(CPos(), name);
    v->getDT() = I32;
    v->Scalar = true;
    v->Fixed = true;
    v->getSize().setType(CSize::SizeType_Scalar);
    return v;
  };
  auto k = scalar("k"), s = scalar("s");
  auto use = [](const std::shared_ptr<CVariable> &v, EUseDef ud) {
    return make_node<CVariableRef>(CPos(), v, ud);
  };
  auto c = [](double v) { return make_const(CPos(), v, I32); };
  auto sum = binop_for_test(use(s, UseDef_Use), use(k, UseDef_Use));
  // The helper has set the type to D, so it is replaced by the integer type that s and k have.
  sum->getDT() = I32;
  auto add = make_node<CAssignExpression>(CPos(), use(s, UseDef_Def), sum);
  add->getDT() = I32;
  add->getSize().setType(CSize::SizeType_Scalar);
  auto body = make_node<CBlock>(CPos());
  body->Statements.push_back(make_node<CAssignStatement>(CPos(), add, false));
  auto range = make_node<CColonVector>(CPos(), c(1), c(4), c(1));
  range->getDT() = I32;
  range->getSize().setConstDimension(1, 4);
  auto loop = make_node<CForStatement>(CPos(), CPos(), use(k, UseDef_Def), range, body);
  auto it = loop->getAssign()->Exp.ptr();
  // The loop node's own assignment to k and its right side get type and size by hand, since no
  // earlier phase has run on this tree.
  for (exp_ptr e : std::vector<exp_ptr>{it, it->Right.ptr()}) {
    e->getDT() = I32;
    e->getSize().setType(CSize::SizeType_Scalar);
  }
  u.Main->Body->Statements.push_back(loop);
  u.Main->Mode = CFunction::VariablesDone;
  CPassLoopify(*u.Ctx).start(u.TU);
  EXPECT_EQ(u.Main->Mode, CFunction::Loopified);
  CVisitor_List<CCRangeLoop> loops(u.Main.get(), Recursion_All);
  // k and s are scalars, so their assignments need no nest and the only loop is the one made from
  // the source loop.
  ASSERT_EQ(loops.List.size(), 1u);
  EXPECT_EQ(get_constant(loops.List.front()->getBegin())->getInt64(), 1);
  // The range 1:4 ends at 4 and the C loop's end is exclusive, so 4 + 1 = 5.
  EXPECT_EQ(get_constant(loops.List.front()->getEnd())->getInt64(), 5);
  CVisitor_List<CForStatement> sources(u.Main.get(), Recursion_All);
  EXPECT_TRUE(sources.List.empty());
  // The iterator's placeholder on the right side of k's assignment must have been replaced by the
  // counter as well.
  CVisitor_List<CForReference> refs(u.Main.get(), Recursion_All);
  EXPECT_TRUE(refs.List.empty());
}
