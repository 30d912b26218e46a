/*
 * Checks the display built-in first piece by piece and then as a whole. The DisplayPieces tests
 * call the static helpers of CFunc_Disp that choose a conversion, a print function and the header
 * texts. The DisplayLowering tests build a display node, run PostSCC and then Loopify on it, and
 * compare the statements of the resulting lambda with expected lines. CFakeLoopify answers the
 * lowering's questions with variables named after the element and its indices, and text, list and
 * lines turn the result into strings. The language and Simulink option of the function made for
 * each lowering decide the layout, so that function has to exist before the node is lowered.
 */
#include <gtest/gtest.h>

#include "CodeGen/Builtins/Func_Disp.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using MatrixFunc::CFunc_Disp;

namespace {

// The defaults give a signed, real type, so type(DataType_Float, 64) is a real double.
CDataType type(uint32_t kind, int32_t bits, bool isUnsigned = false, bool complex = false) {
  return CDataType().set(kind, bits, isUnsigned, complex, -1);
}

TEST(DisplayPieces, ConversionOfEachType) {
  // A piece is meant to stand between the quotes of a C literal. In the integer pieces the first
  // inner quote closes that literal before the macro and the last one opens it again. The field
  // widths match the digits of the largest value: 255 needs 3, 32767 needs 5, 2147483647 needs 10
  // and an unsigned 64-bit value 20.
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
    // Filled by the call with the type the value is to be printed as. It can differ from the
    // input: a MATLAB bool becomes a 32-bit integer to suit %d.
    CDataType out;
    EXPECT_EQ(CFunc_Disp::getDatatypeFormatStr(c.dt, c.imag, out, c.lang), c.piece);
    EXPECT_TRUE(out.equalNoCLang(c.out)) << out.formatCompact();
  }
}

CPos pos() { return CPos(std::make_shared<std::string>("t.m"), SLineCol(1, 1), SLineCol(1, 2)); }

// Only the type of the operand matters to these tests, so the constant 1.0 simply has its type
// overwritten, even with a complex or bool one.
std::shared_ptr<CExpression> operand(const CDataType &dt) {
  auto e = make_constdbl(pos(), 1.0);
  e->getDT() = dt;
  return e;
}

TEST(DisplayPieces, OneValue) {
  // One string serves all three calls. Each call has to replace its contents, because the later
  // expectations hold nothing of the earlier format.
  std::string format;
  auto args = CFunc_Disp::makePrintParam(type(CDataType::DataType_Float, 64, false, true),
                                         operand(type(CDataType::DataType_Float, 64, false, true)),
                                         format, Language_Matlab);
  // Real and imaginary parts, each cast to a real double.
  EXPECT_EQ(format, "   %11.6g %+.6gi");
  // A complex operand is split in two, one argument for each conversion in the format. The count
  // is asserted, so the loop cannot pass by visiting nothing.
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
  // The same bool operand as above: the language alone switches from a character to a number.
  args = CFunc_Disp::makePrintParam(type(CDataType::DataType_Bool, 0),
                                    operand(type(CDataType::DataType_Bool, 0)), format,
                                    Language_Matlab);
  EXPECT_EQ(format, " %d");
  EXPECT_TRUE(args[0]->getDT().equalNoCLang(type(CDataType::DataType_Int, 32)));
}

TEST(DisplayPieces, PrintStatements) {
  // A null text means that no format parameter is expected. quoted is false when the format
  // already begins with a quote, since it is then C source to be emitted as it stands; otherwise
  // the text still needs quoting. The line feed of "x = \n" disappears because puts writes one
  // itself.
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
    // putchar takes the character alone, so its single parameter is the value; puts and printf
    // have the text in front of their arguments.
    const size_t formats = c.text ? 1 : 0;
    ASSERT_EQ(call->ParamIn.size(), formats + c.args);
    // Without a format parameter, ParamIn[0] is the character and not a CString, so the checks
    // below do not apply.
    if (!c.text)
      continue;
    auto text = std::dynamic_pointer_cast<CString>(call->ParamIn[0]->Exp.ptr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text, c.text);
    EXPECT_EQ(text->Quoted, c.quoted);
  }
}

TEST(DisplayPieces, HeaderLines) {
  // The name is tested first: an empty one gives no header in either language. For a named MATLAB
  // value of more than two dimensions, a struct array or the Simulink option brings the header
  // back.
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
  // There is one %d for each dimension past the second, so 3 dimensions give one and 4 give two.
  // The name appears only for MATLAB without the Simulink option.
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
  // The first argument is the number of dimensions, which sets how many %d are joined by x. The
  // text carries its own two line feeds because it goes to printf with the extents as arguments.
  EXPECT_EQ(CFunc_Disp::structArrayFormat(2, true), "%dx%d struct array with fields:\n\n");
  EXPECT_EQ(CFunc_Disp::structArrayFormat(3, false), "%dx%dx%d struct array with no fields.\n\n");
}

// The lowering, through a loop generator stand-in.
namespace lowering {

using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;

const CDataType D = type(CDataType::DataType_Float, 64);

// Declared ahead of its definition because list calls it.
std::string text(const exp_ptr &e);

// Joins without spaces, so expected strings read "i1,i2"; an empty list gives an empty string.
std::string list(const exp_list &l) {
  std::string s;
  for (size_t i = 0; i < l.size(); ++i)
    s += (i ? "," : "") + text(l[i]);
  return s;
}

// An expression as short text: variables by name, constants by value,
// operators as name(children), strings in quotes ('' for verbatim C text).
std::string text(const exp_ptr &e) {
  // The kinds are tried in order and the first match wins, so a node that counts as a constant
  // prints as its value even if it is also an operator.
  if (!e)
    return "null";
  if (auto r = std::dynamic_pointer_cast<CVariableRef>(e))
    return r->getVar() ? r->getVar()->Name : "?";
  // Values print as integers, so a fraction would not show in the text.
  if (auto c = get_constant(e))
    return std::to_string(c->getInt64());
  if (auto s = std::dynamic_pointer_cast<CString>(e))
    return s->Quoted ? "\"" + s->Text + "\"" : "'" + s->Text + "'";
  if (auto a = std::dynamic_pointer_cast<CStructAccess>(e))
    return text(a->StructVar.ptr()) + "." + a->FieldName;
  // A cast is an operator too: its name already holds the type, which gives texts such as
  // double<trunc>(x[i1,i2]).
  if (auto op = std::dynamic_pointer_cast<COperator>(e)) {
    std::string s = op->Name + "(";
    for (size_t i = 0; i < op->Child.size(); ++i)
      s += (i ? "," : "") + text(op->Child[i].ptr());
    return s + ")";
  }
  // An unexpected node still leaves its class name in the text, so a failed comparison shows what
  // was there.
  return e->getClassName();
}

// One line per statement, loops indented: "for i1<2" then its body.
void lines(const CBlock &block, const std::string &indent, std::string &out) {
  // Only range loops and library calls are spelled out. Each loop body is indented by two more
  // spaces, and the tests rely on that indent to show which loop a statement belongs to.
  for (auto &st : block.Statements) {
    if (auto loop = std::dynamic_pointer_cast<CCRangeLoop>(st.ptr())) {
      out += indent + "for " + loop->getVar()->Name + "<" + text(loop->getEnd()) + "\n";
      lines(*loop->getBody(), indent + "  ", out);
      continue;
    }
    // call is null both for a statement that is no expression and for an expression that is no
    // library call; either way the class name is printed instead.
    auto es = std::dynamic_pointer_cast<CExpressionStatement>(st.ptr());
    auto call = es ? std::dynamic_pointer_cast<CFuncCallLibrary>(es->Exp.ptr()) : nullptr;
    if (!call) {
      out += indent + st->getClassName() + "\n";
      continue;
    }
    exp_list args;
    for (auto &p : call->ParamIn)
      args.push_back(p->Exp.ptr());
    out += indent + call->Name + "(" + list(args) + ")\n";
  }
}

// Elements are variables named after the expression and the indices;
// extents are the constant extents.
class CFakeLoopify : public MatrixOperators::IOp::ILoopifyCallback {
public:
  std::shared_ptr<CFunction> Func;
  std::vector<std::shared_ptr<CVariable>> Elements;
  // Grows with each size request and is not cleared between lowerings, so a test has to compare it
  // before it lowers a second time.
  std::vector<std::string> SizesAsked;

  std::shared_ptr<CFunction> getCurFunction() override { return Func; }
  // Stands in for an element access: x at i1,i2 becomes a scalar variable named "x[i1,i2]". It
  // keeps the type of the expression, because the conversion and the casts are chosen from that
  // type.
  exp_ptr Loopify(const exp_list &indices, exp_ptr e) override {
    std::string name = text(e) + "[" + list(indices) + "]";
    Elements.push_back(make_node<CVariable>(CPos(), name));
    auto r = make_node<CVariableRef>(CPos(), Elements.back(), UseDef_Use);
    r->getDT() = e->getDT();
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  // Starts from 1, so a scalar, or a dimension past the stored ones, has extent 1. An interval
  // answers with its upper bound. dim counts from 0.
  exp_ptr LoopifySize(exp_ptr e, dim_t dim) override {
    SizesAsked.push_back(text(e) + "/" + std::to_string(dim));
    const CSize &s = e->getSize();
    int64_t n = 1;
    if (s.Type == CSize::SizeType_Const && size_t(dim) < s.Dim.size())
      n = s.Dim[size_t(dim)];
    else if (s.Type == CSize::SizeType_ConstInterval && size_t(dim) < s.Intervals.size())
      n = s.Intervals[size_t(dim)].Max;
    return make_constsize(CPos(), n);
  }
  exp_list Subscription2Index(exp_ptr, exp_ptr) override { return {}; }
  exp_ptr Index2Subscription(const exp_list &, exp_ptr) override { return nullptr; }
  // Refuses to unroll for whatever count, in line with expected texts that show even one-iteration
  // loops as loops.
  bool CanUnroll(int64_t, exp_ptr) override { return false; }
};

class DisplayLowering : public ::testing::Test {
protected:
  std::vector<std::shared_ptr<CVariable>> Vars;
  CFakeLoopify Callback;
  SOptions Options;

  std::shared_ptr<CFunction> function(ELanguage lang, bool simulink = false) {
    auto f = make_node<CFunction>(CPos::create("t.m"));
    f->Language = lang;
    // Written on each call, also with false, so that a Simulink lowering leaves nothing behind for
    // the next one.
    f->getOptionsRef(Options).Simulink = simulink;
    // The callback has to name the same function that PostSCC and Loopify receive; otherwise the
    // two could disagree about the language.
    Callback.Func = f;
    return f;
  }
  std::shared_ptr<CVariable> variable(const std::string &name, const CDataType &dt,
                                      const CSizeConstVec &dims) {
    Vars.push_back(make_node<CVariable>(CPos(), name));
    Vars.back()->getDT() = dt;
    Vars.back()->getSize().setConstDimension(dims);
    return Vars.back();
  }
  // Type and size are copied into the reference at this point, and CFakeLoopify reads them there
  // and not from the variable. Set both on the variable before calling this.
  std::shared_ptr<CVariableRef> use(const std::shared_ptr<CVariable> &v) {
    auto r = make_node<CVariableRef>(CPos(), v, UseDef_Use);
    r->getDT() = v->getDT();
    r->getSize() = v->getSize();
    return r;
  }
  // The display of `operand` under `name`, lowered in a function of `lang`;
  // the lowered statements as lines.
  std::string lower(const std::string &name, const exp_ptr &operand, ELanguage lang,
                    bool simulink = false, exp_list *indicesOut = nullptr) {
    auto f = function(lang, simulink);
    auto node = MatrixFunc::makefunc_disp(CPos(), name, operand);
    node->Op->PostSCC(f, node.get());
    // slot and node start as the same object. Loopify puts the lambda into slot, while node keeps
    // the display operator alive and serves as its input.
    exp_ptr slot = node;
    exp_list indices;
    node->Op->Loopify(slot, node, indices, f, Callback);
    // Assigned and not appended, so one list can be reused for several lowerings in a test.
    if (indicesOut)
      *indicesOut = indices;
    // Any other result is returned as text, so the caller's comparison fails and shows what came
    // back.
    auto lambda = std::dynamic_pointer_cast<CLambdaExpr>(slot);
    if (!lambda)
      return "not a lambda: " + text(slot);
    std::string out;
    lines(*lambda->Stmts, "", out);
    return out;
  }
};

TEST_F(DisplayLowering, MatrixRowsHeaderAndBlankLine) {
  auto x = variable("x", D, {2, 3});
  exp_list indices;
  // Rows outside, columns inside; a blank line after the value in MATLAB.
  EXPECT_EQ(lower("x", use(x), Language_Matlab, false, &indices),
            "puts(\"x = \")\n"
            "for i1<2\n"
            "  for i2<3\n"
            "    printf('\" %11.6g\"',double<trunc>(x[i1,i2]))\n"
            "  puts(\"\")\n"
            "puts(\"\")\n");
  // The indices are handed back in the order of the operand's dimensions, row first.
  EXPECT_EQ(list(indices), "i1,i2");
  // Each extent is asked for once, in order. This stands before the Scilab lowering, which adds
  // its own requests to the same list.
  EXPECT_EQ(Callback.SizesAsked, (std::vector<std::string>{"x/0", "x/1"}));
  // Scilab: the same without the blank line.
  EXPECT_EQ(lower("x", use(x), Language_Scilab),
            "puts(\"x = \")\n"
            "for i1<2\n"
            "  for i2<3\n"
            "    printf('\" %11.6g\"',double<trunc>(x[i1,i2]))\n"
            "  puts(\"\")\n");
}

TEST_F(DisplayLowering, ElementPrintsByType) {
  // In expected lines, single quotes mark C text emitted as it stands and double quotes mark text
  // still to be quoted. 84 and 70 are the character codes of T and F.
  struct {
    CDataType dt;
    ELanguage lang;
    const char *print;
  } cases[] = {
      // A char prints through putchar.
      {type(CDataType::DataType_Char, 8), Language_Matlab, "putchar(char<trunc>(v[i1,i2]))"},
      {type(CDataType::DataType_Float, 64, false, true), Language_Matlab,
       "printf('\"   %11.6g %+.6gi\"',double<trunc>(real(v[i1,i2])),"
       "double<trunc>(imag(v[i1,i2])))"},
      {type(CDataType::DataType_Int, 8, true), Language_Matlab,
       "printf('\" %3\" ZQV_PRIu8\"\"',uint8_t<trunc>(v[i1,i2]))"},
      {type(CDataType::DataType_Bool, 8, true), Language_Scilab,
       "printf('\" %c\"',InlineIf(v[i1,i2],84,70))"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.print);
    // Cleared between cases; lower makes a new function and sets it again before the callback is
    // used.
    Callback.Func = nullptr;
    // Both loops exist for a 1 x 2 operand, so the print sits two levels deep, which is why the
    // search below begins with four spaces.
    auto v = variable("v", c.dt, {1, 2});
    std::string out = lower("", use(v), c.lang);
    EXPECT_NE(out.find("    " + std::string(c.print) + "\n"), std::string::npos) << out;
    // An explicit display has no header.
    EXPECT_EQ(out.find("v = "), std::string::npos) << out;
  }
}

TEST_F(DisplayLowering, ScalarAndTrailingSingletons) {
  // A scalar is a 1 x 1 nest.
  auto s = make_constdbl(CPos(), 7);
  s->getDT() = D;
  // A scalar stores no extents, so the callback answers 1 for both dimensions. The constant prints
  // as 7, which makes its element "7[i1,i2]".
  s->getSize().setType(CSize::SizeType_Scalar);
  exp_list indices;
  EXPECT_EQ(lower("", s, Language_Matlab, false, &indices),
            "for i1<1\n"
            "  for i2<1\n"
            "    printf('\" %11.6g\"',double<trunc>(7[i1,i2]))\n"
            "  puts(\"\")\n"
            "puts(\"\")\n");
  // A trailing singleton makes no loop; its index is 0.
  auto x = variable("x", D, {2, 3, 1});
  std::string out = lower("x", use(x), Language_Matlab, false, &indices);
  // There is still one index for each of the three dimensions, although only two loops were made.
  EXPECT_EQ(list(indices), "i1,i2,0");
  // rfind with position 0 can match only at the start, so this tests the beginning of the text and
  // shows that no page header comes before the row loop.
  EXPECT_EQ(out.rfind("puts(\"x = \")\nfor i1<2\n  for i2<3\n", 0), 0u) << out;
}

// An array of constant extents with no element names them on one line and
// loops over nothing; Scilab and character arrays keep the general form.
TEST_F(DisplayLowering, EmptyArrayNamesItsExtents) {
  // One zero extent is enough, wherever it stands. The line replaces header, loops and closing
  // blank line together; without a name only the brackets and extents remain.
  EXPECT_EQ(lower("x", use(variable("x", D, {0, 3})), Language_Matlab), "puts(\"x = [](0x3)\")\n");
  EXPECT_EQ(lower("", use(variable("e", D, {2, 0, 3})), Language_Matlab), "puts(\"[](2x0x3)\")\n");
  EXPECT_EQ(
      lower("y", use(variable("y", D, {0, 3})), Language_Scilab).rfind("puts(\"y = \")\nfor", 0),
      0u);
  // A 0 x 0 character array has no element either, but its type keeps it out of the short form
  // even in MATLAB.
  auto chars = variable("c", type(CDataType::DataType_Char, 8), {0, 0});
  EXPECT_EQ(lower("", use(chars), Language_Matlab).find("[]("), std::string::npos);
}

TEST_F(DisplayLowering, PagesOfThreeDimensions) {
  auto x = variable("x", D, {3, 2, 2});
  exp_list indices;
  // MATLAB names each page and ends it with a blank line; no header line.
  EXPECT_EQ(lower("x", use(x), Language_Matlab, false, &indices),
            "for i1<2\n"
            "  printf(\"x(:,:,%d) = \n\",int<trunc>(add(i1,1)))\n"
            "  for i2<3\n"
            "    for i3<2\n"
            "      printf('\" %11.6g\"',double<trunc>(x[i2,i3,i1]))\n"
            "    puts(\"\")\n"
            "  puts(\"\")\n");
  // Loops are numbered from the outside in. The page loop is i1, rows are i2 and columns i3, so in
  // dimension order the indices read i2,i3,i1. Loops count from 0 and page numbers from 1, hence
  // add(i1,1) in the header.
  EXPECT_EQ(list(indices), "i2,i3,i1");
  // Scilab: one header line, unnamed pages, no blank lines.
  EXPECT_EQ(lower("x", use(x), Language_Scilab),
            "puts(\"x = \")\n"
            "for i1<2\n"
            "  printf(\"(:,:,%d)\n\",int<trunc>(add(i1,1)))\n"
            "  for i2<3\n"
            "    for i3<2\n"
            "      printf('\" %11.6g\"',double<trunc>(x[i2,i3,i1]))\n"
            "    puts(\"\")\n");
  // Four dimensions: the highest is outermost, both page numbers print.
  auto y = variable("y", D, {2, 2, 2, 3});
  // With the Simulink option MATLAB output gets its "y = " line back, and the page headers lose
  // the name.
  std::string out = lower("y", use(y), Language_Matlab, true, &indices);
  EXPECT_EQ(out.rfind("puts(\"y = \")\n"
                      "for i1<3\n"
                      "  for i2<2\n"
                      "    printf(\"(:,:,%d,%d) = \n\",int<trunc>(add(i2,1)),"
                      "int<trunc>(add(i1,1)))\n"
                      "    for i3<2\n",
                      0),
            0u)
      << out;
  // The fourth dimension, of extent 3, is the outermost loop i1 and the third is i2. The page
  // header lists them in dimension order, so i2 is passed before i1.
  EXPECT_EQ(list(indices), "i3,i4,i2,i1");
}

TEST_F(DisplayLowering, StructArrayPrintsExtentsAndFieldNames) {
  CDataType st = type(CDataType::DataType_Struct, 0);
  auto s = variable("s", st, {1, 3});
  // Created in reverse alphabetical order on purpose: the expected output lists alpha first, so
  // the lines follow the names and not the order of creation.
  s->getSubElementCreate("zeta", CPos());
  s->getSubElementCreate("alpha", CPos());
  EXPECT_EQ(lower("s", use(s), Language_Matlab),
            "puts(\"s = \")\n"
            "printf(\"%dx%d struct array with fields:\n\n\",int<trunc>(1),int<trunc>(3))\n"
            "puts(\"    alpha\")\n"
            "puts(\"    zeta\")\n");
  // Two elements in a column already make a struct array. With no field to list, the single line
  // is the whole output.
  auto e = variable("e", st, {2, 1});
  EXPECT_EQ(lower("", use(e), Language_Matlab),
            "printf(\"%dx%d struct array with no fields.\n\n\",int<trunc>(2),int<trunc>(1))\n");
}

TEST_F(DisplayLowering, ScalarStructFieldLines) {
  CDataType st = type(CDataType::DataType_Struct, 0);
  auto s = variable("s", st, {1, 1});
  // Adds a field to the struct variable and sets its type and extents there. The lowering has to
  // find them through s, since the reference itself describes only the struct.
  auto field = [&](const std::string &name, const CDataType &dt, CSizeConstVec dims) {
    auto f = s->getSubElementCreate(name, CPos());
    f->getDT() = dt;
    f->getSize().setConstDimension(dims);
  };
  const CDataType ch = type(CDataType::DataType_Char, 8);
  // The fields go through the layouts one by one: empty text, empty array, two scalars, a row of
  // numbers, a row of characters, and a matrix and a nested struct that show only their extents
  // and type.
  field("a", ch, {0, 0});
  field("b", D, {0, 0});
  field("c", D, {1, 1});
  field("d", type(CDataType::DataType_Int, 32), {1, 1});
  field("e", D, {1, 3});
  field("f", ch, {1, 2});
  field("g", D, {2, 2});
  field("h", st, {1, 1});
  std::string out = lower("s", use(s), Language_Matlab);
  // Scalar fields reuse the indices of the 1 x 1 struct, while a row fixes its first index at 0
  // and opens a loop of its own, i3 and then i4. In the verbatim formats the line feed is the two
  // characters of a C escape; in the quoted ones it is a real line feed.
  EXPECT_EQ(out, "puts(\"s = \")\n"
                 "for i1<1\n"
                 "  for i2<1\n"
                 "    puts(\"    a: ''\")\n"
                 "    puts(\"    b: []\")\n"
                 "    printf('\"    c: %11.6g\\n\"',double<trunc>(s.c[i1,i2]))\n"
                 // The format macro splices into the one literal.
                 "    printf('\"    d: %10\" ZQV_PRId32\"\\n\"',int32_t<trunc>(s.d[i1,i2]))\n"
                 "    printf(\"    e: [\")\n"
                 "    for i3<3\n"
                 "      printf('\" %11.6g\"',double<trunc>(s.e[0,i3]))\n"
                 "    puts(\"]\")\n"
                 "    printf(\"    f: '\")\n"
                 "    for i4<2\n"
                 "      putchar(char<trunc>(s.f[0,i4]))\n"
                 "    puts(\"'\")\n"
                 "    printf(\"    g: [%dx%d double]\n\",int<trunc>(2),int<trunc>(2))\n"
                 "    printf(\"    h: [%dx%d struct]\n\",int<trunc>(1),int<trunc>(1))\n"
                 "  puts(\"\")\n"
                 "puts(\"\")\n");
  // With no field the 1 x 1 nest remains but prints only its row end. The message follows after
  // the loops, and then the closing blank line.
  auto empty = variable("t", st, {1, 1});
  out = lower("", use(empty), Language_Matlab);
  EXPECT_NE(out.find("\n  puts(\"\")\nputs(\"struct with no fields.\")\nputs(\"\")\n"),
            std::string::npos)
      << out;
}

TEST_F(DisplayLowering, FailureChecks) {
  // A default-constructed type is undefined, and no conversion can be chosen for it. The pattern
  // is a regular expression, so the parentheses are escaped.
  auto x = variable("x", CDataType(), {2, 2});
  EXPECT_DEATH(lower("x", use(x), Language_Matlab), "dt.isDefined\\(\\)");
  auto f = function(Language_Matlab);
  auto node = MatrixFunc::makefunc_disp(CPos(), "", use(variable("y", D, {1, 1})));
  exp_ptr slot = node;
  // A display yields no value, so asking for one of its extents has to stop the program. The call
  // runs in a child process, which leaves the test itself running.
  EXPECT_DEATH(node->Op->LoopifySize(slot, node, 0, Callback), "Void function");
}

} // namespace lowering

} // namespace
