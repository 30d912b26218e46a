// C text of the scalar operators: the three forms, casts, helper names,
// template stems and the helper templates of the installation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/Ops/MatrixOperators.h"

namespace fs = std::filesystem;
using namespace ScalarOperators;
using MatrixAST::CPos;

namespace {

CDataType type(uint32_t kind, int bits, bool isUnsigned = false, bool complex = false) {
  return CDataType().set(kind, bits, isUnsigned, complex, -1);
}
const CDataType D = type(CDataType::DataType_Float, 64);
const CDataType F = type(CDataType::DataType_Float, 32);
const CDataType I8 = type(CDataType::DataType_Int, 8);
const CDataType I32 = type(CDataType::DataType_Int, 32);
const CDataType CD = type(CDataType::DataType_Float, 64, false, true);

// The text of a token tree, without the blanks the C writer adds.
std::string text(const std::shared_ptr<SOutToken> &t) {
  if (t->isTerminal())
    return t->Str;
  std::string s = t->Str;
  for (auto &c : t->Child)
    s += text(c);
  return s;
}

std::shared_ptr<SOutToken> leaf(const std::string &s) {
  return std::make_shared<SOutToken>(s, Variable);
}

fs::path installedData() { return fs::path(ZQV_TEST_SOURCE_DIR).parent_path() / "data"; }

class ScalarOutput : public ::testing::Test {
protected:
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
  void SetUp() override {
    ASSERT_TRUE(Opt.OutLanguage->set("c99"));
    Ctx = std::make_unique<CCompileContext>(Opt, installedData());
  }
  std::string out(COp *op, const CDataType &r, const std::vector<CDataType> &types) {
    std::vector<std::shared_ptr<SOutToken>> args;
    for (size_t i = 0; i < types.size(); ++i)
      args.push_back(leaf(std::string(1, char('a' + i))));
    return text(op->COutput(*Ctx, r, types, args));
  }
};

using ScalarOutputDeathTest = ScalarOutput;

} // namespace

TEST_F(ScalarOutput, OperatorAndCallForms) {
  EXPECT_EQ(out(Add, D, {D, D}), "(a+b)");
  EXPECT_EQ(out(Negate, D, {D}), "(-a)");
  // An int8 result of two doubles: the sum, cast to int8.
  const std::string cast = out(Add, I8, {D, D});
  EXPECT_EQ(cast, "(int8_t)((a+b))");
  EXPECT_EQ(out(Sqrt, F, {F}), "sqrtf(a)");
  EXPECT_EQ(out(Sqrt, D, {D}), "sqrt(a)");
  EXPECT_EQ(out(CRem, D, {D, D}), "fmod(a,b)");
  EXPECT_EQ(out(CRem, F, {F, F}), "fmodf(a,b)");
  EXPECT_EQ(out(CRem, I32, {I32, I32}), "(a%b)");
  EXPECT_EQ(out(Rem, D, {D, D}), "fmod(a,b)");
  EXPECT_EQ(out(Rem, I32, {I32, I32}), "ZQV_rem_i32_i32_i32(a,b)");
  EXPECT_EQ(out(Real, D, {CD}), "a.r");
  EXPECT_EQ(out(Imag, D, {CD}), "a.i");
  EXPECT_EQ(out(Real, D, {D}), "a");
  EXPECT_EQ(out(Abs, D, {D}), "ZQV_abs_d64_d64(a)");
  EXPECT_EQ(out(Mod, D, {D, D}), "ZQV_mod_d64_d64_d64(a,b)");
  EXPECT_EQ(out(Complex, CD, {D, D}), "make_complex_double_t(a,b)");
  EXPECT_EQ(out(DivRound, D, {D, D}), "(a/b)");
  EXPECT_EQ(out(DivRound, I32, {I32, I32}), "ZQV_divround_i32_i32_i32(a,b)");
  // A type cast to an integer is a cast, never a helper.
  EXPECT_EQ(out(TypeCast, type(CDataType::DataType_Int, 16), {D}), "(int16_t)(a)");
  EXPECT_EQ(out(Add, CD, {CD, CD}), "ZQV_add_cd64_cd64_cd64(a,b)");
}

TEST_F(ScalarOutput, FixedPointGoesThroughTheFixedPointFunctions) {
  const CDataType X = CDataType().set(CDataType::DataType_Fixed, 16, false, false, 8);
  EXPECT_EQ(out(Floor, X, {X}), "(ac_fixed<16,8,1>)(ac_floor(a))");
  EXPECT_EQ(out(Negate, X, {X}), "(ac_fixed<16,8,1>)(-a)");
}

TEST_F(ScalarOutput, OpenCLHasNoFloatSuffix) {
  // Kernels are written in OpenCL; no option name selects it.
  Opt.OutLanguage->Lang = 7;
  ASSERT_STREQ(Opt.OutLanguage->getName(), "OpenCL");
  EXPECT_EQ(out(Sqrt, F, {F}), "sqrt(a)");
  EXPECT_EQ(out(CRem, F, {F, F}), "fmod(a,b)");
}

TEST_F(ScalarOutput, TemplateStemsAndKeywords) {
  EXPECT_EQ(Abs->GenerateFunctionFileName(D, {D}), "abs");
  EXPECT_EQ(Abs->GenerateFunctionFileName(D, {CD}), "abs_complex_rc");
  EXPECT_EQ(Add->GenerateFunctionFileName(CD, {CD, CD}), "add_complex");
  EXPECT_EQ(Complex->GenerateFunctionFileName(CD, {D, D}), "complex_complex_crr");
  EXPECT_EQ(Mod->GenerateFunctionFileName(I32, {I32, I32}), "mod_int");
  EXPECT_EQ(Mod->GenerateFunctionFileName(D, {D, D}), "mod");
  EXPECT_EQ(Rem->GenerateFunctionFileName(I32, {I32, I32}), "rem_int");
  EXPECT_EQ(DivRound->GenerateFunctionFileName(I32, {I32, I32}), "divround_int");
  EXPECT_EQ(ComplexReal->GenerateFunctionFileName(CD, {D}), "complexreal_complex_cr");

  // Exact names only: $out_type never disturbs $type and back.
  EXPECT_EQ(COp::ReplaceType(*Ctx, "$out_type|$in1_stype|$in2_ctype|$out_rtype|$type|${type}", CD,
                             {D, I32}),
            "complex_double_t|double|complex_int32_t|double|cd64_d64_i32|cd64_d64_i32");
  EXPECT_EQ(COp::ReplaceType(*Ctx, "[$out_fixprefix][$in1_floatsuffix][$out_floatsuffix]", F, {F}),
            "[][f][f]");
  EXPECT_EQ(Mod->GetFuncName(*Ctx, I8, {I8, D}), "ZQV_mod_i8_i8_d64");

  std::list<SGenerateFuncDep> deps;
  auto x = MatrixAST::make_node<MatrixAST::CVariable>(CPos(), "x");
  auto v = MatrixAST::make_node<MatrixAST::CVariableRef>(CPos(), x, MatrixAST::UseDef_Use);
  v->getDT() = I32;
  auto n = MatrixOperators::makeop_scalar_binary_noopt(CPos(), Rem, v, v);
  n->getDT() = I32;
  n->Op->COutput_ScalarOpDeps(n.get(), deps);
  ASSERT_EQ(deps.size(), 1u);
  EXPECT_EQ(deps.front().Op, Rem);
  EXPECT_EQ(deps.front().Result, I32);
  EXPECT_EQ(deps.front().Operands, (std::vector<CDataType>{I32, I32}));
  std::vector<std::shared_ptr<SOutToken>> ops = {leaf("p"), leaf("q")};
  EXPECT_EQ(text(n->Op->COutput(*Ctx, n.get(), ops)), "ZQV_rem_i32_i32_i32(p,q)");
}

TEST_F(ScalarOutput, NodeTexts) {
  auto x = MatrixAST::make_node<MatrixAST::CVariable>(CPos(), "x");
  auto v = [&] {
    auto r = MatrixAST::make_node<MatrixAST::CVariableRef>(CPos(), x, MatrixAST::UseDef_Use);
    r->getDT() = D;
    return r;
  };
  auto iif = MatrixOperators::makeop_scalar_inlineif(CPos(), v(), v(), v());
  std::vector<std::shared_ptr<SOutToken>> ops = {leaf("c"), leaf("a"), leaf("b")};
  EXPECT_EQ(text(iif->Op->COutput(*Ctx, iif.get(), ops)), "(c?a:b)");
  auto alt = MatrixOperators::makeop_scalar_alternativerange(CPos(), v(), v());
  std::vector<std::shared_ptr<SOutToken>> ops2 = {leaf("A"), leaf("B")};
  EXPECT_EQ(text(alt->Op->COutput(*Ctx, alt.get(), ops2)), "A/* AlternativeRange B*/");
  auto neg = MatrixOperators::makeop_scalar_unary_noopt(CPos(), Negate, v());
  neg->getDT() = D;
  std::vector<std::shared_ptr<SOutToken>> ops3 = {leaf("a")};
  EXPECT_EQ(text(neg->Op->COutput(*Ctx, neg.get(), ops3)), "(-a)");
}

TEST_F(ScalarOutputDeathTest, TemplateLookup) {
  // A template folder of the test's own: a source without a header.
  char tmpl[] = "/tmp/zqv_tpl_XXXXXX";
  fs::path base = mkdtemp(tmpl);
  fs::create_directories(base / "CodeGenData" / "OutputTemplate");
  std::ofstream(base / "CodeGenData" / "OutputTemplate" / "abs.c")
      << "$out_type ZQV_abs_$type($in1_type a);";
  CCompileContext ctx(Opt, base);
  std::ostringstream h, c;
  Abs->GenerateFunction(ctx, h, I32, {I32}, ECFileType(0));
  EXPECT_EQ(h.str(), "");
  Abs->GenerateFunction(ctx, c, I32, {I32}, ECFileType(1));
  EXPECT_EQ(c.str(), "int32_t ZQV_abs_i32_i32(int32_t a);");
  EXPECT_EXIT(Signum->GenerateFunction(ctx, c, D, {D}, ECFileType(1)), testing::ExitedWithCode(69),
              "signum.c: E00069 Error: Cannot open file");
  fs::remove_all(base);
}

namespace {

struct SHelperCase {
  COp *Op;
  CDataType Result;
  std::vector<CDataType> Operands;
};

} // namespace

// The installed templates, expanded for several types, compile as C99
// without a warning and compute what MATLAB computes.
TEST_F(ScalarOutput, InstalledTemplatesCompileAndRun) {
  const CDataType U8 = type(CDataType::DataType_Int, 8, true);
  const CDataType I64 = type(CDataType::DataType_Int, 64);
  const CDataType B = type(CDataType::DataType_Bool, 8, true);
  const std::vector<SHelperCase> cases = {
      {Abs, D, {D}},
      {Abs, I8, {I8}},
      {Abs, U8, {U8}},
      {Signum, D, {D}},
      {Signum, U8, {U8}},
      {Min, D, {D, D}},
      {Max, D, {D, D}},
      {Min, U8, {U8, U8}},
      {Max, I32, {I32, I32}},
      {Mod, D, {D, D}},
      {Mod, I8, {I8, I8}},
      {Mod, U8, {U8, U8}},
      {Rem, I32, {I32, I32}},
      {Rem, U8, {U8, U8}},
      {DivRound, I32, {I32, I32}},
      {DivRound, U8, {U8, U8}},
      {DivRound, I64, {I64, I64}},
      {LogicalAndStrict, B, {D, D}},
      {LogicalOrStrict, B, {I32, I32}},
      {BitShift, I32, {I32, I32}},
      {BitShift, U8, {U8, D}},
      {BitGet, D, {D, D}},
      {BitSet, U8, {U8, U8}},
      {BitClr, I32, {I32, I32}},
  };
  std::ostringstream src;
  src << "#include <math.h>\n#include <stdbool.h>\n#include <stdint.h>\n#include <stdio.h>\n";
  for (const SHelperCase &c : cases) {
    ASSERT_TRUE(c.Op->RequireFuncGeneration(c.Result, c.Operands)) << c.Op->Name;
    c.Op->GenerateFunction(*Ctx, src, c.Result, c.Operands, ECFileType(1));
    src << "\n";
  }
  auto call = [&](COp *op, const CDataType &r, const std::vector<CDataType> &t,
                  const std::vector<std::string> &args) {
    std::vector<std::shared_ptr<SOutToken>> tokens;
    for (auto &a : args)
      tokens.push_back(leaf(a));
    return text(op->COutput(*Ctx, r, t, tokens));
  };
  const CDataType &U8r = U8;
  src << "int main(void)\n{\n  double nan = 0.0 / 0.0;\n  printf(\"%g %d %d %d %g %g %g %d %d %g "
         "%d %d %d %d %d %d %d %d %d %d "
         "%d %d %d %lld %g %d %d %d %d %d\\n\",\n"
      << "    " << call(Abs, D, {D}, {"-2.5"}) << ",\n"
      << "    (int)" << call(Abs, I8, {I8}, {"(int8_t)-128"}) << ",\n"
      << "    (int)" << call(Abs, U8r, {U8}, {"(uint8_t)7"}) << ",\n"
      << "    (int)" << call(Signum, U8, {U8}, {"(uint8_t)0"}) << ",\n"
      << "    " << call(Signum, D, {D}, {"-3.0"}) << ",\n"
      << "    " << call(Min, D, {D, D}, {"nan", "1.0"}) << ",\n"
      << "    " << call(Max, D, {D, D}, {"2.0", "nan"}) << ",\n"
      << "    (int)" << call(Min, U8, {U8, U8}, {"(uint8_t)3", "(uint8_t)9"}) << ",\n"
      << "    (int)" << call(Max, I32, {I32, I32}, {"-4", "-9"}) << ",\n"
      << "    " << call(Mod, D, {D, D}, {"-7.0", "3.0"}) << ",\n"
      << "    (int)" << call(Mod, I8, {I8, I8}, {"(int8_t)-7", "(int8_t)3"}) << ",\n"
      << "    (int)" << call(Mod, I8, {I8, I8}, {"(int8_t)7", "(int8_t)0"}) << ",\n"
      << "    (int)" << call(Mod, U8, {U8, U8}, {"(uint8_t)7", "(uint8_t)3"}) << ",\n"
      << "    (int)" << call(Rem, I32, {I32, I32}, {"-7", "2"}) << ",\n"
      << "    (int)" << call(Rem, I32, {I32, I32}, {"5", "0"}) << ",\n"
      << "    (int)" << call(Rem, I32, {I32, I32}, {"INT32_MIN", "-1"}) << ",\n"
      << "    (int)" << call(DivRound, I32, {I32, I32}, {"7", "2"}) << ",\n"
      << "    (int)" << call(DivRound, I32, {I32, I32}, {"-7", "2"}) << ",\n"
      << "    (int)" << call(DivRound, I32, {I32, I32}, {"5", "0"}) << ",\n"
      << "    (int)" << call(DivRound, I32, {I32, I32}, {"-5", "0"}) << ",\n"
      << "    (int)" << call(DivRound, U8, {U8, U8}, {"(uint8_t)5", "(uint8_t)0"}) << ",\n"
      << "    (int)" << call(DivRound, I32, {I32, I32}, {"INT32_MIN", "-1"}) << ",\n"
      << "    (int)" << call(DivRound, I32, {I32, I32}, {"7", "3"}) << ",\n"
      << "    (long long)" << call(DivRound, I64, {I64, I64}, {"INT64_MAX", "2"}) << ",\n"
      << "    " << call(BitGet, D, {D, D}, {"5.0", "3.0"}) << ",\n"
      << "    (int)" << call(BitShift, I32, {I32, I32}, {"1", "4"}) << ",\n"
      << "    (int)" << call(BitShift, U8, {U8, D}, {"(uint8_t)16", "-2.0"}) << ",\n"
      << "    (int)" << call(LogicalAndStrict, B, {D, D}, {"2.0", "nan"}) << ",\n"
      << "    (int)" << call(BitClr, I32, {I32, I32}, {"7", "1"}) << ",\n"
      << "    (int)" << call(Mod, U8, {U8, U8}, {"(uint8_t)7", "(uint8_t)255"})
      << ");\n  return 0;\n}\n";

  char tmpl[] = "/tmp/zqv_cc_XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "helpers.c") << src.str();
  const std::string cmd = "gcc -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused "
                          "-o " +
                          (dir / "helpers").string() + " " + (dir / "helpers.c").string() +
                          " -lm 2> " + (dir / "log").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0) << src.str() << std::ifstream(dir / "log").rdbuf();
  const std::string run = (dir / "helpers").string() + " > " + (dir / "out").string();
  ASSERT_EQ(std::system(run.c_str()), 0);
  std::stringstream got;
  got << std::ifstream(dir / "out").rdbuf();
  // As Octave gives them: abs saturates, NaN is ignored by min and max,
  // mod takes the divisor's sign, integer division rounds and saturates.
  EXPECT_EQ(got.str(), "2.5 127 7 0 -1 1 2 3 -4 2 2 7 1 -1 0 0 4 -4 2147483647 -2147483648 255 "
                       "2147483647 2 4611686018427387904 1 16 4 1 6 7\n");
  fs::remove_all(dir);
}
