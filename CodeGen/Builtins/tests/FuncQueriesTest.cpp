// The size, shape and class queries: type and shape of the answer, folding
// from the operand's extents or type without evaluating it, and the
// diagnostics of their arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/BuiltinAdapters.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// Builds calls of the query built-ins through the registry and drives the compile phases on them
// by hand: data type, size, constant propagation and the end of the size phase. Operands are
// mostly variable references with a chosen size or type but no value, so an answer can only come
// from those properties. A shared fixture makes the operands and folds the calls, and the class
// queries extend it with typed operands. Diagnostics end the process, so they are checked by exit
// code and message in a child process.
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

struct SizeQuery : BuiltinTest {
  std::ostringstream Out;
  std::shared_ptr<CExpression> var(CSizeIntervalVec size) {
    Vars.push_back(make_node<CVariable>(CPos(), "x"));
    auto r = make_node<CVariableRef>(pos(), Vars.back(), UseDef_Use);
    r->getDT() = D;
    r->getSize().setConstRangeDimension(size);
    // Folding a query drops its operand, which is only allowed when evaluating the operand has no
    // effect. Without this mark the folding tests could not rely on getting a constant.
    r->SideEffects = SideEffects_No;
    return r;
  }
  // Turns exact extents into intervals with equal ends, so 3 x 4 becomes [3, 3] x [4, 4], and
  // passes them to the overload above.
  std::shared_ptr<CExpression> var(CSizeConstVec size) {
    CSizeIntervalVec v;
    for (int64_t n : size) {
      CSizeInterval i;
      i.set(n, n);
      v.push_back(i);
    }
    return var(v);
  }
  static std::shared_ptr<CExpression> num(double v) {
    return make_node<CMatrix>(make_constdbl(pos(), v));
  }
  // Hides the call helper of the base fixture: this one insists on an operator node, because the
  // tests go on to drive its Op directly.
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
  // The folded value as its elements; empty when the node stays.
  std::vector<int64_t> folded(const std::shared_ptr<COperator> &n, ELanguage lang) {
    // The replacement is written to the slot, while n keeps the original node. Callers can
    // therefore still ask n->Op questions after folding.
    MatrixOperators::exp_ptr slot = n;
    if (!n->Op->ConstPropagation(slot, n, SConstPropagationOptions(lang)))
      return {};
    // The extents joined by the scalar operator fold in the next step.
    MatrixFunc::runConstPropagation(nullptr, slot, Out);
    auto c = exp_to_constvector(slot.get());
    return std::vector<int64_t>(c.begin(), c.end());
  }
  // Runs the size rule, which stores its result in the node, and then reads the extents back as
  // plain numbers.
  std::vector<int64_t> sizeOf(const std::shared_ptr<COperator> &n) {
    CalcFormat::ICalcSize_InPlace calc(nullptr, n, 0, Out);
    n->Op->CalcSize(n.get(), calc);
    auto c = n->getSize().getConstDimension();
    return std::vector<int64_t>(c.begin(), c.end());
  }
};

// Answers have a floating type in both languages. The size of a 3 x 4 x 2 operand is a row of
// three extents, so the answer itself is 1 x 3, while a query for one dimension or a count is 1 x
// 1.
TEST_F(SizeQuery, FoldsFromTheOperandsExtents) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  struct {
    ELanguage lang;
    const char *name;
    CSizeConstVec operand;
    double dim; // 0: none
    std::vector<int64_t> value, size;
  } cases[] = {
      {M, "size", {3, 4}, 0, {3, 4}, {1, 2}},
      {M, "size", {3, 4, 2}, 0, {3, 4, 2}, {1, 3}},
      {M, "size", {3, 4}, 2, {4}, {1, 1}},
      {M, "size", {3, 4}, 1, {3}, {1, 1}},
      {M, "numel", {3, 4}, 0, {12}, {1, 1}},
      // length is the largest extent in MATLAB, the element count in Scilab.
      {M, "length", {3, 4}, 0, {4}, {1, 1}},
      {S, "length", {3, 4}, 0, {12}, {1, 1}},
      {M, "numel", {0, 4}, 0, {0}, {1, 1}},
  };
  for (auto &c : cases) {
    std::vector<std::shared_ptr<CExpression>> args = {var(c.operand)};
    // A dim of 0 in the table means that no argument is passed. An actual 0 as dimension is
    // covered by the test of invalid dimension arguments.
    if (c.dim)
      args.push_back(num(c.dim));
    auto n = call(c.lang, c.name, args);
    EXPECT_EQ(n->Op->CalcDataType(n.get(), c.lang).Type, uint32_t(CDataType::DataType_Float));
    EXPECT_EQ(sizeOf(n), c.size) << c.name << " " << c.dim;
    EXPECT_EQ(folded(n, c.lang), c.value) << c.name << " " << c.dim;
    // The operand is not evaluated.
    EXPECT_TRUE(n->Op->ConstPropagation_IgnoreChild(0));
  }
}

// With extents [1, 5] x 3 the element count may be anything from 3 to 15 in steps of 3, so neither
// the full size nor numel can fold. A query for dimension 2 does not depend on the open extent.
TEST_F(SizeQuery, StaysWhileTheExtentsAreOpen) {
  CSizeInterval open, three;
  open.set(1, 5);
  three.set(3, 3);
  auto x = var(CSizeIntervalVec{open, three});
  EXPECT_EQ(folded(call(Language_Matlab, "size", {x}), Language_Matlab), std::vector<int64_t>{});
  EXPECT_EQ(folded(call(Language_Matlab, "numel", {x}), Language_Matlab), std::vector<int64_t>{});
  // The known extent folds on its own.
  EXPECT_EQ(folded(call(Language_Matlab, "size", {x, num(2)}), Language_Matlab),
            std::vector<int64_t>{3});
}

TEST_F(SizeQuery, AnOperandWithSideEffectsStillRuns) {
  auto x = var(CSizeConstVec{3, 4});
  // Overrides the mark that var sets. The extents are still known exactly, so the side effect
  // alone is what keeps both calls from folding.
  x->SideEffects = SideEffects_Yes;
  EXPECT_EQ(folded(call(Language_Matlab, "size", {x}), Language_Matlab), std::vector<int64_t>{});
  EXPECT_EQ(folded(call(Language_Matlab, "numel", {x}), Language_Matlab), std::vector<int64_t>{});
}

TEST_F(SizeQuery, DimensionArgumentMustBeConstant) {
  // The second argument is known to be 1 x 1, but its value is not known. A scalar size is not
  // enough; the dimension has to be a constant by the end of the size phase.
  auto n = call(Language_Matlab, "size", {var(CSizeConstVec{3, 4}), var(CSizeConstVec{1, 1})});
  MatrixOperators::exp_ptr slot = n;
  EXPECT_EXIT(n->Op->PostCalcSize(nullptr, slot, n.get()), ::testing::ExitedWithCode(27),
              "func_size function: Expecting parameter 2 to be constant");
  // A constant one is kept for loop generation.
  auto k = call(Language_Matlab, "size", {var(CSizeConstVec{3, 4}), num(2)});
  slot = k;
  k->Op->PostCalcSize(nullptr, slot, k.get());
  // The argument counts dimensions from 1 and the stored Dim from 0, so 2 is kept as 1.
  EXPECT_EQ(std::static_pointer_cast<CFunc_Size>(k->Op)->Dim, 1);
}

} // namespace

namespace {

// Makes a constant character row, one element per character, as the form in which class names and
// option words are passed to the built-ins.
std::shared_ptr<CExpression> chars(const std::string &text) {
  std::vector<std::shared_ptr<CExpression>> c;
  for (char ch : text)
    c.push_back(make_node<CConstantChar>(ch));
  return make_node<CMatrixData>(CPos(), c,
                                CDataType().set(CDataType::DataType_Char, -1, false, false, -1));
}

// An interval with both ends included. Equal ends mean a known extent; ext(0, 5) leaves open
// whether the operand is empty.
CSizeInterval ext(int64_t lo, int64_t up) {
  CSizeInterval r;
  r.set(lo, up);
  return r;
}

// -1: the node stays; else the folded value.
int64_t foldedScalar(SizeQuery &t, const std::shared_ptr<COperator> &n, ELanguage lang) {
  // Folds through the fixture, where an empty vector means that the node stayed. The value -1 can
  // stand for that here because none of the queries tested through this helper has a negative
  // answer.
  auto v = t.folded(n, lang);
  if (v.empty())
    return -1;
  EXPECT_EQ(v.size(), 1u);
  return v[0];
}

// A test folds as soon as each size still possible gives the same answer. For 1 x [1, 5] MATLAB's
// isvector is 1 throughout, since it accepts 1 x 1, but Scilab's rejects 1 x 1 and so has to wait.
// Likewise isscalar of 1 x [0, 1] stays, because the operand may be empty. Trailing singletons do
// not count: 2 x 3 x 1 is a matrix, 2 x 3 x 2 is not.
TEST_F(SizeQuery, ShapeTestsFoldOnceTheExtentsDecide) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  struct {
    ELanguage lang;
    const char *name;
    CSizeIntervalVec operand;
    int64_t value;
  } cases[] = {
      {M, "isvector", {ext(1, 1), ext(1, 1)}, 1},
      {S, "isvector", {ext(1, 1), ext(1, 1)}, 0},
      {M, "isvector", {ext(1, 1), ext(0, 0)}, 1},
      {S, "isvector", {ext(1, 1), ext(5, 5), ext(1, 1)}, 1},
      {M, "isvector", {ext(2, 2), ext(3, 3)}, 0},
      {M, "isvector", {ext(1, 1), ext(1, 5)}, 1},
      {S, "isvector", {ext(1, 1), ext(1, 5)}, -1},
      {S, "ismatrix", {ext(2, 2), ext(3, 3), ext(1, 1)}, 1},
      {S, "ismatrix", {ext(2, 2), ext(3, 3), ext(2, 2)}, 0},
      {M, "ismatrix", {ext(2, 2), ext(3, 3), ext(2, 2)}, 0},
      {M, "ismatrix", {ext(0, 9), ext(0, 9)}, 1},
      {M, "isrow", {ext(1, 1), ext(5, 5), ext(2, 2)}, 0},
      {S, "isrow", {ext(1, 1), ext(5, 5), ext(1, 1)}, 1},
      {S, "isrow", {ext(1, 1), ext(5, 5), ext(2, 2)}, 0},
      {M, "isrow", {ext(1, 3), ext(5, 5)}, -1},
      {M, "iscolumn", {ext(4, 4), ext(1, 1)}, 1},
      {M, "isscalar", {ext(1, 1), ext(1, 1), ext(1, 1)}, 1},
      {M, "isscalar", {ext(1, 1), ext(0, 1)}, -1},
      // An empty extent decides "isempty" whatever the others are.
      {M, "isempty", {ext(0, 5), ext(3, 3)}, -1},
      {M, "isempty", {ext(0, 0), ext(0, CSizeInterval::Unbounded)}, 1},
      {M, "isempty", {ext(2, 2), ext(0, 3)}, -1},
      {M, "isempty", {ext(2, 2), ext(1, 3)}, 0},
  };
  // The loop variable has to stay a reference into the table, because its address gives the row
  // number in the failure message. Names repeat across rows, so the name alone would not identify
  // one.
  for (auto &c : cases)
    EXPECT_EQ(foldedScalar(*this, call(c.lang, c.name, {var(c.operand)}), c.lang), c.value)
        << c.name << " lang " << c.lang << " case " << (&c - cases);
}

// Trailing singletons are dropped before counting, so 3 x 4 x 2 x 1 has 3 dimensions. In [0, 3] x
// 1 x [2, 9] the last extent can never be 1, which settles the count at 3 although two extents are
// open. For length, [0, 4] x 3 stays open because the result could be 0, 3 or 4. Scilab multiplies
// instead: 2 * 3 * 5 = 30. The first non-singleton dimension is counted from 1.
TEST_F(SizeQuery, NDimsAndLengthFromTheExtents) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  struct {
    ELanguage lang;
    const char *name;
    CSizeIntervalVec operand;
    int64_t value;
  } cases[] = {
      {M, "ndims", {ext(3, 3), ext(4, 4)}, 2},
      {M, "ndims", {ext(3, 3), ext(4, 4), ext(1, 1)}, 2},
      {M, "ndims", {ext(3, 3), ext(4, 4), ext(2, 2), ext(1, 1)}, 3},
      {M, "ndims", {ext(0, 3), ext(1, 1), ext(2, 9)}, 3},
      // A trailing extent that may be 1 leaves the count open.
      {M, "ndims", {ext(3, 3), ext(4, 4), ext(1, 2)}, -1},
      // MATLAB: 0 with an empty extent, else the largest one.
      {M, "length", {ext(3, 3), ext(0, 0)}, 0},
      {M, "length", {ext(0, 0), ext(1, 7)}, 0},
      {M, "length", {ext(0, 4), ext(3, 3)}, -1},
      {M, "length", {ext(2, 2), ext(3, 3), ext(5, 5)}, 5},
      {S, "length", {ext(3, 3), ext(0, 0)}, 0},
      {S, "length", {ext(2, 2), ext(3, 3), ext(5, 5)}, 30},
      {M, "zqv_getfirstnonsingletondim", {ext(5, 5), ext(1, 1)}, 1},
      {M, "zqv_getfirstnonsingletondim", {ext(1, 1), ext(5, 5)}, 2},
      {M, "zqv_getfirstnonsingletondim", {ext(1, 1), ext(1, 1), ext(3, 3)}, 3},
  };
  for (auto &c : cases)
    EXPECT_EQ(foldedScalar(*this, call(c.lang, c.name, {var(c.operand)}), c.lang), c.value)
        << c.name << " case " << (&c - cases);
}

TEST_F(SizeQuery, DimensionArgumentsNameWholeDimensions) {
  // Beyond the operand's dimensions an extent is 1; 128 is the last one.
  EXPECT_EQ(
      folded(call(Language_Matlab, "size", {var(CSizeConstVec{3, 4}), num(3)}), Language_Matlab),
      std::vector<int64_t>{1});
  // One value below the first dimension, one that is not whole, one negative and one just past the
  // limit. Constant propagation leaves such a call as it is without a message; the diagnostic
  // comes at the end of the size phase.
  for (double bad : {0.0, 1.5, -1.0, 129.0}) {
    auto n = call(Language_Matlab, "size", {var(CSizeConstVec{3, 4}), num(bad)});
    EXPECT_EQ(folded(n, Language_Matlab), std::vector<int64_t>{}) << bad;
    MatrixOperators::exp_ptr slot = n;
    EXPECT_EXIT(n->Op->PostCalcSize(nullptr, slot, n.get()), ::testing::ExitedWithCode(28),
                "func_size function: Invalid parameter 2")
        << bad;
  }
}

TEST_F(SizeQuery, SubMatrixHasTheSizeOfItsAccess) {
  // An index row of n elements with unknown values: only the number of picked elements enters the
  // size. It captures the fixture because var records the variable there.
  auto idx = [this](int64_t n) { return var(CSizeConstVec{1, n}); };
  struct {
    CSizeConstVec x;
    double dim;
    int64_t count;
    std::vector<int64_t> size;
  } cases[] = {
      {{4, 6}, 2, 2, {4, 2}},
      {{4, 6}, 1, 3, {3, 6}},
      // A dimension beyond x's has extent 1 before the index picks.
      {{4, 6}, 3, 1, {4, 6}},
      {{4, 6}, 3, 2, {4, 6, 2}},
  };
  // The extent of the chosen dimension is replaced by the index count: 4 x 6 with two picks in
  // dimension 2 becomes 4 x 2. In dimension 3 a single pick leaves a trailing 1, which is dropped,
  // while two picks give 4 x 6 x 2.
  for (auto &c : cases) {
    auto n = call(Language_Matlab, "zqv_submatrixdim", {var(c.x), num(c.dim), idx(c.count)});
    EXPECT_EQ(sizeOf(n), c.size) << c.dim << " " << c.count;
    // It becomes the access of x with one subscript per dimension.
    MatrixOperators::exp_ptr slot = n;
    ASSERT_TRUE(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)));
    auto access = std::dynamic_pointer_cast<CArrayAccess>(slot);
    ASSERT_TRUE(access);
    // There are at least two subscripts, and more when the dimension lies beyond the second:
    // dimension 1 gives 2, dimension 3 gives 3. The chosen one, at index dim - 1, must not be
    // marked as full width, since it carries the index.
    EXPECT_EQ(access->Access.size(), std::max<size_t>(2, size_t(c.dim)));
    EXPECT_FALSE(access->FullWidthAccess[size_t(c.dim) - 1]);
  }
  auto n = call(Language_Matlab, "zqv_submatrixdim",
                {var(CSizeConstVec{4, 6}), var(CSizeConstVec{1, 1}), idx(2)});
  MatrixOperators::exp_ptr slot = n;
  EXPECT_EXIT(n->Op->PostCalcSize(nullptr, slot, n.get()), ::testing::ExitedWithCode(27),
              "zqv_submatrixdim function: Expecting parameter 2 to be constant");
}

// ---- class queries ----

struct ClassQuery : SizeQuery {
  // The extents are fixed at 2 x 2 and only the type varies, so differences between answers come
  // from the type. It replaces the double that var assigns.
  std::shared_ptr<CExpression> typed(CDataType dt) {
    auto x = var(CSizeConstVec{2, 2});
    x->getDT() = dt;
    return x;
  }
  static CDataType type(uint32_t kind, int32_t bits, bool isUnsigned = false,
                        bool complex = false) {
    return CDataType().set(kind, bits, isUnsigned, complex, -1);
  }
  // Asks for the class name with the function the language has for it, typeof in Scilab and class
  // otherwise. The result is the folded text, or "<stays>" when constant propagation leaves the
  // node in place.
  std::string name(ELanguage lang, CDataType dt) {
    auto n = call(lang, lang == Language_Scilab ? "typeof" : "class", {typed(dt)});
    MatrixOperators::exp_ptr slot = n;
    if (!n->Op->ConstPropagation(slot, n, SConstPropagationOptions(lang)))
      return "<stays>";
    std::string text;
    // A folded name has to be a constant character matrix, as text in the source would be;
    // toString fails the check for anything else.
    auto md = std::dynamic_pointer_cast<CMatrixData>(slot);
    EXPECT_TRUE(md && md->toString(text));
    return text;
  }
};

// Complexity does not change the name. A weak type is named like a 64-bit float, "double" or
// "constant", even though its width here is 32; a true 32-bit float is "single" in both languages.
TEST_F(ClassQuery, ClassNamesByLanguage) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  using T = CDataType;
  struct {
    ELanguage lang;
    CDataType dt;
    const char *text;
  } cases[] = {
      {M, type(T::DataType_Float, 64), "double"},
      {S, type(T::DataType_Float, 64), "constant"},
      {M, type(T::DataType_Float, 64, false, true), "double"},
      {M, type(T::DataType_Float, 32), "single"},
      {S, type(T::DataType_Float, 32), "single"},
      {M, type(T::DataType_Weak, 32), "double"},
      {S, type(T::DataType_Weak, 32), "constant"},
      {M, type(T::DataType_Int, 16, true), "uint16"},
      {S, type(T::DataType_Int, 8), "int8"},
      {M, type(T::DataType_Bool, 0), "logical"},
      {S, type(T::DataType_Bool, 0), "boolean"},
      {M, type(T::DataType_Char, 8), "char"},
      {S, type(T::DataType_Char, 8), "string"},
      // An unknown type waits.
      {M, CDataType(), "<stays>"},
  };
  for (auto &c : cases)
    EXPECT_EQ(name(c.lang, c.dt), c.text) << c.dt.formatShow(CDataType::ShowOpt_Debug);
  // A kind without a class name is the operand's fault; a cell is refused
  // as cells are everywhere.
  EXPECT_EXIT(name(M, type(CDataType::DataType_SizeT, 64, true)), ::testing::ExitedWithCode(28),
              "class function: Invalid parameter 1");
  EXPECT_EXIT(name(M, type(CDataType::DataType_Cell, 0)), ::testing::ExitedWithCode(114),
              "Cell arrays are not supported");
}

TEST_F(ClassQuery, ClassTests) {
  const ELanguage M = Language_Matlab;
  using T = CDataType;
  const CDataType dbl = type(T::DataType_Float, 64),
                  cplx = type(T::DataType_Float, 64, false, true),
                  weak = type(T::DataType_Weak, 32), i16 = type(T::DataType_Int, 16),
                  i8 = type(T::DataType_Int, 8), ch = type(T::DataType_Char, 8);
  // Runs one test function on an operand of the given type. The class name is added only for isa,
  // which takes two arguments; the result is 1, 0, or -1 when the call stays.
  auto test = [&](const char *fn, CDataType dt, const char *cls = nullptr) {
    std::vector<std::shared_ptr<CExpression>> args = {typed(dt)};
    if (cls)
      args.push_back(chars(cls));
    return foldedScalar(*this, call(M, fn, args), M);
  };
  EXPECT_EQ(test("isreal", cplx), 0);
  EXPECT_EQ(test("isreal", i8), 1);
  EXPECT_EQ(test("isreal", ch), 1);
  // A weak-typed value is the double it is shown as.
  EXPECT_EQ(test("isfloat", weak), 1);
  EXPECT_EQ(test("isinteger", weak), 0);
  EXPECT_EQ(test("isa", weak, "double"), 1);
  EXPECT_EQ(test("isfloat", dbl), 1);
  EXPECT_EQ(test("isinteger", i16), 1);
  EXPECT_EQ(test("ischar", ch), 1);
  EXPECT_EQ(test("islogical", dbl), 0);
  EXPECT_EQ(test("isa", cplx, "double"), 1);
  // The width is part of the class: a 16-bit integer is no int32 but is an int16. With an unknown
  // operand type the answer is left open.
  EXPECT_EQ(test("isa", i16, "int32"), 0);
  EXPECT_EQ(test("isa", i16, "int16"), 1);
  EXPECT_EQ(test("isa", CDataType(), "int16"), -1);
}

TEST_F(ClassQuery, TypeLimits) {
  using T = CDataType;
  struct {
    CDataType dt;
    const char *which;
    double value;
  } cases[] = {
      {type(T::DataType_Int, 8), "max", 127},
      {type(T::DataType_Int, 8), "min", -128},
      {type(T::DataType_Int, 16, true), "max", 65535},
      {type(T::DataType_Int, 8, true), "min", 0},
      {type(T::DataType_Float, 64), "max", std::numeric_limits<double>::max()},
  };
  for (auto &c : cases) {
    auto n = call(Language_Matlab, "zqv_datatypeinfo", {typed(c.dt), chars(c.which)});
    // The limit has the operand's own type, not double. For a signed 8-bit integer the values are
    // 127 and -128; an unsigned one starts at 0.
    EXPECT_EQ(n->Op->CalcDataType(n.get(), Language_Matlab), c.dt);
    // Constant propagation leaves it to the propagation, which knows the
    // final type; the end of the size phase folds what is left.
    MatrixOperators::exp_ptr slot = n;
    EXPECT_FALSE(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)));
    // The constant is written to the slot, which still held the original node after the refused
    // propagation.
    n->Op->PostCalcSize(nullptr, slot, n.get());
    auto c0 = get_constant(slot);
    ASSERT_TRUE(c0) << c.which;
    EXPECT_EQ(c0->getDouble(), c.value) << c.dt.formatShow(CDataType::ShowOpt_Debug) << c.which;
    // The folded constant must keep the operand's kind, so an integer limit does not turn into a
    // floating constant when it is inserted.
    EXPECT_EQ(slot->getDT().Type, c.dt.Type);
  }
}

// Builds the class-name node directly instead of going through the registry. The data type it
// calculates is the type that the text names, so 'int8' yields an 8-bit integer rather than a
// character type.
TEST_F(ClassQuery, ClassNameOfACast) {
  auto named = [this](std::shared_ptr<CExpression> arg) {
    auto n = make_node<COperator>(pos(), nullptr, std::vector<std::shared_ptr<CExpression>>{arg});
    n->SetOp(MatrixOperators::make_op<CFunc_ClassName>("cast.classname", 1, "cast"));
    CalcFormat::ICalcDataType_InPlace_Copy calc(nullptr, n, 0, Out);
    return n->Op->CalcDataType(n.get(), calc);
  };
  CDataType t = named(chars("int8"));
  EXPECT_EQ(t.Type, uint32_t(CDataType::DataType_Int));
  EXPECT_EQ(t.Bits, 8);
  EXPECT_EQ(named(chars("single")).Bits, 32);
  // Two ways to fail with the same exit code: an operand that is no text at all, and a text that
  // names no concrete type. Both messages speak of parameter 2, the position of the class name in
  // a cast call, although it is the only child of this node.
  EXPECT_EXIT(named(typed(CDataType::makeDouble())), ::testing::ExitedWithCode(70),
              "cast function: Expecting parameter 2 to be a data type string, e.g. 'uint32'");
  EXPECT_EXIT(named(chars("numeric")), ::testing::ExitedWithCode(70), "parameter 2");
}

} // namespace
