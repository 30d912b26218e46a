// The checks and clean-ups around loop generation: the read/write conflict
// of an element loop, strict logical operators in C form, and statement
// pragmas moved next to their statement.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/Size.h"
#include "CodeGen/Loops/Visitor_CheckReadWrite.h"
#include "CodeGen/Loops/Visitor_LogicalStrict.h"
#include "CodeGen/Loops/Visitor_Pragma.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

using exp_list = CVisitor_CheckReadWrite::exp_list;

// Element types shared by the tests below: a 64-bit float and an 8-bit bool.
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
const CDataType B = CDataType().set(CDataType::DataType_Bool, 8, false, false, -1);

// Supplies one function with two index variables of size type, and helpers that set type and size
// by hand on the nodes they build.
class StatementChecks : public ::testing::Test {
protected:
  std::shared_ptr<CFunction> F = make_node<CFunction>(CPos::create("f.m"));
  std::shared_ptr<CVariable> I = scalar("i", CDataType().setSizeType());
  std::shared_ptr<CVariable> J = scalar("j", CDataType().setSizeType());

  // Inserts the variable into F, so F has to be declared before I, J and further members
  // initialised through this helper.
  std::shared_ptr<CVariable> scalar(const std::string &name, const CDataType &dt) {
    auto v = F->Body->Variables->insert(CPos(), name);
    v->getDT() = dt;
    v->Scalar = true;
    v->Fixed = true;
    v->getSize().setType(CSize::SizeType_Scalar);
    return v;
  }
  // Builds a new node on each call, so that one reference never sits in two trees. The size is set
  // to scalar even when the variable is an array, as x is in the tests below.
  static std::shared_ptr<CVariableRef> ref(const std::shared_ptr<CVariable> &v,
                                           EUseDef ud = UseDef_Use) {
    auto r = make_node<CVariableRef>(CPos(), v, ud);
    r->getDT() = v->getDT();
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  static exp_ptr k(int64_t n) { return make_constsize(CPos(), n); }
  static exp_ptr add(exp_ptr a, exp_ptr b) {
    return makeop_scalar_binary(CPos(), SO::Add, a, b, Language_Unknown);
  }
  static exp_ptr sub(exp_ptr a, exp_ptr b) {
    return makeop_scalar_binary(CPos(), SO::Sub, a, b, Language_Unknown);
  }
};

// The loop index counts upwards, so an element read ahead of the write still holds its old value,
// while one read behind it has been overwritten. Subscript lists that cannot be shown harmless
// count as a conflict.
TEST_F(StatementChecks, ReadsAheadOfTheWriteAreSafeReadsBehindConflict) {
  struct SCase {
    const char *What;
    // Subscripts of the written and of the read element, one entry per dimension.
    exp_list Write, Read;
    bool Conflict;
  };
  // In "read one behind", step i = 0 writes element 1 and step i = 1 reads it back. In "backward
  // write", step 0 writes element 4 and step 1 reads 5 - 1 = 4. In the last case the first
  // subscripts agree, and i + 2 lies ahead of i in the second dimension.
  const SCase cases[] = {
      {"same element", {ref(I)}, {ref(I)}, false},
      {"constant subscripts", {k(0)}, {k(3)}, false},
      {"read one ahead", {ref(I)}, {add(ref(I), k(1))}, false},
      {"read one behind", {add(ref(I), k(1))}, {ref(I)}, true},
      {"another index", {ref(I)}, {ref(J)}, true},
      // A write that runs backwards overwrites what later reads need.
      {"backward write", {sub(k(4), ref(I))}, {sub(k(5), ref(I))}, true},
      {"other subscript count", {k(0), ref(I)}, {ref(I)}, true},
      {"second dimension decides", {ref(J), ref(I)}, {ref(J), add(ref(I), k(2))}, false},
  };
  for (const auto &c : cases) {
    // The visitor collects state while it works, so each case gets a new one.
    CVisitor_CheckReadWrite check(F);
    EXPECT_EQ(check.checkAccessConflict(c.Write, c.Read), c.Conflict) << c.What;
  }
}

// Runs the visitor over whole assignments of the form x(i) = read. Reading the size of x touches
// no element, so it cannot clash with an element write.
TEST_F(StatementChecks, OnlyReadsOfTheWrittenElementKindAreCompared) {
  auto x = F->Body->Variables->insert(CPos(), "x");
  x->getDT() = D;
  x->getSize().setConstDimension(CSizeConstVec{5});
  auto assignment = [&](exp_ptr read) {
    auto use = ref(x);
    // The target holds two references to x, one marked as use and one as definition. The use
    // inside the target must not count as a read, or the "size read" case would report a conflict.
    auto lv = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_CArrayAccess, use,
                                            ref(x, UseDef_Def), exp_list{ref(I)});
    return make_node<CAssignExpression>(CPos(), lv, read);
  };
  auto read = [&](CVariableRef::EElement el, exp_ptr at) {
    // The element kind tells whether the reference reads the data of x or its size.
    auto r = make_node<CVariableRef>(CPos(), x, UseDef_Use, el);
    r->getDT() = D;
    r->getSize().setType(CSize::SizeType_Scalar);
    auto a = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_CArrayAccess, r, exp_list{at});
    return a;
  };
  struct SCase {
    const char *What;
    std::shared_ptr<CAssignExpression> A;
    bool Conflict;
  };
  // Shifting up is x(i) = x(i - 1): step 1 reads x(0), which step 0 has just written. Shifting
  // down reads x(i + 1), which is written one step later.
  const SCase cases[] = {
      {"shift down", assignment(read(CVariableRef::Element_Data, add(ref(I), k(1)))), false},
      {"shift up", assignment(read(CVariableRef::Element_Data, sub(ref(I), k(1)))), true},
      {"size read", assignment(read(CVariableRef::Element_Size, k(0))), false},
  };
  for (const auto &c : cases) {
    CVisitor_CheckReadWrite check(F);
    check.visit_any(c.A.get(), "");
    EXPECT_EQ(check.Conflict, c.Conflict) << c.What;
  }
}

// A write is compared only with the reads below its own assignment: a read
// of a later statement, or one beside a nested assignment, is no conflict.
TEST_F(StatementChecks, AWriteReachesOnlyTheReadsBelowItsAssignment) {
  auto x = F->Body->Variables->insert(CPos(), "x");
  x->getDT() = D;
  x->getSize().setConstDimension(CSizeConstVec{5});
  // Builds x(i) = right as an expression with its own type and scalar size, so that it can also
  // stand as an operand inside a larger expression.
  auto write = [&](exp_ptr right) {
    auto lv = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_CArrayAccess, ref(x),
                                            ref(x, UseDef_Def), exp_list{ref(I)});
    auto a = make_node<CAssignExpression>(CPos(), lv, right);
    a->getDT() = D;
    a->getSize().setType(CSize::SizeType_Scalar);
    return a;
  };
  // x(i - 1): the element the loop overwrote one step before.
  auto behind = [&] {
    auto a = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_CArrayAccess, ref(x),
                                     exp_list{sub(ref(I), k(1))});
    a->getDT() = D;
    a->getSize().setType(CSize::SizeType_Scalar);
    return a;
  };
  // The second statement reads x(i - 1), yet it lies outside the assignment in the first one, so
  // the two are not compared.
  auto block = make_node<CBlock>(CPos());
  block->Statements.push_back(make_node<CAssignStatement>(CPos(), write(k(0)), false));
  block->Statements.push_back(make_node<CExpressionStatement>(CPos(), behind(), false));
  auto z = scalar("z", D);
  // z = (x(i) = 0) + x(i - 1): the read stands beside the write.
  auto beside =
      make_node<CAssignExpression>(CPos(), ref(z, UseDef_Def), add(write(k(0)), behind()));
  struct SCase {
    const char *What;
    std::shared_ptr<CNode> Root;
    bool Conflict;
  };
  // The same write and read appear in all three cases; only their places in the tree differ, and
  // only a read within the right side of the write conflicts.
  const SCase cases[] = {
      {"read of the next statement", block, false},
      {"read beside a nested write", beside, false},
      {"read below the write", write(behind()), true},
  };
  for (const auto &c : cases) {
    CVisitor_CheckReadWrite check(F);
    check.visit_any(c.Root.get(), "");
    EXPECT_EQ(check.Conflict, c.Conflict) << c.What;
    // A write is recorded only while its own assignment is being visited. An entry left behind
    // would be compared with reads that come later.
    EXPECT_TRUE(check.WriteMap.empty()) << c.What;
  }
}

// A strict operator evaluates both operands, whereas a short-circuit one skips the right operand
// when the left decides. The exchange is therefore valid only if skipping the right operand loses
// no side effect; a call on the left is evaluated either way.
TEST_F(StatementChecks, StrictLogicShortCircuitsOnlyOverSideEffectFreeRightOperands) {
  auto a = scalar("a", B);
  auto b = scalar("b", B);
  // The call is marked as having side effects, which is what blocks the short-circuit form when it
  // stands on the right.
  auto rnd = [] {
    auto c = make_node<CFuncCallLibrary>(CPos(), "rand", CQTVPath(), SideEffects_Yes);
    c->getDT() = D;
    c->getSize().setType(CSize::SizeType_Scalar);
    return c;
  };
  struct SCase {
    const char *What;
    SO::CBinaryOp *Op;
    exp_ptr Left, Right;
    SO::CBinaryOp *Expect;
  };
  const SCase cases[] = {
      {"and of variables", SO::LogicalAndStrict, ref(a), ref(b), SO::LogicalAndSC},
      {"or of variables", SO::LogicalOrStrict, ref(a), ref(b), SO::LogicalOrSC},
      {"call on the right", SO::LogicalAndStrict, ref(a), rnd(), SO::BitAnd},
      {"call on the left", SO::LogicalOrStrict, rnd(), ref(b), SO::LogicalOrSC},
  };
  for (const auto &c : cases) {
    // The variant without optimisation is used so that the visitor meets the strict operator as
    // given. The statement owns the expression and thereby provides the slot in which the visitor
    // can replace it.
    auto stmt = make_node<CExpressionStatement>(
        CPos(), makeop_scalar_binary_noopt(CPos(), c.Op, c.Left, c.Right), false);
    CVisitor_LogicalStrict v(F);
    v.visit_any(stmt->Exp, "Exp");
    // Fetched after the visit, since the slot may now hold a different node.
    auto *op = stmt->Exp.get();
    ASSERT_EQ(isop_scalar_binary(op), c.Expect) << c.What;
    // Only the bitwise form has operands that were rewritten. The comparisons are needed because 2
    // and 1 are both true but 2 & 1 is 0; compared with zero first, they give 1 & 1 = 1.
    if (c.Expect != SO::BitAnd)
      continue;
    // Both operands compared with zero, the left one first.
    auto *o = dyn_cast<COperator>(op);
    ASSERT_EQ(o->Child.size(), 2u);
    EXPECT_EQ(isop_scalar_binary(o->Child[0].get()), SO::NotEqual);
    EXPECT_EQ(isop_scalar_binary(o->Child[1].get()), SO::NotEqual);
    // The call must still be there below the right comparison, so that it is still evaluated.
    auto *right = dyn_cast<COperator>(o->Child[1].get());
    EXPECT_TRUE(dyn_cast<CFuncCallLibrary>(right->Child[0].get()));
  }
}

class PragmaMove : public StatementChecks {
protected:
  std::shared_ptr<CVariable> X = scalar("x", D);

  std::shared_ptr<CStatement> pragma() {
    auto call =
        make_node<CFuncCallSpecial>(CPos(), "zqv_pragma", SpecialFunc_Pragma, SideEffects_No);
    return make_node<CExpressionStatement>(CPos(), call, false);
  }
  std::shared_ptr<CStatement> sizeAssign() {
    auto left = make_node<CVariableRef>(CPos(), X, UseDef_Def, CVariableRef::Element_Size);
    left->getDT() = CDataType().setSizeType();
    left->getSize().setType(CSize::SizeType_Scalar);
    return make_assignstatement(CPos(), left, k(3), false);
  }
  std::shared_ptr<CStatement> dataAssign() {
    return make_assignstatement(CPos(), ref(X, UseDef_Def), make_constdbl(CPos(), 1), false);
  }
  // The place of `p` in the block after the move.
  static int placeOf(const std::vector<std::shared_ptr<CStatement>> &stmts,
                     const std::shared_ptr<CStatement> &p) {
    auto block = make_node<CBlock>(CPos());
    for (auto &s : stmts)
      block->Statements.push_back(s);
    // The visitor takes a reference to a pointer to the base node, hence the second pointer; block
    // still reaches the same object for reading the result.
    std::shared_ptr<CNode> slot = block;
    CVisitor_Pragma().visit(slot, "");
    int i = 0;
    for (auto &s : block->Statements) {
      if (s.get() == p.get())
        return i;
      ++i;
    }
    return -1;
  }
};

TEST_F(PragmaMove, TravelsPastSizeAssignmentsAndEmptyStatementsOnly) {
  auto p = pragma();
  auto loop = dataAssign();
  EXPECT_EQ(
      placeOf({p, sizeAssign(), sizeAssign(), make_node<CEmptyStatement>(CPos(), 1), loop}, p), 3);
  auto q = pragma();
  EXPECT_EQ(placeOf({q, dataAssign(), sizeAssign()}, q), 0);
  auto r = pragma();
  EXPECT_EQ(placeOf({dataAssign(), r}, r), 1);
}

} // namespace
