/*
 * Checks how CDataType merges two types into one under five conversion modes. A table of kinds is
 * run in both operand orders, and pairs it does not list must have no rule; a second table covers
 * width, sign, complex and C-language flags. The later tests fold whole lists and check the
 * exception that the raising variants throw. Results are compared as text from show, which also
 * makes the reason for a failed merge visible.
 */
#include "CodeGen/Types/DataType.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using DT = CDataType;

DT make(uint32_t kind, int bits, bool uns = false, int frac = -1, bool cplx = false) {
  return DT().set(kind, bits, uns, cplx, frac);
}
// Takes its argument by value, so the shared constants below keep their flag unset.
DT cLang(DT dt) {
  dt.CLanguage = true;
  return dt;
}

const DT Str = make(DT::DataType_String, 0);
const DT Dbl = make(DT::DataType_Float, 64);
const DT Sgl = make(DT::DataType_Float, 32);
const DT I32 = make(DT::DataType_Int, 32);
const DT I16 = make(DT::DataType_Int, 16);
const DT I8 = make(DT::DataType_Int, 8);
const DT U8 = make(DT::DataType_Int, 8, true);
const DT Bool = make(DT::DataType_Bool, 0);
const DT Char = make(DT::DataType_Char, -1);
const DT Weak = make(DT::DataType_Weak, 32);
const DT Size = make(DT::DataType_SizeT, 32, true);
const DT Fix = make(DT::DataType_Fixed, 16, false, 8);
const DT St3 = make(DT::DataType_Struct, 3);
const DT FH2 = make(DT::DataType_FunctionHandle, 2);

// The order is that of the columns in SRow::Kind; one index runs over both, so they have to change
// together.
const DT::ETypeConv Modes[] = {DT::TypeConv_Integer, DT::TypeConv_Float, DT::TypeConv_Union,
                               DT::TypeConv_C, DT::TypeConv_Same};

std::string show(const DT &dt) {
  // A failed merge returns an Invalid type whose Bits carry the reason: 0 when no rule fits, 1
  // when only one operand is C-side. The same numbers come back as Reason in the exception.
  if (dt.Type == DT::DataType_Invalid)
    return "invalid" + std::to_string(dt.Bits);
  return dt.formatShow(DT::ShowOpt_Debug) + (dt.CLanguage ? "/C" : "");
}

// The kind table: one row per pair, the result kind per mode; 0 no rule.
struct SRow {
  DT A, B;
  uint32_t Kind[5];
};

// N shares the columns with real kinds, so no kind used in the table may have the value 0.
const uint32_t S = DT::DataType_String, F = DT::DataType_Float, I = DT::DataType_Int,
               B = DT::DataType_Bool, C = DT::DataType_Char, W = DT::DataType_Weak,
               Z = DT::DataType_SizeT, X = DT::DataType_Fixed, T = DT::DataType_Struct,
               H = DT::DataType_FunctionHandle, N = 0;

// Reading example: Dbl with I32 gives an int for Integer and Union, a float for Float and C, and
// no rule for Same. Two Bools become a float in the arithmetic modes Integer and Float, an int in
// C, and stay Bool in Union and Same.
const SRow Rows[] = {
    {Str, Str, {S, S, S, S, S}},   {Dbl, Dbl, {F, F, F, F, F}},   {I32, I32, {I, I, I, I, I}},
    {Bool, Bool, {F, F, B, I, B}}, {Char, Char, {C, C, C, C, C}}, {Char, Dbl, {F, F, C, F, N}},
    {Char, Weak, {F, F, C, F, N}}, {Weak, Weak, {F, F, W, F, W}}, {Dbl, I32, {I, F, I, F, N}},
    {Dbl, Bool, {F, F, F, F, N}},  {Weak, Dbl, {F, F, F, F, N}},  {Weak, I32, {I, I, I, I, N}},
    {Weak, Bool, {W, W, W, W, N}}, {I32, Bool, {I, I, I, I, N}},  {Size, Size, {Z, Z, Z, Z, Z}},
    {Fix, Fix, {X, X, X, X, X}},   {Fix, Dbl, {X, X, X, X, N}},   {Fix, Weak, {X, X, X, X, N}},
    {Fix, I32, {X, X, X, X, N}},   {Fix, Bool, {X, X, X, X, N}},  {St3, St3, {T, T, T, T, T}},
    {FH2, FH2, {H, H, H, H, N}},
};

TEST(DataTypeMerge, KindTableInBothOrders) {
  std::set<std::pair<uint32_t, uint32_t>> listed;
  for (const SRow &row : Rows) {
    // Both orders are entered, since the sample loop below meets each pair both ways. The key is
    // the kind alone, without width or sign.
    listed.insert({row.A.Type, row.B.Type});
    listed.insert({row.B.Type, row.A.Type});
    for (int m = 0; m < 5; ++m) {
      for (bool swap : {false, true}) {
        const DT &a = swap ? row.B : row.A;
        const DT &b = swap ? row.A : row.B;
        DT r = DT::mergeDataType_NoRaise(a, b, Modes[m], false);
        const std::string what = show(a) + " with " + show(b) + " mode " + std::to_string(m);
        if (row.Kind[m] == N) {
          EXPECT_EQ(show(r), "invalid0") << what;
        } else {
          EXPECT_EQ(r.Type, row.Kind[m]) << what << " gives " << show(r);
          // Neither operand is C-side, so the result must not be either.
          EXPECT_FALSE(r.CLanguage) << what;
        }
      }
    }
  }
  // Every pair the table does not list has no rule in any mode: the size
  // type and char stay apart, void, cell, special and undef never merge.
  const DT samples[] = {make(DT::DataType_Undef, 0),
                        make(DT::DataType_Void, -1),
                        St3,
                        make(DT::DataType_Cell, -1),
                        FH2,
                        DT().setSpecial("enum merge_test_t", 4),
                        Str,
                        Dbl,
                        I32,
                        Weak,
                        Size,
                        Bool,
                        Char,
                        Fix};
  int unlisted = 0;
  for (const DT &a : samples)
    for (const DT &b : samples) {
      if (listed.count({a.Type, b.Type}))
        continue;
      ++unlisted;
      // allowUnknown is set here to show that it does not help: it concerns unknown operands, and
      // these are known kinds without a rule.
      for (DT::ETypeConv m : Modes)
        EXPECT_EQ(show(DT::mergeDataType_NoRaise(a, b, m, true)), "invalid0")
            << show(a) << " with " << show(b) << " mode " << m;
    }
  // Guards against a gap between the two lists: the 10 rows of equal kinds cover one ordered pair
  // each and the other 12 cover two, so 10 + 24 = 34 of the 196 pairs are listed and 162 remain.
  EXPECT_EQ(unlisted, 14 * 14 - 34); // 22 rows, 10 of them a kind with itself
}

struct SPairCase {
  DT A, B;
  DT::ETypeConv Mode;
  const char *Result;
};

TEST(DataTypeMerge, WidthsAndFlags) {
  // Mixed signs resolve differently by kind: a weak pair stays unsigned only if both are, while
  // integers of equal width become unsigned if one of them is.
  const DT uWeak = make(DT::DataType_Weak, 32, true);
  const DT cDbl = make(DT::DataType_Float, 64, false, -1, true);
  // For integers the larger width decides: U8 with 16 signed bits gives int16_t. Between floats
  // the narrower wins. Fixed point takes the larger total and the larger fraction: 16 bits with 8
  // and 12 bits with 10 give 16 with 10, leaving 6 integer bits, and unsigned since one operand
  // is. Different structure ids lose the id, giving the plain "struct".
  const SPairCase cases[] = {
      {U8, I8, DT::TypeConv_Integer, "uint8_t"},
      {I8, U8, DT::TypeConv_Integer, "uint8_t"},
      {U8, make(DT::DataType_Int, 16), DT::TypeConv_Integer, "int16_t"},
      {I32, Dbl, DT::TypeConv_Integer, "int32_t"},
      {I32, Dbl, DT::TypeConv_Float, "double"},
      {I32, Dbl, DT::TypeConv_Union, "int32_t"},
      {I32, Dbl, DT::TypeConv_C, "double"},
      {I32, Dbl, DT::TypeConv_Same, "invalid0"},
      {Sgl, I16, DT::TypeConv_Float, "float"},
      {Sgl, Dbl, DT::TypeConv_Integer, "float"}, // the narrower float
      {make(DT::DataType_Float, 128), Dbl, DT::TypeConv_Integer, "double"},
      {Bool, Bool, DT::TypeConv_Integer, "double"},
      {Bool, Bool, DT::TypeConv_Float, "double"},
      {Bool, Bool, DT::TypeConv_Union, "bool"},
      {Bool, Bool, DT::TypeConv_C, "int"},
      {Bool, Bool, DT::TypeConv_Same, "bool"},
      {Char, Weak, DT::TypeConv_Integer, "double"},
      {uWeak, Weak, DT::TypeConv_Union, "weak_int32_t"},
      {uWeak, uWeak, DT::TypeConv_Union, "weak_uint32_t"},
      {make(DT::DataType_Weak, 8, true), Bool, DT::TypeConv_Integer, "weak_int8_t"},
      {make(DT::DataType_Weak, 16), I8, DT::TypeConv_Integer, "int8_t"}, // the int operand's
      {cDbl, I32, DT::TypeConv_Integer, "complex_int32_t"},
      {I32, cDbl, DT::TypeConv_Float, "complex_double_t"},
      {St3, make(DT::DataType_Struct, 5), DT::TypeConv_Union, "struct"},
      {St3, St3, DT::TypeConv_Union, "struct3"},
      {FH2, make(DT::DataType_FunctionHandle, 4), DT::TypeConv_Union, "ZQV_funchandle_t"},
      {FH2, FH2, DT::TypeConv_Same, "invalid0"},
      {make(DT::DataType_Cell, -1), make(DT::DataType_Cell, -1), DT::TypeConv_Same, "invalid0"},
      {Fix, make(DT::DataType_Fixed, 12, true, 10), DT::TypeConv_Integer, "ac_fixed<16,6,0>"},
      {I32, Fix, DT::TypeConv_Integer, "ac_fixed<16,8,1>"},
      {Char, I32, DT::TypeConv_Union, "invalid0"},
      {Size, I32, DT::TypeConv_Integer, "invalid0"},
      // Both C-side: arithmetic modes become C, union becomes same.
      {cLang(I32), cLang(Dbl), DT::TypeConv_Integer, "double/C"},
      {cLang(I32), cLang(Dbl), DT::TypeConv_Union, "invalid0"},
      {cLang(Bool), cLang(Bool), DT::TypeConv_Float, "int/C"},
      {cLang(Bool), cLang(Bool), DT::TypeConv_Union, "bool/C"},
      {DT().setSizeType(), DT().setSizeType(), DT::TypeConv_Union, "size_t/C"},
      {cLang(I32), I32, DT::TypeConv_Integer, "invalid1"},
      {I32, cLang(I32), DT::TypeConv_Same, "invalid1"},
      // The weak undefined type yields before the C-language check.
      {make(DT::DataType_Undef, 1), cLang(Str), DT::TypeConv_Same, "string/C"},
      {Str, make(DT::DataType_Undef, 1), DT::TypeConv_C, "string"},
      {make(DT::DataType_Undef, 0), Str, DT::TypeConv_Union, "invalid0"},
  };
  for (const SPairCase &c : cases)
    EXPECT_EQ(show(DT::mergeDataType_NoRaise(c.A, c.B, c.Mode, false)), c.Result)
        << show(c.A) << " with " << show(c.B) << " mode " << c.Mode;

  // Unknown operands: given back with allowUnknown, otherwise unknown.
  const DT unknown;
  // Treated like an unknown operand, not like a failure to pass on: without allowUnknown the
  // result is unknown rather than Invalid.
  const DT invalid = make(DT::DataType_Invalid, 0);
  EXPECT_EQ(DT::mergeDataType_NoRaise(unknown, I32, DT::TypeConv_Integer, false), unknown);
  EXPECT_EQ(DT::mergeDataType_NoRaise(unknown, I32, DT::TypeConv_Integer, true), I32);
  EXPECT_EQ(DT::mergeDataType_NoRaise(I32, invalid, DT::TypeConv_Integer, true), I32);
  EXPECT_EQ(DT::mergeDataType_NoRaise(I32, invalid, DT::TypeConv_Integer, false), unknown);
  // With no usable operand on either side there is nothing to give back, even when unknowns are
  // allowed.
  EXPECT_EQ(DT::mergeDataType_NoRaise(invalid, unknown, DT::TypeConv_Integer, true), unknown);
}

TEST(DataTypeMerge, Multi) {
  const MatrixAST::CPos pos;
  // An empty list has no operand to start from, so the mode decides: double for Integer, Float and
  // Union, undefined for C and Same.
  EXPECT_EQ(show(DT::mergeDataTypeMulti(pos, {}, DT::TypeConv_Integer, false)), "double");
  EXPECT_EQ(show(DT::mergeDataTypeMulti(pos, {}, DT::TypeConv_Float, false)), "double");
  EXPECT_EQ(show(DT::mergeDataTypeMulti(pos, {}, DT::TypeConv_Union, false)), "double");
  EXPECT_EQ(show(DT::mergeDataTypeMulti(pos, {}, DT::TypeConv_C, false)), "<undef>");
  EXPECT_EQ(show(DT::mergeDataTypeMulti(pos, {}, DT::TypeConv_Same, false)), "<undef>");
  // A single element comes back as it is; no merge takes place that could change it.
  EXPECT_EQ(DT::mergeDataTypeMulti(pos, {Fix}, DT::TypeConv_Same, false), Fix);
  // Folded from the left: Bool with Weak gives a weak type, and that with I16 takes the width of
  // the int operand.
  EXPECT_EQ(show(DT::mergeDataTypeMulti(pos, {Bool, Weak, I16}, DT::TypeConv_Union, false)),
            "int16_t");

  // The failing step names the accumulator before it and the element.
  const int before = exception_datatype::breakpoint;
  try {
    // I8 with I16 gives I16, which then meets Char and has no rule. The exception therefore holds
    // I16 and Char, and I32 is not reached.
    DT::mergeDataTypeMulti(pos, {I8, I16, Char, I32}, DT::TypeConv_Integer, false);
    FAIL() << "no exception";
  } catch (const exception_datatype &e) {
    EXPECT_EQ(e.Reason, 0);
    EXPECT_EQ(e.DT1, I16);
    EXPECT_EQ(e.DT2, Char);
  }
  // The counter is compared with its value before the call, since exceptions from other tests in
  // the same process count too.
  EXPECT_EQ(exception_datatype::breakpoint, before + 1);
}

TEST(DataTypeMergeDeathTest, RaisedFailures) {
  const MatrixAST::CPos pos(std::make_shared<std::string>("m.m"), {3, 1}, {3, 9});
  // raise reports the error and ends the process, so this may be called only inside a death test.
  auto raised = [&](const DT &a, const DT &b) {
    try {
      DT::mergeDataType(pos, a, b, DT::TypeConv_Integer, false);
    } catch (exception_datatype &e) {
      e.raise();
    }
  };
  // Expects an ordinary exit with status 1, the way a user's error ends, and not an abort. The
  // position from 3:1 to 3:9 lies on one line and is printed as 3:1-9.
  EXPECT_EXIT(raised(Char, I32), testing::ExitedWithCode(1),
              "^m.m\\(3:1-9\\): E00001 Error: Incompatible data types 'char' and 'int32_t'\n");
  // A C-language mismatch is the compiler's fault, not the user's.
  EXPECT_DEATH(raised(cLang(I32), I32), "exception_datatype CLanguage");
  EXPECT_NO_THROW(DT::mergeDataType(pos, I32, Dbl, DT::TypeConv_Integer, false));
  try {
    DT::mergeDataType(pos, cLang(I32), I32, DT::TypeConv_Integer, false);
    FAIL() << "no exception";
  } catch (const exception_datatype &e) {
    // Reason 1 is the C-language mismatch, the case that show prints as invalid1.
    EXPECT_EQ(e.Reason, 1);
    EXPECT_EQ(e.DT1, cLang(I32));
  }
  // Two size types that differ are an internal error.
  DT wide = Size;
  // Only the width differs from Size, 64 against 32. Equal size types merge, but for unequal ones
  // even the variant that does not raise stops at an assertion.
  wide.Bits = 64;
  EXPECT_DEATH(DT::mergeDataType_NoRaise(Size, wide, DT::TypeConv_Integer, false), "dt1 == dt2");
}

} // namespace
