/*
 * Checks the text that CDataType produces for a type: compact names, C names, limits, enum
 * expressions, class names and type casts. The table tests pair a type with its expected text and,
 * where the dialect matters, build an SDialect for each row, whose compile context steers the
 * formatting. Requests that have no defined text are expected to end the process and sit in death
 * tests. One test goes further: it writes declarations made from the C names and limits into a
 * temporary directory and has a real compiler check them for each listed dialect. The cast tests
 * flatten the returned token tree and compare the result.
 */
#include "CodeGen/Types/DataType.h"

#include "CodeGen/Types/Token.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/OutLanguage.h"
#include "CodeGen/Types/StructInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using DT = CDataType;

DT make(uint32_t kind, int bits, bool uns = false, int frac = -1, bool cplx = false) {
  // set takes the complex flag before the fraction bits, the reverse of the parameters here.
  // Passing them on in the order of the parameter list would compile silently, as bool and int
  // convert into each other.
  return DT().set(kind, bits, uns, cplx, frac);
}

// A compile context whose options select one dialect ("opencl" has no name).
struct SDialect {
  // Options has to stay declared before Ctx: members are constructed in declaration order, and Ctx
  // is constructed from Options.
  SOptions Options;
  CCompileContext Ctx;
  // The language is chosen after Ctx has been built, so the tests rely on Ctx seeing a later
  // change of Options. An unknown dialect name is reported as a failure, but the constructor still
  // completes and the test goes on with whatever language is then set.
  explicit SDialect(const std::string &name) : Ctx(Options, "/") {
    if (name == "opencl")
      *Options.OutLanguage = COutLanguage(7, 0);
    else
      EXPECT_TRUE(Options.OutLanguage->set(name)) << name;
  }
};

const DT Dbl = make(DT::DataType_Float, 64);
const DT Sgl = make(DT::DataType_Float, 32);
const DT I32 = make(DT::DataType_Int, 32);
const DT U16 = make(DT::DataType_Int, 16, true);
// Bool and Char take no real width: 0 and -1 are placeholders, and the expected names below show
// no number for them.
const DT Bool = make(DT::DataType_Bool, 0);
const DT Char = make(DT::DataType_Char, -1);
// The size type reads the registry: made at run time, not at static initialisation.
const DT Size = make(DT::DataType_SizeT, 32, true);
// Signed, 16 bits with 8 of them fraction, which leaves 8 integer bits and gives ac_fixed<16,8,1>.
// One step is 1/256, so the range is -32768/256 = -128 to 32767/256 = 127.99609375.
const DT Fix16 = make(DT::DataType_Fixed, 16, false, 8);
const DT CDbl = make(DT::DataType_Float, 64, false, -1, true);

TEST(DataTypeFormat, Compact) {
  // A leading c marks complex, but char and fixed point drop it: a complex char is still "h", a
  // complex fixed type still "fixu32f16". Weak integers share the letter of the plain ones, the
  // size type omits its width, and an int of 0 bits is a bare "i".
  const std::pair<DT, const char *> cases[] = {
      {CDbl, "cd64"},
      {make(DT::DataType_Float, 32, false, -1, true), "cs32"},
      {Dbl, "d64"},
      {Size, "uz"},
      {make(DT::DataType_Char, -1, false, -1, true), "h"},
      {I32, "i32"},
      {make(DT::DataType_Int, 8, true), "u8"},
      {make(DT::DataType_Weak, 16, false, -1, true), "ci16"},
      {make(DT::DataType_Int, 0), "i"},
      {Bool, "b"},
      {make(DT::DataType_Bool, 0, false, -1, true), "cb"},
      {make(DT::DataType_String, 0), "s"},
      {DT(), "<unknown>"},
      {Fix16, "fix16f8"},
      {make(DT::DataType_Fixed, 32, true, 16, true), "fixu32f16"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.first.formatCompact(), c.second) << c.second;
}

// One row: the C name and both limits expected for a type in one dialect. The limits are source
// text, not numbers, as they end up in generated code.
struct SCCase {
  DT Type;
  const char *Dialect;
  const char *C, *Min, *Max;
};

// formatC and both limits per dialect.
TEST(DataTypeFormat, CNamesAndLimits) {
  // The prefix of the type name and that of the limit are decided separately: I32 has both in c90,
  // neither in c99, and in misra-c99 only on the type. Fixed-point limits are computed as raw
  // value over 2^fraction: 4 bits with 6 of fraction give -8/64 = -0.125 and 7/64 = 0.109375, with
  // 4 - 6 = -2 integer bits. Above 32 bits the limit is a set_val expression instead of a literal.
  const SCCase cases[] = {
      {I32, "c90", "ZQV_int32_t", "ZQV_INT32_MIN", "ZQV_INT32_MAX"},
      {I32, "gnu90", "int32_t", "INT32_MIN", "INT32_MAX"},
      {I32, "c99", "int32_t", "INT32_MIN", "INT32_MAX"},
      {I32, "misra-c99", "ZQV_int32_t", "INT32_MIN", "INT32_MAX"},
      {U16, "c99", "uint16_t", "0", "UINT16_MAX"},
      {U16, "c++98", "ZQV_uint16_t", "0", "ZQV_UINT16_MAX"},
      {make(DT::DataType_Weak, 8), "c11", "int8_t", "INT8_MIN", "INT8_MAX"},
      {make(DT::DataType_Int, 0), "c99", "int", "INT_MIN", "INT_MAX"},
      {make(DT::DataType_Int, 0, true), "c99", "unsigned", "0", "UINT_MAX"},
      {Bool, "c90", "ZQV_bool_t", "0", "1"},
      {Bool, "gnu90", "bool", "0", "1"},
      {Bool, "c99", "bool", "0", "1"},
      {Dbl, "misra-c99", "ZQV_double_t", "-DBL_MAX", "DBL_MAX"},
      {Dbl, "c90", "double", "-DBL_MAX", "DBL_MAX"},
      {Sgl, "c99", "float", "-FLT_MAX", "FLT_MAX"},
      {CDbl, "misra-c99", "ZQV_complex_double_t", "-DBL_MAX", "DBL_MAX"},
      {Char, "misra-c90", "ZQV_char_t", "CHAR_MIN", "CHAR_MAX"},
      {Char, "c90", "char", "CHAR_MIN", "CHAR_MAX"},
      {Size, "c90", "ZQV_size_t", "0", "SIZE_MAX"},
      {Size, "c99", "size_t", "0", "SIZE_MAX"},
      // A template name takes neither the prefix nor the suffix.
      {Fix16, "misra-c++03", "ac_fixed<16,8,1>", "(ac_fixed<16,8,1>)(-128)",
       "(ac_fixed<16,8,1>)(127.99609375)"},
      {make(DT::DataType_Fixed, 40, true, 8), "misra-c++11", "ac_fixed<40,32,0>",
       "ac_fixed<40,32,0>().set_val<AC_VAL_MIN>()", "ac_fixed<40,32,0>().set_val<AC_VAL_MAX>()"},
      {make(DT::DataType_Float, 32, false, -1, true), "misra-c90", "ZQV_complex_float_t",
       "-FLT_MAX", "FLT_MAX"},
      {make(DT::DataType_Int, 32, false, -1, true), "c90", "ZQV_complex_int32_t", "ZQV_INT32_MIN",
       "ZQV_INT32_MAX"},
      {make(DT::DataType_Int, 64, true), "c++03", "ZQV_uint64_t", "0", "ZQV_UINT64_MAX"},
      {I32, "c++11", "int32_t", "INT32_MIN", "INT32_MAX"},
      {Bool, "misra-c++03", "ZQV_bool_t", "0", "1"},
      // Fixed point up to 32 bits: the exact limits, not six digits.
      {Fix16, "c++98", "ac_fixed<16,8,1>", "(ac_fixed<16,8,1>)(-128)",
       "(ac_fixed<16,8,1>)(127.99609375)"},
      {make(DT::DataType_Fixed, 32, false, 0), "c++98", "ac_fixed<32,32,1>",
       "(ac_fixed<32,32,1>)(-2147483648)", "(ac_fixed<32,32,1>)(2147483647)"},
      {make(DT::DataType_Fixed, 8, true, 4), "c++11", "ac_fixed<8,4,0>", "(ac_fixed<8,4,0>)(0)",
       "(ac_fixed<8,4,0>)(15.9375)"},
      {make(DT::DataType_Fixed, 32, true, 31), "c++11", "ac_fixed<32,1,0>", "(ac_fixed<32,1,0>)(0)",
       "(ac_fixed<32,1,0>)(1.9999999995343387126922607421875)"},
      {make(DT::DataType_Fixed, 4, false, 6), "c++11", "ac_fixed<4,-2,1>",
       "(ac_fixed<4,-2,1>)(-0.125)", "(ac_fixed<4,-2,1>)(0.109375)"},
      {make(DT::DataType_Fixed, 40, false, 20), "c++11", "ac_fixed<40,20,1>",
       "ac_fixed<40,20,1>().set_val<AC_VAL_MIN>()", "ac_fixed<40,20,1>().set_val<AC_VAL_MAX>()"},
      // OpenCL: the kernel language's own integer names and limits.
      {U16, "opencl", "ushort", "0", "USHRT_MAX"},
      {make(DT::DataType_Int, 8), "opencl", "char", "SCHAR_MIN", "SCHAR_MAX"},
      {make(DT::DataType_Int, 8, true), "opencl", "uchar", "0", "UCHAR_MAX"},
      {make(DT::DataType_Int, 16), "opencl", "short", "SHRT_MIN", "SHRT_MAX"},
      {I32, "opencl", "int", "INT_MIN", "INT_MAX"},
      {make(DT::DataType_Weak, 32, true), "opencl", "uint", "0", "UINT_MAX"},
      {make(DT::DataType_Int, 64), "opencl", "long", "LONG_MIN", "LONG_MAX"},
      {make(DT::DataType_Int, 64, true), "opencl", "ulong", "0", "ULONG_MAX"},
      // the host's size_t, whatever width the value ranges assume
      {Size, "opencl", "ulong", "0", "ULONG_MAX"},
      {make(DT::DataType_SizeT, 64, true), "opencl", "ulong", "0", "ULONG_MAX"},
      {Char, "opencl", "char", "CHAR_MIN", "CHAR_MAX"},
      {Sgl, "opencl", "float", "-FLT_MAX", "FLT_MAX"},
      {Dbl, "opencl", "double", "-DBL_MAX", "DBL_MAX"},
      {Bool, "opencl", "bool", "0", "1"},
  };
  for (const SCCase &c : cases) {
    // Built anew for each row, so that a row starts from fresh options and does not depend on the
    // dialect of the row before it.
    SDialect d(c.Dialect);
    // Put into each failure message, because the same type occurs in several rows and the expected
    // text alone would not tell which one failed.
    const std::string what = c.Type.formatShow(DT::ShowOpt_Debug) + " in " + c.Dialect;
    EXPECT_EQ(c.Type.formatC(d.Ctx), c.C) << what;
    EXPECT_EQ(c.Type.formatMinMaxVal(d.Ctx, false), c.Min) << what;
    EXPECT_EQ(c.Type.formatMinMaxVal(d.Ctx, true), c.Max) << what;
  }
}

TEST(DataTypeFormat, StructNamesFromTheTable) {
  CStructInfoTable table;
  table.StructInfo[2].TypeName = "point_s";
  const COutLanguage c99(2, 0);
  EXPECT_EQ(make(DT::DataType_Struct, 2).formatC(c99, &table), "struct point_s");
  // An id the table lacks is entered with an empty name.
  EXPECT_EQ(make(DT::DataType_Struct, 5).formatC(c99, &table), "struct ");
  // This count has to come before the subscript on the next line, which would itself enter a
  // missing id and so hide that formatC did not.
  ASSERT_EQ(table.StructInfo.count(5), 1u);
  EXPECT_EQ(table.StructInfo[5].TypeName, "");
  // No structure named: the plain word, no table needed.
  EXPECT_EQ(make(DT::DataType_Struct, -1).formatC(c99, nullptr), "struct");
  // Another language setting leaves the structure name alone: a name from the table takes no
  // prefix.
  EXPECT_EQ(make(DT::DataType_Struct, 2).formatC(COutLanguage(2, 2), &table), "struct point_s");
}

TEST(DataTypeFormat, Enum) {
  // The width is left to the C compiler through sizeof. A complex type is a structure of two
  // parts, so its size is halved to give the width of one part: 16 bytes for two 8-byte doubles
  // become 8. Unsigned and complex are appended as further flags, and a fixed-point type passes
  // its fraction bits, 8 for Fix16, as the argument of its kind.
  const std::tuple<DT, const char *, const char *> cases[] = {
      {U16, "c99",
       "matrix_type_int | matrix_type_make_width(sizeof(uint16_t)) | matrix_type_unsigned"},
      {CDbl, "c99",
       "matrix_type_float | matrix_type_make_width(sizeof(complex_double_t)/2) | "
       "matrix_type_complex"},
      {Bool, "c90", "matrix_type_bool | matrix_type_make_width(sizeof(ZQV_bool_t))"},
      {make(DT::DataType_Weak, 32), "c99",
       "matrix_type_int | matrix_type_make_width(sizeof(int32_t))"},
      {Char, "c99", "matrix_type_char | matrix_type_make_width(sizeof(char))"},
      {Fix16, "c++98",
       "matrix_type_ac_fixed(8) | matrix_type_make_width(sizeof(ac_fixed<16,8,1>))"},
      {make(DT::DataType_FunctionHandle, 3), "c99",
       "matrix_type_funchandle | matrix_type_make_width(sizeof(ZQV_funchandle_t3))"},
      {make(DT::DataType_Struct, -1), "c99",
       "matrix_type_struct | matrix_type_make_width(sizeof(struct))"},
  };
  for (const auto &c : cases) {
    SDialect d(std::get<1>(c));
    EXPECT_EQ(std::get<0>(c).formatEnum(d.Ctx), std::get<2>(c));
  }
}

TEST(DataTypeFormat, ClassNames) {
  // Columns are type, Matlab name, Scilab name. A weak integer reports the class of a double
  // whatever its width, and a structure id such as 4 does not show in the name.
  const std::tuple<DT, const char *, const char *> cases[] = {
      {make(DT::DataType_Int, 16), "int16", "int16"},
      {make(DT::DataType_Int, 8, true), "uint8", "uint8"},
      {make(DT::DataType_Weak, 32), "double", "constant"},
      {Dbl, "double", "constant"},
      {Sgl, "single", "single"},
      {Bool, "logical", "boolean"},
      {Char, "char", "string"},
      {make(DT::DataType_Struct, 4), "struct", "st"},
      {make(DT::DataType_FunctionHandle, 1), "function_handle", "function_handle"},
      {Fix16, "embedded.fi", "embedded.fi"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(std::get<0>(c).formatClassName(MatrixAST::Language_Matlab), std::get<1>(c));
    EXPECT_EQ(std::get<0>(c).formatClassName(MatrixAST::Language_Scilab), std::get<2>(c));
  }
  // A special type has no class of its own; the name it was given comes back unchanged.
  EXPECT_EQ(DT().setSpecial("enum matrix_type_t", 4).formatClassName(MatrixAST::Language_Matlab),
            "enum matrix_type_t");
  EXPECT_EQ(CDbl.formatClassNameComplex(MatrixAST::Language_Matlab), "complex double");
  EXPECT_EQ(CDbl.formatClassNameComplex(MatrixAST::Language_Scilab), "complex constant");
  // The prefix depends on the type and not on the method called: without the complex flag the
  // plain class name is returned.
  EXPECT_EQ(Dbl.formatClassNameComplex(MatrixAST::Language_Scilab), "constant");
}

TEST(DataTypeFormatDeathTest, UnsupportedKinds) {
  // EXPECT_DEATH runs its statement in a child process, so both contexts here survive and one
  // failing call does not stop the next check. The last argument is a pattern searched in the
  // child's error output, here the text of the failed assertion, which means the checks need a
  // build with assertions enabled.
  SDialect c99("c99");
  SDialect cl("opencl");
  EXPECT_DEATH(make(DT::DataType_Void, -1).formatCompact(), "false");
  EXPECT_DEATH(make(DT::DataType_Struct, 1).formatCompact(), "false");
  EXPECT_DEATH(Size.formatEnum(c99.Ctx), "false");
  EXPECT_DEATH(make(DT::DataType_String, 0).formatMinMaxVal(c99.Ctx, true), "false");
  // Plain int is named by width in OpenCL, and 0 bits select none of the names; the same type in
  // c99 is simply "int".
  EXPECT_DEATH(make(DT::DataType_Int, 0).formatC(cl.Ctx), "false");
  EXPECT_DEATH(make(DT::DataType_Float, 16).formatMinMaxVal(c99.Ctx, false), "false");
  EXPECT_DEATH(Dbl.formatClassName(MatrixAST::Language_Unknown),
               "Lang != MatrixAST::Language_Unknown");
  EXPECT_DEATH(make(DT::DataType_SizeT, 32).formatClassName(MatrixAST::Language_Matlab), "false");
  // The context of a compilation without translation unit has no table.
  EXPECT_DEATH(make(DT::DataType_Struct, 1).formatC(c99.Ctx), "StructInfo");
}

// Runs a shell command and returns its status, with its output in `log`.
int runLogged(const std::string &cmd, const fs::path &logFile, std::string &log) {
  // The order of the redirections matters: standard output goes to the file first, then errors are
  // sent to the same place. Swapped, the compiler's messages would miss the log.
  const int status = std::system((cmd + " > " + logFile.string() + " 2>&1").c_str());
  std::ifstream in(logFile);
  std::stringstream out;
  out << in.rdbuf();
  log = out.str();
  // This is the raw value of std::system, not an exit code; callers should only test it against 0.
  return status;
}

// Pairs a dialect name with the command that must accept its declarations.
struct SBuild {
  const char *Dialect;
  const char *Compiler; // with the flags of the dialect's build
};

// Every scalar kind declared by its C name and initialised with both of its
// limits, in a file that includes what generated files of the dialect
// include, must build with that dialect's compiler.
TEST(DataTypeFormat, DeclarationsCompileInEveryDialect) {
  // Five kinds here and 2 * 4 * 2 = 16 integers from the loops make 21, and each is declared
  // twice, once per limit.
  std::vector<DT> kinds = {Sgl, Dbl, Bool, Char, Size};
  for (uint32_t kind : {DT::DataType_Int, DT::DataType_Weak})
    for (int bits : {8, 16, 32, 64})
      for (bool uns : {false, true})
        kinds.push_back(make(kind, bits, uns));
  const std::vector<DT> complexKinds = {CDbl, make(DT::DataType_Float, 32, false, -1, true),
                                        make(DT::DataType_Int, 32, false, -1, true)};
  // The plain int has no width, which OpenCL names need.
  const std::vector<DT> plainInts = {make(DT::DataType_Int, 0), make(DT::DataType_Int, 0, true)};
  // Chosen to cover both forms of a limit: the first three have at most 32 bits and get literals,
  // the 40-bit one gets the set_val expression.
  const std::vector<DT> fixedKinds = {Fix16, make(DT::DataType_Fixed, 8, true, 4),
                                      make(DT::DataType_Fixed, 32, true, 31),
                                      make(DT::DataType_Fixed, 40, false, 20)};

  // Both paths start from macros that the build has to define. The stage directory is searched
  // first, as -I directories are tried in the order given.
  const std::string lib = std::string(ZQV_STAGE_DIR) + "/CodeGenLib";
  const std::string standin = std::string(ZQV_TEST_SOURCE_DIR) + "/../CodeGenLib/tests/Inputs";
  // -Werror turns a mere warning, such as a limit that overflows its type, into a failure;
  // -fsyntax-only keeps the compiler from writing an object file.
  const std::string strict = " -Wall -Wextra -Werror -fsyntax-only";
  // The -x option is needed because the sources end in .txt, from which no language follows. The
  // compilers must be installed: a command that is not found returns a nonzero status and fails
  // the test.
  const SBuild builds[] = {
      {"c90", "gcc -x c -std=c90 -pedantic"},
      {"misra-c90", "gcc -x c -std=c90 -pedantic"},
      {"gnu90", "gcc -x c -std=gnu90"},
      {"c99", "gcc -x c -std=c99 -pedantic"},
      {"misra-c99", "gcc -x c -std=c99 -pedantic"},
      {"gnu99", "gcc -x c -std=gnu99"},
      {"c11", "gcc -x c -std=c11 -pedantic"},
      {"c++98", "g++ -x c++ -std=c++98 -pedantic"},
      {"c++03", "g++ -x c++ -std=c++03 -pedantic"},
      {"misra-c++03", "g++ -x c++ -std=c++03 -pedantic"},
      {"gnu++98", "g++ -x c++ -std=gnu++98"},
      {"c++11", "g++ -x c++ -std=c++11 -pedantic"},
      {"opencl", "clang-14 -x cl -cl-std=CL1.2"},
  };

  // mkdtemp writes the final name over the six X characters, so this must be a writable array, and
  // the path may be read from it only after the call.
  char tmpl[] = "/tmp/zqv_dtdecl_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  for (const SBuild &b : builds) {
    SDialect d(b.Dialect);
    const COutLanguage &lang = *d.Options.OutLanguage;
    const bool openCL = std::string(b.Dialect) == "opencl";
    std::ostringstream src;
    int n = 0;
    // Appends the declarations of one type to src and counts it in n. In c99 the first type gives
    // "float v0_min = -FLT_MAX;" and "float v0_max = FLT_MAX;", while CDbl, number 23, gives
    // "complex_double_t v23 = {-DBL_MAX, DBL_MAX};".
    auto declare = [&](const DT &dt, bool braces) {
      const std::string c = dt.formatC(d.Ctx);
      const std::string lo = dt.formatMinMaxVal(d.Ctx, false);
      const std::string hi = dt.formatMinMaxVal(d.Ctx, true);
      // OpenCL program-scope variables live in the constant address space.
      const std::string q = openCL ? "constant " : "";
      if (braces) {
        src << q << c << " v" << n << " = {" << lo << ", " << hi << "};\n";
      } else {
        src << q << c << " v" << n << "_min = " << lo << ";\n"
            << q << c << " v" << n << "_max = " << hi << ";\n";
      }
      // One number per type keeps the variable names distinct within the file.
      ++n;
    };
    // The OpenCL source includes nothing: its type names and limits have to come from the compiler
    // itself.
    if (!openCL) {
      // The include lines of a generated file of this dialect: the limits
      // come from the run-time header.
      if (lang.hasStdIntH())
        src << "#include <stdint.h>\n";
      if (!lang.isCPPLang() && lang.hasBool())
        src << "#include <stdbool.h>\n";
      src << "#include \"zqv_codegen.h\"\n";
      if (lang.Lang == 1)
        src << "#include \"zqv_codegen_mathc90.h\"\n";
      if (lang.isCPPLang())
        src << "#include \"zqv_codegen_fixedpoint.h\"\n";
      src << "\n";
    }
    for (const DT &dt : kinds)
      declare(dt, false);
    if (!openCL) {
      for (const DT &dt : plainInts)
        declare(dt, false);
      // A complex scalar is a structure of its two parts.
      for (const DT &dt : complexKinds)
        declare(dt, true);
    }
    // ac_fixed is a C++ template, so fixed-point kinds are declared only where the header for them
    // was included above.
    if (lang.isCPPLang())
      for (const DT &dt : fixedKinds)
        declare(dt, false);

    const fs::path file = dir / (std::string("kinds_") + b.Dialect + ".txt");
    // The temporary stream closes at the end of this statement, which flushes the text before the
    // compiler opens the file.
    std::ofstream(file) << src.str();
    std::string log;
    const std::string cmd =
        std::string(b.Compiler) + strict + " -I" + lib + " -I" + standin + " " + file.string();
    // An EXPECT rather than an ASSERT, so that a failing dialect neither hides the ones after it
    // nor skips the removal of the directory.
    EXPECT_EQ(runLogged(cmd, dir / "cc.log", log), 0) << b.Dialect << ": " << cmd << "\n"
                                                      << src.str() << log;
  }
  std::error_code ec;
  // With an error code the call reports a failed removal there instead of throwing, so leftovers
  // do not fail the test.
  fs::remove_all(dir, ec);
}

} // namespace

namespace {

// Flattens a token tree into its texts, children in order.
std::string tokenText(const std::shared_ptr<SOutToken> &t) {
  // Only Str is read. The blanks held in SpaceBefore and SpaceAfter are ignored, so expected texts
  // must be written without them.
  if (t->isTerminal())
    return t->Str;
  std::string s;
  for (const auto &c : t->Child)
    s += tokenText(c);
  return s;
}

TEST(DataTypeFormat, TypeCast) {
  SDialect cpp("c++98");
  const DT Fix32 = make(DT::DataType_Fixed, 32, false, 4);
  struct SCase {
    DT From, To;
    const char *Text;
  };
  // Fixed point to a double or an integer goes through a conversion function picked by the
  // target's kind and sign, which is why the size type, being unsigned, gets ac_to_uint. Other
  // pairs use a C cast, also fixed to fixed: 32 bits with 4 of fraction have 28 integer bits.
  const SCase cases[] = {
      {Dbl, I32, "(ZQV_int32_t)(x)"},
      {I32, Dbl, "(double)(x)"},
      {Fix16, Dbl, "ac_to_double(x)"},
      {Fix16, I32, "ac_to_int(x)"},
      {Fix16, U16, "ac_to_uint(x)"},
      {Fix16, Size, "ac_to_uint(x)"},
      {Fix16, Fix32, "(ac_fixed<32,28,1>)(x)"},
  };
  for (const auto &c : cases) {
    auto value = std::make_shared<SOutToken>("x", Variable);
    auto t = c.From.formatTypeCast(cpp.Ctx, c.To, value);
    EXPECT_FALSE(t->isTerminal());
    EXPECT_EQ(tokenText(t), c.Text);
    // The operand becomes a child of the new group.
    bool found = false;
    // Compares pointers, not texts: the operand passed in must itself hang in the tree, and a copy
    // with the same text would fail.
    for (const auto &ch : t->Child)
      found = found || ch == value;
    EXPECT_TRUE(found) << c.Text;
  }
  // The function form names a function token, the cast form a keyword.
  auto f = Fix16.formatTypeCast(cpp.Ctx, Dbl, std::make_shared<SOutToken>("x", Variable));
  EXPECT_EQ(f->Child[0]->Type, Function);
  auto k = Dbl.formatTypeCast(cpp.Ctx, I32, std::make_shared<SOutToken>("x", Variable));
  // The cast text opens with a bracket, so the type name is the second child, whereas the function
  // form starts with its name.
  EXPECT_EQ(k->Child[1]->Type, Keyword);
}

TEST(DataTypeFormatDeathTest, TypeCastOfFixedPointToAnotherKind) {
  SDialect cpp("c++98");
  // Bool is neither a float, an integer nor a fixed-point target, so no conversion applies and the
  // call ends the process.
  EXPECT_DEATH(Fix16.formatTypeCast(cpp.Ctx, Bool, std::make_shared<SOutToken>("x", Variable)),
               "false");
}

} // namespace
