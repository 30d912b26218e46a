/*
 * Checks how CDataType values are built, parsed from names, compared, measured and printed, and
 * how exception_datatype reports two types that do not fit together. Parsing and name lookup are
 * judged by equality with a type filled in through set(). Two pieces of state outlive a single
 * test: g_DataTypeDatabase, which keeps a special type once it is inserted, and
 * exception_datatype::breakpoint. Calls that end the process run in a child process through the
 * gtest death checks.
 */
#include "CodeGen/Types/DataType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using DT = CDataType;

// Fixes the fourth argument of set(), the complex flag, to false, so complex types have to call
// set() directly. The fraction bits come fourth here but fifth in set().
DT make(uint32_t kind, int bits, bool uns = false, int frac = -1) {
  return DT().set(kind, bits, uns, false, frac);
}

TEST(DataType, DefaultAndSet) {
  DT d;
  EXPECT_EQ(d, DT().set(DT::DataType_Unknown, 0, false, false, -1));
  EXPECT_EQ(d.FracBits, -1);
  EXPECT_FALSE(d.isValid());
  EXPECT_FALSE(d.isDefined());
  // Undef separates the two predicates: it is valid yet not defined, while a default object is
  // neither.
  EXPECT_TRUE(make(DT::DataType_Undef, 0).isValid());
  EXPECT_FALSE(make(DT::DataType_Undef, 0).isDefined());
  EXPECT_TRUE(make(DT::DataType_Void, -1).isDefined());
}

TEST(DataType, SizeTypeAndCLanguage) {
  DT sz = DT().setSizeType();
  EXPECT_EQ(sz.Type, DT::DataType_SizeT);
  EXPECT_EQ(sz.Bits, 32);
  EXPECT_TRUE(sz.Unsigned);
  EXPECT_TRUE(sz.isCLanguage());
  DT same = DT().set(DT::DataType_SizeT, 32, true, false, -1);
  // Kind, width and sign agree here, yet == tells the two apart; equalNoCLang is the comparison to
  // use when the C language mark must not matter.
  EXPECT_NE(sz, same);
  EXPECT_TRUE(sz.equalNoCLang(same));
  DT parsed;
  EXPECT_TRUE(parsed.parseC("size_t"));
  EXPECT_EQ(parsed, sz);
}

TEST(DataType, ParseC) {
  struct {
    const char *Name;
    int Bits;
    bool Unsigned;
  } cases[] = {{"int", 0, false},    {"unsigned", 0, true}, {"int8", 8, false},
               {"uint8", 8, true},   {"int16", 16, false},  {"uint16", 16, true},
               {"int32", 32, false}, {"uint32", 32, true},  {"int64", 64, false},
               {"uint64", 64, true}};
  for (const auto &c : cases) {
    DT d;
    ASSERT_TRUE(d.parseC(c.Name)) << c.Name;
    // Plain "int" and "unsigned" keep width 0 instead of taking on a concrete size.
    EXPECT_EQ(d, make(DT::DataType_Int, c.Bits, c.Unsigned)) << c.Name;
  }
  // Starts from a filled type on purpose: with a default object, a parser that left its target
  // untouched on failure would pass too.
  DT d = make(DT::DataType_Float, 64);
  EXPECT_FALSE(d.parseC("float"));
  EXPECT_EQ(d, DT()); // made unknown first
}

TEST(DataType, ClassNames) {
  struct {
    const char *Name;
    DT Expected;
  } cases[] = {
      {"single", make(DT::DataType_Float, 32)},
      {"double", make(DT::DataType_Float, 64)},
      {"constant", make(DT::DataType_Float, 64)},
      {"logical", make(DT::DataType_Bool, 0)},
      {"boolean", make(DT::DataType_Bool, 0)},
      {"string", make(DT::DataType_Char, -1)},
      {"char", make(DT::DataType_Char, -1)},
      {"struct", make(DT::DataType_Struct, -1)},
      {"st", make(DT::DataType_Struct, -1)},
      {"int16", make(DT::DataType_Int, 16)},
      {"uint8", make(DT::DataType_Int, 8, true)},
      {"int32abc", make(DT::DataType_Int, 32)},
      {"int", DT()},
      {"float", DT()},
      // Widths the bit count cannot hold are no class names.
      {"int0", DT()},
      {"uint65544", DT()},
  };
  // A rejected name yields the default type. 65544 is 65536 + 8, so a width cut to 16 bits would
  // pass for uint8. Text after the digits is ignored, as in "int32abc", while a bare "int" is
  // refused here although parseC accepts it.
  for (const auto &c : cases)
    EXPECT_EQ(DT().setClassName(c.Name), c.Expected) << c.Name;
}

TEST(DataType, Limits) {
  struct {
    DT Type;
    double Min, Max;
  } cases[] = {
      {make(DT::DataType_Int, 8), -128, 127},
      {make(DT::DataType_Int, 8, true), 0, 255},
      {make(DT::DataType_Int, 16), -32768, 32767},
      {make(DT::DataType_Int, 32, true), 0, 4294967295.0},
      {make(DT::DataType_Int, 64, true), 0, 1.8446744073709552e19},
      {make(DT::DataType_Int, 64), -9223372036854775808.0, 9223372036854775807.0},
      {make(DT::DataType_Int, 0), -9223372036854775808.0, 9223372036854775807.0},
      {make(DT::DataType_Weak, 32), -2147483648.0, 2147483647.0},
      {DT().setSizeType(), 0, 4294967295.0},
      {make(DT::DataType_Bool, 0), 0, 1},
      {make(DT::DataType_Char, -1), -128, 127},
      {make(DT::DataType_Float, 32), -3.4028234663852886e38, 3.4028234663852886e38},
      {make(DT::DataType_Float, 64), -1.7976931348623157e308, 1.7976931348623157e308},
      {make(DT::DataType_Fixed, 16, false, 8), -128, 127.99609375},
      {make(DT::DataType_Fixed, 16, true, 8), 0, 255.99609375},
      {make(DT::DataType_Fixed, 52, true, 0), 0, 4503599627370495.0},
  };
  // Fixed-point limits are the integer limits divided by 2^frac: 16 signed bits with 8 fraction
  // bits give 32767 / 256 = 127.99609375. An integer of width 0 has the limits of 64 bits.
  for (const auto &c : cases) {
    EXPECT_EQ(c.Type.getMinMaxVal(false), c.Min) << c.Type.formatShow(DT::ShowOpt_Debug);
    EXPECT_EQ(c.Type.getMinMaxVal(true), c.Max) << c.Type.formatShow(DT::ShowOpt_Debug);
  }
  // A double cannot hold 2^64 - 1 and rounds it to 2^64, so the exact 64-bit limits need the
  // integer getters.
  EXPECT_EQ(make(DT::DataType_Int, 64, true).getMaxValInt(), 18446744073709551615ull);
  EXPECT_EQ(make(DT::DataType_Int, 64).getMinValInt(), std::numeric_limits<int64_t>::min());
  // One bit past the 52-bit case in the table, the maximum becomes infinite; for the minimum only
  // the sign is checked.
  DT fx53 = make(DT::DataType_Fixed, 53, false, 3);
  EXPECT_TRUE(std::isinf(fx53.getMinMaxVal(true)));
  EXPECT_LT(fx53.getMinMaxVal(false), 0);
  // The range is inclusive: -128 is the last value that fits and 128 the first that does not.
  EXPECT_TRUE(make(DT::DataType_Int, 8).fitInDataType(-128));
  EXPECT_FALSE(make(DT::DataType_Int, 8).fitInDataType(128));
}

TEST(DataType, MemConsumption) {
  struct {
    DT Type;
    int64_t Bytes;
  } cases[] = {
      {make(DT::DataType_Int, 16), 2},
      {make(DT::DataType_Int, 0), 1},
      {make(DT::DataType_Int, 64), 8},
      {make(DT::DataType_Weak, 32), 4},
      {DT().setSizeType(), 4},
      {make(DT::DataType_Float, 32), 4},
      {make(DT::DataType_Float, 64), 8},
      {make(DT::DataType_Bool, 0), 1},
      {make(DT::DataType_Char, -1), 1},
      {make(DT::DataType_Fixed, 33, false, 4), 8},
      {make(DT::DataType_Fixed, 32, false, 4), 4},
      {make(DT::DataType_FunctionHandle, 3), 4},
  };
  // Sizes step up to whole storage units, so 33 fixed-point bits take 8 bytes where 32 take 4.
  // Width 0 counts as one byte here, although its limits are those of 64 bits.
  for (const auto &c : cases)
    EXPECT_EQ(c.Type.getMemConsumption(), c.Bytes) << c.Type.formatShow(DT::ShowOpt_Debug);
}

TEST(DataType, SpecialTypes) {
  const uint64_t a = g_DataTypeDatabase.insertSpecialType("enum matrix_type_t", 4);
  // The name is the key: inserting it again returns the first id and ignores the new size, so 4
  // stays and 99 is dropped.
  EXPECT_EQ(g_DataTypeDatabase.insertSpecialType("enum matrix_type_t", 99), a);
  DT s = DT().setSpecial("struct matrix_rtti_t", 16);
  EXPECT_EQ(s.Type, DT::DataType_Special);
  // For a special type Bits holds the database id, not a width. The + 1 relies on ids being handed
  // out in sequence and on this name not having been inserted earlier in the process.
  EXPECT_EQ((uint64_t)s.Bits, a + 1);
  EXPECT_EQ(s.getMemConsumption(), 16);
  EXPECT_EQ(s.formatShow(DT::ShowOpt_User), "struct matrix_rtti_t");
  EXPECT_EQ(DT().setSpecial("enum matrix_type_t", 1).getMemConsumption(), 4);
}

TEST(DataType, FormatShow) {
  DT weak = make(DT::DataType_Weak, 32);
  EXPECT_EQ(weak.formatShow(DT::ShowOpt_User), "double");
  EXPECT_EQ(weak.formatShow(DT::ShowOpt_Debug), "weak_int32_t");
  EXPECT_EQ(weak.formatShow(DT::ShowOpt_C), "int32_t");
  DT cweak = DT().set(DT::DataType_Weak, 32, false, true, -1);
  EXPECT_EQ(cweak.formatShow(DT::ShowOpt_User), "complex_double_t");
  EXPECT_EQ(make(DT::DataType_Int, 8, true).formatShow(DT::ShowOpt_User), "uint8_t");
  // The second number is the integer part, 16 - 8 = 8, not the fraction bits, and the last one is
  // 1 for signed.
  EXPECT_EQ(make(DT::DataType_Fixed, 16, false, 8).formatShow(DT::ShowOpt_User),
            "ac_fixed<16,8,1>");
  EXPECT_EQ(DT().set(DT::DataType_Fixed, 16, false, true, 8).formatShow(DT::ShowOpt_User),
            "complex_ac_fixed<16,8,1>");
  // For a struct, Bits supplies the number in the printed name.
  EXPECT_EQ(make(DT::DataType_Struct, 3).formatShow(DT::ShowOpt_User), "struct3");
  EXPECT_EQ(DT().formatShow(DT::ShowOpt_User), "<unknown>");
}

// The second argument is a pattern searched for in the child's error output, so these checks
// depend on the wording of the failed conditions.
TEST(DataTypeDeathTest, InternalChecks) {
  EXPECT_DEATH(make(DT::DataType_String, 0).getMemConsumption(), "false");
  EXPECT_DEATH(make(DT::DataType_Float, 64).getMinValInt(), "false");
  EXPECT_DEATH(make(DT::DataType_Int, 8).getStructId(), "isStruct");
  EXPECT_DEATH(g_DataTypeDatabase.getSpecialType(123456), "SpecialTypeId.count");
}

} // namespace

namespace {

TEST(DataTypeDeathTest, ExceptionRaise) {
  auto pos = MatrixAST::CPos(std::make_shared<std::string>("m.m"), {2, 3}, {2, 5});
  CDataType a = CDataType().set(CDataType::DataType_Weak, 32, false, false, -1);
  CDataType b = CDataType().set(CDataType::DataType_Int, 8, true, false, -1);
  exception_datatype e(pos, 0, a, b);
  EXPECT_EXIT(e.raise(), testing::ExitedWithCode(1),
              "^m.m\\(2:3-5\\): E00001 Error: Incompatible data types 'double' and 'uint8_t'\n");
  exception_datatype c(pos, 1, a, b);
  // This is a static member, so the value stays set for the rest of the process; the exit check
  // above has to run before it.
  exception_datatype::breakpoint = 7;
  EXPECT_DEATH(c.raise(), "breakpoint=7\n.*exception_datatype CLanguage");
  try {
    // Throwing directly, without raise(), leaves the process running, and a handler for the base
    // class gets the class name from what(), not the formatted message.
    throw exception_datatype(pos, 0, a, b);
  } catch (exception_qtv &q) {
    EXPECT_STREQ(q.what(), "exception_datatype");
  }
}

} // namespace
