// Casts: construction, the range rule, the rewrites in their order, the
// conversion to another operand's type and the C text.
#include "CodeGen/Ops/tests/OpTestUtil.h"

#include <filesystem>

#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

using Cast = OpFixture;
using CastDeathTest = OpFixture;

std::shared_ptr<COperator> cast(exp_ptr a, const CDataType &dt,
                                SO::ECastRound r = SO::CastRound_Default) {
  return makeop_typecast(a, dt, r);
}

const COpTypeCast *castOp(const exp_ptr &e) {
  auto n = std::dynamic_pointer_cast<COperator>(e);
  return n ? dynamic_cast<const COpTypeCast *>(n->Op.get()) : nullptr;
}

} // namespace

TEST_F(Cast, NameTypeAndComplexWrapper) {
  auto n = cast(var(D), I16, SO::CastRound_Trunc);
  EXPECT_EQ(n->Name, I16.formatShow(CDataType::ShowOpt_Debug) + "<trunc>");
  EXPECT_EQ(n->getDT(), I16);
  // An operand that turns out complex makes the result complex.
  std::vector<CDataType> types{CD};
  EXPECT_TRUE(n->Op->CalcDataType(types, n.get(), Language_Matlab).isComplex());
  // A real value cast to complex double: complexreal(double(x)).
  auto r = makeop_typecast(var(I32), CD, SO::CastRound_Default);
  EXPECT_EQ(isop_scalar_unary(r.get()), SO::ComplexReal);
  auto inner = isop_typecast(r->Child[0].get());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->first, D);
  EXPECT_EQ(isop_comp_unary(makeop_typecast(var(I32, 2, 2), CD, SO::CastRound_Default).get()),
            SO::ComplexReal);
  // The special constant takes the target type first.
  auto mx = make_node<CSpecialConstant>(1, D);
  cast(mx, I16);
  EXPECT_EQ(mx->getDT(), I16);
}

TEST_F(CastDeathTest, RealCastOfComplexIsRefused) {
  EXPECT_DEATH(cast(var(CD), D), "Cannot remove complexity");
}

TEST_F(Cast, RangeRoundsOrTruncatesAndFitsTheTarget) {
  auto x = var(D, -1, 1, 0.4, 7.6);
  auto rm = range(cast(x, I32), Language_Matlab);
  EXPECT_EQ(rm.Lower, 0);
  EXPECT_EQ(rm.Upper, 8);
  auto rt = range(cast(x, I32, SO::CastRound_Trunc), Language_Matlab);
  EXPECT_EQ(rt.Lower, 0);
  EXPECT_EQ(rt.Upper, 7);
  EXPECT_TRUE(rt.isDividable(1.0));
  // A float target keeps the range.
  EXPECT_EQ(range(cast(x, type(CDataType::DataType_Float, 32))).Upper, 7.6);
  // MATLAB saturates, Scilab wraps: a range leaving int8 is the whole of
  // int8 there.
  auto big = var(D, -1, 1, 100, 300);
  auto sat = range(cast(big, I8), Language_Matlab);
  EXPECT_EQ(sat.Lower, 100);
  EXPECT_EQ(sat.Upper, 127);
  auto wrap = range(cast(big, I8), Language_Scilab);
  EXPECT_EQ(wrap.Lower, -128);
  EXPECT_EQ(wrap.Upper, 127);
}

TEST_F(Cast, ConstantsFoldPerLanguage) {
  struct {
    ELanguage lang;
    SO::ECastRound round;
    double expect;
  } cases[] = {{Language_Matlab, SO::CastRound_Default, 3},
               {Language_Scilab, SO::CastRound_Default, 2},
               {Language_Matlab, SO::CastRound_Trunc, 2},
               {Language_Scilab, SO::CastRound_Round, 3}};
  for (auto &c : cases) {
    exp_ptr r = propagate(cast(num(2.5), I16, c.round), c.lang);
    EXPECT_EQ(value(r), c.expect) << int(c.lang) << " " << int(c.round);
    EXPECT_EQ(r->getDT(), I16);
  }
  // M1: saturating in MATLAB, wrapping in Scilab.
  EXPECT_EQ(value(propagate(cast(num(300), U8), Language_Matlab)), 255);
  EXPECT_EQ(value(propagate(cast(num(300), U8), Language_Scilab)), 44);
}

TEST_F(Cast, RulesInOrder) {
  // 1. Same type.
  auto x = var(I32);
  EXPECT_EQ(propagate(cast(x, I32)), x);
  EXPECT_EQ(makeop_typecast_opt(x, I32, Language_Matlab, SO::CastRound_Default), x);
  // 2. Integral operand: the mode becomes "any", the name stays.
  auto k = var(D, -1, 1, 0, 100, true);
  auto n = cast(k, I8);
  std::string name = n->Name;
  EXPECT_EQ(propagate(n), n);
  EXPECT_EQ(castOp(n)->CastRound, SO::CastRound_Any);
  EXPECT_EQ(n->Op->Name(), name);
  // 3. Into a 1 x 1 wrapper.
  auto w = wrap(var(D));
  auto rw = std::dynamic_pointer_cast<CMatrix>(propagate(cast(w, I32)));
  ASSERT_TRUE(rw);
  EXPECT_TRUE(castOp(rw->Data.ptr()));
  EXPECT_EQ(rw->getSize().getConstDimension(), (CSizeConstVec{1, 1}));
  // 4. A real constant folds (above); one without a representation stays.
  // 5. A complex constant folds part by part.
  auto zc = make_node<CComplexConstant>(CPos(), std::dynamic_pointer_cast<CConstantReal>(num(1.5)),
                                        std::dynamic_pointer_cast<CConstantReal>(num(-2.5)));
  zc->getDT() = CD;
  auto rz = std::dynamic_pointer_cast<CComplexConstant>(
      propagate(cast(zc, type(CDataType::DataType_Int, 16, false, true))));
  ASSERT_TRUE(rz);
  EXPECT_EQ(rz->Real->getDouble(), 2);
  EXPECT_EQ(rz->Imag->getDouble(), -3);
  // 7. Into the bounds of an index interval.
  auto iv = make_node<CAllInterval>(CPos(), num(1), num(7));
  auto riv = std::dynamic_pointer_cast<CAllInterval>(propagate(cast(iv, I32)));
  ASSERT_TRUE(riv);
  EXPECT_EQ(riv->getDT(), I32);
  EXPECT_EQ(riv->Start->getDT(), I32);
  // 8. Into every element of a literal.
  auto md = row({1.4, 2.6});
  auto rmd = propagate(cast(md, I16));
  EXPECT_EQ(values(rmd), (std::vector<double>{1, 3}));
  EXPECT_EQ(rmd->getDT(), I16);
  // 9. A range whose values fit, only with a function.
  auto cv = make_node<CColonVector>(CPos(), num(1), num(9), num(2));
  cv->getDT() = D;
  cv->getVR().setInterval(1, 9);
  cv->getVR().setModulo(1);
  auto cn = cast(cv, I32);
  EXPECT_EQ(propagate(cn), cn); // the mode rule applies first
  EXPECT_EQ(castOp(cn)->CastRound, SO::CastRound_Any);
  EXPECT_EQ(propagate(cn), cn);
  auto f = make_node<CFunction>(CPos::create("f.m"));
  auto rcv = std::dynamic_pointer_cast<CColonVector>(propagate(cn, Language_Matlab, f));
  ASSERT_TRUE(rcv);
  EXPECT_EQ(rcv->Start->getDT(), I32);
  EXPECT_EQ(rcv->Stop->getDT(), I32);
  // 10. Anything else stays.
  auto y = var(D, 2, 2);
  auto ny = cast(y, I32);
  EXPECT_EQ(propagate(ny), ny);
  EXPECT_EQ(ny->Child[0].ptr(), y);
}

TEST_F(Cast, IntegerSumsDistributeOnlyWhenRoundingDoes) {
  auto sum = [&](exp_ptr a, exp_ptr b, SO::CBinaryOp *op, double lo, double hi) {
    auto s = makeop_scalar_binary_noopt(CPos(), op, a, b);
    s->getDT() = D;
    s->getVR().setInterval(lo, hi);
    return s;
  };
  // k + y with k integral distributes when k + y and y lie on one side of 0.
  auto a = var(D, -1, 1, 2, 2, true), b = var(D, -1, 1, 1.5, 1.5);
  exp_ptr r = propagate(cast(sum(a, b, SO::Add, 3.5, 3.5), I32));
  ASSERT_EQ(isop_scalar_binary(r.get()), SO::Add);
  EXPECT_EQ(r->getDT(), I32);
  EXPECT_TRUE(isop_typecast(std::static_pointer_cast<COperator>(r)->Child[0].get()));
  // int32(2 + -1.5) is 1, int32(2) + int32(-1.5) would be 0.
  auto b2 = var(D, -1, 1, -1.5, -1.5);
  auto n = cast(sum(a, b2, SO::Add, 0.5, 0.5), I32);
  EXPECT_EQ(propagate(n), n);
  // Truncation never distributes; nor a sum of two fractions.
  auto nt = cast(sum(a, b, SO::Add, 3.5, 3.5), I32, SO::CastRound_Trunc);
  EXPECT_EQ(propagate(nt), nt);
  auto nf = cast(sum(b, var(D, -1, 1, 0.5, 0.5), SO::Add, 2, 2), I32);
  EXPECT_EQ(propagate(nf), nf);
  // Unsigned targets need non-negative operands.
  auto nu = cast(sum(a, b, SO::Sub, 0.5, 0.5), U8);
  auto nneg = cast(sum(var(D, -1, 1, -3, 3, true), b, SO::Add, -1.5, 4.5), U8);
  EXPECT_EQ(propagate(nneg), nneg);
  // 2 - 1.5 = 0.5 and -1.5 lie on different sides: not distributed.
  EXPECT_EQ(propagate(nu), nu);
  // int8(100 + 100) saturates once; an int8 sum of the terms would be an
  // integer addition past the type's limit.
  auto h = var(D, -1, 1, 100, 100, true);
  auto over = cast(sum(h, var(D, -1, 1, 100, 100, true), SO::Add, 200, 200), I8);
  EXPECT_EQ(propagate(over), over);
}

TEST_F(Cast, CastOfCastDropsOnlyALosslessInnerCast) {
  auto nested = [&](const CDataType &inner, const CDataType &outer, double lo, double hi,
                    const CDataType &xt = D) {
    auto x = var(xt, -1, 1, lo, hi, true);
    auto in = cast(x, inner);
    auto out = cast(in, outer);
    // The first round only marks the integral operand.
    EXPECT_EQ(propagate(out), out);
    EXPECT_EQ(castOp(out)->CastRound, SO::CastRound_Any);
    return std::make_pair(x, out);
  };
  // int16 saturates 40000: both casts stay.
  auto [x1, n1] = nested(I16, I32, 0, 40000);
  EXPECT_EQ(propagate(n1), n1);
  EXPECT_TRUE(isop_typecast(n1->Child[0].get()));
  // uint16 clips negative values: both stay.
  auto [x2, n2] = nested(U16, I32, -5, 5);
  EXPECT_EQ(propagate(n2), n2);
  EXPECT_TRUE(isop_typecast(n2->Child[0].get()));
  // A range that fits the inner type: it goes.
  auto [x3, n3] = nested(I16, I32, 0, 100);
  propagate(n3);
  EXPECT_EQ(n3->Child[0].ptr(), x3);
  // An int8 value always fits int16.
  auto [x4, n4] = nested(I16, I32, 1, 0, I8);
  propagate(n4);
  EXPECT_EQ(n4->Child[0].ptr(), x4);
}

TEST_F(Cast, CastLikeWaitsForItsModel) {
  auto x = var(D);
  auto model = make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "m"), UseDef_Use);
  auto n = makeop_typecastlike(CPos(), x, model);
  EXPECT_EQ(n->Name, "CastLike");
  EXPECT_TRUE(n->Op->ConstPropagation_IgnoreChild(1));
  EXPECT_FALSE(n->Op->ConstPropagation_IgnoreChild(0));
  EXPECT_FALSE(n->getDT().isDefined());
  EXPECT_EQ(propagate(n), n);
  EXPECT_EQ(n->Child.size(), 2u);
  // The type calculation settles it: the node becomes a plain cast of x.
  model->getDT() = I16;
  n->getDT() = n->Op->CalcDataType(n.get(), Language_Matlab);
  EXPECT_EQ(n->getDT(), I16);
  EXPECT_EQ(propagate(n), n);
  ASSERT_EQ(n->Child.size(), 1u);
  EXPECT_EQ(n->Child[0].ptr(), x);
  auto c = isop_typecast(n.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, I16);
  EXPECT_EQ(c->second, SO::CastRound_Default);
}

TEST_F(Cast, LoweringCastsOneElement) {
  auto a = var(D, 3, 4);
  auto n = cast(a, I32);
  CFakeLoopify cb;
  exp_ptr slot = n;
  exp_list idx{make_constsize(CPos(), 1), make_constsize(CPos(), 2)};
  n->Op->Loopify(slot, n, idx, nullptr, cb);
  EXPECT_EQ(slot, n);
  EXPECT_TRUE(n->getSize().isScalar());
  ASSERT_EQ(cb.Asked.size(), 1u);
  EXPECT_EQ(cb.Asked[0].second, (std::vector<int64_t>{1, 2}));
  exp_ptr s = n->Op->LoopifySize(slot, n, 1, cb);
  EXPECT_EQ(value(s), 1); // the operand is now the element
  EXPECT_EQ(n->Op->LoopifyExpComplexityOp(n.get()), 0u);
}

namespace {

std::string text(const std::shared_ptr<SOutToken> &t) {
  if (t->isTerminal())
    return t->Str;
  std::string s = t->Str;
  for (auto &c : t->Child)
    s += text(c);
  return s;
}

class CastOutput : public OpFixture {
protected:
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
  void SetUp() override {
    ASSERT_TRUE(Opt.OutLanguage->set("c99"));
    Ctx = std::make_unique<CCompileContext>(
        Opt, std::filesystem::path(ZQV_TEST_SOURCE_DIR).parent_path() / "data");
  }
  // The C text of the cast inside a function of the language.
  std::string out(std::shared_ptr<COperator> n, ELanguage lang) {
    auto f = make_node<CFunction>(CPos::create("f.m"));
    f->Language = lang;
    f->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), n, false));
    std::vector<std::shared_ptr<SOutToken>> ops{std::make_shared<SOutToken>("x", Variable)};
    return text(n->Op->COutput(*Ctx, n.get(), ops));
  }
};

} // namespace

TEST_F(CastOutput, FloatToIntegerUsesTheCheckedConversionUnlessTheRangeFits) {
  // No known range: saturating (MATLAB) or wrapping (Scilab) conversion.
  EXPECT_EQ(out(cast(var(D), I32), Language_Matlab), "ZQV_sat_i32_d64(x)");
  EXPECT_EQ(out(cast(var(D), I32), Language_Scilab), "ZQV_wrap_i32_d64(x)");
  // Truncating in MATLAB: truncate first, then saturate.
  EXPECT_NE(out(cast(var(D), I32, SO::CastRound_Trunc), Language_Matlab).find("ZQV_sat_i32_d64("),
            std::string::npos);
  // A range that fits: the plain cast, after rounding in MATLAB.
  std::string m = out(cast(var(D, -1, 1, 0, 100), I32), Language_Matlab);
  EXPECT_EQ(m.find("ZQV_"), std::string::npos);
  EXPECT_NE(m.find("round"), std::string::npos);
  std::string s = out(cast(var(D, -1, 1, 0, 100), I32), Language_Scilab);
  EXPECT_EQ(s.find("round"), std::string::npos);
  EXPECT_NE(s.find("int32_t"), std::string::npos);
  // Same type: the operand's text.
  auto same = makeop_typecast(var(I32), I32, SO::CastRound_Default);
  EXPECT_EQ(out(same, Language_Matlab), "x");
  std::list<SO::SGenerateFuncDep> deps;
  same->Op->COutput_ScalarOpDeps(same.get(), deps);
  ASSERT_EQ(deps.size(), 1u);
}

// C keeps the low bits of a narrowed integer: an int32 value that may leave
// int8 saturates (MATLAB) or wraps through the header (Scilab); one whose
// range fits, and any widening, is a plain cast.
TEST_F(CastOutput, IntegerNarrowingSaturatesUnlessTheRangeFits) {
  EXPECT_EQ(out(cast(var(I32), I8), Language_Matlab), "ZQV_sat_i8_i32(x)");
  EXPECT_EQ(out(cast(var(I32, -1, 1, -300, 300, true), I8), Language_Scilab), "ZQV_wrap_i8_i32(x)");
  EXPECT_EQ(out(cast(var(I32), U8), Language_Matlab), "ZQV_sat_u8_i32(x)");
  EXPECT_EQ(out(cast(var(I32, -1, 1, -100, 100, true), I8), Language_Matlab).find("ZQV_"),
            std::string::npos);
  EXPECT_EQ(out(cast(var(I8), I32), Language_Matlab).find("ZQV_"), std::string::npos);
}

// A cast to a real type whose operand turns out complex keeps the value
// complex: the call names the complex-to-complex helper, the one the
// node's dependency asks the C output to write.
TEST_F(CastOutput, ComplexOperandCallsTheHelperItsDependencyNames) {
  const CDataType F = type(CDataType::DataType_Float, 32);
  auto n = cast(var(D), F);
  n->Child[0]->getDT() = CD;
  std::vector<CDataType> types{CD};
  n->getDT() = n->Op->CalcDataType(types, n.get(), Language_Matlab);
  std::list<SO::SGenerateFuncDep> deps;
  n->Op->COutput_ScalarOpDeps(n.get(), deps);
  ASSERT_EQ(deps.size(), 1u);
  const std::string name =
      SO::TypeCast->GetFuncName(*Ctx, deps.front().Result, deps.front().Operands);
  EXPECT_EQ(out(n, Language_Matlab), name + "(x)");
  EXPECT_EQ(name, "ZQV_typecast_cs32_cd64");
  // To double: the complex double operand as it is.
  auto same = cast(var(D), D);
  same->Child[0]->getDT() = CD;
  EXPECT_EQ(out(same, Language_Matlab), "x");
}
