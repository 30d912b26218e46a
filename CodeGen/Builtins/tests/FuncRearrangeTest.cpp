// Shapes that the rearrangement, repetition, Toeplitz, linspace and
// number-to-text built-ins infer, and the arguments they reject.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "CodeGen/Builtins/FuncConstruct.h"
#include "CodeGen/Builtins/FuncNum2Str.h"
#include "CodeGen/Builtins/FuncRepeat.h"
#include "CodeGen/Builtins/FuncReshape.h"
#include "CodeGen/Builtins/FuncRot90.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;

namespace {

// The real, signed 64-bit float type that num, row and var give their nodes, so maxTextLength(D)
// further down is asked about a real double.
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
constexpr int64_t Open = CSizeInterval::Unbounded;

using Extents = std::vector<std::pair<int64_t, int64_t>>;

struct Rearrange : BuiltinTest {
  std::ostringstream Out;

  // Makes an operand whose extents are known only as [min, max] pairs and whose value lies in [lo,
  // hi]. Each call adds a new variable to Vars, so two operands stay distinct although both are
  // named x.
  std::shared_ptr<CExpression> var(const Extents &size, double lo = 0, double hi = 9) {
    Vars.push_back(make_node<CVariable>(CPos(), "x"));
    auto r = make_node<CVariableRef>(pos(), Vars.back(), UseDef_Use);
    r->getDT() = D;
    CSizeIntervalVec iv;
    for (auto [a, b] : size) {
      CSizeInterval i;
      i.set(a, b);
      iv.push_back(i);
    }
    r->getSize().setConstRangeDimension(iv);
    r->getVR().setInterval(lo, hi);
    return r;
  }
  // A scalar known only by its range.
  std::shared_ptr<CExpression> ranged(double lo, double hi) {
    // The extents go in as 1 x 1 and the size kind is then set to scalar. The operand holds no
    // constant, so a count has to be read from its value range.
    auto r = var({{1, 1}, {1, 1}}, lo, hi);
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  // The constant sits inside a one-element matrix, and both carry the type. The value range
  // collapses to [v, v], so num(3) reads as exactly 3 where ranged(2, 3) leaves a choice.
  static std::shared_ptr<CExpression> num(double v) {
    auto c = make_constdbl(pos(), v);
    c->getDT() = D;
    auto m = make_node<CMatrix>(c);
    m->getDT() = D;
    m->getSize().setType(CSize::SizeType_Scalar);
    m->getVR().setInterval(v, v);
    return m;
  }
  static std::shared_ptr<CExpression> row(std::vector<double> v) {
    std::vector<std::shared_ptr<CExpression>> e;
    for (double x : v)
      e.push_back(make_constdbl(pos(), x));
    return make_node<CMatrixData>(CPos(), e, D);
  }
  // Wraps each argument as an input parameter before the lookup. If the built-in does not come
  // back as an operator, the EXPECT records its name and the null still reaches the caller.
  std::shared_ptr<COperator> call(ELanguage lang, const std::string &name,
                                  std::vector<std::shared_ptr<CExpression>> args) {
    std::vector<std::shared_ptr<CParameterExpression>> params;
    for (auto &a : args)
      params.push_back(make_node<CParameterExpression>(a->Pos, a, InOut_In));
    auto n = std::dynamic_pointer_cast<COperator>(
        Reg->GetBuiltinFunc(lang, make_constdbl(pos(), 0.0), name, params, 1));
    EXPECT_TRUE(n) << name;
    return n;
  }
  std::shared_ptr<COperator> matlab(const std::string &name,
                                    std::vector<std::shared_ptr<CExpression>> args) {
    return call(Language_Matlab, name, std::move(args));
  }
  // CalcSize stores its result in the node, and the pairs are read back from there. Tests of
  // PostCalcSize call this first, because that later check works on the inferred size.
  Extents sizeOf(const std::shared_ptr<COperator> &n) {
    CalcFormat::ICalcSize_InPlace calc(nullptr, n, 0, Out);
    n->Op->CalcSize(n.get(), calc);
    Extents r;
    for (auto &i : n->getSize().getConstInterval(false))
      r.emplace_back(i.Min, i.Max);
    return r;
  }
};

} // namespace

TEST_F(Rearrange, RepetitionSizes) {
  // Each result extent is the operand's extent times its count. Rows of 1..2 repeated 1..2 times
  // give 1 * 1 to 2 * 2, hence {1, 4}; a count of -1 acts as 0.
  struct {
    const char *name;
    Extents operand;
    std::vector<std::shared_ptr<CExpression>> counts;
    Extents want;
  } cases[] = {
      {"repmat", {{2, 2}, {2, 2}}, {num(2), num(3)}, {{4, 4}, {6, 6}}},
      {"repelem", {{2, 2}, {2, 2}}, {num(2), num(3)}, {{4, 4}, {6, 6}}},
      // A count past the operand's dimensions adds one of extent 1 times it.
      {"repmat", {{2, 2}, {2, 2}}, {num(1), num(1), num(3)}, {{2, 2}, {2, 2}, {3, 3}}},
      // Ranges multiply bound by bound; a negative count repeats nothing.
      {"repmat", {{1, 2}, {3, 3}}, {ranged(1, 2), num(1)}, {{1, 4}, {3, 3}}},
      {"repmat", {{2, 2}, {2, 2}}, {num(-1), num(2)}, {{0, 0}, {4, 4}}},
      // An open extent stays open.
      {"repelem", {{1, Open}, {1, 1}}, {num(2), num(2)}, {{2, Open}, {2, 2}}},
  };
  for (auto &c : cases) {
    std::vector<std::shared_ptr<CExpression>> args = {var(c.operand)};
    args.insert(args.end(), c.counts.begin(), c.counts.end());
    auto n = matlab(c.name, args);
    // Both names share one operator class. With counts 2 and 3 they infer the same 4 x 6 result,
    // so only ElementMode tells repelem from repmat.
    ASSERT_TRUE(std::dynamic_pointer_cast<CFunc_Repeat>(n->Op));
    EXPECT_EQ(std::static_pointer_cast<CFunc_Repeat>(n->Op)->ElementMode,
              std::string(c.name) == "repelem");
    EXPECT_EQ(sizeOf(n), c.want) << c.name << " " << args.size();
  }
}

TEST_F(Rearrange, ReshapeSizesAndCounts) {
  // Six elements, so a requested shape fits only if its extents can multiply to 6.
  const Extents A = {{2, 2}, {3, 3}};
  // Separate extents and a size vector give the same result.
  EXPECT_EQ(sizeOf(matlab("reshape", {var(A), num(3), num(2)})), (Extents{{3, 3}, {2, 2}}));
  EXPECT_EQ(sizeOf(matlab("reshape", {var(A), row({3, 2})})), (Extents{{3, 3}, {2, 2}}));
  EXPECT_EQ(sizeOf(call(Language_Scilab, "matrix", {var(A), num(1), num(6)})),
            (Extents{{1, 1}, {6, 6}}));
  EXPECT_EQ(sizeOf(matlab("reshape", {var(A), ranged(2, 3), num(2)})), (Extents{{2, 3}, {2, 2}}));

  // A count that provably differs, and the empty placeholder, which a
  // result of fixed extents cannot take.
  MatrixOperators::exp_ptr slot;
  // The requested counts are 8, 4 and 8..10, and none can equal 6. CalcSize accepts all three; the
  // mismatch is reported by PostCalcSize.
  for (auto args : {std::vector<std::shared_ptr<CExpression>>{var(A), num(4), num(2)},
                    std::vector<std::shared_ptr<CExpression>>{var(A), row({2, 2})},
                    std::vector<std::shared_ptr<CExpression>>{var(A), ranged(4, 5), num(2)}}) {
    auto n = matlab("reshape", args);
    sizeOf(n);
    slot = n;
    // The exit happens in a child process, so the loop goes on to the next argument list.
    EXPECT_EXIT(n->Op->PostCalcSize(nullptr, slot, n.get()), ::testing::ExitedWithCode(28),
                "reshape function: Invalid parameter 2");
  }
  // An extent of 2..3 times 2 gives 4 to 6 elements, which can still be 6. The check has to return
  // here, since an exit would end the whole test program.
  auto maybe = matlab("reshape", {var(A), ranged(2, 3), num(2)});
  sizeOf(maybe);
  slot = maybe;
  maybe->Op->PostCalcSize(nullptr, slot, maybe.get());
  // A 0 x 0 matrix in place of an extent is refused while sizes are computed, before PostCalcSize
  // is called.
  auto empty = make_node<CMatrixData>(CPos(), CSizeConstVec{0, 0}, D);
  EXPECT_EXIT(sizeOf(matlab("reshape", {var(A), empty, num(2)})), ::testing::ExitedWithCode(28),
              "reshape function: Invalid parameter 2");
}

TEST_F(Rearrange, QuarterTurns) {
  const Extents B = {{2, 2}, {3, 3}, {4, 4}};
  const Extents turned = {{3, 3}, {2, 2}, {4, 4}};
  // turns is k brought into 0..3: -1 + 4 = 3, 5 - 4 = 1 and -7 + 8 = 1. A plain C++ remainder
  // would keep the minus sign.
  struct {
    double k;
    int turns;
  } cases[] = {{1, 1}, {-1, 3}, {2, 2}, {-2, 2}, {4, 0}, {5, 1}, {-7, 1}};
  for (auto &c : cases) {
    auto n = matlab("rot90", {var(B), num(c.k)});
    auto op = std::static_pointer_cast<CFunc_Rot90>(n->Op);
    CalcFormat::ICalcSize_InPlace calc(nullptr, n, 0, Out);
    EXPECT_EQ(op->getTurns(n.get(), calc), c.turns) << c.k;
    // The pages stay; odd turns exchange the first two extents.
    EXPECT_EQ(sizeOf(n), c.turns % 2 ? turned : B) << c.k;
  }
  // Without a count the array turns once, so 2 x 3 x 4 becomes 3 x 2 x 4.
  EXPECT_EQ(sizeOf(matlab("rot90", {var(B)})), turned);
  // The count has to be whole; half a quarter turn ends size inference with an error.
  EXPECT_EXIT(sizeOf(matlab("rot90", {var(B), num(0.5)})), ::testing::ExitedWithCode(28),
              "rot90 function: Invalid parameter 2");
}

TEST_F(Rearrange, ToeplitzAndLinspace) {
  // One vector gives a square result. With two, the length of the first sets the rows and the
  // length of the second the columns, whichever way each vector lies.
  EXPECT_EQ(sizeOf(matlab("toeplitz", {row({1, 2, 3})})), (Extents{{3, 3}, {3, 3}}));
  EXPECT_EQ(sizeOf(matlab("toeplitz", {var({{4, 4}, {1, 1}}), row({1, 5})})),
            (Extents{{4, 4}, {2, 2}}));
  // A length of 1..3 appears in both extents as the same interval.
  EXPECT_EQ(sizeOf(matlab("toeplitz", {var({{1, 3}, {1, 1}})})), (Extents{{1, 3}, {1, 3}}));

  struct {
    std::shared_ptr<CExpression> n;
    Extents want;
  } points[] = {
      {num(5), {{1, 1}, {5, 5}}},
      {num(1), {{1, 1}, {1, 1}}},
      // No point, also for a negative count; a fraction counts its whole part.
      {num(0), {{1, 1}, {0, 0}}},
      {num(-3), {{1, 1}, {0, 0}}},
      {num(2.5), {{1, 1}, {2, 2}}},
      {ranged(2, 3), {{1, 1}, {2, 3}}},
  };
  for (auto &p : points)
    EXPECT_EQ(sizeOf(matlab("linspace", {num(0), num(1), p.n})), p.want);
  // Downwards the points still lie between the two ends.
  auto down = matlab("linspace", {num(5), num(2), num(4)});
  // The points are 5, 4, 3 and 2, so Lower has to come from the second argument, the smaller end,
  // and not simply from the first.
  CalcFormat::ICalcValRange_InPlace vr(nullptr, down, 0, Out);
  CValRange r = down->Op->CalcValRange(down.get(), vr);
  EXPECT_EQ(r.Lower, 2);
  EXPECT_EQ(r.Upper, 5);
}

TEST_F(Rearrange, TextOfOneValue) {
  auto n = matlab("num2str", {num(3.5)});
  EXPECT_EQ(n->getDT().Type, CDataType::DataType_Char);
  // One row of up to the longest text: a complex double's.
  EXPECT_EQ(sizeOf(n), (Extents{{1, 1}, {1, 47}}));
  // The operand above is a real double, yet its column bound is 47, which is 2 * 23 + 1. The bound
  // does not shrink with the operand's type.
  EXPECT_EQ(CFunc_Num2Str::maxTextLength(D), 23);
  // The longest signed 64-bit text is -9223372036854775808: 19 digits and the sign.
  EXPECT_EQ(
      CFunc_Num2Str::maxTextLength(CDataType().set(CDataType::DataType_Int, 64, false, false, -1)),
      20);
  // Known to be larger: as soon as it is seen.
  EXPECT_EXIT(sizeOf(matlab("num2str", {var({{2, 2}, {2, 2}})})), ::testing::ExitedWithCode(73),
              "Expecting scalar operand");
  // Not known to be one element when the size phase ends.
  auto open = matlab("num2str", {var({{1, 1}, {1, 2}})});
  // One column or two is still undecided, so CalcSize lets the operand pass and the final check
  // refuses it.
  sizeOf(open);
  MatrixOperators::exp_ptr slot = open;
  EXPECT_EXIT(open->Op->PostCalcSize(nullptr, slot, open.get()), ::testing::ExitedWithCode(73),
              "Expecting scalar operand");
  // Clones share the length variable.
  auto copy = std::static_pointer_cast<CFunc_Num2Str>(n->Op->cloneOp());
  EXPECT_EQ(copy->LenVar, std::static_pointer_cast<CFunc_Num2Str>(n->Op)->LenVar);
}
