// The registered built-in tables: which calls resolve, and what they build.
#include <gtest/gtest.h>

#include <filesystem>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/FuncConstruct.h"
#include "CodeGen/Builtins/FuncNum2Str.h"
#include "CodeGen/Builtins/Func_Disp.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

// Adds to BuiltinTest what the tables need most: an operand with type and size, and a way to see
// through the matrix that wraps some calls.
struct Tables : BuiltinTest {
  // Makes a new variable and a new reference on each call, so x(), x() are two distinct operands.
  // Type and the 2 by 2 size are set by hand, because no pass has run that would work them out.
  // Vars keeps the variable alive for the reference.
  std::shared_ptr<CExpression> x() {
    Vars.push_back(make_node<CVariable>(CPos(), "x"));
    auto r = make_node<CVariableRef>(pos(), Vars.back(), UseDef_Use);
    r->getDT() = D;
    r->getSize().setConstDimension(2, 2);
    return r;
  }
  // The call a one-element matrix wraps, or the expression itself.
  static std::shared_ptr<CExpression> unwrap(std::shared_ptr<CExpression> e) {
    // A null expression fails the cast and is handed back as null, so callers check the result
    // after their own cast.
    if (auto m = std::dynamic_pointer_cast<CMatrix>(e))
      return m->Data.ptr();
    return e;
  }
};

TEST_F(Tables, DisplayAndText) {
  for (auto lang : {Language_Matlab, Language_Scilab}) {
    auto d = std::dynamic_pointer_cast<COperator>(call(lang, "disp", {x()}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Name, "func_disp");
    auto op = std::dynamic_pointer_cast<MatrixFunc::CFunc_Disp>(d->Op);
    ASSERT_TRUE(op);
    // An explicit call has no name to show, even when its operand is a variable; the name is
    // filled only by the implicit display further down.
    EXPECT_EQ(op->DisplayName, "");
    EXPECT_EQ(int(op->Kind), 2);
    EXPECT_EQ(op->GetSideEffects(), SideEffects_Yes);
  }
  // The implicit display names the variable.
  auto implicit = MatrixFunc::makefunc_disp(pos(), "x", x());
  EXPECT_EQ(std::static_pointer_cast<MatrixFunc::CFunc_Disp>(implicit->Op)->DisplayName, "x");
  EXPECT_EQ(implicit->Name, "func_disp");
  // A known name with a wrong operand count ends the process with code 6. An unknown name is
  // different: call returns null, as the checks further down show.
  EXPECT_EXIT(call(Language_Matlab, "disp", {x(), x()}), ::testing::ExitedWithCode(6),
              "function disp: Function with 2 parameters not supported");

  auto m = std::dynamic_pointer_cast<COperator>(call(Language_Matlab, "num2str", {x()}));
  auto s = std::dynamic_pointer_cast<COperator>(call(Language_Scilab, "mtlb_num2str", {x()}));
  ASSERT_TRUE(m && s);
  EXPECT_EQ(m->Name, "func_num2str");
  EXPECT_EQ(s->Name, "func_num2str");
  EXPECT_TRUE(std::dynamic_pointer_cast<CFunc_Num2Str>(s->Op));
  // Each language has only its own name.
  EXPECT_EQ(call(Language_Scilab, "num2str", {x()}), nullptr);
  // argn belongs to Scilab, so MATLAB finds nothing and gets null, although the operand itself
  // would be acceptable there.
  EXPECT_EQ(call(Language_Matlab, "argn", {make_constdbl(pos(), 1)}), nullptr);
  EXPECT_EXIT(call(Language_Matlab, "num2str", {x(), x()}), ::testing::ExitedWithCode(6), "E00006");
}

TEST_F(Tables, LibraryCalls) {
  // One row per library call. kind is compared only when result is true, so the 0 for tic is never
  // read.
  struct {
    const char *name, *func, *header;
    bool result;
    uint32_t kind;
  } rows[] = {
      {"tic", "ZQV_tic", "zqv_codegen_time.h", false, 0},
      {"toc", "ZQV_toc", "zqv_codegen_time.h", true, CDataType::DataType_Float},
      {"zqv_rdtsc", "ZQV_rdtsc", "zqv_codegen_tsc.h", true, CDataType::DataType_Int},
      {"rdl_rdtsc", "ZQV_rdtsc", "zqv_codegen_tsc.h", true, CDataType::DataType_Int},
  };
  for (auto &r : rows) {
    for (auto lang : {Language_Matlab, Language_Scilab}) {
      auto e = call(lang, r.name, {});
      ASSERT_TRUE(e) << r.name;
      // A call that yields a value comes wrapped in a one-element matrix, while tic, which yields
      // none, is returned bare. unwrap handles both, so the checks after it are the same for each
      // row.
      EXPECT_EQ(std::dynamic_pointer_cast<CMatrix>(e) != nullptr, r.result) << r.name;
      auto lib = std::dynamic_pointer_cast<CFuncCallLibrary>(unwrap(e));
      ASSERT_TRUE(lib) << r.name;
      // zqv_rdtsc and rdl_rdtsc are two names for one function, so both rows expect ZQV_rdtsc.
      EXPECT_EQ(lib->Name, r.func);
      // The calls count as having side effects even where they return a value, as toc does.
      EXPECT_EQ(lib->CalleeSideEffects, SideEffects_Yes);
      // This must be an ASSERT: the next check indexes ParamOut[0], which would be out of range on
      // an empty list.
      ASSERT_EQ(lib->ParamOut.size(), r.result ? 1u : 0u) << r.name;
      if (r.result)
        EXPECT_EQ(lib->ParamOut[0]->getDT().Type, r.kind);
      bool header = false;
      // Only the file name is compared, so the directory part of the header path does not matter.
      for (auto &f : lib->Files)
        header = header || f.first.Path.filename() == r.header;
      EXPECT_TRUE(header) << r.name;
    }
  }
  EXPECT_EXIT(call(Language_Matlab, "tic", {x()}), ::testing::ExitedWithCode(6), "E00006");
}

TEST_F(Tables, ExitPassesItsCode) {
  auto plain = std::dynamic_pointer_cast<CFuncCallLibrary>(call(Language_Matlab, "exit", {}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Name, "exit");
  // The parameter is there even though the call had no operand, because the builder supplies the
  // code itself.
  ASSERT_EQ(plain->ParamIn.size(), 1u);
  // No argument: success.
  EXPECT_EQ(get_constant(plain->ParamIn[0]->Exp.ptr())->getDouble(), 0);
  EXPECT_EQ(plain->ParamIn[0]->getDT().Type, CDataType::DataType_Int);
  EXPECT_EQ(plain->ParamIn[0]->getDT().Bits, 0);
  bool stdlib = false;
  // Both the path and the system directory must match on the same entry; a stdlib.h registered
  // under another directory would not count.
  for (auto &f : plain->Files)
    stdlib = stdlib || (f.first.Path == "stdlib.h" && f.first.Directory == EQTVDirectory::system);
  EXPECT_TRUE(stdlib);
  auto coded = std::dynamic_pointer_cast<CFuncCallLibrary>(
      call(Language_Scilab, "exit", {make_constdbl(pos(), 3)}));
  ASSERT_TRUE(coded);
  // The given operand takes the place of the default: 3 arrives in the same parameter that held 0
  // above.
  EXPECT_EQ(get_constant(coded->ParamIn[0]->Exp.ptr())->getDouble(), 3);
  EXPECT_EXIT(call(Language_Matlab, "exit", {x(), x()}), ::testing::ExitedWithCode(6), "E00006");
}

TEST_F(Tables, ArgumentCounts) {
  // Returns the Kind of a special call after checking what all of them share: a 1 by 1 size, a
  // float type and no side effects. Another node records a failure and gives -1, which matches
  // none of the expected kinds.
  auto kindOf = [](const std::shared_ptr<CExpression> &e) {
    auto s = std::dynamic_pointer_cast<CFuncCallSpecial>(e);
    EXPECT_TRUE(s);
    if (!s)
      return -1;
    EXPECT_EQ(s->getSize().getConstDimension(), (CSizeConstVec{1, 1}));
    EXPECT_EQ(s->getDT().Type, CDataType::DataType_Float);
    EXPECT_EQ(s->CalleeSideEffects, SideEffects_No);
    return int(s->Kind);
  };
  for (auto lang : {Language_Matlab, Language_Scilab}) {
    EXPECT_EQ(kindOf(call(lang, "nargin", {})), 50);
    EXPECT_EQ(kindOf(call(lang, "nargout", {})), 51);
  }
  // The numbering of argn runs opposite to the kinds: argn(1) is the same node kind as nargout,
  // 51, and argn(2) the same as nargin, 50.
  EXPECT_EQ(kindOf(call(Language_Scilab, "argn", {make_constdbl(pos(), 1)})), 51);
  EXPECT_EQ(kindOf(call(Language_Scilab, "argn", {make_constdbl(pos(), 2)})), 50);
  // Two failures are kept apart: a constant outside 1 and 2 is an invalid parameter, code 28,
  // while an operand that is not constant gives code 27. The kind is fixed when the node is built,
  // so a value known only at run time cannot select it.
  EXPECT_EXIT(call(Language_Scilab, "argn", {make_constdbl(pos(), 3)}),
              ::testing::ExitedWithCode(28), "argn function: Invalid parameter 1");
  EXPECT_EXIT(call(Language_Scilab, "argn", {x()}), ::testing::ExitedWithCode(27),
              "argn function: Expecting parameter 1 to be constant");
}

TEST_F(Tables, EndPosition) {
  // The position is collapsed to its end: begin and end are both column 8, and the line and file
  // are kept.
  CPos p = MatrixFunc::getEndPos(pos());
  EXPECT_EQ(p.Begin.Line, 2u);
  EXPECT_EQ(p.Begin.Col, 8);
  EXPECT_EQ(p.End.Col, 8);
  EXPECT_EQ(*p.File, "t.m");
}

} // namespace

namespace {

// What a resolved call is: "func_<name>" for a built-in operator class, the
// operator's name for other operators, "user:<name>" for a library function.
std::string what(const std::shared_ptr<CExpression> &e) {
  // A call that did not resolve gives "none", so a missing table entry shows up as a readable
  // mismatch instead of a crash on a null pointer.
  if (!e)
    return "none";
  if (auto u = std::dynamic_pointer_cast<CFuncCallUser>(e))
    return "user:" + u->Name;
  if (auto op = std::dynamic_pointer_cast<COperator>(e))
    return op->Name;
  return e->getClassName();
}

// The name of a node that applies a scalar operator element by element. Taking the inner name from
// the operator keeps the rows correct if that name changes.
std::string comp(const std::string &op) { return "Comp(" + op + ")"; }

TEST_F(Tables, GeneralRowsResolve) {
  namespace SO = ScalarOperators;
  struct Row {
    ELanguage lang;
    const char *name;
    // How many operands to pass; each one is a fresh x().
    size_t args;
    // How many outputs the caller asks for. It takes part in the choice: size with one output is
    // func_size, with two it is the library function _size.
    unsigned out;
    std::string result;
  };
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  // The same name can lead to several builders, by language, operand count and output count. For
  // min in MATLAB, one operand gives the reduction func_min, two give the elementwise Comp of Min,
  // and one operand with two outputs gives user:_min. The vector is not const because the unary
  // functions are appended below.
  std::vector<Row> rows = {
      {M, "zeros", 0, 1, "func_zeros"},
      {S, "zeros", 32, 1, "func_zeros"},
      {M, "ones", 2, 1, "func_ones"},
      {M, "rand", 0, 1, "func_rand"},
      {M, "eye", 0, 1, "func_eye"},
      {S, "eye", 2, 1, "func_eye"},
      {M, "linspace", 3, 1, "func_linspace"},
      {S, "logspace", 3, 1, comp(SO::Pow->Name)},
      {M, "size", 1, 1, "func_size"},
      {M, "size", 2, 1, "func_size"},
      {M, "size", 1, 2, "user:_size"},
      {S, "size", 1, 32, "user:_size"},
      {M, "length", 1, 1, "func_length"},
      {M, "numel", 1, 1, "func_numel"},
      {S, "ndims", 1, 1, "func_ndims"},
      {M, "zqv_getfirstnonsingletondim", 1, 1, "func_zqv_getfirstnonsingletondim"},
      {S, "rdl_getfirstnonsingletondim", 1, 1, "func_rdl_getfirstnonsingletondim"},
      {M, "zqv_submatrixdim", 3, 1, "func_zqv_submatrixdim"},
      {M, "zqv_iff", 3, 1, "Comp(InlineIf)"},
      {S, "rdl_iff", 3, 1, "Comp(InlineIf)"},
      {M, "isrow", 1, 1, "func_isrow"},
      {S, "iscolumn", 1, 1, "func_iscolumn"},
      {M, "isvector", 1, 1, "func_isvector"},
      {M, "ismatrix", 1, 1, "func_ismatrix"},
      {M, "isscalar", 1, 1, "func_isscalar"},
      {S, "isempty", 1, 1, "func_isempty"},
      {M, "ischar", 1, 1, "func_ischar"},
      {M, "isinteger", 1, 1, "func_isinteger"},
      {M, "isfloat", 1, 1, "func_isfloat"},
      {M, "islogical", 1, 1, "func_islogical"},
      {M, "isreal", 1, 1, "func_isreal"},
      {S, "isinf", 1, 1, comp(SO::IsInf->Name)},
      {M, "isnan", 1, 1, comp(SO::IsNan->Name)},
      {M, "isfinite", 1, 1, comp(SO::IsFinite->Name)},
      {M, "class", 1, 1, "func_class"},
      {S, "typeof", 1, 1, "func_typeof"},
      {S, "atan", 2, 1, comp(SO::ATan2->Name)},
      {M, "atan2", 2, 1, comp(SO::ATan2->Name)},
      {M, "log2", 1, 2, "user:_frexp"},
      {S, "frexp", 1, 2, "user:_frexp"},
      {M, "round", 2, 1, comp(SO::DivRound->Name)},
      {M, "sign", 1, 1, comp(SO::Signum->Name)},
      {M, "rem", 2, 1, comp(SO::Rem->Name)},
      {S, "modulo", 2, 1, comp(SO::Rem->Name)},
      {M, "mod", 2, 1, comp(SO::Mod->Name)},
      {S, "pmodulo", 2, 1, comp(SO::Mod->Name)},
      {M, "idivide", 2, 1, comp(SO::DivTrunc->Name)},
      {M, "sum", 1, 1, "func_sum"},
      {S, "prod", 2, 1, "func_prod"},
      {M, "all", 2, 1, "func_all"},
      {S, "and", 1, 1, "func_and"},
      {M, "any", 1, 1, "func_any"},
      {S, "or", 2, 1, "func_or"},
      {M, "min", 1, 1, "func_min"},
      {S, "max", 1, 1, "func_max"},
      {M, "min", 2, 1, comp(SO::Min->Name)},
      {S, "max", 2, 1, comp(SO::Max->Name)},
      {M, "min", 1, 2, "user:_min"},
      {S, "max", 1, 2, "user:_scimax"},
      {M, "triu", 1, 1, "Filter"},
      {S, "tril", 2, 1, "Filter"},
      {M, "toeplitz", 2, 1, "func_toeplitz"},
      {S, "kron", 2, 1, ""},
      {M, "horzcat", 2, 1, "Cat(1)"},
      {M, "vertcat", 2, 1, "Cat(0)"},
  };
  // One-operand functions that both languages share under the same name. Some also appear above
  // with other counts: log2 here has one output and is elementwise, with two it is user:_frexp;
  // round with two operands becomes DivRound.
  const std::pair<const char *, SO::CUnaryOp *> unary[] = {
      {"sqrt", SO::Sqrt},   {"abs", SO::Abs},     {"log", SO::Log},     {"log10", SO::Log10},
      {"log2", SO::Log2},   {"exp", SO::Exp},     {"sin", SO::Sin},     {"cos", SO::Cos},
      {"tan", SO::Tan},     {"asin", SO::ASin},   {"acos", SO::ACos},   {"atan", SO::ATan},
      {"sinh", SO::SinH},   {"cosh", SO::CosH},   {"tanh", SO::TanH},   {"asinh", SO::ASinH},
      {"acosh", SO::ACosH}, {"atanh", SO::ATanH}, {"erf", SO::ErF},     {"erfc", SO::ErFC},
      {"fix", SO::Trunc},   {"ceil", SO::Ceil},   {"floor", SO::Floor}, {"round", SO::Round}};
  // The 24 functions times two languages add 48 rows, which then go through the same check as the
  // others.
  for (auto &u : unary)
    for (auto lang : {M, S})
      rows.push_back({lang, u.first, 1, 1, comp(u.second->Name)});
  for (auto &r : rows) {
    std::vector<std::shared_ptr<CExpression>> args;
    for (size_t i = 0; i < r.args; ++i)
      args.push_back(x());
    // The call comes last in the chain of choices: name, operands and out pick the builder, and
    // what() turns its node into the text of the row.
    EXPECT_EQ(what(call(r.lang, r.name, args, r.out)), r.result)
        << r.name << " " << r.args << " " << r.out << " lang " << r.lang;
  }
  // Only the language registered.
  for (auto [lang, name] :
       std::initializer_list<std::pair<ELanguage, const char *>>{{S, "numel"},
                                                                 {S, "ischar"},
                                                                 {M, "typeof"},
                                                                 {S, "class"},
                                                                 {S, "rem"},
                                                                 {M, "modulo"},
                                                                 {M, "pmodulo"},
                                                                 {S, "idivide"},
                                                                 {S, "all"},
                                                                 {M, "frexp"},
                                                                 {S, "atan2"},
                                                                 {S, "horzcat"},
                                                                 {S, "exist"},
                                                                 {M, "mtlb_isa"},
                                                                 {S, "isa"}})
    EXPECT_EQ(call(lang, name, {x()}), nullptr) << name;
  // The limits differ between languages for the same name: eye without operands resolves in
  // MATLAB, as a row above shows, but is refused in Scilab.
  EXPECT_EXIT(call(S, "eye", {}), ::testing::ExitedWithCode(6), "E00006");
  // The reverse case: atan with two operands is ATan2 in Scilab, while MATLAB accepts only one and
  // has atan2 for the other.
  EXPECT_EXIT(call(M, "atan", {x(), x()}), ::testing::ExitedWithCode(6), "E00006");
}

// Builds a text operand as a character matrix, one constant per letter, which is the form in which
// option words such as "native" are recognised.
std::shared_ptr<CExpression> text(const std::string &s) {
  const CDataType chr = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
  std::vector<std::shared_ptr<CExpression>> chars;
  for (char c : s)
    chars.push_back(make_node<CConstantChar>(c));
  return make_node<CMatrixData>(CPos(), chars, chr);
}

TEST_F(Tables, GeneralBuilders) {
  namespace SO = ScalarOperators;
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  auto num = [](double v) { return make_constdbl(pos(), v); };
  // Casts to an operator and records a failure if that is not possible. EXPECT is used because the
  // ASSERT macros need a function that returns void. The result may then be null, and most callers
  // dereference it at once.
  auto opOf = [](const std::shared_ptr<CExpression> &e) {
    auto n = std::dynamic_pointer_cast<COperator>(e);
    EXPECT_TRUE(n) << (e ? e->getClassName() : "null");
    return n;
  };

  // length: the largest extent in MATLAB, the element count in Scilab.
  EXPECT_EQ(std::static_pointer_cast<CFunc_ReduceSize>(opOf(call(M, "length", {x()}))->Op)->Op,
            SO::Max);
  // Both use one size reduction with a different operator over the extents. For the 2 by 2 operand
  // Max gives 2, while Mul gives 4.
  EXPECT_EQ(std::static_pointer_cast<CFunc_ReduceSize>(opOf(call(S, "length", {x()}))->Op)->Op,
            SO::Mul);
  EXPECT_EQ(std::static_pointer_cast<CFunc_IsSize>(opOf(call(S, "isvector", {x()}))->Op)->Test, 6);

  // sum: option texts are removed; "native" wins after "double".
  auto s = opOf(call(M, "sum", {x(), text("native"), text("double")}));
  auto sum = std::static_pointer_cast<CFunc_ReduceDim>(s->Op);
  EXPECT_EQ(sum->OutType, CFunc_ReduceDim::OutType_Native);
  EXPECT_EQ(sum->Op, SO::Add);
  // Only x is left as a child: both texts were turned into OutType and must not be taken for a
  // dimension.
  EXPECT_EQ(s->Child.size(), 1u);
  // A dimension in front of the option stays, so x and 2 make two children.
  EXPECT_EQ(opOf(call(M, "sum", {x(), num(2), text("native")}))->Child.size(), 2u);
  // Without an option Scilab already uses the native output type, so no text is needed to reach
  // it.
  EXPECT_EQ(std::static_pointer_cast<CFunc_ReduceDim>(opOf(call(S, "sum", {x()}))->Op)->OutType,
            CFunc_ReduceDim::OutType_Native);
  // An unknown option is blamed by its place in the call as written, here 2.
  EXPECT_EXIT(call(M, "sum", {x(), text("bogus")}), ::testing::ExitedWithCode(28),
              "sum function: Invalid parameter 2");
  EXPECT_EXIT(call(M, "sum", {x(), num(1), num(2)}), ::testing::ExitedWithCode(6),
              "function sum: Function with n/a parameters not supported");

  // min(x, [], 2) reduces along 2; anything else in the middle is refused.
  auto m = opOf(call(M, "min", {x(), make_node<CMatrixData>(CPos(), D), num(2)}));
  EXPECT_EQ(m->Name, "func_min");
  // The empty matrix in the middle is dropped, which leaves x and the dimension 2. Keeping it
  // would shift the dimension to the third place.
  EXPECT_EQ(m->Child.size(), 2u);
  // The reduction starts from a special constant node, not from an ordinary number.
  EXPECT_TRUE(std::dynamic_pointer_cast<CSpecialConstant>(
      std::static_pointer_cast<CFunc_ReduceDim>(m->Op)->Init));
  // A value in the middle would mean an elementwise minimum and a reduction at once, so 3 is
  // refused as parameter 2.
  EXPECT_EXIT(call(M, "min", {x(), num(3), num(2)}), ::testing::ExitedWithCode(28),
              "min function: Invalid parameter 2");

  // cat: the dimension must be 1 to 10; one operand is returned itself.
  auto a = x();
  // The comparison is by pointer: with a single operand no node is built and a comes back
  // unchanged.
  EXPECT_EQ(call(M, "cat", {num(2), a}), a);
  // The language counts dimensions from one and the node from zero, so dimension 1 becomes Cat(0),
  // the same node that vertcat gives.
  EXPECT_EQ(what(call(S, "cat", {num(1), x(), x()})), "Cat(0)");
  // 11 is just above the upper limit, and the 0 in the next check just below the lower one.
  EXPECT_EXIT(call(M, "cat", {num(11), num(1), num(2)}), ::testing::ExitedWithCode(28),
              "cat function: Invalid parameter 1");
  EXPECT_EXIT(call(M, "cat", {num(0), x()}), ::testing::ExitedWithCode(28), "parameter 1");

  // exist(name, 'builtin') asks the registry.
  EXPECT_EQ(get_constant(call(M, "exist", {text("sin"), text("builtin")}))->getDouble(), 5);
  // The answer is already a constant when the call is built: 5 for a registered name, 0 for one
  // that is not found.
  EXPECT_EQ(get_constant(call(M, "exist", {text("nosuch"), text("builtin")}))->getDouble(), 0);
  // Only the lookup kind is wrong here; sin itself is known, so parameter 2 is blamed.
  EXPECT_EXIT(call(M, "exist", {text("sin"), text("file")}), ::testing::ExitedWithCode(28),
              "exist function: Invalid parameter 2");

  // [m, i] = max(x, [], d) passes x and d to the library; two operands
  // have no index.
  auto mi = std::dynamic_pointer_cast<CFuncCallUser>(
      call(M, "max", {x(), make_node<CMatrixData>(CPos(), D), num(2)}, 2));
  ASSERT_TRUE(mi);
  // The empty matrix is dropped here as well, so the library function receives x and 2.
  EXPECT_EQ(mi->ParamIn.size(), 2u);
  // Two operands are compared element by element, so there is no position to return. The refusal
  // is about the operand count, code 6, not about one parameter.
  EXPECT_EXIT(call(M, "max", {x(), x()}, 2), ::testing::ExitedWithCode(6),
              "function max: Function with 2 parameters not supported");
  EXPECT_EXIT(call(M, "min", {x(), num(5), num(2)}, 2), ::testing::ExitedWithCode(28),
              "min function: Invalid parameter 2");

  // isa needs a class name; Octave's category names are none.
  for (const char *bad : {"nosuchclass", "float", "numeric"})
    EXPECT_EXIT(call(M, "isa", {x(), text(bad)}), ::testing::ExitedWithCode(70),
                "isa function: Expecting parameter 2 to be a data type string, e.g. 'uint32'")
        << bad;
  auto isa = opOf(call(M, "isa", {x(), text("int16")}));
  // Unlike the options of sum, the class name stays as a child next to x.
  EXPECT_EQ(isa->Child.size(), 2u);
  // The name is also parsed into the operator: "uint8" gives a tested type of 8 bits.
  EXPECT_EQ(std::static_pointer_cast<CFunc_DataTypeCheck>(
                opOf(call(S, "mtlb_isa", {x(), text("uint8")}))->Op)
                ->Tested.Bits,
            8);
  // The operator stores the requested property as text, and a word outside its list, such as "mid"
  // below, is refused when the call is built.
  EXPECT_EQ(std::static_pointer_cast<CFunc_DataTypeInfo>(
                opOf(call(M, "zqv_datatypeinfo", {x(), text("max")}))->Op)
                ->Which,
            "max");
  EXPECT_EXIT(call(M, "zqv_datatypeinfo", {x(), text("mid")}), ::testing::ExitedWithCode(28),
              "parameter 2");

  // randi(10, 2, 3): the bound goes to the library call, the rest are extents.
  auto r = opOf(call(M, "randi", {num(10), num(2), num(3)}));
  // The first operand is taken out of the list, so the children are only the extents 2 and 3. Left
  // in place, 10 would be read as an extent.
  EXPECT_EQ(r->Child.size(), 2u);
  // The value that fills the matrix is an expression of its own and lives in OpParam, apart from
  // the extents. The size check protects the [0] that follows.
  ASSERT_EQ(r->OpParam.size(), 1u);
  auto fill = std::dynamic_pointer_cast<CFuncCallLibrary>(unwrap(r->OpParam[0].ptr()));
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->Name, "ZQV_randi_mt");
  ASSERT_EQ(fill->ParamIn.size(), 1u);
  EXPECT_EQ(get_constant(fill->ParamIn[0]->Exp.ptr())->getDouble(), 10);
  auto rs = opOf(call(S, "rand", {}));
  // No extents means no children, yet the fill expression is still present in OpParam.
  EXPECT_TRUE(rs->Child.empty());
  EXPECT_EQ(std::dynamic_pointer_cast<CFuncCallLibrary>(unwrap(rs->OpParam[0].ptr()))->Name,
            "ZQV_rand_urand");
  // zeros uses the same slot for its fill value, here the plain constant 0 instead of a library
  // call.
  auto z = opOf(call(M, "zeros", {num(2)}));
  EXPECT_EQ(get_constant(z->OpParam[0].ptr())->getDouble(), 0);

  // kron builds the Kronecker product of its two arguments.
  auto k = opOf(call(M, "kron", {a, x()}));
  // The operand is used as it is, not copied, so the first child is the same node as a.
  EXPECT_EQ(k->Child[0].get(), a.get());
}

} // namespace
