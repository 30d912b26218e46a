// The pragma built-ins: the special call each row builds, under both
// prefixes and in both languages, and the diagnostics of wrong arguments.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;

namespace {

const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
const ELanguage M = Language_Matlab;
const ELanguage S = Language_Scilab;
using args_t = std::vector<std::shared_ptr<CExpression>>;

CPos at(int col) {
  return CPos(std::make_shared<std::string>("t.m"), SLineCol(4, col), SLineCol(4, col + 2));
}

std::shared_ptr<CExpression> num(double v, int col = 20) { return make_const(at(col), v, D); }

std::shared_ptr<CExpression> text(const std::string &s, int col = 20) {
  const CDataType chr = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
  std::vector<std::shared_ptr<CExpression>> chars;
  for (char c : s)
    chars.push_back(make_node<CConstantChar>(c));
  return make_node<CMatrixData>(at(col), chars, chr);
}

struct Pragmas : BuiltinTest {
  std::shared_ptr<CVariableRef> var(const std::string &n = "x") {
    Vars.push_back(make_node<CVariable>(CPos(), n));
    auto r = make_node<CVariableRef>(at(30), Vars.back(), UseDef_Use);
    r->getDT() = D;
    r->getSize().setConstDimension(1, 3);
    return r;
  }
  std::shared_ptr<CFuncCallSpecial> special(ELanguage lang, const std::string &name, args_t args) {
    auto e = call(lang, name, std::move(args));
    auto sc = std::dynamic_pointer_cast<CFuncCallSpecial>(e);
    EXPECT_TRUE(sc) << name;
    return sc;
  }
};

// One row: arguments (made fresh for each call), the kind, the side-effect
// class, and the formats of the input parameters.
struct SRow {
  const char *Name;
  std::function<args_t(Pragmas &)> Args;
  int Kind;
  ESideEffects Effects;
  std::vector<int> Formats;
  std::map<std::string, std::string> Attributes;
};

TEST_F(Pragmas, EveryRowBuildsItsSpecialCall) {
  using A = std::map<std::string, std::string>;
  const ESideEffects No = SideEffects_No, Yes = SideEffects_Yes;
  auto none = [](Pragmas &) { return args_t{}; };
  auto v = [](Pragmas &t) { return args_t{t.var()}; };
  auto vnn = [](Pragmas &t) { return args_t{t.var(), num(2), num(3)}; };
  auto s1 = [](Pragmas &) { return args_t{text("a.c")}; };
  const std::vector<SRow> rows = {
      {"zqv_fixedsize", v, 1, No, {0}, {}},
      {"zqv_size", vnn, 2, No, {0, 0, 0}, {}},
      {"zqv_size_noscalar", vnn, 2, No, {0, 0, 0}, A{{"noscalar", "1"}}},
      {"zqv_dynamic", v, 3, No, {0}, {}},
      {"zqv_pragma", [](Pragmas &) { return args_t{text("omp simd")}; }, 14, No, {0}, {}},
      {"zqv_pragma_func", [](Pragmas &) { return args_t{text("p")}; }, 16, No, {0}, {}},
      {"zqv_pragma_var",
       [](Pragmas &t) {
         return args_t{t.var(), text("p")};
       },
       15,
       No,
       {0, 0},
       {}},
      {"zqv_func_file", s1, 21, No, {0}, {}},
      {"zqv_func_cname", s1, 22, No, {0}, {}},
      {"zqv_func_include", s1, 23, No, {0}, {}},
      {"zqv_func_copyfiles",
       [](Pragmas &) {
         return args_t{text("a"), text("b")};
       },
       24,
       No,
       {0, 0},
       {}},
      {"zqv_func_execshellcommand", s1, 25, No, {0}, {}},
      {"zqv_func_implementation", s1, 26, No, {0}, {}},
      {"zqv_func_nopropagation", [](Pragmas &) { return args_t{text("const")}; }, 27, No, {0}, {}},
      {"zqv_func_sideeffects", none, 28, Yes, {}, {}},
      {"zqv_func_gengateway",
       [](Pragmas &) {
         return args_t{text("scilab"), text("g")};
       },
       29,
       No,
       {0, 0},
       {}},
      {"zqv_func_parseinputparam",
       [](Pragmas &t) {
         return args_t{text("Gain"), t.var()};
       },
       52,
       No,
       {0},
       A{{"paramname", "Gain"}}},
      {"zqv_func_hasinputparam",
       [](Pragmas &) { return args_t{text("Gain")}; },
       53,
       No,
       {},
       A{{"paramname", "Gain"}}},
      {"zqv_func_matlabcoder",
       [](Pragmas &) {
         return args_t{text("GenTemplate"), text("a.m"), text("GenTemplate"), text("b.m")};
       },
       32,
       No,
       {},
       A{{"GenTemplate", "b.m"}}},
      {"zqv_stmt_noassign", none, 36, No, {}, {}},
      {"zqv_stmt_fuse", none, 37, No, {}, {}},
      {"zqv_stmt_fuse",
       [](Pragmas &) {
         return args_t{text("infunc"), text("infunc")};
       },
       37,
       No,
       {},
       A{{"infunc", "1"}}},
      {"zqv_stmt_inline", none, 38, No, {}, {}},
      {"zqv_stmt_custommapping",
       [](Pragmas &) {
         return args_t{text("f.txt"), text("m")};
       },
       39,
       No,
       {},
       A{{"file", "f.txt"}, {"map", "m"}}},
      {"zqv_func_custommapping",
       [](Pragmas &) {
         return args_t{text("f.txt"), text("m")};
       },
       31,
       No,
       {},
       A{{"file", "f.txt"}, {"map", "m"}}},
      {"zqv_var_nopropagation",
       [](Pragmas &t) {
         return args_t{t.var(), text("range")};
       },
       4,
       No,
       {0, 0},
       {}},
      {"zqv_var_noinit", v, 5, No, {0}, {}},
      {"zqv_var_split", vnn, 6, No, {0, 0, 0}, {}},
      {"zqv_var_splitdim", vnn, 7, No, {0, 0, 0}, {}},
      {"zqv_var_dimorder",
       [](Pragmas &t) {
         return args_t{t.var(), num(2)};
       },
       8,
       No,
       {0, 0},
       {}},
      {"zqv_var_structname",
       [](Pragmas &t) {
         return args_t{t.var(), text("st")};
       },
       9,
       No,
       {0, 0},
       {}},
      {"zqv_func_paramformat",
       [](Pragmas &t) {
         return args_t{t.var(), text("pointer")};
       },
       18,
       No,
       {0, 0},
       {}},
      {"zqv_func_paramcanmerge",
       [](Pragmas &t) {
         return args_t{t.var("a"), t.var("b")};
       },
       19,
       No,
       {0, 0},
       {}},
      {"zqv_func_paramunset", none, 20, No, {}, {}},
      {"zqv_barrier_nopropagation", v, 10, No, {0}, {}},
      {"zqv_barrier_lowpriority", v, 11, No, {0}, {}},
      {"zqv_loop_maxtripcount", [](Pragmas &) { return args_t{num(10)}; }, 12, No, {0}, {}},
      {"zqv_defaultdatatype", [](Pragmas &) { return args_t{num(1)}; }, 33, No, {0}, {}},
      {"zqv_assert", v, 17, Yes, {4}, {}},
      {"zqv_assert_pseudo", v, 17, Yes, {4}, A{{"pseudo", "1"}}},
      {"zqv_assert_static",
       [](Pragmas &t) {
         return args_t{t.var(), text("m")};
       },
       17,
       Yes,
       {4, 0},
       A{{"static", "1"}}},
      {"zqv_scc_getmodulo", v, 45, No, {0}, {}},
      {"zqv_scc_getmin", v, 46, No, {0}, {}},
      {"zqv_scc_getmax", v, 47, No, {0}, {}},
      {"zqv_scc_isconst", v, 48, No, {0}, {}},
      {"zqv_scc_preexecute", none, 49, No, {}, {}},
      {"zqv_scc_preexecute",
       [](Pragmas &) { return args_t{num(100)}; },
       49,
       No,
       {},
       A{{"limit", "100"}}},
      {"zqv_scc_loopunroll", none, 49, No, {}, A{{"unroll", "1"}}},
      {"zqv_scc_loopunroll",
       [](Pragmas &) { return args_t{num(8)}; },
       49,
       No,
       {},
       A{{"limit", "8"}, {"unroll", "1"}}},
      {"zqv_perf_loopunroll", [](Pragmas &) { return args_t{num(4)}; }, 34, No, {0}, {}},
      {"zqv_perf_loopunrollvars",
       [](Pragmas &t) {
         return args_t{num(4), t.var("a"), t.var("b")};
       },
       34,
       No,
       {0, 0, 0},
       A{{"vars", "1"}}},
      {"zqv_perf_initcode", none, 40, No, {}, {}},
      {"zqv_perf_loopfission", none, 35, No, {}, {}},
      {"zqv_opencl", none, 41, No, {}, {}},
      {"zqv_opencl_registertiling",
       [](Pragmas &) {
         return args_t{num(4), num(8)};
       },
       42,
       No,
       {0, 0},
       {}},
      {"zqv_decision",
       [](Pragmas &) {
         return args_t{num(1), text("d"), num(2)};
       },
       43,
       No,
       {0, 0, 0},
       {}},
      {"zqv_setdecision",
       [](Pragmas &) {
         return args_t{text("d"), num(2)};
       },
       44,
       No,
       {0, 0},
       {}},
      {"zqv_coutput",
       [](Pragmas &t) {
         return args_t{text("f("), t.var(), text(");")};
       },
       54,
       No,
       {0, 4, 0},
       {}},
      {"zqv_func_setoption",
       [](Pragmas &) {
         return args_t{text("unroll-threshold"), text("4")};
       },
       30,
       No,
       {0, 0},
       {}},
      {"zqv_loadstatic",
       [](Pragmas &) { return args_t{text("data/my-file.mat")}; },
       55,
       No,
       {},
       A{{"FileName", "data/my-file.mat"}, {"FuncName", "data_my_file_mat"}}},
  };
  const std::set<std::string> variableFirst = {
      "zqv_fixedsize",           "zqv_size",
      "zqv_size_noscalar",       "zqv_dynamic",
      "zqv_pragma_var",          "zqv_var_nopropagation",
      "zqv_var_noinit",          "zqv_var_split",
      "zqv_var_splitdim",        "zqv_var_dimorder",
      "zqv_var_structname",      "zqv_func_paramformat",
      "zqv_func_paramcanmerge",  "zqv_barrier_nopropagation",
      "zqv_barrier_lowpriority", "zqv_perf_loopunrollvars"};
  for (const auto &row : rows) {
    const std::string base = std::string(row.Name).substr(4);
    for (const std::string &name : {std::string(row.Name), "rdl_" + base}) {
      // The former prefix keeps the attribute the called name gives.
      auto attrs = row.Attributes;
      if (name == "rdl_assert_pseudo" || name == "rdl_assert_static")
        attrs.clear();
      for (auto lang : {M, S}) {
        SCOPED_TRACE(name + (lang == M ? " (MATLAB)" : " (Scilab)"));
        auto sc = special(lang, name, row.Args(*this));
        if (!sc)
          continue;
        EXPECT_EQ(int(sc->Kind), row.Kind);
        EXPECT_EQ(sc->Name, name);
        EXPECT_EQ(sc->CalleeSideEffects, row.Effects);
        ASSERT_EQ(sc->ParamIn.size(), row.Formats.size());
        for (size_t i = 0; i < row.Formats.size(); ++i) {
          EXPECT_EQ(int(sc->ParamIn[i]->ParamFormat), row.Formats[i]) << i;
          EXPECT_EQ(sc->ParamIn[i]->Format->FixedDataType, false) << i;
        }
        EXPECT_EQ(sc->Attributes, attrs);
        EXPECT_EQ(sc->ValueFlag, row.Kind == 55);
        // A pragma about a variable names it without reading it; every
        // other row keeps a variable argument a read, as written.
        const bool named = variableFirst.count(row.Name) > 0;
        for (size_t i = 0; i < sc->ParamIn.size(); ++i) {
          auto ref = std::dynamic_pointer_cast<CVariableRef>(sc->ParamIn[i]->Exp.ptr());
          if (!ref)
            continue;
          const EUseDef want = named ? UseDef_Pseudo : row.Kind == 54 ? UseDef_UseDef : UseDef_Use;
          EXPECT_EQ(ref->UseDef, want) << i;
        }
      }
    }
  }
}

TEST_F(Pragmas, VariableArgumentsArePseudoUses) {
  // A field of a struct names the struct variable, which stands first.
  auto s = var("s");
  auto field = make_node<CStructAccess>(at(30), s, nullptr, "a");
  auto sc = special(M, "zqv_var_noinit", {field});
  ASSERT_TRUE(sc);
  EXPECT_EQ(sc->ParamIn[0]->Exp.ptr(), s);
  EXPECT_EQ(s->UseDef, UseDef_Pseudo);

  auto a = var("a"), b = var("b");
  auto merge = special(M, "zqv_func_paramcanmerge", {a, b});
  EXPECT_EQ(a->UseDef, UseDef_Pseudo);
  EXPECT_EQ(b->UseDef, UseDef_Pseudo);
  auto pv = special(S, "zqv_pragma_var", {var(), text("aligned(16)")});
  ASSERT_TRUE(pv);
  auto term = std::dynamic_pointer_cast<CCTerminator>(pv->ParamIn[1]->Exp.ptr());
  ASSERT_TRUE(term);
  EXPECT_EQ(term->Name, "aligned(16)");
  EXPECT_EQ(term->getDT().Type, CDataType::DataType_String);
  auto vars = special(M, "zqv_perf_loopunrollvars", {num(4), var("c")});
  EXPECT_EQ(std::dynamic_pointer_cast<CVariableRef>(vars->ParamIn[1]->Exp.ptr())->UseDef,
            UseDef_Pseudo);
  EXPECT_EQ(get_constant(vars->ParamIn[0]->Exp.ptr())->getDouble(), 4);

  // A value where a variable must stand: the call's position, parameter
  // number from 1.
  EXPECT_EXIT(call(M, "zqv_fixedsize", {num(3)}), ::testing::ExitedWithCode(41),
              "t.m\\(2:3-9\\).*zqv_fixedsize function: Expecting parameter 1 to be a variable");
  EXPECT_EXIT(call(M, "rdl_func_paramcanmerge", {var(), num(1)}), ::testing::ExitedWithCode(41),
              "rdl_func_paramcanmerge function: Expecting parameter 2 to be a variable");
  EXPECT_EXIT(call(M, "zqv_perf_loopunrollvars", {num(4), var(), num(1)}),
              ::testing::ExitedWithCode(41), "Expecting parameter 3 to be a variable");
  EXPECT_EXIT(call(M, "zqv_pragma_var", {text("x"), text("p")}), ::testing::ExitedWithCode(41),
              "Expecting parameter 1 to be a variable");
}

TEST_F(Pragmas, SizeKeys) {
  auto sc =
      special(M, "zqv_size", {var(), text("overwrite", 12), num(2), text("noscalar", 14), num(3)});
  ASSERT_TRUE(sc);
  EXPECT_EQ(sc->Attributes,
            (std::map<std::string, std::string>{{"noscalar", "1"}, {"overwrite", "1"}}));
  // The keys are no parameters: the variable and the two extents remain.
  ASSERT_EQ(sc->ParamIn.size(), 3u);
  EXPECT_TRUE(std::dynamic_pointer_cast<CVariableRef>(sc->ParamIn[0]->Exp.ptr()));
  EXPECT_EQ(get_constant(sc->ParamIn[2]->Exp.ptr())->getDouble(), 3);
  // The unknown key is named at its own position, with no parameter number.
  EXPECT_EXIT(call(M, "zqv_size", {var(), num(2), num(3), text("bogus", 17)}),
              ::testing::ExitedWithCode(28),
              "t.m\\(4:17-19\\).*zqv_size function: Invalid parameter n/a");
  // The variable is checked before the keys are read.
  EXPECT_EXIT(call(M, "zqv_size", {num(1), num(2), text("bogus")}), ::testing::ExitedWithCode(41),
              "parameter 1 to be a variable");
}

TEST_F(Pragmas, Assertions) {
  auto one = special(M, "assert", {var()});
  ASSERT_TRUE(one);
  EXPECT_EQ(int(one->Kind), 17);
  ASSERT_EQ(one->ParamIn.size(), 1u);
  // The condition is whether all elements are true, as one scalar.
  auto *cond = one->ParamIn[0]->Exp.get();
  EXPECT_TRUE(MatrixOperators::isop_scalarize(cond));
  auto *scal = dynamic_cast<COperator *>(cond);
  ASSERT_TRUE(scal && !scal->Child.empty());
  EXPECT_EQ(MatrixOperators::isop_reduce(scal->Child[0].get()), ScalarOperators::LogicalAndStrict);
  EXPECT_EQ(one->Files.count(CQTVPath(EQTVDirectory::system, "assert.h")), 1u);
  EXPECT_EQ(int(one->Files.at(CQTVPath(EQTVDirectory::system, "assert.h"))), 0);

  auto two = special(M, "rdl_assert", {var(), text("too big", 25)});
  ASSERT_TRUE(two);
  ASSERT_EQ(two->ParamIn.size(), 2u);
  auto msg = std::dynamic_pointer_cast<CString>(two->ParamIn[1]->Exp.ptr());
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->Text, "too big");
  EXPECT_TRUE(msg->Quoted);
  EXPECT_EQ(msg->Pos.Begin.Col, 25);

  // Scilab has only the prefixed names.
  EXPECT_EQ(call(S, "assert", {var()}), nullptr);
  EXPECT_EXIT(call(M, "assert", {var(), num(1)}), ::testing::ExitedWithCode(42),
              "assert function: Expecting parameter 2 to be a string");
  EXPECT_EXIT(call(M, "assert", {var(), var(), var()}), ::testing::ExitedWithCode(6),
              "function assert: Function with 3 parameters not supported");
}

TEST_F(Pragmas, LimitsAreCountsInTheIntRange) {
  for (auto [value, text] : std::vector<std::pair<double, std::string>>{
           {2147483647.0, "2147483647"}, {0.0, "0"}, {7.9, "7"}}) {
    auto sc = special(M, "zqv_scc_preexecute", {num(value)});
    ASSERT_TRUE(sc);
    EXPECT_EQ(sc->Attributes.at("limit"), text) << value;
  }
  // Past either end the limit is refused where it is written, not clamped.
  for (auto [name, value] :
       std::vector<std::pair<std::string, double>>{{"zqv_scc_preexecute", -5.0},
                                                   {"zqv_scc_preexecute", 1e12},
                                                   {"zqv_scc_preexecute", 2147483648.0},
                                                   {"zqv_scc_loopunroll", 2.5e9},
                                                   {"zqv_scc_loopunroll", -1.0}}) {
    SCOPED_TRACE(name + " " + std::to_string(value));
    EXPECT_EXIT(special(M, name, {num(value)}), ::testing::ExitedWithCode(28),
                name + " function: Invalid parameter 1");
  }
}

TEST_F(Pragmas, ValueQueriesAreScalars) {
  for (auto [name, type] : std::vector<std::pair<std::string, uint32_t>>{
           {"zqv_scc_getmodulo", CDataType::DataType_Float},
           {"zqv_scc_getmin", CDataType::DataType_Float},
           {"rdl_scc_getmax", CDataType::DataType_Float},
           {"zqv_scc_isconst", CDataType::DataType_Bool}}) {
    auto sc = special(M, name, {var()});
    ASSERT_TRUE(sc);
    EXPECT_EQ(sc->getDT().Type, type) << name;
    EXPECT_EQ(sc->getSize().getConstDimension(), (CSizeConstVec{1, 1})) << name;
  }
  auto d = special(M, "zqv_decision", {num(1), text("d"), num(2)});
  EXPECT_EQ(d->getDT(), CDataType::makeDouble());
  EXPECT_EQ(d->getSize().getConstDimension(), (CSizeConstVec{1, 1}));
  // The annotations themselves give no value.
  EXPECT_EQ(special(M, "zqv_fixedsize", {var()})->getDT().Type, CDataType::DataType_Void);

  auto unset = special(M, "zqv_func_paramunset", {});
  ASSERT_EQ(unset->ParamOut.size(), 1u);
  EXPECT_EQ(unset->ParamOut[0]->getDT().Type, CDataType::DataType_Undef);
  EXPECT_EQ(int(unset->ParamOut[0]->ParamFormat), 0);
}

TEST_F(Pragmas, COutputPartsAndStaticLoading) {
  auto x = var();
  auto sc = special(M, "zqv_coutput", {text("f("), x, num(2), text(");")});
  ASSERT_TRUE(sc);
  ASSERT_EQ(sc->ParamIn.size(), 4u);
  for (size_t i : {0u, 3u}) {
    auto s = std::dynamic_pointer_cast<CString>(sc->ParamIn[i]->Exp.ptr());
    ASSERT_TRUE(s) << i;
    EXPECT_FALSE(s->Quoted) << i;
  }
  EXPECT_EQ(std::dynamic_pointer_cast<CString>(sc->ParamIn[0]->Exp.ptr())->Text, "f(");
  // The C text may write the variable; a value is only read.
  EXPECT_EQ(sc->ParamIn[1]->IO, InOut_InOut);
  EXPECT_EQ(x->UseDef, UseDef_UseDef);
  EXPECT_EQ(sc->ParamIn[2]->IO, InOut_In);
  EXPECT_EQ(int(sc->ParamIn[2]->ParamFormat), 4);

  auto ls = special(M, "zqv_loadstatic", {text("a.b-c/9 Z.mat")});
  EXPECT_EQ(ls->Attributes.at("FuncName"), "a_b_c_9_Z_mat");
  EXPECT_TRUE(ls->ParamIn.empty());
  EXPECT_EXIT(call(M, "zqv_loadstatic", {num(1, 22)}), ::testing::ExitedWithCode(42),
              "t.m\\(4:22-24\\).*zqv_loadstatic function: Expecting parameter 1 to be a string");
}

// Wrong arguments: the diagnostic, its position and its parameter number.
TEST_F(Pragmas, ArgumentDiagnostics) {
  struct SCase {
    const char *Name;
    std::function<args_t(Pragmas &)> Args;
    int Status;
    const char *Message;
  };
  const std::vector<SCase> cases = {
      {"zqv_pragma", [](Pragmas &) { return args_t{num(3, 12)}; }, 42,
       "t.m\\(4:12-14\\).*zqv_pragma function: Expecting parameter 1 to be a string"},
      {"zqv_pragma_func", [](Pragmas &) { return args_t{num(3)}; }, 42, "parameter 1 to be a"},
      {"zqv_pragma_var",
       [](Pragmas &t) {
         return args_t{t.var(), num(3)};
       },
       42, "parameter 2 to be a string"},
      {"zqv_func_hasinputparam", [](Pragmas &) { return args_t{num(3)}; }, 42,
       "parameter 1 to be a string"},
      {"zqv_func_parseinputparam",
       [](Pragmas &t) {
         return args_t{t.var(), t.var()};
       },
       42, "parameter 1 to be a string"},
      {"zqv_stmt_custommapping",
       [](Pragmas &) {
         return args_t{text("f"), num(1)};
       },
       42, "parameter 2 to be a string"},
      // A trailing key has no value to read.
      {"zqv_func_matlabcoder",
       [](Pragmas &) {
         return args_t{text("GenTemplate"), text("a.m"), text("GenTemplate")};
       },
       42, "t.m\\(2:3-9\\).*zqv_func_matlabcoder function: Expecting parameter 4 to be a string"},
      {"zqv_func_matlabcoder",
       [](Pragmas &) {
         return args_t{text("GenTemplate"), num(1)};
       },
       42, "parameter 2 to be a string"},
      // Keys compare exactly.
      {"zqv_func_matlabcoder",
       [](Pragmas &) {
         return args_t{text("GenTemplate"), text("a"), text("gentemplate", 16)};
       },
       28, "t.m\\(4:16-18\\).*zqv_func_matlabcoder function: Invalid parameter 3"},
      {"zqv_stmt_fuse",
       [](Pragmas &) {
         return args_t{text("infunc"), text("other", 15)};
       },
       28, "t.m\\(4:15-17\\).*zqv_stmt_fuse function: Invalid parameter 2"},
      {"zqv_stmt_fuse", [](Pragmas &t) { return args_t{t.var()}; }, 42,
       "t.m\\(4:30-32\\).*zqv_stmt_fuse function: Expecting parameter 1 to be a string"},
      {"zqv_scc_preexecute", [](Pragmas &t) { return args_t{t.var()}; }, 27,
       "t.m\\(2:3-9\\).*zqv_scc_preexecute function: Expecting parameter 1 to be constant"},
      {"rdl_scc_loopunroll", [](Pragmas &t) { return args_t{t.var()}; }, 27,
       "rdl_scc_loopunroll function: Expecting parameter 1 to be constant"},
      {"zqv_perf_loopunroll", [](Pragmas &t) { return args_t{t.var()}; }, 27,
       "parameter 1 to be constant"},
      {"zqv_perf_loopunrollvars",
       [](Pragmas &t) {
         return args_t{t.var(), t.var()};
       },
       27, "parameter 1 to be constant"},
      {"zqv_opencl_registertiling",
       [](Pragmas &t) {
         return args_t{num(4), t.var()};
       },
       27, "parameter 2 to be constant"},
      // A text is no data type for numbers.
      {"zqv_defaultdatatype", [](Pragmas &) { return args_t{text("bogus")}; }, 64,
       "t.m\\(2:3-9\\).*zqv_defaultdatatype function: Expecting parameter 1 to be a data type"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.Name);
    EXPECT_EXIT(call(S, k.Name, k.Args(*this)), ::testing::ExitedWithCode(k.Status), k.Message);
  }
}

} // namespace
