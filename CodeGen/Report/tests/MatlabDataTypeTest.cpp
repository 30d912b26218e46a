/*
 * Turns JSON type descriptions into SMatlabDataType values and checks the parsed fields, the text
 * of format(), equality and the dropping of trailing ones. Descriptions go through json() and then
 * through createFromMatlab for a bare type, or createFromImplementation for an object that holds
 * the type under "Type". The tests share no state, as each parses its own text. The last test
 * expects the process to end, so its calls run in a child process.
 */
#include "CodeGen/Report/MatlabDataType.h"

#include "qblib2/Misc/ParseJSON.h"
#include "qblib2/Types/QBAnyVar.h"

#include <gtest/gtest.h>

namespace {

CQBAnyVar json(const char *text) { return ParseJSON(TQBString<char>(text)); }

// One description and the fields expected from it. Fields that are the same for all the cases are
// checked as constants in the loop instead.
struct STypeCase {
  const char *Json;
  uint32_t Kind;
  // Taken from "WordLength", or from the innermost "BaseType" that has one; a char gives -1
  // although its description says 8.
  int32_t Bits;
  // The inverse of "Signedness". Where "SignednessBool" is also present it wins: false with true
  // gives a signed int32.
  bool Unsigned;
  bool Complex;
  // "Dimensions" may be a list or a bare number: 4 gives {4}. Empty stands for a scalar.
  CSizeConstVec Dims;
  // One entry per nesting level, outermost first; a level without "Identifier" still adds an empty
  // string, so the positions match the levels.
  std::vector<std::string> Identifiers;
  const char *Format;
};

TEST(MatlabDataTypeTest, CreateFromMatlab) {
  const uint32_t F = CDataType::DataType_Float, I = CDataType::DataType_Int,
                 C = CDataType::DataType_Char;
  const STypeCase cases[] = {
      {R"({"Name": "double", "Identifier": "real_T", "WordLength": 64})",
       F,
       64,
       false,
       false,
       {},
       {"real_T"},
       "double"},
      {R"({"Name": "single", "Identifier": "real32_T", "WordLength": 32})",
       F,
       32,
       false,
       false,
       {},
       {"real32_T"},
       "single"},
      // The type object decides the signedness, not the name.
      {R"({"Name": "uint8", "Identifier": "int8_T", "WordLength": 8, "Signedness": true})",
       I,
       8,
       false,
       false,
       {},
       {"int8_T"},
       "int8"},
      {R"({"Name": "unsigned int", "Identifier": "uint32_T", "WordLength": 32,
           "Signedness": false})",
       I,
       32,
       true,
       false,
       {},
       {"uint32_T"},
       "uint32"},
      {R"({"Name": "signed short", "WordLength": 16, "Signedness": true})",
       I,
       16,
       false,
       false,
       {},
       {""},
       "int16"},
      {R"({"Name": "int", "WordLength": 32, "Signedness": false, "SignednessBool": true})",
       I,
       32,
       false,
       false,
       {},
       {""},
       "int32"},
      {R"({"Name": "char", "Identifier": "char_T", "WordLength": 8})",
       C,
       -1,
       false,
       false,
       {},
       {"char_T"},
       "char"},
      {R"({"Name": "matrix", "Identifier": "", "Dimensions": [1, 3],
           "BaseType": {"Name": "double", "Identifier": "real_T", "WordLength": 64}})",
       F,
       64,
       false,
       false,
       {1, 3},
       {"", "real_T"},
       "double 1x3"},
      {R"({"Name": "matrix", "Identifier": "", "Dimensions": 4,
           "BaseType": {"Name": "int32", "Identifier": "int32_T", "WordLength": 32,
                        "Signedness": true}})",
       I,
       32,
       false,
       false,
       {4},
       {"", "int32_T"},
       "int32 4"},
      {R"({"Name": "complex_single", "Identifier": "creal32_T",
           "BaseType": {"Name": "single", "Identifier": "real32_T", "WordLength": 32}})",
       F,
       32,
       false,
       true,
       {},
       {"creal32_T", "real32_T"},
       "complex single"},
      // An unnamed wrapper adds its identifier and nothing else.
      {R"({"Name": "", "Identifier": "p", "Dimensions": [2, 2],
           "BaseType": {"Name": "double", "WordLength": 64}})",
       F,
       64,
       false,
       false,
       {},
       {"p", ""},
       "double"},
  };
  for (const STypeCase &c : cases) {
    // The checks below are the same lines for each case, so a failure must name the JSON it came
    // from.
    SCOPED_TRACE(c.Json);
    const SMatlabDataType t = SMatlabDataType::createFromMatlab(json(c.Json));
    EXPECT_EQ(t.DataType.Type, c.Kind);
    EXPECT_EQ(t.DataType.Bits, c.Bits);
    EXPECT_EQ(t.DataType.Unsigned, c.Unsigned);
    EXPECT_EQ(t.DataType.Complex, c.Complex);
    EXPECT_FALSE(t.DataType.CLanguage);
    EXPECT_EQ(t.DataType.FracBits, -1);
    EXPECT_EQ(t.Dims, c.Dims);
    EXPECT_FALSE(t.VarSize);
    EXPECT_EQ(t.Identifiers, c.Identifiers);
    EXPECT_EQ(t.format(), c.Format);
  }
}

// The presence of "Elements" makes the type variable-size; the same matrix directly under "Type"
// stays fixed.
TEST(MatlabDataTypeTest, ImplementationWithElementsIsVariableSize) {
  const SMatlabDataType fixed = SMatlabDataType::createFromImplementation(
      json(R"({"Type": {"Name": "matrix", "Dimensions": [4],
                        "BaseType": {"Name": "int32", "Identifier": "int32_T",
                                     "WordLength": 32, "Signedness": true}}})"));
  EXPECT_FALSE(fixed.VarSize);
  EXPECT_EQ(fixed.format(), "int32 4");

  // The outer name "struct" is not looked up as an element type. Type, dimensions and identifiers
  // come from the first element's matrix; the second element, a plain int, leaves no trace in the
  // result.
  const SMatlabDataType var =
      SMatlabDataType::createFromImplementation(json(R"({"Type": {"Name": "struct"},
               "Elements": [{"Type": {"Name": "matrix", "Identifier": "", "Dimensions": [4],
                                      "BaseType": {"Name": "int32", "Identifier": "int32_T",
                                                   "WordLength": 32, "Signedness": true}}},
                            {"Type": {"Name": "int", "WordLength": 32}}]})"));
  EXPECT_TRUE(var.VarSize);
  EXPECT_EQ(var.format(), "int32 4 (varsize)");
  EXPECT_EQ(var.Identifiers, (std::vector<std::string>{"", "int32_T"}));
}

TEST(MatlabDataTypeTest, TrailingOnesAndEquality) {
  SMatlabDataType port =
      SMatlabDataType::createFromMatlab(json(R"({"Name": "matrix", "Dimensions": [3, 1],
               "BaseType": {"Name": "double", "WordLength": 64}})"));
  // Built by hand without identifiers, yet equal to the parsed port: identifiers take no part in
  // the comparison.
  SMatlabDataType param;
  param.DataType = CDataType::makeDouble();
  param.Dims = {3, 1};
  EXPECT_EQ(port, param);
  // {3, 1} becomes {3}. Equality compares the dimensions as they stand, so both sides must be
  // trimmed before they match again.
  param.dropTrailingOnes();
  EXPECT_NE(port, param);
  port.dropTrailingOnes();
  EXPECT_EQ(port, param);
  EXPECT_EQ(port.format(), "double 3");

  SMatlabDataType scalar;
  scalar.DataType = CDataType::makeDouble();
  scalar.Dims = {1, 1};
  // {1, 1} shrinks to no dimensions at all, which equals a type parsed without "Dimensions".
  scalar.dropTrailingOnes();
  EXPECT_TRUE(scalar.Dims.empty());
  EXPECT_EQ(scalar, SMatlabDataType::createFromMatlab(json(R"({"Name": "double",
                                                               "WordLength": 64})")));
  SMatlabDataType row = param;
  row.Dims = {1, 3};
  // Only ones at the end go: {1, 3} keeps its leading one, so a row stays distinct from a column.
  row.dropTrailingOnes();
  EXPECT_EQ(row.Dims, (CSizeConstVec{1, 3}));
  row.VarSize = true;
  EXPECT_EQ(row.format(), "double 1x3 (varsize)");
}

TEST(MatlabDataTypeDeathTest, UnknownTypeNameEndsTheProgram) {
  // The expected text is a regular expression matched against the child's stderr, hence the
  // escaped brackets. Its second line shows the path and value of the offending JSON entry.
  EXPECT_EXIT(SMatlabDataType::createFromMatlab(json(R"({"Name": "half", "WordLength": 16})")),
              testing::ExitedWithCode(1), "Error: Invalid Matlab type half\n\\['Name'\\] = 'half'");
  // A named wrapper around an unknown base fails on the base.
  EXPECT_EXIT(SMatlabDataType::createFromMatlab(
                  json(R"({"Name": "matrix", "Dimensions": [2], "BaseType": {"Name": "bool"}})")),
              testing::ExitedWithCode(1), "Invalid Matlab type bool");
}

} // namespace
