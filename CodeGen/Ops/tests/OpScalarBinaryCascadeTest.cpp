// The simplification cascade of scalar binary nodes: each rule on its own,
// the cases where a rule must not fire because MATLAB's value would change,
// and random sums that must reach a fixed point with their values kept.
#include <cstring>
#include <random>
#include <sstream>

#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/tests/OpTestUtil.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

const CDataType U32 = type(CDataType::DataType_Int, 32, true);
const CDataType I64 = type(CDataType::DataType_Int, 64);
const CDataType SZ = CDataType().setSizeType();

// Infix text of a tree: variables by name, constants by value.
std::string show(const exp_ptr &e) {
  std::ostringstream o;
  if (auto c = get_constant(e)) {
    o << c->getDouble();
    return o.str();
  }
  if (auto v = std::dynamic_pointer_cast<CVariableRef>(e))
    return v->getVar()->Name;
  if (auto b = isop_scalar_binary(e.get())) {
    auto n = std::static_pointer_cast<COperator>(e);
    return "(" + show(n->Child[0].ptr()) + " " + b->Name + " " + show(n->Child[1].ptr()) + ")";
  }
  if (auto u = isop_scalar_unary(e.get())) {
    auto n = std::static_pointer_cast<COperator>(e);
    return u->Name + "(" + show(n->Child[0].ptr()) + ")";
  }
  if (isop_typecast(e.get()))
    return "cast(" + show(std::static_pointer_cast<COperator>(e)->Child[0].ptr()) + ")";
  return e->getInfo();
}

class Cascade : public OpFixture {
protected:
  // A variable of the type with the whole range [lo, hi].
  std::shared_ptr<CVariableRef> whole(const CDataType &dt, double lo, double hi) {
    return var(dt, -1, 1, lo, hi, true);
  }
  // A binary node of the type and range the inference would give it.
  static std::shared_ptr<COperator> node(SO::CBinaryOp *op, exp_ptr a, exp_ptr b) {
    auto n = makeop_scalar_binary_noopt(CPos(), op, a, b);
    CDataType ta = a->getDT(), tb = b->getDT();
    n->getDT() = op->CalcDataType(CPos(), ta, tb, Language_Matlab);
    n->getVR() = op->CalcValRange(a->getVR(), b->getVR(), n->getDT(), Language_Matlab);
    n->getSize().setType(CSize::SizeType_Scalar);
    return n;
  }
  // One visit: the text after it, "-" when the rule reports no change.
  static std::string once(const std::shared_ptr<COperator> &n) {
    exp_ptr slot = n;
    SConstPropagationOptions o(Language_Matlab);
    if (!n->Op->ConstPropagation(slot, n, o))
      return "-";
    return show(slot);
  }
};

} // namespace

TEST_F(Cascade, SumsOfWholeNumbers) {
  auto x = whole(D, 1, 3), y = whole(D, -5, 5), z = whole(D, 0, 9);
  struct SCase {
    std::shared_ptr<COperator> Node;
    const char *After;
  } cases[] = {
      // Signed: the constants merge, then the sign changes on a later visit.
      {node(SO::Sub, node(SO::Add, x, num(3)), num(5)), "(v0 add -2)"},
      {node(SO::Add, x, num(-2)), "(v0 sub 2)"},
      {node(SO::Sub, node(SO::Sub, x, num(3)), num(5)), "(v0 sub 8)"},
      {node(SO::Add, node(SO::Sub, x, num(3)), num(5)), "(v0 sub -2)"},
      {node(SO::Sub, x, num(-5)), "(v0 add 5)"},
      // Constants to the right, and outwards.
      {node(SO::Add, num(3), x), "(v0 add 3)"},
      {node(SO::Add, x, node(SO::Sub, y, z)), "((v0 add v1) sub v2)"},
      {node(SO::Add, node(SO::Add, x, num(4)), y), "((v0 add v1) add 4)"},
      {node(SO::Sub, node(SO::Sub, x, num(4)), y), "((v0 sub v1) sub 4)"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(show(c.Node));
    EXPECT_EQ(once(c.Node), c.After);
  }
}

TEST_F(Cascade, ExchangedOperandsStayLinked) {
  // 3 + x*2 puts the product first: both operands still name the sum as
  // their parent, which the tree checker after each phase insists on.
  auto x = whole(D, 0, 3);
  auto product = node(SO::Mul, x, num(2));
  auto sum = node(SO::Add, num(3), product);
  EXPECT_EQ(once(sum), "((v0 mul 2) add 3)");
  ASSERT_EQ(sum->Child[0].get(), product.get());
  EXPECT_EQ(product->Parent.lock().get(), sum.get());
  EXPECT_EQ(sum->Child[1]->Parent.lock().get(), sum.get());
}

TEST_F(Cascade, UnsignedConstantsExchange) {
  // x + (3 - 5) has no unsigned constant: x - (5 - 3).
  auto x = whole(U16, 10, 20);
  EXPECT_EQ(once(node(SO::Sub, node(SO::Add, x, num(3, U16)), num(5, U16))), "(v0 sub 2)");
  auto i = whole(SZ, 0, 1e6);
  EXPECT_EQ(once(node(SO::Add, node(SO::Sub, i, num(5, SZ)), num(3, SZ))), "(v1 sub 2)");
}

TEST_F(Cascade, RegroupingOnlyWhereExact) {
  // Each sum would change its value if regrouped: rounding (fractions,
  // 2^53), saturation of a step, infinities, or no range at all.
  auto frac = var(D, -1, 1, 0, 1);
  auto big = whole(D, 9007199254740990.0, 9007199254740992.0);
  auto i8 = whole(I8, -128, 127);
  auto any = var(D);
  auto s = whole(type(CDataType::DataType_Float, 32), 0, 16777216);
  std::shared_ptr<COperator> cases[] = {
      node(SO::Sub, node(SO::Add, node(SO::Mul, frac, num(1e-17)), num(1)), num(1)),
      node(SO::Add, node(SO::Add, big, num(1)), num(1)),
      node(SO::Sub, node(SO::Add, i8, num(100, I8)), num(100, I8)),
      node(SO::Sub, node(SO::Add, any, num(3)), num(5)),
      node(SO::Add, any, node(SO::Sub, any, any)),
      node(SO::Add, node(SO::Add, s, num(1)), num(1)),
  };
  for (auto &n : cases) {
    SCOPED_TRACE(show(n));
    EXPECT_EQ(once(n), "-");
  }
  // Wrapping C integers regroup without ranges.
  auto i = var(SZ);
  EXPECT_EQ(once(node(SO::Add, node(SO::Add, i, num(1, SZ)), num(1, SZ))), "(v5 add 2)");
}

TEST_F(Cascade, SignsAndMinusOne) {
  auto x = var(D);
  // -128 has no int8 magnitude: neither form changes (it would saturate).
  EXPECT_EQ(once(node(SO::Add, x, num(-128, I8))), "-");
  EXPECT_EQ(once(node(SO::Sub, x, num(-128, I8))), "-");
  EXPECT_EQ(once(node(SO::Add, x, num(-127, I8))), "(v0 sub 127)");
  EXPECT_EQ(once(node(SO::Add, x, num(NAN))), "-");
  EXPECT_EQ(once(node(SO::Mul, num(-1), x)), "neg(v0)");
  EXPECT_EQ(once(node(SO::Mul, x, num(-1))), "neg(v0)");
  EXPECT_EQ(once(node(SO::DivTrunc, x, num(-1))), "neg(v0)");
  EXPECT_EQ(once(node(SO::DivRound, x, num(-1))), "neg(v0)");
  EXPECT_EQ(once(node(SO::DivRound, num(-1), x)), "-");
  // An int8 factor on a double operand: the negation keeps the int8 result.
  EXPECT_EQ(once(node(SO::Mul, num(-1, I8), x)), "cast(neg(v0))");
}

TEST_F(Cascade, PowersOfTwoShiftWithinTheType) {
  struct SCase {
    CDataType Node;
    CDataType Exp;
    double Hi;
    bool Shift;
  } cases[] = {
      {I32, I32, 30, true},  {I32, I32, 31, false}, {U32, U32, 31, true},
      {U32, U32, 32, false}, {I32, D, 3, false},
  };
  for (auto &c : cases) {
    auto n = node(SO::Pow, num(2, c.Node), whole(c.Exp, 0, c.Hi));
    SCOPED_TRACE(show(n) + " up to " + std::to_string(c.Hi));
    exp_ptr slot = n;
    SConstPropagationOptions o(Language_Matlab);
    EXPECT_EQ(n->Op->ConstPropagation(slot, n, o), c.Shift);
    EXPECT_EQ(isop_scalar_binary(n.get()) == SO::BitShift, c.Shift);
    if (c.Shift) {
      EXPECT_EQ(value(n->Child[0].ptr()), 1);
    }
  }
  // A negative exponent makes a fraction.
  EXPECT_EQ(once(node(SO::Pow, num(2, I32), whole(I32, -1, 3))), "-");
}

TEST_F(Cascade, ComparedConstantsMove) {
  auto k = whole(D, 1, 3);
  auto n = node(SO::Greater, node(SO::Add, k, num(2)), num(4));
  EXPECT_EQ(once(n), "(v0 greater 2)");
  auto m = node(SO::Equal, node(SO::Sub, k, num(1)), num(1));
  EXPECT_EQ(once(m), "(v0 equal 2)");
  // A fraction or a saturating step stays where it is.
  EXPECT_EQ(once(node(SO::Less, node(SO::Add, var(D, -1, 1, 0, 1), num(0.5)), num(1))), "-");
  EXPECT_EQ(once(node(SO::Less, node(SO::Add, whole(I8, 0, 127), num(100, I8)), num(120))), "-");
}

TEST_F(Cascade, ComplexParts) {
  auto x = var(D), y = var(D), z = var(CD);
  EXPECT_EQ(once(node(SO::Complex, num(0), y)), "compleximag(v1)");
  EXPECT_EQ(once(node(SO::Complex, x, num(0))), "complexreal(v0)");
  EXPECT_EQ(once(node(SO::Complex, x, num(-0.0))), "-");
  EXPECT_EQ(once(node(SO::Complex, z, y)), "(v2 add v1)");
  // A real operand converted to complex multiplies each part.
  auto re = makeop_scalar_unary(CPos(), SO::ComplexReal, x);
  re->getDT() = CD;
  auto prod = node(SO::Mul, z, re);
  prod->getDT() = CD;
  EXPECT_EQ(once(prod), "(v2 mul v0)");
  auto re2 = makeop_scalar_unary(CPos(), SO::ComplexReal, y);
  re2->getDT() = CD;
  auto sum = node(SO::Add, re, re2);
  sum->getDT() = CD;
  EXPECT_EQ(once(sum), "complexreal((v0 add v1))");
  // complex(p, q) - complex(r, s) part by part.
  auto r = var(D), t = var(D);
  auto p = node(SO::Complex, x, y), q = node(SO::Complex, r, t);
  auto diff = node(SO::Sub, p, q);
  diff->getDT() = CD;
  EXPECT_EQ(once(diff), "((v0 sub v3) complex (v1 sub v4))");
}

TEST_F(Cascade, AlternativesAndCancellation) {
  auto alt = makeop_scalar_alternativerange(CPos(), num(1), num(4));
  alt->getDT() = D;
  alt->getSize().setType(CSize::SizeType_Scalar);
  exp_ptr r = propagateAll(node(SO::Mul, num(3), alt));
  ASSERT_TRUE(isop_alternativerange(r.get())) << show(r);
  auto rn = std::static_pointer_cast<COperator>(r);
  EXPECT_EQ(value(rn->Child[0].ptr()), 3);
  EXPECT_EQ(value(rn->Child[1].ptr()), 12);
  // a + b == b loses b where the sums are exact, not with an infinity.
  auto a = whole(D, 0, 10), b = whole(D, -3, 3);
  auto eq = node(SO::Equal, node(SO::Add, a, b), MatrixAST::clone(b));
  EXPECT_EQ(once(eq), "((v0 add 0) equal 0)");
  auto inf = var(D);
  EXPECT_EQ(once(node(SO::Equal, node(SO::Add, MatrixAST::clone(a), inf), MatrixAST::clone(inf))),
            "-");
}

namespace {

// Random sums and comparisons over int32, size_t and double variables with
// whole ranges, simplified until nothing changes, evaluated by folding
// with the variables set to sample values.
class CRandomSums : public Cascade {
protected:
  std::mt19937 Rng{49};
  std::vector<std::shared_ptr<CVariableRef>> Leaves;

  exp_ptr leaf(const CDataType &dt) {
    std::uniform_int_distribution<int> pick(0, 3);
    if (pick(Rng) == 0) {
      std::uniform_int_distribution<int> c(-9, 9);
      double v = c(Rng);
      if (dt.Type == CDataType::DataType_SizeT)
        v = std::fabs(v);
      return num(v, dt);
    }
    auto v = whole(dt, dt.Type == CDataType::DataType_SizeT ? 0 : -100, 100);
    Leaves.push_back(v);
    return v;
  }
  exp_ptr tree(const CDataType &dt, int depth) {
    std::uniform_int_distribution<int> pick(0, 4);
    int k = pick(Rng);
    if (depth == 0 || k == 0)
      return leaf(dt);
    SO::CBinaryOp *ops[] = {SO::Add, SO::Sub, SO::Add, SO::Mul};
    return node(ops[k - 1], tree(dt, depth - 1), tree(dt, depth - 1));
  }

  // Types and ranges of every node, as the inference passes give them.
  static void infer(const exp_ptr &e) {
    auto n = std::dynamic_pointer_cast<COperator>(e);
    if (!n)
      return;
    for (auto &c : n->Child)
      infer(c.ptr());
    n->getSize().setType(CSize::SizeType_Scalar);
    if (auto b = isop_scalar_binary(e.get())) {
      CDataType ta = n->Child[0]->getDT(), tb = n->Child[1]->getDT();
      n->getDT() = b->CalcDataType(CPos(), ta, tb, Language_Matlab);
      n->getVR() =
          b->CalcValRange(n->Child[0]->getVR(), n->Child[1]->getVR(), n->getDT(), Language_Matlab);
    } else if (auto u = isop_scalar_unary(e.get())) {
      CDataType t = n->Child[0]->getDT();
      n->getDT() = u->CalcDataType(CPos(), t);
      n->getVR() = u->CalcValRange(n->Child[0]->getVR(), n->getDT(), t, Language_Matlab);
    }
  }

  // One bottom-up pass; the number of rewrites.
  static int pass(exp_ptr &slot) {
    auto n = std::dynamic_pointer_cast<COperator>(slot);
    if (!n)
      return 0;
    int changes = 0;
    for (auto &c : n->Child) {
      exp_ptr e = c.ptr();
      changes += pass(e);
      if (e != c.ptr())
        c = e;
    }
    SConstPropagationOptions o(Language_Matlab);
    if (n->Op->ConstPropagation(slot, n, o))
      ++changes;
    return changes;
  }

  // The value with every variable set from `values`, by folding.
  exp_ptr evaluate(const exp_ptr &e, const std::vector<double> &values) {
    for (size_t i = 0; i < Leaves.size(); ++i)
      if (e.get() == Leaves[i].get() ||
          (std::dynamic_pointer_cast<CVariableRef>(e) &&
           std::static_pointer_cast<CVariableRef>(e)->getVar() == Leaves[i]->getVar()))
        return num(values[i], Leaves[i]->getDT());
    auto n = std::dynamic_pointer_cast<COperator>(e);
    if (!n)
      return e;
    std::vector<exp_ptr> args;
    for (auto &c : n->Child) {
      args.push_back(evaluate(c.ptr(), values));
      if (!args.back())
        return nullptr;
    }
    if (auto b = isop_scalar_binary(e.get()))
      return ConstFolding(b, CPos(), args[0], args[1], Language_Matlab);
    if (auto u = isop_scalar_unary(e.get()))
      return makeop_scalar_unary(CPos(), u, args[0]);
    if (isop_typecast(e.get()))
      return propagateAll(makeop_typecast(CPos(), args[0], n->getDT(), SO::CastRound_Default));
    return nullptr;
  }
};

} // namespace

TEST_F(CRandomSums, ReachAFixedPointAndKeepTheirValues) {
  const CDataType types[] = {I32, SZ, D};
  int fired = 0, compared = 0;
  for (int round = 0; round < 300; ++round) {
    Leaves.clear();
    const CDataType &dt = types[round % 3];
    exp_ptr t = tree(dt, 4);
    if (round % 4 == 3)
      t = node(SO::Less, t, num(round % 7, dt));
    exp_ptr original = MatrixAST::clone(t);
    exp_ptr simplified = t;
    int rounds = 0;
    for (;; ++rounds) {
      ASSERT_LT(rounds, 60) << show(original) << " -> " << show(simplified);
      infer(simplified);
      int n = pass(simplified);
      fired += n;
      if (n == 0)
        break;
    }
    std::uniform_int_distribution<int> sample(0, 100);
    for (int s = 0; s < 4; ++s) {
      std::vector<double> values;
      for (auto &l : Leaves)
        values.push_back(
            double(sample(Rng) - (l->getDT().Type == CDataType::DataType_SizeT ? 0 : 50)));
      // A size_t difference below 0 wraps in C and has no folded value.
      exp_ptr before = evaluate(original, values);
      if (!before)
        continue;
      ++compared;
      exp_ptr after = evaluate(simplified, values);
      ASSERT_TRUE(after) << show(original) << " -> " << show(simplified);
      auto cb = get_constant(before), ca = get_constant(after);
      ASSERT_TRUE(cb && ca) << show(original) << " -> " << show(simplified);
      double vb = cb->getDouble(), va = ca->getDouble();
      EXPECT_EQ(std::memcmp(&vb, &va, sizeof vb), 0)
          << show(original) << " = " << vb << ", " << show(simplified) << " = " << va;
    }
  }
  // The trees exercise the rules, not only folding.
  EXPECT_GT(fired, 300);
  EXPECT_GT(compared, 600);
}
