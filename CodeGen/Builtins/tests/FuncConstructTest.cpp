// The rules of the reduction built-ins along a dimension: result type and
// size, the dimension they pick, and their replacement by the reduction
// operators.
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <initializer_list>
#include <tuple>
#include <sstream>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Builtins/FuncConstruct.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
const CDataType Single = CDataType().set(CDataType::DataType_Float, 32, false, false, -1);
const CDataType I8 = CDataType().set(CDataType::DataType_Int, 8, false, false, -1);

CSizeInterval iv(int64_t lo, int64_t up) {
  CSizeInterval i;
  i.set(lo, up);
  return i;
}

struct ReduceDim : BuiltinTest {
  std::ostringstream Out;
  // A variable of the given extents; no extents: its size is not known.
  std::shared_ptr<CExpression> var(CSizeIntervalVec size, CDataType dt = D) {
    Vars.push_back(make_node<CVariable>(CPos(), "x"));
    auto r = make_node<CVariableRef>(pos(), Vars.back(), UseDef_Use);
    r->getDT() = dt;
    if (!size.empty())
      r->getSize().setConstRangeDimension(size);
    return r;
  }
  std::shared_ptr<CExpression> var(CSizeConstVec size, CDataType dt = D) {
    CSizeIntervalVec v;
    for (int64_t n : size)
      v.push_back(iv(n, n));
    return var(v, dt);
  }
  // The built-in's operator node, typed as the data-type phase would.
  template <class T = CFunc_ReduceDim>
  std::shared_ptr<COperator> call(ELanguage lang, const std::string &name,
                                  std::vector<std::shared_ptr<CExpression>> args) {
    std::vector<std::shared_ptr<CParameterExpression>> params;
    for (auto &a : args)
      params.push_back(make_node<CParameterExpression>(a->Pos, a, InOut_In));
    auto e = Reg->GetBuiltinFunc(lang, make_constdbl(pos(), 0.0), name, params, 1);
    auto n = std::dynamic_pointer_cast<COperator>(e);
    EXPECT_TRUE(n && std::dynamic_pointer_cast<T>(n->Op)) << name;
    CalcFormat::ICalcDataType_InPlace_Copy calc(nullptr, n, 0, Out);
    n->getDT() = n->Op->CalcDataType(n.get(), calc);
    return n;
  }
  std::vector<int64_t> sizeOf(const std::shared_ptr<COperator> &n) {
    CalcFormat::ICalcSize_InPlace calc(nullptr, n, 0, Out);
    n->Op->CalcSize(n.get(), calc);
    auto c = n->getSize().getConstDimension();
    return std::vector<int64_t>(c.begin(), c.end());
  }
  static std::shared_ptr<CExpression> num(double v) {
    auto c = make_constdbl(pos(), v);
    c->getDT() = D;
    auto m = make_node<CMatrix>(c);
    m->getDT() = D;
    m->getSize().setType(CSize::SizeType_Scalar);
    return m;
  }
  // A character row, as an option word arrives.
  static std::shared_ptr<CExpression> str(const std::string &s) {
    const CDataType chr = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
    std::vector<std::shared_ptr<CExpression>> chars;
    for (char c : s)
      chars.push_back(make_node<CConstantChar>(c));
    return make_node<CMatrixData>(CPos(), chars, chr);
  }
};

// The result's kind, width and complexity.
std::string typeOf(const CDataType &t) {
  return std::to_string(t.Type) + "/" + std::to_string(t.Bits) + (t.Complex ? "c" : "");
}

TEST_F(ReduceDim, ResultType) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  struct {
    ELanguage lang;
    const char *name;
    CDataType operand;
    bool native;
    CDataType want;
  } cases[] = {
      // A MATLAB sum or product is double unless asked for the native type.
      {M, "sum", I8, false, D},
      {M, "sum", I8, true, I8},
      {M, "prod", I8, false, D},
      {M, "sum", Single, false, Single},
      // Scilab keeps the reduction's type.
      {S, "sum", I8, false, I8},
      {M, "max", I8, false, I8},
      {M, "min", Single, false, Single},
  };
  for (auto &c : cases) {
    std::vector<std::shared_ptr<CExpression>> args = {var(CSizeConstVec{2, 3}, c.operand)};
    if (c.native)
      args.push_back(str("native"));
    auto n = call(c.lang, c.name, args);
    EXPECT_EQ(typeOf(n->getDT()), typeOf(c.want)) << c.name << " " << typeOf(c.operand);
  }
  // all and any give one truth value per column.
  auto a = call(M, "all", {var(CSizeConstVec{2, 3})});
  EXPECT_EQ(a->getDT().Type, uint32_t(CDataType::DataType_Bool));
}

// The dimension of the reduction, the operator it becomes and its size.
TEST_F(ReduceDim, DimensionAndReplacement) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  struct {
    ELanguage lang;
    const char *name;
    CSizeConstVec operand;
    double dim; // 0: no dimension argument
    int want;   // the reduced dimension, -1 over all elements
    std::vector<int64_t> size;
  } cases[] = {
      {M, "sum", {1, 5}, 0, 1, {1, 1}},
      {M, "sum", {5, 1}, 0, 0, {1, 1}},
      {M, "sum", {3, 4}, 0, 0, {1, 4}},
      {M, "sum", {3, 4}, 2, 1, {3, 1}},
      {M, "prod", {3, 4, 2}, 3, 2, {3, 4}},
      // A 1 x 1 operand is reduced along its last dimension.
      {M, "max", {1, 1}, 0, 1, {1, 1}},
      {M, "any", {2, 1, 3}, 0, 0, {1, 1, 3}},
      // A 0 x 0 operand sums, multiplies and tests whole to one value; its
      // extremes are empty, and a dimension argument keeps the size rule.
      {M, "sum", {0, 0}, 0, -1, {1, 1}},
      {M, "prod", {0, 0}, 0, -1, {1, 1}},
      {M, "all", {0, 0}, 0, -1, {1, 1}},
      {M, "any", {0, 0}, 0, -1, {1, 1}},
      {M, "max", {0, 0}, 0, 0, {0, 0}},
      {M, "sum", {0, 0}, 2, 1, {0, 1}},
      {M, "sum", {0, 3}, 0, 0, {1, 3}},
      {M, "min", {0, 3}, 0, 0, {0, 3}},
      // Scilab without a dimension reduces over all elements.
      {S, "sum", {3, 4}, 0, -1, {1, 1}},
      {S, "prod", {3, 4}, 2, 1, {3, 1}},
  };
  for (auto &c : cases) {
    std::vector<std::shared_ptr<CExpression>> args = {var(c.operand)};
    if (c.dim)
      args.push_back(make_node<CMatrix>(make_constdbl(pos(), c.dim)));
    auto n = call(c.lang, c.name, args);
    std::string what = std::string(c.name) + " of " + std::to_string(c.operand.size()) +
                       " dims, dim " + std::to_string(c.dim);
    EXPECT_EQ(sizeOf(n), c.size) << what;

    MatrixOperators::exp_ptr slot = n;
    SConstPropagationOptions options(c.lang);
    ASSERT_TRUE(n->Op->ConstPropagation(slot, n, options)) << what;
    auto r = std::dynamic_pointer_cast<COperator>(slot);
    ASSERT_TRUE(r) << what;
    EXPECT_EQ(r->Pos.Begin, n->Pos.Begin);
    EXPECT_EQ(r->Child.size(), 1u) << what;
    if (c.want < 0) {
      EXPECT_TRUE(std::dynamic_pointer_cast<MatrixOperators::COpReduce>(r->Op)) << what;
      continue;
    }
    auto op = std::dynamic_pointer_cast<MatrixOperators::COpReduce1Dim>(r->Op);
    ASSERT_TRUE(op) << what;
    EXPECT_EQ(op->Dim, c.want) << what;
    EXPECT_EQ(op->ScalarOp, std::static_pointer_cast<CFunc_ReduceDim>(n->Op)->Op);
  }
}

// The operand of a double sum of integers is converted first, so the sum
// is accumulated in double.
TEST_F(ReduceDim, OperandConvertedToTheResultType) {
  auto x = var(CSizeConstVec{1, 4}, I8);
  auto n = call(Language_Matlab, "sum", {x});
  MatrixOperators::exp_ptr slot = n;
  ASSERT_TRUE(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)));
  auto r = std::static_pointer_cast<COperator>(slot);
  EXPECT_NE(r->Child[0].get(), x.get());
  EXPECT_EQ(typeOf(r->Child[0]->getDT()), typeOf(D));
  // In the native type the operand stays itself.
  auto m = call(Language_Matlab, "max", {x});
  slot = m;
  ASSERT_TRUE(m->Op->ConstPropagation(slot, m, SConstPropagationOptions(Language_Matlab)));
  EXPECT_EQ(std::static_pointer_cast<COperator>(slot)->Child[0].get(), x.get());
}

// What each reduction becomes: logical ones compare their operand with 0
// (MATLAB's any of a floating operand its magnitude, which NaN fails),
// floating min and max start from NaN, MATLAB integer sums run in double
// and convert once, and a dimension beyond the operand's leaves it as it is.
TEST_F(ReduceDim, ReplacementForm) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  auto replaced = [](const std::shared_ptr<COperator> &n, ELanguage lang) {
    MatrixOperators::exp_ptr slot = n;
    EXPECT_TRUE(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(lang)));
    return slot;
  };
  using Bin = ScalarOperators::CBinaryOp;
  for (auto [lang, name, op, type, test] :
       std::initializer_list<std::tuple<ELanguage, const char *, Bin *, CDataType, Bin *>>{
           {M, "any", ScalarOperators::LogicalOrStrict, D, ScalarOperators::Greater},
           {M, "any", ScalarOperators::LogicalOrStrict, I8, ScalarOperators::NotEqual},
           {M, "all", ScalarOperators::LogicalAndStrict, D, ScalarOperators::NotEqual},
           {S, "and", ScalarOperators::LogicalAndStrict, D, ScalarOperators::NotEqual},
           {S, "or", ScalarOperators::LogicalOrStrict, D, ScalarOperators::NotEqual}}) {
    auto r = std::dynamic_pointer_cast<COperator>(
        replaced(call(lang, name, {var(CSizeConstVec{3, 4}, type)}), lang));
    ASSERT_TRUE(r) << name;
    // Scilab reduces over all elements.
    if (lang == S)
      EXPECT_EQ(std::dynamic_pointer_cast<MatrixOperators::COpReduce>(r->Op)->ScalarOp, op);
    else
      EXPECT_EQ(std::dynamic_pointer_cast<MatrixOperators::COpReduce1Dim>(r->Op)->ScalarOp, op);
    auto cmp = std::dynamic_pointer_cast<COperator>(r->Child[0].ptr());
    ASSERT_TRUE(cmp) << name;
    EXPECT_EQ(cmp->Op->Name(), "Comp(" + test->Name + ")") << name;
  }

  auto start = [&](CDataType dt) {
    auto r = std::static_pointer_cast<COperator>(
        replaced(call(M, "max", {var(CSizeConstVec{3, 4}, dt)}), M));
    return std::static_pointer_cast<MatrixOperators::COpReduce1Dim>(r->Op)->InitVal;
  };
  auto nan = get_constant(start(D));
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->getDouble()));
  EXPECT_TRUE(std::dynamic_pointer_cast<CSpecialConstant>(start(I8)));

  auto native = replaced(call(M, "sum", {var(CSizeConstVec{1, 4}, I8), str("native")}), M);
  auto cast = MatrixOperators::isop_typecast(native.get());
  ASSERT_TRUE(cast);
  EXPECT_EQ(typeOf(cast->first), typeOf(I8));
  auto inner = std::static_pointer_cast<COperator>(
      std::static_pointer_cast<COperator>(native)->Child[0].ptr());
  EXPECT_EQ(typeOf(inner->Child[0]->getDT()), typeOf(D));

  auto x = var(CSizeConstVec{3, 4});
  EXPECT_EQ(replaced(call(M, "sum", {x, num(3)}), M), x);
}

// What is not certain waits for the end of the size phase, which decides,
// assuming where it must, or stops with a diagnostic.
TEST_F(ReduceDim, UndecidedUntilTheEndOfTheSizePhase) {
  auto x = var(CSizeIntervalVec{iv(1, 5), iv(3, 3)});
  auto n = call(Language_Matlab, "sum", {x});
  MatrixOperators::exp_ptr slot = n;
  EXPECT_FALSE(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)));
  EXPECT_EQ(slot, n);
  n->Op->PostCalcSize(nullptr, slot, n.get());
  auto op = std::dynamic_pointer_cast<MatrixOperators::COpReduce1Dim>(
      std::static_pointer_cast<COperator>(slot)->Op);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->Dim, 0);

  // A dimension argument that is no constant.
  auto d = var(CSizeConstVec{1, 1});
  auto k = call(Language_Matlab, "sum", {var(CSizeConstVec{3, 4}), d});
  slot = k;
  EXPECT_FALSE(k->Op->ConstPropagation(slot, k, SConstPropagationOptions(Language_Matlab)));
  EXPECT_EXIT(k->Op->PostCalcSize(nullptr, slot, k.get()), ::testing::ExitedWithCode(27),
              "sum function: Expecting parameter 2 to be constant");
}

TEST_F(ReduceDim, Diagnostics) {
  // Without a known size there is no first non-singleton dimension.
  auto n = call(Language_Matlab, "prod", {var(CSizeIntervalVec{})});
  MatrixOperators::exp_ptr slot = n;
  EXPECT_EXIT(n->Op->PostCalcSize(nullptr, slot, n.get()), ::testing::ExitedWithCode(12),
              "Cannot detect first non-singleton dimension");
  // A dimension is a whole number from 1 to 128; a constant that is not
  // one is reported as soon as it is seen.
  for (double bad : {0.0, 1.5, -2.0, 129.0, std::nan("")}) {
    auto k = call(Language_Matlab, "sum",
                  {var(CSizeConstVec{3, 4}), make_node<CMatrix>(make_constdbl(pos(), bad))});
    slot = k;
    EXPECT_EXIT(k->Op->ConstPropagation(slot, k, SConstPropagationOptions(Language_Matlab)),
                ::testing::ExitedWithCode(28), "sum function: Invalid parameter 2")
        << bad;
    EXPECT_EXIT(k->Op->PostCalcSize(nullptr, slot, k.get()), ::testing::ExitedWithCode(28),
                "sum function: Invalid parameter 2")
        << bad;
  }
  // 128 is the last dimension there is.
  auto last = call(Language_Matlab, "sum",
                   {var(CSizeConstVec{3, 4}), make_node<CMatrix>(make_constdbl(pos(), 128))});
  slot = last;
  EXPECT_TRUE(last->Op->ConstPropagation(slot, last, SConstPropagationOptions(Language_Matlab)));
}

// ---- Matrix construction ----

using Construct = ReduceDim;

TEST_F(Construct, SizeFromTheArguments) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  struct {
    ELanguage lang;
    std::vector<std::shared_ptr<CExpression>> args;
    std::vector<int64_t> size;
  } cases[] = {
      {M, {}, {1, 1}},
      // One scalar is a square, a row of extents the whole shape.
      {M, {num(3)}, {3, 3}},
      {M, {num(2), num(3)}, {2, 3}},
      {M, {num(2), num(3), num(4)}, {2, 3, 4}},
      {M,
       {make_node<CMatrixData>(CPos(), std::vector<std::shared_ptr<CExpression>>{num(2), num(5)},
                               D)},
       {2, 5}},
      // A negative count is an empty extent.
      {M, {num(-1)}, {0, 0}},
      {M, {num(2), num(-3)}, {2, 0}},
      // Scilab takes a matrix argument's shape.
      {S, {var(CSizeConstVec{2, 4})}, {2, 4}},
      {S, {num(2), num(3)}, {2, 3}},
  };
  for (auto &c : cases) {
    auto n = call<CFunc_MatrixConstruct>(c.lang, "zeros", c.args);
    auto m = call<CFunc_MatrixConstruct>(c.lang, "ones", c.args);
    EXPECT_EQ(sizeOf(n), c.size) << c.args.size() << " arguments";
    EXPECT_EQ(sizeOf(m), c.size) << c.args.size() << " arguments";
  }
}

TEST_F(Construct, ClassNameAndPrototype) {
  // A trailing class name is no extent: it converts the fill value.
  auto n = call<CFunc_MatrixConstruct>(Language_Matlab, "zeros", {num(2), num(3), str("int8")});
  EXPECT_EQ(n->Child.size(), 2u);
  EXPECT_EQ(typeOf(n->getDT()), typeOf(I8));
  EXPECT_EQ(sizeOf(n), (std::vector<int64_t>{2, 3}));
  auto p = var(CSizeConstVec{1, 1}, Single);
  auto l = call<CFunc_MatrixConstruct>(Language_Matlab, "ones", {num(2), str("like"), p});
  EXPECT_EQ(l->Child.size(), 1u);
  EXPECT_EQ(sizeOf(l), (std::vector<int64_t>{2, 2}));
  // Without one the fill value is double.
  EXPECT_EQ(typeOf(call<CFunc_MatrixConstruct>(Language_Matlab, "ones", {num(2)})->getDT()),
            typeOf(D));
  // A class name that names no type is reported for its own parameter.
  EXPECT_EXIT(call<CFunc_MatrixConstruct>(Language_Matlab, "zeros", {num(2), str("bogus")}),
              ::testing::ExitedWithCode(70),
              "zeros function: Expecting parameter 2 to be a data type string");
  // Scilab knows neither form.
  auto s = call<CFunc_MatrixConstruct>(Language_Scilab, "zeros", {num(2), str("int8")});
  EXPECT_EQ(s->Child.size(), 2u);
}

TEST_F(Construct, ConstantSizeFoldsIntoTheFillValue) {
  auto n = call<CFunc_MatrixConstruct>(Language_Matlab, "ones", {num(2), num(3)});
  sizeOf(n);
  MatrixOperators::exp_ptr slot = n;
  ASSERT_TRUE(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)));
  auto m = std::dynamic_pointer_cast<CMatrix>(slot);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->getSize().getConstDimension(), (CSizeConstVec{2, 3}));
  auto one = get_constant(m->Data.ptr());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->getDouble(), 1.0);
  // A size known only at run time stays.
  auto k =
      call<CFunc_MatrixConstruct>(Language_Matlab, "zeros", {var(CSizeConstVec{1, 1}), num(3)});
  sizeOf(k);
  slot = k;
  EXPECT_FALSE(k->Op->ConstPropagation(slot, k, SConstPropagationOptions(Language_Matlab)));
}

} // namespace
