// C text of the scalar operators: the three forms, casts, helper names,
// template stems and the helper templates of the installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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

// Builds a scalar type without a fixed-point position: the last argument is -1 here, where the
// fixed-point test passes 8. Signedness and complexity default to signed and real, so unsigned and
// complex types have to be asked for.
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
  // A terminal token gives back its own string, which ends the recursion.
  if (t->isTerminal())
    return t->Str;
  // An inner token's own string comes before the text of its children, and the children follow in
  // order. Nothing is put between the pieces, so the expected strings hold no blanks except those
  // that lie inside a token.
  std::string s = t->Str;
  for (auto &c : t->Child)
    s += text(c);
  return s;
}

// Stands for an operand that is already C text. The string is carried through as it is, so a test
// may pass a whole expression such as "(int8_t)-128" as well as a name.
std::shared_ptr<SOutToken> leaf(const std::string &s) {
  return std::make_shared<SOutToken>(s, Variable);
}

// The data folder lies beside the folder of the tests. ZQV_TEST_SOURCE_DIR must come without a
// trailing slash, because parent_path() would then strip just the slash and the result would be a
// data folder inside the tests. The tests that run a compiler reach CodeGenLib through the parent
// of this path.
fs::path installedData() { return fs::path(ZQV_TEST_SOURCE_DIR).parent_path() / "data"; }

class ScalarOutput : public ::testing::Test {
protected:
  // Declared before Ctx, which is built from it, so that it is also destroyed after it. The
  // context sees later changes to the language held here: the OpenCL test switches it after SetUp
  // and expects other text.
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
  void SetUp() override {
    // The language is set before the context is built. If it is refused, the assertion leaves
    // SetUp and gtest does not run the test body, so no test goes on with a null Ctx.
    ASSERT_TRUE(Opt.OutLanguage->set("c99"));
    Ctx = std::make_unique<CCompileContext>(Opt, installedData());
  }
  // Gives the C text of one operator for a result type and operand types. The operands are named
  // a, b and so on by position, so the expected strings also show that operand order is kept.
  std::string out(COp *op, const CDataType &r, const std::vector<CDataType> &types) {
    std::vector<std::shared_ptr<SOutToken>> args;
    for (size_t i = 0; i < types.size(); ++i)
      args.push_back(leaf(std::string(1, char('a' + i))));
    return text(op->COutput(*Ctx, r, types, args));
  }
};

using ScalarOutputDeathTest = ScalarOutput;

} // namespace

// Shows what decides between an infix operator, a C library call and a ZQV_ helper: the operator
// together with its types. Rem on doubles is fmod, but on int32 it is a helper, while CRem on
// int32 is the bare % of C.
TEST_F(ScalarOutput, OperatorAndCallForms) {
  EXPECT_EQ(out(Add, D, {D, D}), "(a+b)");
  EXPECT_EQ(out(Negate, D, {D}), "(-a)");
  // An int8 result of two doubles: the sum, cast to int8.
  const std::string cast = out(Add, I8, {D, D});
  // The inner parentheses belong to the sum and the outer ones to the cast, so the addition is
  // done in double and just its result is narrowed.
  EXPECT_EQ(cast, "(int8_t)((a+b))");
  // The suffix f follows the type: single precision calls sqrtf and double calls sqrt, so a float
  // is not computed in double.
  EXPECT_EQ(out(Sqrt, F, {F}), "sqrtf(a)");
  EXPECT_EQ(out(Sqrt, D, {D}), "sqrt(a)");
  EXPECT_EQ(out(CRem, D, {D, D}), "fmod(a,b)");
  EXPECT_EQ(out(CRem, F, {F, F}), "fmodf(a,b)");
  EXPECT_EQ(out(CRem, I32, {I32, I32}), "(a%b)");
  EXPECT_EQ(out(Rem, D, {D, D}), "fmod(a,b)");
  // No fmod of a complex structure: a helper, which no template defines.
  EXPECT_EQ(out(Rem, CD, {CD, CD}), "ZQV_rem_cd64_cd64_cd64(a,b)");
  // A bare % will not do here. In C a zero divisor and INT32_MIN % -1 are undefined, while the
  // helper returns 0 for both, as the run test further down expects.
  EXPECT_EQ(out(Rem, I32, {I32, I32}), "ZQV_rem_i32_i32_i32(a,b)");
  // The parts of a complex value are read as members, without a call. On a real operand Real is
  // the identity and leaves the operand's text alone.
  EXPECT_EQ(out(Real, D, {CD}), "a.r");
  EXPECT_EQ(out(Imag, D, {CD}), "a.i");
  EXPECT_EQ(out(Real, D, {D}), "a");
  EXPECT_EQ(out(Abs, D, {D}), "ZQV_abs_d64_d64(a)");
  EXPECT_EQ(out(Mod, D, {D, D}), "ZQV_mod_d64_d64_d64(a,b)");
  EXPECT_EQ(out(Complex, CD, {D, D}), "make_complex_double_t(a,b)");
  EXPECT_EQ(out(DivRound, D, {D, D}), "(a/b)");
  // C integer division truncates, so 7/2 would be 3 where the helper gives 4. Division of doubles
  // needs no rounding and stays an operator.
  EXPECT_EQ(out(DivRound, I32, {I32, I32}), "ZQV_divround_i32_i32_i32(a,b)");
  // A type cast to an integer is a cast, never a helper.
  EXPECT_EQ(out(TypeCast, type(CDataType::DataType_Int, 16), {D}), "(int16_t)(a)");
  EXPECT_EQ(out(Add, CD, {CD, CD}), "ZQV_add_cd64_cd64_cd64(a,b)");
}

TEST_F(ScalarOutput, FixedPointGoesThroughTheFixedPointFunctions) {
  // A signed 16-bit fixed-point type, written as ac_fixed<16,8,1> in C. Both results below are
  // cast back to it, since operations on ac_fixed such as unary minus give a wider type than their
  // operand.
  const CDataType X = CDataType().set(CDataType::DataType_Fixed, 16, false, false, 8);
  EXPECT_EQ(out(Floor, X, {X}), "(ac_fixed<16,8,1>)(ac_floor(a))");
  EXPECT_EQ(out(Negate, X, {X}), "(ac_fixed<16,8,1>)(-a)");
}

TEST_F(ScalarOutput, OpenCLHasNoFloatSuffix) {
  // Kernels are written in OpenCL; no option name selects it.
  Opt.OutLanguage->Lang = 7;
  // The language was chosen by number, so this check of its name stops the test if the number
  // comes to mean another language. Otherwise the two expectations below would judge the wrong
  // output.
  ASSERT_STREQ(Opt.OutLanguage->getName(), "OpenCL");
  // OpenCL's built-in functions are overloaded on the argument type, so the same name serves float
  // and double, and sqrtf does not exist there.
  EXPECT_EQ(out(Sqrt, F, {F}), "sqrt(a)");
  EXPECT_EQ(out(CRem, F, {F, F}), "fmod(a,b)");
}

// A stem is the operator's name plus a suffix chosen from the types. Integer mod, rem and divround
// add _int. Complex types add _complex, and when real and complex are mixed, one letter for the
// result and one for each operand: abs from complex to double is abs_complex_rc, with r for the
// result and c for the operand.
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
  // The prefix for fixed point expands to nothing for a float, and the suffix to f. A template can
  // therefore write both marks unconditionally and still give sqrtf for single precision.
  EXPECT_EQ(COp::ReplaceType(*Ctx, "[$out_fixprefix][$in1_floatsuffix][$out_floatsuffix]", F, {F}),
            "[][f][f]");
  // A helper name lists the result type first, then the operand types. Mixed operands get a name
  // of their own, so this helper can stand beside ZQV_mod_i8_i8_i8 in one C file.
  EXPECT_EQ(Mod->GetFuncName(*Ctx, I8, {I8, D}), "ZQV_mod_i8_i8_d64");

  // From here on the types come from a syntax tree node and not from arguments. The node's type
  // and those of its operands are set by hand, because COutput and COutput_ScalarOpDeps read them
  // from the tree.
  std::list<SGenerateFuncDep> deps;
  auto x = MatrixAST::make_node<MatrixAST::CVariable>(CPos(), "x");
  auto v = MatrixAST::make_node<MatrixAST::CVariableRef>(CPos(), x, MatrixAST::UseDef_Use);
  v->getDT() = I32;
  auto n = MatrixOperators::makeop_scalar_binary_noopt(CPos(), Rem, v, v);
  n->getDT() = I32;
  n->Op->COutput_ScalarOpDeps(n.get(), deps);
  // One rem node asks for exactly one helper, described by operator, result type and operand
  // types. Those are the values GenerateFunction needs later to write the helper that the call
  // text names.
  ASSERT_EQ(deps.size(), 1u);
  EXPECT_EQ(deps.front().Op, Rem);
  EXPECT_EQ(deps.front().Result, I32);
  EXPECT_EQ(deps.front().Operands, (std::vector<CDataType>{I32, I32}));
  std::vector<std::shared_ptr<SOutToken>> ops = {leaf("p"), leaf("q")};
  // The node form gives the same helper name as the form with explicit types, so the call in the
  // text and the helper requested through deps fit together.
  EXPECT_EQ(text(n->Op->COutput(*Ctx, n.get(), ops)), "ZQV_rem_i32_i32_i32(p,q)");
}

TEST_F(ScalarOutput, NodeTexts) {
  auto x = MatrixAST::make_node<MatrixAST::CVariable>(CPos(), "x");
  // Makes a new reference node on each call, all to the same variable x and of type double, so
  // that no node is used as two operands of a tree.
  auto v = [&] {
    auto r = MatrixAST::make_node<MatrixAST::CVariableRef>(CPos(), x, MatrixAST::UseDef_Use);
    r->getDT() = D;
    return r;
  };
  auto iif = MatrixOperators::makeop_scalar_inlineif(CPos(), v(), v(), v());
  std::vector<std::shared_ptr<SOutToken>> ops = {leaf("c"), leaf("a"), leaf("b")};
  // The operand tokens are given as condition, value if true, value if false, and come out in that
  // order. Their names differ from the tree's x, which shows that the text is taken from the
  // tokens.
  EXPECT_EQ(text(iif->Op->COutput(*Ctx, iif.get(), ops)), "(c?a:b)");
  auto alt = MatrixOperators::makeop_scalar_alternativerange(CPos(), v(), v());
  std::vector<std::shared_ptr<SOutToken>> ops2 = {leaf("A"), leaf("B")};
  // The second range ends up inside a C comment, so a compiler sees just A. B is kept for the
  // reader of the generated code.
  EXPECT_EQ(text(alt->Op->COutput(*Ctx, alt.get(), ops2)), "A/* AlternativeRange B*/");
  auto neg = MatrixOperators::makeop_scalar_unary_noopt(CPos(), Negate, v());
  neg->getDT() = D;
  std::vector<std::shared_ptr<SOutToken>> ops3 = {leaf("a")};
  EXPECT_EQ(text(neg->Op->COutput(*Ctx, neg.get(), ops3)), "(-a)");
}

TEST_F(ScalarOutputDeathTest, TemplateLookup) {
  // A template folder of the test's own: a source without a header.
  char tmpl[] = "/tmp/zqv_tpl_XXXXXX";
  // mkdtemp overwrites the X characters in place, which is why the pattern is a writable array and
  // not a pointer to a literal. The folder name is unique, so tests running side by side do not
  // share files.
  fs::path base = mkdtemp(tmpl);
  fs::create_directories(base / "CodeGenData" / "OutputTemplate");
  // The stream is a temporary and closes at the end of the statement. The template is therefore
  // fully written before the context looks for it.
  std::ofstream(base / "CodeGenData" / "OutputTemplate" / "abs.c")
      << "$out_type ZQV_abs_$type($in1_type a);";
  CCompileContext ctx(Opt, base);
  std::ostringstream h, c;
  // File type 0 asks for the header template and 1 for the source. A missing header writes nothing
  // and the program goes on, whereas a missing source, as for Signum below, ends it with exit code
  // 69.
  Abs->GenerateFunction(ctx, h, I32, {I32}, ECFileType(0));
  EXPECT_EQ(h.str(), "");
  Abs->GenerateFunction(ctx, c, I32, {I32}, ECFileType(1));
  EXPECT_EQ(c.str(), "int32_t ZQV_abs_i32_i32(int32_t a);");
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
  // The last argument is a regular expression matched against what the child wrote to stderr.
  EXPECT_EXIT(Signum->GenerateFunction(ctx, c, D, {D}, ECFileType(1)), testing::ExitedWithCode(69),
              "signum.c: E00069 Error: Cannot open file");
  fs::remove_all(base);
}

namespace {

// One helper to be written out: the operator with the types that select its template and name.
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
  // Each combination stands here once, since a repeated one would define the same C function
  // twice. A helper called in the generated main must be in this list, or the build fails on an
  // undeclared function.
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
  src << "#include <stdbool.h>\n#include <stdio.h>\n#include \"zqv_codegen.h\"\n";
  for (const SHelperCase &c : cases) {
    // Makes sure the operator really uses a helper for these types. If it came out as a plain C
    // operator instead, the run below would not test the template.
    ASSERT_TRUE(c.Op->RequireFuncGeneration(c.Result, c.Operands)) << c.Op->Name;
    c.Op->GenerateFunction(*Ctx, src, c.Result, c.Operands, ECFileType(1));
    src << "\n";
  }
  // Returns the C text of a call with literal arguments. It goes through COutput, so the name in
  // the call and the name in the expanded template come from separate paths and have to agree for
  // the program to link.
  auto call = [&](COp *op, const CDataType &r, const std::vector<CDataType> &t,
                  const std::vector<std::string> &args) {
    std::vector<std::shared_ptr<SOutToken>> tokens;
    for (auto &a : args)
      tokens.push_back(leaf(a));
    return text(op->COutput(*Ctx, r, t, tokens));
  };
  const CDataType &U8r = U8;
  // Format, arguments and expected output hold 30 values in the same order, so a new call has to
  // be added in all three places. The (int) casts fit %d. NaN is a variable because C99 text has
  // no literal for it, and the calls pass it by name.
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
      << "    " << call(BitGet, D, {D, D}, {"5.0", "2.0"}) << ",\n"
      << "    (int)" << call(BitShift, I32, {I32, I32}, {"1", "4"}) << ",\n"
      << "    (int)" << call(BitShift, U8, {U8, D}, {"(uint8_t)16", "-2.0"}) << ",\n"
      << "    (int)" << call(LogicalAndStrict, B, {D, D}, {"2.0", "nan"}) << ",\n"
      << "    (int)" << call(BitClr, I32, {I32, I32}, {"7", "0"}) << ",\n"
      << "    (int)" << call(Mod, U8, {U8, U8}, {"(uint8_t)7", "(uint8_t)255"})
      << ");\n  return 0;\n}\n";

  char tmpl[] = "/tmp/zqv_cc_XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "helpers.c") << src.str();
  // Unused functions are allowed because some listed helpers, such as LogicalOrStrict, are just
  // compiled and not called. Any other warning from -Wall or -Wextra fails the build. The
  // compiler's messages go to a log that the assertion below prints along with the source.
  const std::string cmd = "gcc -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused "
                          "-I" +
                          (installedData().parent_path() / "CodeGenLib").string() + " -o " +
                          (dir / "helpers").string() + " " + (dir / "helpers.c").string() +
                          " -lm 2> " + (dir / "log").string();
  // When this assertion fails the function returns here, before remove_all, so the folder with
  // helpers.c and the log stays on disk to look at.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << src.str() << std::ifstream(dir / "log").rdbuf();
  const std::string run = (dir / "helpers").string() + " > " + (dir / "out").string();
  ASSERT_EQ(std::system(run.c_str()), 0);
  std::stringstream got;
  // Values worth tracing: mod(-7,3) is 2, mod(7,0) is 7, and 5/0 saturates to 2147483647, or 255
  // for uint8. Bit numbers count from 0 here: bit 2 of 5 (binary 101) is 1, and clearing bit 0 of
  // 7 gives 6. A negative shift goes right, so 16 by -2 is 4. NaN counts as true in the logical
  // and.
  got << std::ifstream(dir / "out").rdbuf();
  // As Octave gives them: abs saturates, NaN is ignored by min and max,
  // mod takes the divisor's sign, integer division rounds and saturates.
  EXPECT_EQ(got.str(), "2.5 127 7 0 -1 1 2 3 -4 2 2 7 1 -1 0 0 4 -4 2147483647 -2147483648 255 "
                       "2147483647 2 4611686018427387904 1 16 4 1 6 7\n");
  fs::remove_all(dir);
}

namespace {

// The operator table as far as real helpers go: every operator whose C
// text may be a helper call.
std::vector<CBinaryOp *> binaryOperators() {
  // An operator missing from this list is not reached by the test that compiles the helpers in the
  // different languages, so a new binary operator with a template belongs here too.
  return {Add,
          Sub,
          Mul,
          Pow,
          Equal,
          NotEqual,
          Less,
          LessEqual,
          Greater,
          GreaterEqual,
          LogicalAndStrict,
          LogicalOrStrict,
          BitAnd,
          BitOr,
          BitXor,
          BitShift,
          BitGet,
          BitSet,
          BitClr,
          Min,
          Max,
          DivTrunc,
          DivRound,
          Rem,
          CRem,
          Mod,
          ATan2};
}
std::vector<CUnaryOp *> unaryOperators() {
  // Real and Imag are absent because they become member access, not a call. TypeCast is absent
  // because it takes its target type from outside; allHelpers adds it separately.
  return {Negate,      Identical,   Floor,       Ceil,  Round,  Trunc,      Sqrt,  Abs,
          Log,         Log10,       Log2,        Exp,   Signum, LogicalNot, IsNan, IsInf,
          IsFinite,    Conj,        Sin,         Cos,   Tan,    ASin,       ACos,  ATan,
          SinH,        CosH,        TanH,        ASinH, ACosH,  ATanH,      ErF,   ErFC,
          ComplexSwap, ComplexReal, ComplexImag, BitNeg};
}

// The type pairs MATLAB accepts: equal types, and an integer, single or
// logical value with a double or logical one.
std::vector<std::pair<CDataType, CDataType>> operandPairs() {
  // Eleven types give 49 pairs: double gives 1, logical 3, and the other nine 5 each. Two
  // different integer types are never paired, nor is an integer with a single.
  const CDataType B = type(CDataType::DataType_Bool, 8, true);
  std::vector<CDataType> all = {
      D, F, B, I8, type(CDataType::DataType_Int, 16), I32, type(CDataType::DataType_Int, 64)};
  for (int bits : {8, 16, 32, 64})
    all.push_back(type(CDataType::DataType_Int, bits, true));
  std::vector<std::pair<CDataType, CDataType>> pairs;
  for (auto &t : all) {
    pairs.push_back({t, t});
    // For double the mixed pairs would be (D, D) again, so it stops after the equal pair. The test
    // for logical below avoids repeating (B, B) in the same way.
    if (t == D)
      continue;
    pairs.push_back({t, D});
    pairs.push_back({D, t});
    if (!(t == B)) {
      pairs.push_back({t, B});
      pairs.push_back({B, t});
    }
  }
  return pairs;
}

// One written helper: the function name that calls use, the stem of the template it came from, and
// its finished C text.
struct SExpansion {
  std::string Name;
  std::string Stem;
  std::string Text;
};

// Every helper the table asks for over the pairs, once per name.
std::vector<SExpansion> allHelpers(CCompileContext &ctx,
                                   const std::vector<std::pair<CDataType, CDataType>> &pairs,
                                   std::set<std::string> *missing = nullptr) {
  // Helpers are kept in the order in which they are first asked for, and seen holds the names
  // already handled. Without it the pairs would ask for some helpers again, and the unit built
  // from the result would hold duplicate definitions.
  std::vector<SExpansion> r;
  std::set<std::string> seen;
  auto add = [&](COp *op, const CDataType &res, const std::vector<CDataType> &in) {
    // An invalid result type means the type rules reject these operands, and some combinations are
    // plain C operators. Neither leads to a helper, so both are passed over.
    if (!res.isValid() || !op->RequireFuncGeneration(res, in))
      return;
    std::string name = op->GetFuncName(ctx, res, in);
    if (!seen.insert(name).second)
      return;
    std::string stem = op->GenerateFunctionFileName(res, in);
    // The template is looked for first because GenerateFunction ends the whole process when the
    // source is missing. With a set given, the stem is recorded and the walk goes on; with a null
    // pointer, the first missing template stops the program.
    if (missing && !ctx.existsFile(EQTVDirectory::outputtemplate, stem + ".c")) {
      missing->insert(stem);
      return;
    }
    std::ostringstream text;
    op->GenerateFunction(ctx, text, res, in, ECFileType(1));
    r.push_back({name, op->GenerateFunctionFileName(res, in), text.str()});
  };
  for (auto &p : pairs) {
    for (CBinaryOp *op : binaryOperators()) {
      // CalcDataType gets copies, so the pair itself keeps the types as they were. The mixed form
      // below needs those original types.
      CDataType a = p.first, b = p.second;
      CDataType res = op->CalcDataType(CPos(), a, b, MatrixAST::Language_Matlab);
      add(op, res, {a, b});
      // A real operand beside a complex one reaches the C as it is (no
      // conversion to complex): the mixed helpers.
      if (p.first.Complex != p.second.Complex)
        add(op, res, {p.first, p.second});
    }
    // Unary operators need one type, so they run just for equal pairs. A type that occurs solely
    // in mixed pairs would get no unary helpers, which is why the complex pairs added by the
    // caller include (CD, CD) and (CF, CF).
    if (!(p.first == p.second))
      continue;
    for (CUnaryOp *op : unaryOperators()) {
      CDataType a = p.first;
      // Complex values of integer and logical parts are left out (their
      // C type names are the run-time header's business).
      bool floating = a.Type == CDataType::DataType_Float;
      if (!floating && (op == Conj || op == ComplexSwap || op == ComplexReal || op == ComplexImag))
        continue;
      // Real and imaginary part into a complex value: only real operands
      // reach these two.
      if (a.Complex && (op == ComplexReal || op == ComplexImag))
        continue;
      CDataType res = op->CalcDataType(CPos(), a);
      add(op, res, {a});
    }
  }
  // Conversions into each complex floating type: from the real types and
  // the other complex ones (a complex operand keeps its result complex).
  std::vector<CDataType> types;
  // Collects the distinct types of the pairs. With the caller's 59 pairs that is 13: the eleven
  // real ones and two complex ones. The loop below then asks for 2 times 12, or 24, conversions.
  for (auto &p : pairs)
    for (const CDataType &t : {p.first, p.second})
      if (std::find(types.begin(), types.end(), t) == types.end())
        types.push_back(t);
  for (const CDataType &to : types)
    if (to.Complex && to.Type == CDataType::DataType_Float)
      for (const CDataType &from : types)
        if (!(from == to))
          add(TypeCast, to, {from});
  return r;
}

// Returns an empty string on success, and otherwise the command followed by its output, so a
// caller can compare with "" and have the reason printed on failure. The log is overwritten on
// each run, and warnings of a successful command are dropped.
std::string runCommand(const std::string &cmd, const fs::path &log) {
  if (std::system((cmd + " > " + log.string() + " 2>&1").c_str()) == 0)
    return "";
  std::stringstream s;
  s << cmd << "\n" << std::ifstream(log).rdbuf();
  return s.str();
}

} // namespace

// Every helper stem the data-type rules lead to has its template; every
// expansion compiles with the run-time header in each output language
// (C90 to C++11, MISRA type names too), and two units holding the same
// helpers link into one program.
TEST_F(ScalarOutput, EveryHelperCompilesInEveryLanguage) {
  // The option selects the language the generator writes, and the compiler has to match it. The
  // sources are named .c, so g++ is told -x c++. The MISRA entries use the same compilers as plain
  // C90 and C99, but with other type names in the text.
  struct SLang {
    const char *Option;
    const char *Compiler;
  } langs[] = {
      {"c90", "gcc -std=c90 -pedantic"},
      {"c99", "gcc -std=c99"},
      {"c11", "gcc -std=c11"},
      {"c++98", "g++ -std=c++98 -x c++"},
      {"c++11", "g++ -std=c++11 -x c++"},
      {"misra-c90", "gcc -std=c90 -pedantic"},
      {"misra-c99", "gcc -std=c99"},
  };
  char tmpl[] = "/tmp/zqv_all_XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  const fs::path header = installedData().parent_path() / "CodeGenLib";
  std::set<std::string> stems;
  for (const SLang &l : langs) {
    // Puts the option name into the message of any failure inside the loop, which would otherwise
    // not show which language it came from.
    SCOPED_TRACE(l.Option);
    SOptions opt;
    ASSERT_TRUE(opt.OutLanguage->set(l.Option));
    CCompileContext ctx(opt, installedData());
    auto pairs = operandPairs();
    const CDataType CF = type(CDataType::DataType_Float, 32, false, true);
    // Ten pairs with a complex side, in both operand orders where the two differ. Together with
    // the 49 real ones they make 59.
    for (auto p : {std::make_pair(CD, CD),
                   {CD, D},
                   {D, CD},
                   {CF, CF},
                   {CF, F},
                   {F, CF},
                   {CD, CF},
                   {CF, CD},
                   {CF, D},
                   {D, CF}})
      pairs.push_back(p);
    std::set<std::string> missing;
    std::vector<SExpansion> helpers = allHelpers(ctx, pairs, &missing);
    // Operators MATLAB rejects on complex values end with the missing
    // template's error; every other stem has its template.
    const std::set<std::string> rejected = {"mod",
                                            "rem",
                                            "atan2",
                                            "bitand",
                                            "bitor",
                                            "bitxor",
                                            "bitneg",
                                            "bitshift",
                                            "bitget",
                                            "bitset",
                                            "bitclr",
                                            "erf",
                                            "erfc",
                                            "logical_and_strict",
                                            "logical_or_strict"};
    // The name before "_complex" is looked up, so "mod_complex" counts as mod and is allowed. A
    // missing stem without that part fails, since real types must have their template for each
    // operator asked.
    for (auto &m : missing) {
      const size_t cut = m.find("_complex");
      EXPECT_TRUE(cut != std::string::npos && rejected.count(m.substr(0, cut))) << m;
    }
    // A lower bound that keeps the checks below from passing on an empty or nearly empty list, for
    // instance if the type rules returned invalid types.
    ASSERT_GT(helpers.size(), 100u);
    // C90 has no stdbool.h and C++ has bool built in, so just c99, c11 and misra-c99 include it.
    // The choice is read from the compiler text, so a new entry in langs has to fit these
    // searches.
    std::ostringstream unit;
    // The generated files include these before the run-time header.
    if (std::string(l.Compiler).find("c90") == std::string::npos &&
        std::string(l.Compiler).find("g++") == std::string::npos)
      unit << "#include <stdbool.h>\n";
    unit << "#include \"zqv_codegen.h\"\n";
    for (auto &h : helpers) {
      stems.insert(h.Stem);
      // Both units below contain the same helpers. Static gives each unit its own copy; with
      // external linkage the link would end in duplicate definitions.
      EXPECT_NE(h.Text.find("static ZQV_INLINE "), std::string::npos) << h.Stem;
      // The opening parenthesis makes this match the whole name, so a template that defines a
      // longer name with the same beginning does not pass.
      EXPECT_NE(h.Text.find(h.Name + "("), std::string::npos) << h.Stem;
      unit << h.Text << "\n";
    }
    // a.c defines zqv_first and b.c calls it, so the two units really have to be linked into one
    // program. The test is the build itself; prog is not run.
    std::ofstream(dir / "a.c") << unit.str() << "int zqv_first(void) { return 1; }\n";
    std::ofstream(dir / "b.c") << unit.str()
                               << "int zqv_first(void);\nint main(void) { return "
                                  "zqv_first() - 1; }\n";
    const std::string flags =
        std::string(" -Wall -Wextra -Werror -Wno-unused -I") + header.string() + " ";
    std::string err =
        runCommand(std::string(l.Compiler) + flags + "-o " + (dir / "prog").string() + " " +
                       (dir / "a.c").string() + " " + (dir / "b.c").string() + " -lm",
                   dir / "log");
    EXPECT_EQ(err, "");
    // The first language that fails ends the loop, and the later ones are not tried in that run.
    // Stems are then gathered just up to that point.
    if (!err.empty())
      break;
  }
  // Names stems that must have been reached in the walk above. A change of the stem rules that
  // bypassed one of these templates would still compile, but it would be seen here. In
  // mul_complex_ccr the second operand is real; in less_complex_rcc just the result is.
  for (const char *s : {"abs",
                        "signum",
                        "logical_and_strict",
                        "logical_or_strict",
                        "bitshift",
                        "bitget",
                        "bitset",
                        "bitclr",
                        "min",
                        "max",
                        "mod",
                        "mod_int",
                        "rem_int",
                        "divround_int",
                        "pow_complex",
                        "log_complex",
                        "atanh_complex",
                        "divtrunc_complex",
                        "typecast_complex",
                        "typecast_complex_cr",
                        "mul_complex_ccr",
                        "less_complex_rcc",
                        "abs_complex_rc"})
    EXPECT_TRUE(stems.count(s)) << s;
  // Complex construction is the run-time header's make_complex_*: the C
  // output writes no helper for it, so no template defines the name again.
  EXPECT_FALSE(fs::exists(installedData() / "CodeGenData" / "OutputTemplate" /
                          (Complex->GenerateFunctionFileName(CD, {D, D}) + ".c")));
  fs::remove_all(dir);
}

// An integer result with a double operand: mod, rem, min and max convert
// the double first (rounded, saturated, NaN to 0), integer division
// divides in double; as Octave computes them.
TEST_F(ScalarOutput, MixedFormsAsMATLAB) {
  // Traced examples: in mod(-128, 200.5) the divisor saturates to 127, and -128 + 2*127 is 126. In
  // mod(7, 2.6) it rounds to 3, giving 1. min(5, NaN) is 0 because the NaN has become 0. Division
  // keeps the fraction: 7/2.5 is 2.8 and rounds to 3, and 100/0.3 saturates to 127.
  struct SCall {
    COp *Op;
    CDataType Result;
    std::vector<CDataType> Types;
    std::vector<std::string> Args;
  } calls[] = {
      {Mod, I8, {I8, D}, {"(int8_t)7", "2.6"}},
      {Rem, I8, {I8, D}, {"(int8_t)-7", "2.6"}},
      {Mod, I8, {I8, D}, {"(int8_t)-128", "200.5"}},
      {Mod, I8, {D, I8}, {"7.5", "(int8_t)3"}},
      {Min, I8, {I8, D}, {"(int8_t)5", "2.7"}},
      {Max, I8, {I8, D}, {"(int8_t)5", "7.5"}},
      {Min, I8, {I8, D}, {"(int8_t)5", "nan"}},
      {Max, I8, {I8, D}, {"(int8_t)-5", "nan"}},
      {DivRound, I8, {I8, D}, {"(int8_t)7", "2.5"}},
      {DivRound, I8, {I8, D}, {"(int8_t)100", "0.3"}},
      {Abs, I8, {I8}, {"(int8_t)-128"}},
  };
  std::ostringstream src;
  src << "#include <stdbool.h>\n#include <stdio.h>\n#include \"zqv_codegen.h\"\n";
  // The eleven calls use seven helpers, as Mod, Min, Max and DivRound return with the same types.
  // Recording the names keeps each helper defined once.
  std::set<std::string> written;
  // Calls are gathered apart from the helpers, because C needs the functions above main while both
  // are produced in the same loop.
  std::ostringstream body;
  for (auto &c : calls) {
    if (written.insert(c.Op->GetFuncName(*Ctx, c.Result, c.Types)).second)
      c.Op->GenerateFunction(*Ctx, src, c.Result, c.Types, ECFileType(1));
    src << "\n";
    std::vector<std::shared_ptr<SOutToken>> tokens;
    for (auto &a : c.Args)
      tokens.push_back(leaf(a));
    body << "  printf(\"%d \", (int)" << text(c.Op->COutput(*Ctx, c.Result, c.Types, tokens))
         << ");\n";
  }
  src << "int main(void) {\n  double nan = 0.0 / 0.0;\n" << body.str() << "  return 0;\n}\n";
  char tmpl[] = "/tmp/zqv_mix_XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "mixed.c") << src.str();
  std::string err =
      runCommand("gcc -std=c99 -Wall -Wextra -Werror -Wno-unused "
                 "-I" +
                     (installedData().parent_path() / "CodeGenLib").string() + " -o " +
                     (dir / "mixed").string() + " " + (dir / "mixed.c").string() + " -lm",
                 dir / "log");
  ASSERT_EQ(err, "") << src.str();
  ASSERT_EQ(std::system(((dir / "mixed").string() + " > " + (dir / "out").string()).c_str()), 0);
  std::stringstream got;
  got << std::ifstream(dir / "out").rdbuf();
  EXPECT_EQ(got.str(), "1 -1 126 2 3 8 0 0 3 127 127 ");
  fs::remove_all(dir);
}

// Complex helpers as Octave computes them: division and magnitude without
// overflow, division by zero part by part, principal square root, ordering
// by real parts and min/max by magnitude, then angle, ignoring NaN.
TEST_F(ScalarOutput, ComplexHelpersAsMATLAB) {
  const CDataType B = type(CDataType::DataType_Bool, 8, true);
  // The expected text follows from: (1+2i)/(3+4i) = (11+2i)/25 = 0.44+0.08i. 1+2i and 2+1i have
  // the same magnitude, so the larger angle wins and max is 1+2i. Multiplying inf+2i by the real
  // 2.0 gives inf+4i, whereas widening 2.0 to 2+0i would bring in inf*0, which is NaN.
  struct SCall {
    COp *Op;
    CDataType Result;
    std::vector<CDataType> Types;
    std::vector<std::string> Args;
  } calls[] = {
      {DivRound, CD, {CD, CD}, {"make_complex_double_t(1, 2)", "make_complex_double_t(3, 4)"}},
      {DivRound, CD, {CD, CD}, {"make_complex_double_t(1, 2)", "make_complex_double_t(0, 0)"}},
      {DivRound,
       CD,
       {CD, CD},
       {"make_complex_double_t(1e300, 1e300)", "make_complex_double_t(1e300, 1e300)"}},
      {Max, CD, {CD, CD}, {"make_complex_double_t(1, 2)", "make_complex_double_t(2, 1)"}},
      {Max, CD, {CD, CD}, {"make_complex_double_t(-2, 0)", "make_complex_double_t(1, 1)"}},
      {Min, CD, {CD, CD}, {"make_complex_double_t(nan, 0)", "make_complex_double_t(1, 1)"}},
      {Sqrt, CD, {CD}, {"make_complex_double_t(-4, 0)"}},
      {Exp, CD, {CD}, {"make_complex_double_t(1.0 / 0.0, 0)"}},
      {Mul, CD, {CD, D}, {"make_complex_double_t(1.0 / 0.0, 2)", "2.0"}},
  };
  std::ostringstream src, body;
  src << "#include <stdbool.h>\n#include <stdio.h>\n#include \"zqv_codegen.h\"\n";
  std::set<std::string> written;
  // Does two things: it writes the helper into src the first time its name occurs, and returns the
  // text of the call. A call made through it therefore has its definition above main.
  auto emit = [&](COp *op, const CDataType &r, const std::vector<CDataType> &t,
                  const std::vector<std::string> &args) {
    if (written.insert(op->GetFuncName(*Ctx, r, t)).second)
      op->GenerateFunction(*Ctx, src, r, t, ECFileType(1));
    src << "\n";
    std::vector<std::shared_ptr<SOutToken>> tokens;
    for (auto &a : args)
      tokens.push_back(leaf(a));
    return text(op->COutput(*Ctx, r, t, tokens));
  };
  // The result goes into z first, so the helper runs once although both parts are printed. %+g
  // prints the sign of the imaginary part even when it is positive, as in 0.44+0.08i.
  for (auto &c : calls)
    body << "  z = " << emit(c.Op, c.Result, c.Types, c.Args)
         << ";\n  printf(\"%g%+gi \", z.r, z.i);\n";
  // These two return a real and a logical value, which do not fit z, so they are printed directly.
  // Squaring 1e300 would overflow, yet the magnitude must be 1.41421e+300. Less compares 1 with 2
  // and takes no account of the imaginary parts.
  body << "  printf(\"%g %d\", " << emit(Abs, D, {CD}, {"make_complex_double_t(1e300, 1e300)"})
       << ", (int)"
       << emit(Less, B, {CD, CD}, {"make_complex_double_t(1, 2)", "make_complex_double_t(2, -5)"})
       << ");\n";
  src << "int main(void) {\n  double nan = 0.0 / 0.0;\n  complex_double_t z;\n"
      << body.str() << "  return 0;\n}\n";
  char tmpl[] = "/tmp/zqv_cplx_XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "c.c") << src.str();
  std::string err =
      runCommand("gcc -std=c99 -Wall -Wextra -Werror -Wno-unused "
                 "-I" +
                     (installedData().parent_path() / "CodeGenLib").string() + " -o " +
                     (dir / "c").string() + " " + (dir / "c.c").string() + " -lm",
                 dir / "log");
  ASSERT_EQ(err, "") << src.str();
  ASSERT_EQ(std::system(((dir / "c").string() + " > " + (dir / "out").string()).c_str()), 0);
  std::stringstream got;
  got << std::ifstream(dir / "out").rdbuf();
  EXPECT_EQ(got.str(), "0.44+0.08i inf+infi 1+0i 1+2i -2+0i 1+1i 0+2i inf+0i inf+4i "
                       "1.41421e+300 1");
  fs::remove_all(dir);
}

// The elementary functions, powers and conversions of complex values as
// Octave computes them (to a few units in the last place): principal
// branches, no overflow far out, no lost digits near the unit circle or
// far from the real axis; integer parts round half away and saturate.
TEST_F(ScalarOutput, ComplexElementaryFunctionsAsMATLAB) {
  const CDataType B = type(CDataType::DataType_Bool, 8, true);
  const CDataType CF = type(CDataType::DataType_Float, 32, false, true);
  const CDataType CI8 = type(CDataType::DataType_Int, 8, false, true);
  const CDataType CU8 = type(CDataType::DataType_Int, 8, true, true);
  // The parts are C text, not numbers, so an entry can use an expression such as 1.0 / 3 or the
  // variable nan of the generated main.
  auto z = [](const char *re, const char *im) {
    return std::string("make_complex_double_t(") + re + ", " + im + ")";
  };
  // Re and Im are the expected parts. Entries sit where a direct formula fails: for log(1+1e-10i)
  // the squared magnitude 1+1e-20 rounds to 1, whose logarithm is 0, but 5e-21 is expected. The
  // cube root of -8 is the principal one, 1+1.732i, not -2. In the int8 conversion 200.5 becomes
  // 127 and -3.5 becomes -4.
  struct SCall {
    COp *Op;
    CDataType Result;
    std::vector<CDataType> Types;
    std::vector<std::string> Args;
    double Re, Im;
  } calls[] = {
      {DivRound, CD, {CD, CD}, {z("1", "2"), z("3", "-4")}, -0.2, 0.4},
      {DivTrunc, CD, {CD, CD}, {z("1", "2"), z("3", "-4")}, -0.2, 0.4},
      {Pow, CD, {CD, CD}, {z("1", "2"), z("2", "0")}, -3, 4},
      {Pow, CD, {CD, CD}, {z("1", "2"), z("-1", "0")}, 0.2, -0.4},
      {Pow, CD, {CD, CD}, {z("-8", "0"), z("1.0 / 3", "0")}, 1, 1.732050807568877},
      {Pow, CD, {CD, CD}, {z("0", "1"), z("0", "1")}, 0.20787957635076193, 0},
      {Pow, CD, {CD, CD}, {z("0", "0"), z("0.5", "0")}, 0, 0},
      {Pow, CD, {CD, D}, {z("2", "0"), "0.5"}, 1.4142135623730951, 0},
      {Sqrt, CD, {CD}, {z("-4", "0")}, 0, 2},
      {Sqrt, CD, {CD}, {z("1e308", "1e308")}, 1.09868411346781e+154, 4.5508986056222734e+153},
      {Log, CD, {CD}, {z("-1", "0")}, 0, 3.141592653589793},
      {Log, CD, {CD}, {z("1", "1e-10")}, 5.0000000000000005e-21, 1e-10},
      {Log, CD, {CD}, {z("1e300", "1e300")}, 691.12210148849363, 0.78539816339744828},
      {Log10, CD, {CD}, {z("-100", "0")}, 2, 1.3643763538418414},
      {Log2, CD, {CD}, {z("0", "8")}, 3, 2.2661800709135971},
      {Sin, CD, {CD}, {z("1", "2")}, 3.1657785132161682, 1.9596010414216063},
      {Cos, CD, {CD}, {z("1", "2")}, 2.0327230070196656, -3.0518977991518002},
      {Tan, CD, {CD}, {z("1", "2")}, 0.033812826079896691, 1.0147936161466335},
      {Tan, CD, {CD}, {z("1", "30")}, 1.5924545408982667e-26, 1},
      {SinH, CD, {CD}, {z("1", "2")}, -0.48905625904129368, 1.4031192506220405},
      {CosH, CD, {CD}, {z("1", "2")}, -0.64214812471551996, 1.0686074213827783},
      {TanH, CD, {CD}, {z("1", "2")}, 1.1667362572409199, -0.24345820118572531},
      {TanH, CD, {CD}, {z("-30", "1")}, -1, 1.5924545408982667e-26},
      {ASin, CD, {CD}, {z("1", "2")}, 0.42707858639247614, 1.528570919480998},
      {ASin, CD, {CD}, {z("1e200", "1e200")}, 0.78539816339744828, 461.55673936964905},
      {ASin, CD, {CD}, {z("0.3", "-1e-17")}, 0.30469265401539747, -1.0482848367219185e-17},
      {ACos, CD, {CD}, {z("1", "2")}, 1.1437177404024206, -1.528570919480998},
      {ACos, CD, {CD}, {z("-0.5", "1e-20")}, 2.0943951023931957, -1.1547005383792515e-20},
      {ATan, CD, {CD}, {z("1", "2")}, 1.3389725222944935, 0.40235947810852507},
      {ATan, CD, {CD}, {z("0", "0.5")}, 0, 0.54930614433405489},
      {ASinH, CD, {CD}, {z("1", "2")}, 1.4693517443681852, 1.0634400235777521},
      {ACosH, CD, {CD}, {z("1", "2")}, 1.528570919480998, 1.1437177404024206},
      {ATanH, CD, {CD}, {z("1", "2")}, 0.17328679513998632, 1.1780972450961724},
      // A real operand beside a complex one.
      {Sub, CD, {D, CD}, {"1", z("3", "4")}, -2, -4},
      {DivRound, CD, {CD, D}, {z("3", "-4"), "2"}, 1.5, -2},
      {DivRound, CD, {D, CD}, {"1", z("3", "-4")}, 0.12, 0.16},
      {Max, CD, {CD, D}, {z("1", "1"), "-2"}, -2, 0},
      {Pow, CD, {CD, D}, {z("0", "1"), "2"}, -1, 0},
      {TypeCast, CI8, {CD}, {z("200.5", "-3.5")}, 127, -4},
      {TypeCast, CU8, {CD}, {z("-1", "nan")}, 0, 0},
      {TypeCast, CU8, {CD}, {z("2.5", "300")}, 3, 255},
      {TypeCast, CF, {D}, {"0.5"}, 0.5, 0},
  };
  std::ostringstream src, body;
  src << "#include <stdbool.h>\n#include <stdio.h>\n#include \"zqv_codegen.h\"\n";
  std::set<std::string> written;
  auto emit = [&](COp *op, const CDataType &r, const std::vector<CDataType> &t,
                  const std::vector<std::string> &args) {
    if (written.insert(op->GetFuncName(*Ctx, r, t)).second)
      op->GenerateFunction(*Ctx, src, r, t, ECFileType(1));
    src << "\n";
    std::vector<std::shared_ptr<SOutToken>> tokens;
    for (auto &a : args)
      tokens.push_back(leaf(a));
    return text(op->COutput(*Ctx, r, t, tokens));
  };
  // The call is written twice, once for each part, and the second emit finds the name already
  // written and just returns text. Member access binds tighter than the cast, so (double) applies
  // to the part, which lets int8 and float parts use the same format. Seventeen digits bring a
  // double back unchanged.
  for (auto &c : calls)
    body << "  printf(\"%.17g %.17g\\n\", (double)" << emit(c.Op, c.Result, c.Types, c.Args)
         << ".r, (double)" << emit(c.Op, c.Result, c.Types, c.Args) << ".i);\n";
  // A complex value is false only when both parts are zero: not(0+0i) is 1, and not(0+1i) is 0.
  body << "  printf(\"%d %d\\n\", (int)" << emit(LogicalNot, B, {CD}, {z("0", "0")}) << ", (int)"
       << emit(LogicalNot, B, {CD}, {z("0", "1")}) << ");\n";
  // A NaN part beside a zero one is no zero: NaN in both parts.
  body << "  z = " << emit(Sqrt, CD, {CD}, {z("nan", "0")})
       << ";\n  w = " << emit(Signum, CD, {CD}, {z("nan", "0")})
       << ";\n  printf(\"%d %d\\n\", z.r != z.r && z.i != z.i, w.r != w.r && w.i != w.i);\n";
  src << "int main(void) {\n  double nan = 0.0 / 0.0;\n  complex_double_t z, w;\n"
      << body.str() << "  return 0;\n}\n";
  char tmpl[] = "/tmp/zqv_elem_XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "e.c") << src.str();
  std::string err =
      runCommand("gcc -std=c99 -pedantic -Wall -Wextra -Werror -Wno-unused -I" +
                     (installedData().parent_path() / "CodeGenLib").string() + " -o " +
                     (dir / "e").string() + " " + (dir / "e.c").string() + " -lm",
                 dir / "log");
  ASSERT_EQ(err, "") << src.str();
  ASSERT_EQ(std::system(((dir / "e").string() + " > " + (dir / "out").string()).c_str()), 0);
  // The values are read back in the order main prints them: two for each entry of calls, then the
  // pair from LogicalNot, then the pair of NaN checks.
  std::ifstream out(dir / "out");
  // The tolerance is relative, 3.2e-15 times the expected value, so tiny results such as 1.59e-26
  // are held to the same number of digits as large ones. For an expected 0 it is 0, and the part
  // must then be exactly zero.
  auto close = [](double got, double want) {
    return got == want || std::fabs(got - want) <= 4e-16 * 8 * std::fabs(want);
  };
  for (auto &c : calls) {
    double re = 0, im = 0;
    // Stream extraction does not read the word nan, so a part printed that way stops the test here
    // and is not compared.
    ASSERT_TRUE(out >> re >> im);
    EXPECT_TRUE(close(re, c.Re) && close(im, c.Im)) << c.Op->Name << "(" << c.Args[0] << "): " << re
                                                    << " " << im << " for " << c.Re << " " << c.Im;
  }
  // The starting values here and for the NaN flags below differ from the expected ones, so a value
  // that was not read cannot pass.
  int not0 = -1, not1 = -1;
  ASSERT_TRUE(out >> not0 >> not1);
  EXPECT_EQ(not0, 1);
  EXPECT_EQ(not1, 0);
  int sqrtNaN = 0, signNaN = 0;
  ASSERT_TRUE(out >> sqrtNaN >> signNaN);
  EXPECT_EQ(sqrtNaN, 1);
  EXPECT_EQ(signNaN, 1);
  fs::remove_all(dir);
}
