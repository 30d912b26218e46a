// What the constants, bit functions and data-type conversions build.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "CodeGen/Builtins/FuncConstruct.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace {

struct ConstCalls : BuiltinTest {
  std::shared_ptr<CExpression> var(const std::string &name = "x") {
    Vars.push_back(make_node<CVariable>(CPos(), name));
    auto r = make_node<CVariableRef>(pos(), Vars.back(), UseDef_Use);
    r->getDT() = CDataType::makeDouble();
    r->getSize().setConstDimension(1, 3);
    return r;
  }
  static std::shared_ptr<CExpression> num(double v) { return make_constdbl(pos(), v); }
  static std::shared_ptr<CExpression> text(const std::string &s) {
    const CDataType chr = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
    std::vector<std::shared_ptr<CExpression>> chars;
    for (char c : s)
      chars.push_back(make_node<CConstantChar>(c));
    return make_node<CMatrixData>(pos(), chars, chr);
  }
  // The target type of a cast node.
  CDataType castType(std::shared_ptr<CExpression> e) {
    auto t = MatrixOperators::isop_typecast(e.get());
    EXPECT_TRUE(t) << (e ? e->getClassName() : "null");
    if (t) {
      EXPECT_EQ(t->second, SO::CastRound_Default);
    }
    return t ? t->first : CDataType();
  }
};

TEST_F(ConstCalls, NamedConstants) {
  struct {
    ELanguage lang;
    const char *name;
    double value;
  } rows[] = {{Language_Matlab, "pi", M_PI},
              {Language_Scilab, "%pi", M_PI},
              {Language_Matlab, "eps", std::ldexp(1.0, -52)},
              {Language_Scilab, "%eps", 2.220446049250313e-16},
              {Language_Scilab, "%e", M_E},
              {Language_Scilab, "%inf", INFINITY}};
  for (auto &r : rows) {
    auto c = get_constant(call(r.lang, r.name, {}));
    ASSERT_TRUE(c) << r.name;
    EXPECT_EQ(c->getDouble(), r.value) << r.name;
  }
  EXPECT_TRUE(std::isnan(get_constant(call(Language_Scilab, "%nan", {}))->getDouble()));
  for (const char *t : {"%t", "%T", "%f", "%F"}) {
    auto c = get_constant(call(Language_Scilab, t, {}));
    ASSERT_TRUE(c) << t;
    EXPECT_EQ(c->getDT().Type, uint32_t(CDataType::DataType_Bool)) << t;
    EXPECT_EQ(c->getBool(), t[1] == 't' || t[1] == 'T') << t;
  }
  for (auto [lang, name] : {std::pair{Language_Matlab, "i"}, std::pair{Language_Matlab, "j"},
                            std::pair{Language_Scilab, "%i"}}) {
    auto m = std::dynamic_pointer_cast<CMatrix>(call(lang, name, {}));
    ASSERT_TRUE(m) << name;
    auto z = std::dynamic_pointer_cast<CComplexConstant>(m->Data.ptr());
    ASSERT_TRUE(z) << name << " " << m->Data->getClassName();
    EXPECT_EQ(z->getDoubleComplex(), std::complex<double>(0, 1)) << name;
    EXPECT_EQ(z->getDT().Bits, 64);
  }
  // The MATLAB names take no arguments; Scilab has only the "%" names.
  EXPECT_EXIT(call(Language_Matlab, "pi", {num(1)}), ::testing::ExitedWithCode(6),
              "function pi: Function with 1 parameters not supported");
  for (const char *n : {"true", "inf", "nan", "pi"})
    EXPECT_EQ(call(Language_Scilab, n, {}), nullptr) << n;
}

TEST_F(ConstCalls, FillConstants) {
  struct {
    const char *name;
    bool logical;
    double value;
  } rows[] = {{"true", true, 1},        {"false", true, 0},  {"inf", false, INFINITY},
              {"Inf", false, INFINITY}, {"nan", false, NAN}, {"NaN", false, NAN}};
  for (auto &r : rows) {
    // Without dimensions still a construction node, with no operands.
    auto bare = op(call(Language_Matlab, r.name, {}));
    ASSERT_TRUE(bare) << r.name;
    EXPECT_TRUE(std::dynamic_pointer_cast<CFunc_MatrixConstruct>(bare->Op)) << r.name;
    EXPECT_TRUE(bare->Child.empty());
    auto n = op(call(Language_Matlab, r.name, {num(2), num(3)}));
    ASSERT_EQ(n->Child.size(), 2u);
    ASSERT_EQ(n->OpParam.size(), 1u);
    auto fill = get_constant(n->OpParam[0].ptr());
    ASSERT_TRUE(fill) << r.name;
    EXPECT_EQ(fill->getDT().Type,
              uint32_t(r.logical ? CDataType::DataType_Bool : CDataType::DataType_Float));
    if (std::isnan(r.value)) {
      EXPECT_TRUE(std::isnan(fill->getDouble())) << r.name;
    } else {
      EXPECT_EQ(fill->getDouble(), r.value) << r.name;
    }
  }
}

TEST_F(ConstCalls, BitPositionsCountFromOne) {
  for (auto [name, op] : {std::pair{"bitand", SO::BitAnd}, std::pair{"bitor", SO::BitOr},
                          std::pair{"bitxor", SO::BitXor}, std::pair{"bitshift", SO::BitShift}})
    EXPECT_EQ(MatrixOperators::isop_comp_binary(call(Language_Scilab, name, {var(), var()})), op)
        << name;
  EXPECT_EQ(MatrixOperators::isop_comp_unary(call(Language_Matlab, "bitcmp", {var()})), SO::BitNeg);

  // The position becomes n - 1, the operators' count from 0.
  auto position = [](const std::shared_ptr<COperator> &n) {
    EXPECT_EQ(MatrixOperators::isop_comp_binary(n->Child[1].get()), SO::Sub);
    auto sub = std::static_pointer_cast<COperator>(n->Child[1].ptr());
    EXPECT_EQ(get_constant(sub->Child[1].ptr())->getDouble(), 1);
    return sub->Child[0].get();
  };
  auto x = var(), n = var("n");
  auto get = op(call(Language_Matlab, "bitget", {x, n}));
  EXPECT_EQ(MatrixOperators::isop_comp_binary(get.get()), SO::BitGet);
  EXPECT_EQ(get->Child[0].get(), x.get());
  EXPECT_EQ(position(get), n.get());
  EXPECT_EQ(get->Pos.End.Col, pos().End.Col);

  EXPECT_EQ(MatrixOperators::isop_comp_binary(call(Language_Matlab, "bitset", {var(), num(1)})),
            SO::BitSet);
  EXPECT_EQ(
      MatrixOperators::isop_comp_binary(call(Language_Matlab, "bitset", {var(), num(1), num(1)})),
      SO::BitSet);
  // The third argument decides only; it is no operand.
  auto clr = op(call(Language_Scilab, "bitset", {var(), num(1), num(0)}));
  EXPECT_EQ(MatrixOperators::isop_comp_binary(clr.get()), SO::BitClr);
  EXPECT_EQ(clr->Child.size(), 2u);
  EXPECT_EXIT(call(Language_Matlab, "bitset", {var(), num(1), var("v")}),
              ::testing::ExitedWithCode(27),
              "bitset function: Expecting parameter 3 to be constant");
}

TEST_F(ConstCalls, Conversions) {
  struct {
    const char *name;
    uint32_t kind;
    int32_t bits;
    bool isUnsigned;
  } rows[] = {{"logical", CDataType::DataType_Bool, 0, false},
              {"double", CDataType::DataType_Float, 64, false},
              {"single", CDataType::DataType_Float, 32, false},
              {"char", CDataType::DataType_Char, -1, false},
              {"int8", CDataType::DataType_Int, 8, false},
              {"uint8", CDataType::DataType_Int, 8, true},
              {"int16", CDataType::DataType_Int, 16, false},
              {"uint16", CDataType::DataType_Int, 16, true},
              {"int32", CDataType::DataType_Int, 32, false},
              {"uint32", CDataType::DataType_Int, 32, true},
              {"int64", CDataType::DataType_Int, 64, false},
              {"uint64", CDataType::DataType_Int, 64, true}};
  for (auto &r : rows) {
    CDataType t = castType(call(Language_Matlab, r.name, {var()}));
    EXPECT_EQ(t.Type, r.kind) << r.name;
    EXPECT_EQ(t.Bits, r.bits) << r.name;
    EXPECT_EQ(t.Unsigned, r.isUnsigned) << r.name;
    EXPECT_FALSE(t.Complex) << r.name;
  }
  EXPECT_EQ(castType(call(Language_Scilab, "uint16", {var()})).Bits, 16);
  EXPECT_EQ(call(Language_Scilab, "char", {var()}), nullptr);

  // Complex parts.
  for (auto [name, op] :
       std::initializer_list<std::pair<const char *, SO::CUnaryOp *>>{{"conj", SO::Conj},
                                                                      {"real", SO::Real},
                                                                      {"imag", SO::Imag},
                                                                      {"complex", SO::ComplexReal}})
    EXPECT_EQ(MatrixOperators::isop_comp_unary(call(Language_Matlab, name, {var()})), op) << name;
  EXPECT_EQ(MatrixOperators::isop_comp_binary(call(Language_Scilab, "complex", {var(), var()})),
            SO::Complex);
}

TEST_F(ConstCalls, FixedPoint) {
  CDataType s16 = castType(call(Language_Matlab, "fi", {var(), num(1), num(16), num(12)}));
  EXPECT_EQ(s16.Type, uint32_t(CDataType::DataType_Fixed));
  EXPECT_EQ(s16.Bits, 16);
  EXPECT_FALSE(s16.Unsigned);
  EXPECT_EQ(s16.FracBits, 12);
  CDataType u8 = castType(call(Language_Scilab, "fi", {var(), num(0), num(8), num(0)}));
  EXPECT_EQ(u8.Bits, 8);
  EXPECT_TRUE(u8.Unsigned);
  EXPECT_EQ(u8.FracBits, 0);

  for (size_t k = 1; k <= 3; ++k) {
    std::vector<std::shared_ptr<CExpression>> args{var(), num(1), num(16), num(12)};
    args[k] = var("v");
    EXPECT_EXIT(call(Language_Matlab, "fi", args), ::testing::ExitedWithCode(27),
                "fi function: Expecting parameter " + std::to_string(k + 1) + " to be constant");
  }
  // No word of less than one bit; the fixed-point library never sees one.
  for (double wl : {0.0, -3.0, double(NAN)})
    EXPECT_EXIT(call(Language_Matlab, "fi", {var(), num(1), num(wl), num(0)}),
                ::testing::ExitedWithCode(28), "fi function: Invalid parameter 3")
        << wl;
  EXPECT_EXIT(call(Language_Matlab, "fi", {var(), num(1), num(16), num(1e300)}),
              ::testing::ExitedWithCode(28), "fi function: Invalid parameter 4");
}

TEST_F(ConstCalls, StructLiterals) {
  auto empty = std::dynamic_pointer_cast<CStructData>(call(Language_Matlab, "struct", {}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Data.empty());

  auto one = num(1), two = num(2), three = num(3);
  auto s = std::dynamic_pointer_cast<CStructData>(
      call(Language_Scilab, "struct", {text("a"), one, text("b"), three, text("a"), two}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Pos.Begin.Col, pos().Begin.Col);
  ASSERT_EQ(s->Data.size(), 2u);
  // The first value of a repeated name is kept.
  EXPECT_EQ(s->Data.at("a").get(), one.get());
  EXPECT_EQ(s->Data.at("b").get(), three.get());

  EXPECT_EXIT(call(Language_Matlab, "struct", {text("a")}), ::testing::ExitedWithCode(6),
              "function struct: Function with 1 parameters not supported");
  EXPECT_EXIT(call(Language_Matlab, "struct", {text("a"), one, two, three}),
              ::testing::ExitedWithCode(42),
              "struct function: Expecting parameter 3 to be a string");
}

TEST_F(ConstCalls, CastByNameOrPrototype) {
  auto x = var(), y = var("y");
  auto like = op(call(Language_Matlab, "cast", {x, text("like"), y}));
  ASSERT_EQ(like->Child.size(), 2u);
  EXPECT_EQ(like->Child[0].get(), x.get());
  EXPECT_EQ(like->Child[1].get(), y.get());
  EXPECT_EXIT(call(Language_Matlab, "cast", {x, text("Like"), y}), ::testing::ExitedWithCode(28),
              "cast function: Invalid parameter 2");
  EXPECT_EXIT(call(Language_Matlab, "cast", {x, num(1), y}), ::testing::ExitedWithCode(28),
              "cast function: Invalid parameter 2");

  // The class name becomes an operand that stands for a value of the class.
  auto name = text("int8");
  auto named = op(call(Language_Scilab, "cast", {x, name}));
  ASSERT_EQ(named->Child.size(), 2u);
  auto cls = std::dynamic_pointer_cast<COperator>(named->Child[1].ptr());
  ASSERT_TRUE(cls);
  auto c = std::dynamic_pointer_cast<CFunc_ClassName>(cls->Op);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->FuncName, "cast");
  EXPECT_EQ(c->ParamIndex, 1);
  EXPECT_EQ(cls->Name, "func_cast.classname");
  ASSERT_EQ(cls->Child.size(), 1u);
  EXPECT_EQ(cls->Child[0].get(), name.get());
}

} // namespace
