#include <gtest/gtest.h>

#include "CodeGen/Builtins/Func_Disp.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using MatrixFunc::CFunc_Disp;

namespace {

CDataType type(uint32_t kind, int32_t bits, bool isUnsigned = false, bool complex = false) {
  return CDataType().set(kind, bits, isUnsigned, complex, -1);
}

TEST(DisplayPieces, ConversionOfEachType) {
  struct {
    CDataType dt;
    bool imag;
    ELanguage lang;
    const char *piece;
    CDataType out;
  } cases[] = {
      {type(CDataType::DataType_Float, 64), false, Language_Matlab, " %11.6g",
       type(CDataType::DataType_Float, 64)},
      {type(CDataType::DataType_Float, 32, false, true), true, Language_Matlab, " %+.6g",
       type(CDataType::DataType_Float, 64, false, true)},
      // Anything else prints as a double.
      {type(CDataType::DataType_Fixed, 16), false, Language_Matlab, " %11.6g",
       type(CDataType::DataType_Float, 64)},
      {type(CDataType::DataType_Int, 8, true), false, Language_Matlab, " %3\" ZQV_PRIu8\"",
       type(CDataType::DataType_Int, 8, true)},
      {type(CDataType::DataType_Int, 16), false, Language_Matlab, " %5\" ZQV_PRId16\"",
       type(CDataType::DataType_Int, 16)},
      {type(CDataType::DataType_Int, 32), false, Language_Matlab, " %10\" ZQV_PRId32\"",
       type(CDataType::DataType_Int, 32)},
      {type(CDataType::DataType_Int, 64, true), false, Language_Matlab, " %20\" ZQV_PRIu64\"",
       type(CDataType::DataType_Int, 64, true)},
      // The imaginary part has no field width; an unsigned one prints a
      // literal plus sign.
      {type(CDataType::DataType_Int, 8, true, true), true, Language_Matlab, " +%\" ZQV_PRIu8\"",
       type(CDataType::DataType_Int, 8, true, true)},
      {type(CDataType::DataType_Int, 32, false, true), true, Language_Matlab, " %+\" ZQV_PRId32\"",
       type(CDataType::DataType_Int, 32, false, true)},
      {type(CDataType::DataType_Weak, 0), false, Language_Matlab, " %d",
       type(CDataType::DataType_Weak, 0)},
      {type(CDataType::DataType_Bool, 0), false, Language_Matlab, " %d",
       type(CDataType::DataType_Int, 32)},
      {type(CDataType::DataType_Bool, 0), false, Language_Scilab, " %c",
       type(CDataType::DataType_Bool, 0)},
      {type(CDataType::DataType_Char, 8), false, Language_Matlab, "%c",
       type(CDataType::DataType_Char, 8)},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.piece);
    CDataType out;
    EXPECT_EQ(CFunc_Disp::getDatatypeFormatStr(c.dt, c.imag, out, c.lang), c.piece);
    EXPECT_TRUE(out.equalNoCLang(c.out)) << out.formatCompact();
  }
}

CPos pos() { return CPos(std::make_shared<std::string>("t.m"), SLineCol(1, 1), SLineCol(1, 2)); }

std::shared_ptr<CExpression> operand(const CDataType &dt) {
  auto e = make_constdbl(pos(), 1.0);
  e->getDT() = dt;
  return e;
}

TEST(DisplayPieces, OneValue) {
  std::string format;
  auto args = CFunc_Disp::makePrintParam(type(CDataType::DataType_Float, 64, false, true),
                                         operand(type(CDataType::DataType_Float, 64, false, true)),
                                         format, Language_Matlab);
  // Real and imaginary parts, each cast to a real double.
  EXPECT_EQ(format, "   %11.6g %+.6gi");
  ASSERT_EQ(args.size(), 2u);
  for (auto &a : args) {
    EXPECT_FALSE(a->getDT().isComplex());
    EXPECT_EQ(a->getDT().getType(), CDataType::DataType_Float);
  }
  args = CFunc_Disp::makePrintParam(type(CDataType::DataType_Bool, 0),
                                    operand(type(CDataType::DataType_Bool, 0)), format,
                                    Language_Scilab);
  EXPECT_EQ(format, " %c");
  ASSERT_EQ(args.size(), 1u);
  // T or F.
  EXPECT_EQ(args[0]->getDT().getType(), CDataType::DataType_Char);
  args = CFunc_Disp::makePrintParam(type(CDataType::DataType_Bool, 0),
                                    operand(type(CDataType::DataType_Bool, 0)), format,
                                    Language_Matlab);
  EXPECT_EQ(format, " %d");
  EXPECT_TRUE(args[0]->getDT().equalNoCLang(type(CDataType::DataType_Int, 32)));
}

TEST(DisplayPieces, PrintStatements) {
  struct {
    const char *format;
    size_t args;
    const char *function;
    const char *text;
    bool quoted;
  } cases[] = {
      {"x = \n", 0, "puts", "x = ", true},
      {"\n", 0, "puts", "", true},
      {"%c", 1, "putchar", nullptr, false},
      {"\"%c\"", 1, "putchar", nullptr, false},
      {"\" %11.6g\"", 1, "printf", "\" %11.6g\"", false},
      {"\" %3\" ZQV_PRIu8\"\"", 1, "printf", "\" %3\" ZQV_PRIu8\"\"", false},
      // With arguments the line feed stays in the format.
      {"(:,:,%d) = \n", 1, "printf", "(:,:,%d) = \n", true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::shared_ptr<CExpression>> args;
    for (size_t i = 0; i < c.args; ++i)
      args.push_back(make_constdbl(pos(), 1.0));
    auto st = CFunc_Disp::makePrint(pos(), c.format, args);
    ASSERT_TRUE(st);
    EXPECT_FALSE(st->Print);
    auto call = std::dynamic_pointer_cast<CFuncCallLibrary>(st->Exp.ptr());
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Name, c.function);
    EXPECT_EQ(call->CalleeSideEffects, SideEffects_Yes);
    const size_t formats = c.text ? 1 : 0;
    ASSERT_EQ(call->ParamIn.size(), formats + c.args);
    if (!c.text)
      continue;
    auto text = std::dynamic_pointer_cast<CString>(call->ParamIn[0]->Exp.ptr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text, c.text);
    EXPECT_EQ(text->Quoted, c.quoted);
  }
}

TEST(DisplayPieces, HeaderLines) {
  struct {
    const char *name;
    ELanguage lang;
    bool simulink;
    int nDims;
    bool structArray;
    bool header;
  } cases[] = {
      // An explicit disp never shows a header.
      {"", Language_Matlab, false, 2, false, false},
      {"", Language_Scilab, false, 3, false, false},
      {"x", Language_Matlab, false, 2, false, true},
      // MATLAB names each page instead.
      {"x", Language_Matlab, false, 3, false, false},
      {"x", Language_Matlab, false, 3, true, true},
      {"x", Language_Matlab, true, 3, false, true},
      {"x", Language_Scilab, false, 3, false, true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.nDims));
    EXPECT_EQ(CFunc_Disp::showsHeader(c.name, c.lang, c.simulink, c.nDims, c.structArray),
              c.header);
  }
}

// A 3-by-2-by-2 array prints two pages; the header names the page.
TEST(DisplayPieces, PageHeaders) {
  EXPECT_EQ(CFunc_Disp::pageHeaderFormat("x", Language_Matlab, false, 3), "x(:,:,%d) = \n");
  EXPECT_EQ(CFunc_Disp::pageHeaderFormat("x", Language_Matlab, false, 4), "x(:,:,%d,%d) = \n");
  EXPECT_EQ(CFunc_Disp::pageHeaderFormat("x", Language_Scilab, false, 3), "(:,:,%d)\n");
  EXPECT_EQ(CFunc_Disp::pageHeaderFormat("x", Language_Scilab, true, 3), "(:,:,%d) = \n");
  // The page header takes an argument and keeps its line feed; the "name = "
  // line has none and becomes a puts.
  std::vector<std::shared_ptr<CExpression>> page{make_constdbl(pos(), 1.0)};
  auto st = CFunc_Disp::makePrint(
      pos(), CFunc_Disp::pageHeaderFormat("x", Language_Matlab, false, 3), page);
  EXPECT_EQ(std::dynamic_pointer_cast<CFuncCallLibrary>(st->Exp.ptr())->Name, "printf");
}

TEST(DisplayPieces, StructArrayLines) {
  EXPECT_EQ(CFunc_Disp::structArrayFormat(2, true), "%dx%d struct array with fields:\n\n");
  EXPECT_EQ(CFunc_Disp::structArrayFormat(3, false), "%dx%dx%d struct array with no fields.\n\n");
}

} // namespace
