// Counting loops: construction, loop parts, iteration counts, range
// propagation and dead-loop removal; the small C expression nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace {

// Builds small loop trees by hand and checks what a counting loop reports about itself. The
// helpers make constant bounds, bounds with only a known range, variable uses and whole loops; the
// tests then ask the loop for its step, range or iteration count, or for a simpler replacement.
// Ranges flow from the loop header into the variable and on to its uses, so a test that checks a
// use creates it before calling propagateRange. The last two tests cover range recomputation from
// a use to its parent, and the constructors of the cast, type, sizeof and prefix nodes.
const CDataType Int32 = CDataType().set(CDataType::DataType_Int, 32, false, false, -1);
const CDataType Dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

CDataType cInt(int bits) {
  auto dt = CDataType().set(CDataType::DataType_Int, bits, false, false, -1);
  dt.CLanguage = true;
  return dt;
}

// Loop parts are C values.
std::shared_ptr<CExpression> num(double v) {
  // The round trip through int64_t tells whole values from fractions: 4.0 comes back equal and
  // becomes an integer constant, while 2.5 comes back as 2 and stays a double. Pass only finite
  // values that int64_t can hold, as the conversion is undefined for others.
  if (double(int64_t(v)) != v)
    return make_constdbl(CPos(), v);
  return make_const(CPos(), int64_t(v), cInt(64));
}

// A scalar expression with only a value range known.
std::shared_ptr<CExpression> ranged(double lo, double up) {
  // Each call refers to a new variable, so two ranged bounds are unrelated even when their
  // intervals are equal. The result is not a constant node, not even for ranged(1, 1).
  auto r = make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "r"), UseDef_Use);
  r->getSize().setType(CSize::SizeType_Scalar);
  r->getVR().setInterval(lo, up);
  return r;
}

// The data type is left open; a test that depends on it sets it on the use as well as on the
// variable.
std::shared_ptr<CVariableRef> use(std::shared_ptr<CVariable> v) {
  auto r = make_node<CVariableRef>(CPos(), v, UseDef_Use);
  r->getSize().setType(CSize::SizeType_Scalar);
  return r;
}

// A null increment is passed on as it is, which leaves the step to the loop's constructor.
std::shared_ptr<CCRangeLoop> loop(std::shared_ptr<CExpression> b, std::shared_ptr<CExpression> e,
                                  std::shared_ptr<CExpression> inc,
                                  std::shared_ptr<CVariable> var = nullptr) {
  if (!var)
    var = make_node<CVariable>(CPos(), "i");
  return make_node<CCRangeLoop>(CPos(), var, b, e, inc);
}

// Records names without descending, so the list holds just the direct children of the visited
// node, in visiting order.
struct SNames : CNodeVisitor {
  std::vector<std::string> Names;
  void visit(CNode *, const char *member) override { Names.push_back(member); }
};

// A recognisable position, so a test can tell one taken over from the loop from a default CPos().
CPos somePos() { return CPos(std::make_shared<std::string>("f.m"), {3, 1}, {3, 9}, 0); }

} // namespace

TEST(CRangeLoop, ConstructionFillsFourKeptBlocksAndAnEmptyBody) {
  auto var = make_node<CVariable>(CPos(), "i");
  auto l = make_node<CCRangeLoop>(somePos(), var, num(0), num(10), nullptr);
  SNames names;
  l->accept(&names);
  // The body is handed out before the header blocks, although the header is what runs first in a
  // loop.
  EXPECT_EQ(names.Names,
            (std::vector<std::string>{"Body", "VarDefBlk", "BeginBlk", "EndBlk", "IncrementBlk"}));
  for (auto *bb : {l->VarDefBlk.get(), l->BeginBlk.get(), l->EndBlk.get(), l->IncrementBlk.get()}) {
    EXPECT_TRUE(bb->bKeep);
    EXPECT_TRUE(bb->bSingleBB);
  }
  EXPECT_EQ(l->SideEffects, SideEffects_Unknown);
  EXPECT_TRUE(l->getBody()->Statements.empty());
  auto def = std::dynamic_pointer_cast<CVariableRef>(l->getVarDef());
  ASSERT_TRUE(def);
  EXPECT_EQ(def->UseDef, UseDef_Def);
  EXPECT_TRUE(def->getSize().isScalar());
  EXPECT_EQ(l->getVar(), var);
  EXPECT_EQ(var->Defs.size(), 1u);
  // Gives up the test's own hold on the definition before setVar replaces it. Otherwise the old
  // reference would outlive the replacement and could still be listed in var->Defs, which must be
  // empty below.
  def.reset();
  // No increment: the size constant 1 at the loop's position.
  EXPECT_TRUE(l->isOneIncrement());
  EXPECT_EQ(l->getConstIncrement(), std::optional<int>(1));
  EXPECT_TRUE(l->getIncrement()->Pos.Begin == somePos().Begin);
  EXPECT_EQ(l->getIncrement()->getDT(), CDataType().setSizeType());

  auto other = make_node<CVariable>(CPos(), "j");
  l->setVar(other);
  EXPECT_EQ(l->getVar(), other);
  EXPECT_TRUE(var->Defs.empty());
  l->setEnd(num(7));
  EXPECT_EQ(get_constant(l->getEnd())->getDouble(), 7);
  // The end value sits two levels below its block, with one node in between, and setEnd has to
  // keep that nesting.
  EXPECT_EQ(l->getEnd()->getParentNode()->getParentNode(), l->EndBlk.ptr());

  auto c = clone(l);
  // The copy owns its header blocks and carries the end value 7 set above, not the 10 given at
  // construction.
  EXPECT_NE(c->BeginBlk.get(), l->BeginBlk.get());
  EXPECT_EQ(get_constant(c->getEnd())->getDouble(), 7);
}

TEST(CRangeLoop, ConstIncrement) {
  EXPECT_EQ(loop(num(0), num(1), num(2.5))->getConstIncrement(), std::nullopt);
  EXPECT_EQ(loop(num(0), num(1), num(4.0))->getConstIncrement(), std::optional<int>(4));
  EXPECT_FALSE(loop(num(0), num(1), num(4.0))->isOneIncrement());
  // A range that holds a single value does not make a constant step; the increment itself must be
  // a constant.
  EXPECT_EQ(loop(num(0), num(1), ranged(1, 1))->getConstIncrement(), std::nullopt);
}

TEST(CRangeLoop, IterationCountsInBothDirections) {
  // The end is excluded and a partial last step still counts: 0 to 10 by 3 visits 0, 3, 6 and 9,
  // which is 4, and 10 to 0 by -3 visits 10, 7, 4 and 1, also 4. A step pointing away from the end
  // gives 0, and a zero step gives no count.
  struct SCase {
    double b, e, inc;
    std::optional<int> n;
  };
  // One more than the largest int. By 1 the count would be 2^31 and does not fit, so it is
  // unknown; by 2 it is 2^30 = 1073741824 and does. The limit thus applies to the count, not to
  // the distance between the bounds.
  const double w = 2147483648.0; // 2^31
  for (const SCase &c : std::vector<SCase>{{0, 10, 3, 4},
                                           {0, 0, 1, 0},
                                           {5, 2, 1, 0},
                                           {10, 0, -2, 5},
                                           {10, 0, -3, 4},
                                           {0, 10, -1, 0},
                                           {0, 1, 1, 1},
                                           {0, w, 1, std::nullopt},
                                           {w, 0, -1, std::nullopt},
                                           {0, w, 2, 1073741824},
                                           {0, 10, 0, std::nullopt}}) {
    SCOPED_TRACE(std::to_string(c.b) + " " + std::to_string(c.e) + " " + std::to_string(c.inc));
    auto l = loop(num(c.b), num(c.e), num(c.inc));
    EXPECT_EQ(l->getConstIterationCount(), c.n);
    if (!c.n)
      continue;
    // The expression form must agree with the int form and fold to a constant whenever the count
    // is known.
    auto k = get_constant(l->getIterationCount());
    ASSERT_TRUE(k);
    EXPECT_EQ(k->getDouble(), double(*c.n));
  }
  // The range is the distance from begin to end and ignores the step: 10 here, where the count by
  // 3 would be 4.
  EXPECT_EQ(loop(num(0), num(10), num(3))->getConstRange(), std::optional<int>(10));
  EXPECT_EQ(loop(num(0), ranged(0, 5), num(3))->getConstIterationCount(), std::nullopt);
}

// The range folds with everything constant propagation knows, here the
// extent of an array of known size.
TEST(CRangeLoop, ConstRangeFoldsKnownExtents) {
  auto arr = make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "a"), UseDef_Use);
  arr->getSize().setConstDimension(1, 7);
  auto extent = make_node<CDimOf>(arr, int32_t(1));
  extent->getSize().setType(CSize::SizeType_Scalar);
  extent->getDT().setSizeType();
  // The extent folds to 7, so the range is 7 - 2 = 5. With no increment the step is 1 and the
  // count is the same.
  auto l = loop(make_constsize(CPos(), 2), extent, nullptr);
  EXPECT_EQ(l->getConstRange(), std::optional<int>(5));
  EXPECT_EQ(l->getConstIterationCount(), std::optional<int>(5));
  // The loop's own header is left as it was.
  EXPECT_TRUE(std::dynamic_pointer_cast<CDimOf>(l->getEnd()));
}

TEST(CRangeLoop, ABreakMakesTheCountUnknown) {
  auto l = loop(num(0), num(10), num(1));
  auto brk = make_node<CBreakStatement>(CPos());
  // Ties the break to this loop. Without the break, the header alone would give 10 for both
  // results.
  brk->setLoopStmt(l);
  l->getBody()->Statements.push_back(brk);
  EXPECT_EQ(l->getConstRange(), std::nullopt);
  EXPECT_EQ(l->getConstIterationCount(), std::nullopt);
}

TEST(CRangeLoop, SymbolicIterationCountIsNeverNegative) {
  // The bounds vary independently, so end minus begin can be anything from -5 to 5. The outermost
  // max covers the cases where the end lies below the begin.
  auto l = loop(ranged(0, 5), ranged(0, 5), num(1));
  auto n = l->getIterationCount();
  EXPECT_FALSE(get_constant(n));
  EXPECT_EQ(n->getInfo(), "Operator<max>");
}

TEST(CRangeLoop, PropagateRange) {
  // Marks the row whose modulo is unknown. NaN compares unequal to itself, so the check below
  // needs isnan instead of EXPECT_EQ.
  const double NaN = std::nan("");
  struct SCase {
    std::shared_ptr<CExpression> b, e, inc;
    CDataType dt;
    double lo, up, mod;
  };
  std::vector<SCase> cases = {
      {num(0), num(10), num(2), Int32, 0, 9, 2},
      {num(0), num(10), num(2), Dbl, 0, 10, 2},
      {num(1), num(10), num(4), Int32, 1, 9, 1},
      {num(2), num(10), num(4), Int32, 2, 9, 2},
      {ranged(0, 3), num(10), num(4), Int32, 0, 9, NaN},
      {num(10), num(0), num(-2), Int32, 1, 10, 2},
      {num(10), num(0), num(-2), Dbl, 0, 10, 2},
  };
  // Integer variables stop one short of the excluded end, at 9 going up or 1 going down, while a
  // double can come arbitrarily close and keeps the end itself. The bound is not tightened to the
  // last value reached, which is 8 for 0 to 10 by 2. The modulo is the greatest common divisor of
  // begin and step: 1 and 4 give 1, 2 and 4 give 2. A begin that is not constant leaves it
  // unknown.
  for (auto &c : cases) {
    auto var = make_node<CVariable>(CPos(), "i");
    var->getDT() = c.dt;
    auto l = loop(c.b, c.e, c.inc, var);
    auto u = use(var);
    u->getDT() = c.dt;
    l->getBody()->Statements.push_back(make_node<CExpressionStatement>(CPos(), u, false));
    l->propagateRange(nullptr);
    SCOPED_TRACE(var->getVR().format());
    EXPECT_EQ(var->getVR().Lower, c.lo);
    EXPECT_EQ(var->getVR().Upper, c.up);
    if (std::isnan(c.mod))
      EXPECT_TRUE(std::isnan(var->getVR().Modulo));
    else
      EXPECT_EQ(var->getVR().Modulo, c.mod);
    // The use took the variable's range.
    EXPECT_EQ(u->getVR().Lower, c.lo);
    EXPECT_TRUE(u->getVR().Computed);
  }
}

TEST(CRangeLoop, PropagateRangeNeedsOneDefinitionAndAKnownSign) {
  auto var = make_node<CVariable>(CPos(), "i");
  var->getDT() = Int32;
  auto l = loop(num(0), num(10), num(2), var);
  // With a second definition the header no longer describes every value the variable can take, so
  // neither it nor its use may get a range. The local keeps that definition alive during the call.
  auto second = make_node<CVariableRef>(CPos(), var, UseDef_Def);
  auto u = use(var);
  l->propagateRange(nullptr);
  EXPECT_EQ(var->getVR().Lower, -INFINITY);
  EXPECT_FALSE(u->getVR().Computed);

  auto var2 = make_node<CVariable>(CPos(), "k");
  // A step between -1 and 1 may go either way, so neither bound can be taken as the lower one.
  auto l2 = loop(num(0), num(10), ranged(-1, 1), var2);
  l2->propagateRange(nullptr);
  EXPECT_EQ(var2->getVR().Lower, -INFINITY);
}

TEST(CRangeLoop, EliminateDeadCode) {
  // Once: the body with the variable replaced by the begin value.
  auto var = make_node<CVariable>(CPos(), "i");
  // From 3 up to but excluding 4 by 1 is exactly one run, so the loop can give way to its body
  // with 3 in place of the variable.
  auto once = loop(num(3), num(4), num(1), var);
  once->getBody()->Statements.push_back(make_node<CExpressionStatement>(CPos(), use(var), false));
  auto s = std::dynamic_pointer_cast<CBlock>(once->eliminateDeadCode());
  ASSERT_TRUE(s);
  auto es = std::dynamic_pointer_cast<CExpressionStatement>(s->Statements.front().ptr());
  ASSERT_TRUE(get_constant(es->Exp.ptr()));
  EXPECT_EQ(get_constant(es->Exp.ptr())->getDouble(), 3);

  auto nonEmptyBody = [](std::shared_ptr<CCRangeLoop> l) {
    auto call = make_node<CFuncCallUser>(CPos(), std::string("f"));
    // The side effect rules out removal for an empty body, so these loops can go only if they are
    // shown never to run.
    call->SideEffects = SideEffects_Yes;
    l->getBody()->Statements.push_back(make_node<CExpressionStatement>(CPos(), call, false));
    return l;
  };
  // Never: an empty statement at the loop's position with 0 lines.
  auto never = nonEmptyBody(make_node<CCRangeLoop>(somePos(), make_node<CVariable>(CPos(), "i"),
                                                   num(5), num(2), nullptr));
  auto e = std::dynamic_pointer_cast<CEmptyStatement>(never->eliminateDeadCode());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->NoLines, 0);
  EXPECT_TRUE(e->Pos.Begin == somePos().Begin);

  // Unknown count decided by the ranges, in both directions.
  EXPECT_TRUE(std::dynamic_pointer_cast<CEmptyStatement>(
      nonEmptyBody(loop(ranged(5, 7), ranged(0, 5), num(1)))->eliminateDeadCode()));
  // Counting down, a begin of at most 5 never exceeds an end of at least 5. Meeting at 5 still
  // means no run, because the end is excluded.
  EXPECT_TRUE(std::dynamic_pointer_cast<CEmptyStatement>(
      nonEmptyBody(loop(ranged(0, 5), ranged(5, 7), num(-1)))->eliminateDeadCode()));
  // A null result means the loop stays. Here it may run, for example from 0 to 7.
  EXPECT_FALSE(nonEmptyBody(loop(ranged(0, 5), ranged(5, 7), num(1)))->eliminateDeadCode());
  EXPECT_FALSE(nonEmptyBody(loop(ranged(-INFINITY, 7), ranged(0, 5), num(1)))->eliminateDeadCode());
  // An unknown sign decides nothing.
  EXPECT_FALSE(nonEmptyBody(loop(ranged(5, 7), ranged(0, 5), ranged(-1, 1)))->eliminateDeadCode());

  // Several runs of an empty body without side effects.
  EXPECT_TRUE(std::dynamic_pointer_cast<CEmptyStatement>(
      loop(num(0), num(10), num(1))->eliminateDeadCode()));
  // The same header as just above, kept only because its body has an effect.
  EXPECT_FALSE(nonEmptyBody(loop(num(0), num(10), num(1)))->eliminateDeadCode());
}

TEST(CRangeLoop, RecalcValRangeStopsAtAnUnchangedRange) {
  auto var = make_node<CVariable>(CPos(), "x");
  var->getDT() = Dbl;
  var->getVR().setInterval(1, 2);
  auto u = use(var);
  u->getDT() = Dbl;
  auto sum = MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, u, num(1));
  auto stmt = make_node<CExpressionStatement>(CPos(), sum, false);
  // The use takes 1 to 2 from its variable, and the change moves up to the sum, which becomes 1 +
  // 1 = 2 to 2 + 1 = 3.
  recalcValRange(nullptr, u);
  EXPECT_EQ(u->getVR().Lower, 1);
  EXPECT_EQ(sum->getVR().Lower, 2);
  EXPECT_EQ(sum->getVR().Upper, 3);
  // Unchanged: the parent keeps whatever it holds.
  sum->getVR().setInterval(-5, 5);
  recalcValRange(nullptr, u);
  EXPECT_EQ(sum->getVR().Lower, -5);
}

TEST(CExpressions, Construction) {
  auto x = ranged(0, 1);
  auto fmt = make_node<CFormat>();
  fmt->DataType = Int32;
  auto cast = make_node<CCCast>(x, fmt, true);
  // The cast holds the very format object it was given, and so does the type node below, so a
  // change to that format shows in both.
  EXPECT_EQ(cast->Format.get(), fmt.get());
  EXPECT_TRUE(cast->bPtr);
  EXPECT_EQ(cast->Exp.get(), x.get());
  EXPECT_EQ(x->getParentNode(), cast);

  auto t = make_node<CCType>(fmt);
  EXPECT_EQ(t->Format.get(), fmt.get());
  EXPECT_EQ(t->SideEffects, SideEffects_No);
  EXPECT_EQ(t->Pos.Instance, -1);

  auto y = ranged(0, 1);
  auto so = make_node<CCSizeOf>(y);
  // The operand gets no parent: unlike the cast, sizeof does not adopt the expression it is built
  // from.
  EXPECT_FALSE(y->getParentNode());
  EXPECT_TRUE(so->getSize().isScalar());
  EXPECT_EQ(so->getDT(), CDataType().setSizeType());

  auto z = ranged(3, 4);
  auto p = make_node<CCExpPrefix>("(void*)&", z);
  EXPECT_EQ(p->Prefix, "(void*)&");
  // The prefix node has a format of its own that starts with the operand's range, so changing one
  // format leaves the other alone.
  EXPECT_NE(p->Format.get(), z->Format.get());
  EXPECT_EQ(p->getVR().Lower, 3);
  EXPECT_EQ(z->getParentNode(), p);
}
