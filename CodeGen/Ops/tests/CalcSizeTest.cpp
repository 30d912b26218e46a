// Size rules and the post-processing of accesses and assignments.
#include <gtest/gtest.h>

#include <iostream>
#include <limits>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/Calc_ValRange.h"

using namespace MatrixAST;
using namespace CalcFormat;

namespace {

using vec = std::vector<std::shared_ptr<CExpression>>;

// Element type that var() gives its variables. The values behind them stay unknown, so the rules
// under test can work from extents and value ranges alone.
const CDataType Dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

// Builds small expression trees inside one function. Vars holds a shared pointer to each variable
// made here, so a variable lives as long as the fixture, whatever becomes of the expressions that
// refer to it. The language sits on F, so a test that needs another language needs another
// fixture.
struct SFixture {
  std::vector<std::shared_ptr<CVariable>> Vars;
  std::shared_ptr<CFunction> F = make_node<CFunction>(CPos());

  explicit SFixture(ELanguage lang = Language_Matlab) { F->Language = lang; }

  // The number of dimensions is set before the ranges, so {iv(1), iv(3)} gives a two-dimensional 1
  // x 3 variable. Variables share the name "v" and are told apart by their pointers.
  std::shared_ptr<CVariable> var(const CSizeIntervalVec &iv) {
    Vars.push_back(make_node<CVariable>(CPos(), "v"));
    Vars.back()->getDT() = Dbl;
    Vars.back()->getSize().setConstNDim(dim_t(iv.size()));
    Vars.back()->getSize().setConstRangeDimension(iv);
    return Vars.back();
  }
  // A read of a value of the given extents.
  std::shared_ptr<CVariableRef> value(const CSizeIntervalVec &iv) {
    // The extents are set on the variable only. The reference gets its own through size(), so it
    // must be sized before another rule reads them from it.
    auto r = make_node<CVariableRef>(CPos(), var(iv), UseDef_Use);
    size(r);
    return r;
  }
  // Runs the size rule in place: the result lands in e itself and is read back with sizeOf().
  // Warnings go to std::cerr, which is why tests that look for them capture stderr.
  void size(std::shared_ptr<CExpression> e) {
    ICalcSize_InPlace calc(F, e, 0, std::cerr);
    CalcSize(e, calc);
  }
};

// A closed interval for one extent: iv(2, 4) means 2, 3 or 4 elements.
CSizeInterval iv(int64_t lo, int64_t up) {
  CSizeInterval i;
  i.set(lo, up);
  return i;
}
// An extent known exactly. It prints as a plain number, where a true interval prints as [lo,up].
CSizeInterval iv(int64_t n) { return iv(n, n); }
// Marks an extent without an upper limit, which sizeOf() shows as inf.
constexpr int64_t Inf = CSizeInterval::Unbounded;

std::string sizeOf(const std::shared_ptr<CExpression> &e) { return e->getSize().format(); }

std::shared_ptr<CExpression> num(double v) { return make_constdbl(CPos(), v); }

// A scalar whose value is known only to lie between lo and up. The range is set on the variable
// and on the reference, because value() runs the size rule but computes no value range.
std::shared_ptr<CExpression> rangedScalar(SFixture &f, double lo, double up) {
  auto r = f.value({iv(1), iv(1)});
  r->getVar()->getVR().setInterval(lo, up);
  r->getVR().setInterval(lo, up);
  r->getSize().setType(CSize::SizeType_Scalar);
  return r;
}

} // namespace

TEST(CalcSize, ColonVectors) {
  SFixture f;
  // The operands are start, stop, step, so this is 1:1:0, which counts upwards past its stop at
  // once and has no element.
  auto empty = make_node<CColonVector>(CPos(), num(1), num(0), num(1));
  f.size(empty);
  EXPECT_EQ(sizeOf(empty), "1 x 0");
  // Start 3 gives 3 2 1 and start 5 gives 5 4 3 2 1, so the start's range [3,5] becomes an extent
  // of 3 to 5 elements.
  auto down = make_node<CColonVector>(CPos(), rangedScalar(f, 3, 5), num(1), num(-1));
  f.size(down);
  EXPECT_EQ(sizeOf(down), "1 x [3,5]");
  // The step may be negative, which gives no element from 1 up to 5, or a tiny positive fraction,
  // which gives as many as one likes. Hence the lower limit 0 and no upper limit.
  auto zeroStep = make_node<CColonVector>(CPos(), num(1), num(5), rangedScalar(f, -1, 1));
  f.size(zeroStep);
  EXPECT_EQ(sizeOf(zeroStep), "1 x [0,inf]");
  // A step that is surely 0 gives an empty range, also when it is not a
  // literal.
  auto noStep = make_node<CColonVector>(CPos(), num(1), num(5), num(0));
  f.size(noStep);
  EXPECT_EQ(sizeOf(noStep), "1 x 0");
  // The start may lie on either side of the stop 5, yet the extent is exact, because the range
  // [0,0] of the step settles the matter by itself.
  auto zeroVar =
      make_node<CColonVector>(CPos(), rangedScalar(f, 1, 9), num(5), rangedScalar(f, 0, 0));
  f.size(zeroVar);
  EXPECT_EQ(sizeOf(zeroVar), "1 x 0");
}

TEST(CalcSize, SubscriptReadsDropTrailingSingletons) {
  SFixture f;
  // Three scalar subscripts select a single element. The result keeps two dimensions even though
  // both extents are 1, since a size never has fewer than two here.
  auto a = f.value({iv(4), iv(5), iv(1), iv(3)});
  auto r1 = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, a,
                                    vec{f.value({iv(1), iv(1)}), f.value({iv(1), iv(1)}), num(1)});
  f.size(r1);
  EXPECT_EQ(r1->getSize().getConstNDim(), 2);
  auto all = [&] { return f.value({iv(1), iv(0, 4)}); };
  auto r2 = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess,
                                    f.value({iv(4), iv(5), iv(1), iv(3)}),
                                    vec{all(), all(), num(1), f.value({iv(1), iv(3)})});
  f.size(r2);
  EXPECT_EQ(r2->getSize().getConstNDim(), 3);
}

// Which operand decides the orientation of x(i). In Matlab a vector x with a vector index keeps
// the direction of x, while a matrix x gives the result the shape of the index. In Scilab a row x
// gives a row, and both a column and a matrix give a column, even for a 1 x 3 index.
TEST(CalcSize, LinearReadOrientation) {
  struct SCase {
    ELanguage lang;
    CSizeIntervalVec x, i;
    const char *size;
  };
  for (const SCase &c : std::vector<SCase>{
           {Language_Matlab, {iv(1), iv(10)}, {iv(3), iv(1)}, "1 x 3"},
           {Language_Matlab, {iv(4), iv(5)}, {iv(3), iv(1)}, "3 x 1"},
           {Language_Matlab, {iv(4), iv(5)}, {iv(1), iv(3)}, "1 x 3"},
           {Language_Scilab, {iv(1), iv(10)}, {iv(3), iv(1)}, "1 x 3"},
           {Language_Scilab, {iv(10), iv(1)}, {iv(1), iv(3)}, "3 x 1"},
           {Language_Scilab, {iv(4), iv(5)}, {iv(1), iv(3)}, "3 x 1"},
       }) {
    // A fresh fixture for each case, because the language is fixed when the function is set up.
    SFixture f(c.lang);
    auto r = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, f.value(c.x),
                                     vec{f.value(c.i)});
    f.size(r);
    EXPECT_EQ(sizeOf(r), c.size) << int(c.lang) << " " << c.x.size();
  }
}

TEST(CalcSize, IndexedAssignmentsGrowTheVariable) {
  SFixture f;
  // Builds a(idx) = 7 for a 1 x 3 variable and returns the size of the left side after the
  // assignment. With keep set, the variable must not grow.
  auto assign = [&](CArrayAccessBase::EType kind, vec idx, bool keep) {
    auto a = f.var({iv(1), iv(3)});
    // The left side needs two references to the same variable: this use stands for the old content
    // and extents, and the definition made further down stands for the variable after the write.
    auto use = make_node<CVariableRef>(CPos(), a, UseDef_Use);
    f.size(use);
    // Growth depends on the value of an index, not on its extents, so both the size and the value
    // range of each index are stored before the left side is sized.
    for (auto &i : idx) {
      f.size(i);
      ICalcValRange_InPlace vc(f.F, i, 0, std::cerr);
      CalcValRange(i, vc);
    }
    auto lv = make_node<CArrayAccessLValue>(CPos(), kind, use,
                                            make_node<CVariableRef>(CPos(), a, UseDef_Def), idx);
    // Must be set before size(lv), since the rule decides there whether an index beyond the
    // extents enlarges them.
    lv->FixedSize = keep;
    auto as = make_node<CAssignExpression>(CPos(), lv, num(7));
    f.size(lv);
    return sizeOf(lv);
  };
  // Column 5 lies beyond the old extent 3, so the new extent is max(3, 5) = 5.
  EXPECT_EQ(assign(CArrayAccessBase::Type_SubscriptAccess, {num(1), num(5)}, false), "1 x 5");
  // The same write with a fixed size leaves the extents at 1 x 3.
  EXPECT_EQ(assign(CArrayAccessBase::Type_SubscriptAccess, {num(1), num(5)}, true), "1 x 3");
  // A linear index into a row grows it along its columns, with the same result as the subscripts
  // (1, 5).
  EXPECT_EQ(assign(CArrayAccessBase::Type_LinearAccess, {num(5)}, false), "1 x 5");
  // Index 2 is inside the three existing elements, so nothing grows. An assignment can enlarge a
  // variable but does not shrink it.
  EXPECT_EQ(assign(CArrayAccessBase::Type_LinearAccess, {num(2)}, false), "1 x 3");
}

// The call carries a value followed by one parameter per dimension. A constant gives an exact
// extent and a range gives an interval: 3 and 1:10 become 3 x [1,10], although the value itself is
// 1 x 1.
TEST(CalcSize, SizePragma) {
  SFixture f;
  auto call = make_node<CFuncCallSpecial>(CPos(), std::string("zqv_size"), ESpecialFuncType(2),
                                          SideEffects_No);
  auto x = f.value({iv(1), iv(1)});
  call->addParamIn(x);
  call->addParamIn(make_matrix(make_const(CPos(), int64_t(3), Dbl)));
  call->addParamIn(make_node<CColonVector>(CPos(), num(1), num(10), nullptr));
  f.size(call);
  EXPECT_EQ(sizeOf(call), "3 x [1,10]");

  auto bad = make_node<CFuncCallSpecial>(CPos(), std::string("zqv_size"), ESpecialFuncType(2),
                                         SideEffects_No);
  // The one extent given here is a variable whose value is not known, so no size can be derived
  // and the compilation ends with an error that names the call. EXPECT_EXIT runs the statement in
  // a child process, so the exit does not end the test program.
  bad->addParamIn(f.value({iv(1), iv(1)}));
  bad->addParamIn(f.value({iv(1), iv(1)}));
  EXPECT_EXIT(f.size(bad), testing::ExitedWithCode(27), "zqv_size");
}

TEST(CalcSize, SharedHelpers) {
  SFixture f;
  // The helpers are called directly and only query sizes, so there is no target expression to
  // fill.
  ICalcSize_InPlace calc(f.F, nullptr, 0, std::cerr);
  // A size vector is turned into one interval per possible dimension. With 40 elements the helper
  // gives up and returns an empty list.
  EXPECT_TRUE(getSizeIntervalVecFromExp(f.value({iv(1), iv(40)}), calc).empty());
  // The vector may hold 2, 3 or 4 entries, and the list is made for the upper limit, 4.
  EXPECT_EQ(getSizeIntervalVecFromExp(f.value({iv(1), iv(2, 4)}), calc).size(), 4u);
  EXPECT_EQ(Matlab_GetFirstNonSingleton(calc, f.value({iv(1), iv(1)}), Strict_Unknown),
            std::optional<dim_t>(1));
  // The second extent may be 1 or something else. Strict_Unknown asks for no guess, so the answer
  // is nullopt.
  EXPECT_EQ(Matlab_GetFirstNonSingleton(calc, f.value({iv(1), iv(0, Inf)}), Strict_Unknown),
            std::nullopt);
  // Dimensions count from 0: the first extent is 1 and the second is 3, so the answer is 1, and
  // the 4 behind it plays no part.
  EXPECT_EQ(Matlab_GetFirstNonSingleton(calc, f.value({iv(1), iv(3), iv(4)}), Strict_Unknown),
            std::optional<dim_t>(1));
  EXPECT_EQ(getSingleNonSingletonDim(calc, f.value({iv(1), iv(3)}), Strict_Unknown),
            std::optional<dim_t>(1));
  // Two extents differ from 1, so there is no single one. That certain "no" is -1 and must not be
  // confused with nullopt, which means undecided.
  EXPECT_EQ(getSingleNonSingletonDim(calc, f.value({iv(2), iv(3)}), Strict_Unknown),
            std::optional<dim_t>(-1));
  EXPECT_EQ(getSingleNonSingletonDim(calc, f.value({iv(1, 2), iv(3)}), Strict_Unknown),
            std::nullopt);
  // The same 1 or 2 x 3 value as above. Strict_Assume takes the doubtful extent as not 1, which
  // leaves two such dimensions and so -1.
  EXPECT_EQ(getSingleNonSingletonDim(calc, f.value({iv(1, 2), iv(3)}), Strict_Assume),
            std::optional<dim_t>(-1));
}

//------------------------------------------------------------ post-processing

namespace {

// A read of a 4 x 5 (or other) value with constant subscripts, post-processed.
void postRead(std::vector<double> subs, CSizeIntervalVec shape = {iv(4), iv(5)}) {
  SFixture f;
  vec idx;
  // 4294967297 is 2^32 + 1, whose low 32 bits are 1. It is built from a 64-bit integer so that it
  // arrives exactly, and it must not pass for a redundant trailing subscript of 1.
  for (double s : subs)
    idx.push_back(s == 4294967297.0 ? make_const(CPos(), int64_t(4294967297), Dbl) : num(s));
  auto acc =
      make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, f.value(shape), idx);
  f.size(acc);
  // The access is handed over as a plain node pointer, while acc still points at the same node.
  // The line printed below therefore shows what was changed in the access itself.
  std::shared_ptr<CNode> slot = acc;
  PostCalcSize(slot, f.F);
  std::cout << "subscripts " << acc->Access.size() << " size " << sizeOf(acc) << std::endl;
}

} // namespace

TEST(PostCalcSize, ReadAccessSubscriptCount) {
  testing::internal::CaptureStdout();
  // A third subscript of 1 on a 4 x 5 value selects nothing new and is dropped, leaving two.
  postRead({2, 3, 1});
  // Two subscripts on a 4 x 5 x 1 x 1 value are filled up to four, which is possible because the
  // dimensions not mentioned have extent 1.
  postRead({1, 2}, {iv(4), iv(5), iv(1), iv(1)});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "subscripts 2 size 1 x 1\nsubscripts 4 size 1 x 1\n");
  // A surplus subscript of 2 lies outside the implied extent 1, so it cannot be dropped.
  EXPECT_EXIT(postRead({2, 3, 2}), testing::ExitedWithCode(48),
              "E00048 Error: Array access must match the number of dimensions of the variable.");
  // The third extent is 6, so the missing subscript cannot be filled in. The note after the error
  // gives the extents of the value.
  EXPECT_EXIT(postRead({1, 2}, {iv(4), iv(5), iv(6)}), testing::ExitedWithCode(48),
              "E00048[^\\n]*\\n(.*\\n)*.*N00105 Note: Size of expression is 4 x 5 x 6\\.");
  EXPECT_EXIT(postRead({2, 3, 4294967297.0}), testing::ExitedWithCode(48), "E00048");
}

TEST(PostCalcSize, LogicalIndex) {
  SFixture f;
  auto mask = f.value({iv(1), iv(3)});
  // Only the reference is given the logical type and the variable behind it stays as var() made
  // it, so the check has to look at the type of the index expression.
  mask->getDT() = CDataType().set(CDataType::DataType_Bool, 8, true, false, -1);
  auto acc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess,
                                     f.value({iv(1), iv(3)}), vec{mask});
  std::shared_ptr<CNode> slot = acc;
  EXPECT_EXIT(PostCalcSize(slot, f.F), testing::ExitedWithCode(102), "E00102");
}

TEST(PostCalcSize, LinearAssignmentIntoAVectorBecomesSubscripted) {
  SFixture f;
  // The second member is the position at which the linear index must end up: 1, the column
  // subscript, for a row and 0, the row subscript, for a column.
  for (auto [shape, first] : {std::pair{CSizeIntervalVec{iv(1), iv(3)}, 1u},
                              std::pair{CSizeIntervalVec{iv(3), iv(1)}, 0u}}) {
    auto a = f.var(shape);
    auto use = make_node<CVariableRef>(CPos(), a, UseDef_Use);
    f.size(use);
    auto def = make_node<CVariableRef>(CPos(), a, UseDef_Def);
    // The definition does not go through size(), so its extents are filled in by hand before the
    // post-processing reads them.
    def->getSize().setConstNDim(2);
    def->getSize().setConstRangeDimension(shape);
    auto lv = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_LinearAccess, use, def,
                                            vec{num(5)});
    std::shared_ptr<CNode> slot = lv;
    PostCalcSize(slot, f.F);
    EXPECT_EQ(lv->Type, CArrayAccessBase::Type_SubscriptAccess);
    ASSERT_EQ(lv->Access.size(), 2u);
    // The other dimension is covered at full width, so x(5) on a row becomes x(:, 5). As first is
    // 0 or 1, 1 - first names the other one.
    EXPECT_TRUE(lv->FullWidthAccess[1 - first]);
    // The index 5 lies beyond the old extent 3 and is carried over unchanged.
    EXPECT_EQ(get_constant(lv->Access[first].ptr())->getDouble(), 5);
  }
}

namespace {

// A(subs) = B with A of 4 x 5 and B of the given extents.
void postAssign(std::vector<CSizeIntervalVec> subs, CSizeIntervalVec right) {
  SFixture f;
  auto a = f.var({iv(4), iv(5)});
  auto use = make_node<CVariableRef>(CPos(), a, UseDef_Use);
  f.size(use);
  vec idx;
  for (auto &s : subs)
    idx.push_back(f.value(s));
  auto lv = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_SubscriptAccess, use,
                                          make_node<CVariableRef>(CPos(), a, UseDef_Def), idx);
  auto as = make_node<CAssignExpression>(CPos(), lv, f.value(right));
  std::shared_ptr<CNode> slot = as;
  PostCalcSize(slot, f.F);
  std::cout << "left";
  for (auto d : as->LeftDims)
    std::cout << " " << d;
  std::cout << " right";
  for (auto d : as->RightDims)
    std::cout << " " << d;
  std::cout << " size " << sizeOf(as) << std::endl;
}

} // namespace

// Dimensions of extent 1 are left out on both sides and the rest are paired in order. Three rows
// of one column therefore accept a 1 x 3 value, with left dimension 0 running along right
// dimension 1. A scalar has no dimension to pair and fills the whole 3 x 3 target.
TEST(PostCalcSize, AssignmentPairing) {
  CSizeIntervalVec s1 = {iv(1), iv(1)}, row3 = {iv(1), iv(3)}, row2 = {iv(1), iv(2)};
  testing::internal::CaptureStdout();
  postAssign({s1, {iv(1), iv(5)}}, {iv(1), iv(5)});
  postAssign({row3, s1}, {iv(1), iv(3)});
  postAssign({row3, row3}, s1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "left 1 right 1 size 5 x 1\n"
                                                    "left 0 right 1 size 3 x 1\n"
                                                    "left 0 1 right size 3 x 3\n");
  // The left side is 3 x 2 and the right side 2 x 3. Both have two dimensions to pair, and the
  // first pair already fails with 3 against 2.
  EXPECT_EXIT(postAssign({row3, row2}, {iv(2), iv(3)}), testing::ExitedWithCode(61),
              "E00061 Error: Assign: Size of subscript 1 of the right expression and subscript 1 "
              "of the left expression do not match");
  // One dimension on the left meets two on the right, so no pairing exists. This is a different
  // error from a pair whose extents differ.
  EXPECT_EXIT(postAssign({row3, s1}, {iv(3), iv(3)}), testing::ExitedWithCode(62), "E00062");
}

TEST(PostCalcSize, UndecidableCasesWarnInPlace) {
  CSizeIntervalVec s1 = {iv(1), iv(1)};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // Both sides have 1 to 3 elements, so neither the dimensions to pair nor the equality of their
  // extents is certain. The in-place pass reports the doubts and goes on, where a definite
  // mismatch would end the compilation.
  postAssign({{iv(1), iv(1, 3)}, s1}, {iv(1), iv(1, 3)});
  // Takes the line printed by postAssign out of the test log and ends the capture. Its content
  // does not matter here.
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("W00058"), std::string::npos) << err;
  EXPECT_NE(err.find("subscript 1 of the left"), std::string::npos) << err;
  EXPECT_NE(err.find("W00059"), std::string::npos) << err;
  EXPECT_NE(err.find("W00060"), std::string::npos) << err;
}

namespace {

// Answers from the tree, but as the lattice does: no warnings, no guesses.
class CLatticeSize : public ICalcSize_InPlace {
public:
  using ICalcSize_InPlace::ICalcSize_InPlace;
  // The one difference from the in-place calculator, so any change in behaviour comes from this
  // answer.
  bool isSCC() override { return true; }
};

} // namespace

TEST(CalcSize, SingletonWarningsOnlyInPlace) {
  SFixture f;
  // Reads one element or up to three along the last dimension. If the last extent turns out to be
  // 1, the third dimension would fall away, so the rule keeps it and has a doubt to report.
  auto read = [&](bool lattice) {
    auto acc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess,
                                       f.value({iv(4), iv(5), iv(3)}),
                                       vec{num(1), num(1), f.value({iv(1), iv(1, 3)})});
    if (lattice) {
      CLatticeSize calc(f.F, acc, 0, std::cerr);
      CalcSize(acc, calc);
    } else {
      f.size(acc);
    }
    return sizeOf(acc);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(read(true), "1 x 1 x [1,3]");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Only one stderr capture can be active at a time in GoogleTest, so the first one has been ended
  // by the check above before this one starts.
  testing::internal::CaptureStderr();
  EXPECT_EQ(read(false), "1 x 1 x [1,3]");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("W00019 Warning: Array access: Cannot detect if dimension 3 is 1"),
            std::string::npos)
      << err;

  ICalcSize_InPlace calc(f.F, nullptr, 0, std::cerr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(getSingleNonSingletonDim(calc, f.value({iv(1, 2), iv(3)}), Strict_Warn),
            std::optional<dim_t>(-1));
  // The first extent may be 2, so dimension 0 is taken and the doubt reported. The result counts
  // dimensions from 0 and the message from 1.
  EXPECT_EQ(Matlab_GetFirstNonSingleton(calc, f.value({iv(1, 2), iv(1, 3)}), Strict_Warn),
            std::optional<dim_t>(0));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("W00087"), std::string::npos) << err;
  EXPECT_NE(err.find("W00094 Warning: Cannot detect if dimension 1 is singleton"),
            std::string::npos)
      << err;
}

namespace {

// A type of its own, so EXPECT_THROW matches an abandoned rule and no other exception.
struct SAbandon {};

// The lattice's side of the contract: an undecidable rule is abandoned, and
// a node may ask to be computed again at bottom.
class CLatticeProbe : public ICalcSize_InPlace {
public:
  int Recalc = 0;
  using ICalcSize_InPlace::ICalcSize_InPlace;
  bool isSCC() override { return true; }
  void SCCRecalcBottom() override { ++Recalc; }
  void RaiseError() override { throw SAbandon{}; }
  // A size not yet known abandons the rule.
  const CSize &getSize(plain_ptr<CExpression> e) override {
    // RaiseError leaves by an exception, so the base class is asked only for sizes that are known.
    if (!hasSize(e))
      RaiseError();
    return ICalcSize_InPlace::getSize(e);
  }
};

} // namespace

TEST(CalcSize, LatticeAbandonsUndecidableRulesAndAsksForBottomRecalc) {
  SFixture f;
  auto cv = make_node<CColonVector>(CPos(), num(1), num(4), num(1));
  CLatticeProbe c1(f.F, cv, 0, std::cerr);
  CalcSize(cv, c1);
  // The rule asks once to be computed again, even though its operands are constants and the size 1
  // x 4 is already exact.
  EXPECT_EQ(c1.Recalc, 1);
  EXPECT_EQ(sizeOf(cv), "1 x 4");

  // A linear read of a value with no size yet cannot be oriented.
  auto x = f.value({iv(1), iv(5)});
  // value() has just stored 1 x 5, so the size is set back to unknown. Without it the rule cannot
  // tell a row from a column or a matrix and has to give up.
  x->getSize().setType(CSize::SizeType_Unknown);
  auto acc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, x,
                                     vec{f.value({iv(1), iv(3)})});
  CLatticeProbe c2(f.F, acc, 0, std::cerr);
  EXPECT_THROW(CalcSize(acc, c2), SAbandon);
}
