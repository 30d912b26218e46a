/*
 * Lowers a number-to-text call to a C sprintf into a local character buffer, wrapped in a lambda
 * whose value reads that buffer. The calculation phases only fix the result as a char row of 1 to
 * MaxLen columns, because the real length is known at run time alone. LoopifySize and Loopify meet
 * in getLenVar: one hands out the length variable, the other emits the sprintf that assigns it.
 * Integers, bools and chars need one conversion, while floating and complex values go through the
 * branches of SPrinter.
 */
#include "CodeGen/Builtins/FuncNum2Str.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/Builtins/Func_Disp.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;
namespace SO = ScalarOperators;

namespace {

CDataType charType() { return CDataType().set(CDataType::DataType_Char, -1, false, false, -1); }

CDataType sizeType() {
  CDataType t = CDataType().setSizeType();
  return t;
}

exp_ptr use(const CPos &pos, const std::shared_ptr<CVariable> &v) {
  return make_node<CVariableRef>(pos, v, UseDef_Use);
}

exp_ptr binop(const CPos &pos, SO::CBinaryOp *op, exp_ptr a, exp_ptr b) {
  return MatrixOperators::makeop_scalar_binary(pos, op, std::move(a), std::move(b),
                                               Language_Unknown);
}

exp_ptr unop(const CPos &pos, SO::CUnaryOp *op, exp_ptr a) {
  return MatrixOperators::makeop_scalar_unary(pos, op, std::move(a));
}

// Whether `dt` prints as a floating value with computed digits; complex
// integers do too, so that both parts are written.
bool isFloating(const CDataType &dt) {
  // Tested before the type, so a complex int8 counts as floating although its type is
  // DataType_Int.
  if (dt.Complex)
    return true;
  uint32_t k = dt.getType();
  return k != CDataType::DataType_Int && k != CDataType::DataType_Bool &&
         k != CDataType::DataType_Char;
}

// Builds the branches that print the parts from `k` on: a finite part with
// the shared number of digits, a non-finite one as MATLAB names it.
struct SPrinter {
  CPos Pos;
  std::shared_ptr<CVariable> Len, Buffer, Digits;
  // One entry for a real value; the real and then the imaginary part for a complex one.
  std::vector<exp_ptr> Parts;

  // Recurses over the parts, with `format` and `args` growing in step, and emits a sprintf once
  // all parts are chosen. Each part has four cases, so a real value yields 4 calls and a complex
  // one 16, of which a single one runs. For 3-2i with 5 digits the format is %.*g%+.*gi, the
  // arguments are 5, 3, 5, -2, and the text is "3-2i".
  void build(CBlock &block, size_t k, const std::string &format, exp_list args) const {
    if (k == Parts.size()) {
      std::string text = format + (Parts.size() > 1 ? "i" : "");
      block.Statements.push_back(
          CFunc_Num2Str::make_sprintf(Pos, Len, Buffer, "\"" + text + "\"", args));
      return;
    }
    // The imaginary part needs an explicit plus, or it would run into the real part. "-Inf"
    // carries its own sign and serves both.
    const bool imag = k > 0;
    exp_ptr v = Parts[k];
    auto branch = [&](const std::string &piece, bool number) {
      auto body = make_node<CBlock>(Pos);
      // Every branch prints its own copies.
      exp_list more;
      for (auto &a : args)
        more.push_back(MatrixAST::clone(a));
      if (number) {
        // ".*" takes its precision from the argument just before the number, so the digits must
        // come first.
        more.push_back(use(Pos, Digits));
        more.push_back(MatrixAST::clone(v));
      }
      build(*body, k + 1, format + piece, more);
      return body;
    };
    auto ifs = make_node<CIfStatement>(Pos);
    ifs->AddIf(Pos, unop(Pos, SO::IsFinite, MatrixAST::clone(v)),
               branch(imag ? "%+.*g" : "%.*g", true));
    // NaN has to be caught before the comparison with 0: it compares false and would end up in the
    // "-Inf" branch.
    ifs->AddIf(Pos, unop(Pos, SO::IsNan, MatrixAST::clone(v)),
               branch(imag ? "+NaN" : "NaN", false));
    ifs->AddIf(Pos, binop(Pos, SO::Greater, MatrixAST::clone(v), make_constdbl(Pos, 0)),
               branch(imag ? "+Inf" : "Inf", false));
    ifs->AddElse(Pos, branch("-Inf", false));
    block.Statements.push_back(ifs);
  }
};

} // namespace

int32_t CFunc_Num2Str::maxTextLength(const CDataType &dt) {
  switch (dt.getType()) {
  case CDataType::DataType_Char:
  case CDataType::DataType_Bool:
    return 1;
  // The widest texts are "-128", "-32768" and "-2147483648"; at 64 bits both the signed minimum
  // and the unsigned maximum take 20 characters.
  case CDataType::DataType_Int:
    // Sign and digits of the widest value.
    return dt.Bits <= 8 ? 4 : dt.Bits <= 16 ? 6 : dt.Bits <= 32 ? 11 : 20;
  default:
    // "-1.234567890123456e-308", twice for a complex value, and "i".
    return dt.Complex ? 47 : 23;
  }
}

std::shared_ptr<CVariable> CFunc_Num2Str::getLenVar(const CPos &pos, std::shared_ptr<CFunction> f) {
  // A reference, so that the variable made by whichever caller comes first is stored through
  // LenVar and found by the next one in the same function.
  std::shared_ptr<CVariable> &v = *LenVar;
  // A clone lowered in another function instance gets its own.
  if (v && v->findParent<CFunction>() != f)
    v = nullptr;
  if (!v) {
    CDataType t = sizeType();
    t.CLanguage = true;
    v = f->getNewLocalVariableScalar(pos, "len", t, {});
  }
  return v;
}

// Builds `len = sprintf(buffer, format, args...)`. The value sprintf returns leaves out the
// terminating null, so the text "12" sets len to 2. The argument nodes go into the call as they
// are, without cloning.
std::shared_ptr<CAssignStatement> CFunc_Num2Str::make_sprintf(const CPos &pos,
                                                              std::shared_ptr<CVariable> len,
                                                              std::shared_ptr<CVariable> buffer,
                                                              const std::string &format,
                                                              const std::vector<exp_ptr> &args) {
  auto call = make_node<CFuncCallLibrary>(
      pos, "sprintf", CQTVPath(EQTVDirectory::system, "stdio.h"), SideEffects_Yes);
  call->addParamIn(use(pos, buffer), false, ParamFormat_Value);
  // A format that already starts with a quote is C source text, possibly several literals with a
  // macro between them, and is flagged as such to CString.
  const bool quoted = format.empty() || format.front() != '"';
  call->addParamIn(make_node<CString>(pos, format, quoted), false, ParamFormat_Default);
  for (auto &a : args)
    call->addParamIn(a, false, ParamFormat_Value);
  CSize scalar;
  scalar.setType(CSize::SizeType_Scalar);
  CDataType t = sizeType();
  t.CLanguage = true;
  call->addParamOut(t, scalar, ParamFormat_Return);
  return make_assignstatement(pos, len, call);
}

void CFunc_Num2Str::Init(COperator *node) {
  CFunc::Init(node);
  node->getDT() = charType();
}

std::shared_ptr<MatrixOperators::IOp> CFunc_Num2Str::cloneOp() const {
  return MatrixOperators::make_op<CFunc_Num2Str>(*this);
}

CDataType CFunc_Num2Str::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return charType();
}

void CFunc_Num2Str::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  CExpression *a = node->Child[0].get();
  // An operand without a size yet skips the check; the result's size does not depend on it.
  if (calc.hasSize(a)) {
    const CSize &s = calc.getSize(a);
    // A value known to be larger stays so; one still open is decided at
    // the end of the size phase.
    if (!s.isScalar() && s.isMatrixScalarOptional(true) == std::optional<bool>(false))
      QTVError::Error.Raise(node->Pos, ErrorInfo_ExpectingScalar);
  }
  // The column count is a range, not a constant. Its upper bound also sizes the buffer in Loopify,
  // so the two must stay in step.
  CSizeInterval rows, cols;
  rows.set(1, 1);
  cols.set(1, MaxLen);
  calc.ref().setConstRangeDimension(CSizeIntervalVec{rows, cols});
}

CValRange CFunc_Num2Str::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  return CValRange();
}

bool CFunc_Num2Str::ConstPropagation(exp_ptr &, std::shared_ptr<COperator>,
                                     const SConstPropagationOptions &) {
  // A constant operand is not folded to text; the call stays and is formatted at run time.
  return false;
}

void CFunc_Num2Str::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *node) {
  const CSize &s = node->Child[0]->getSize();
  // Stricter than CalcSize: there an undecided size passes, here anything not known to be scalar
  // raises the error. Loopify relies on this when it reads just one element.
  if (!s.isScalar() && s.isMatrixScalarOptional(false) != std::optional<bool>(true))
    QTVError::Error.Raise(node->Pos, ErrorInfo_ExpectingScalar);
}

exp_ptr CFunc_Num2Str::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t dim,
                                   ILoopifyCallback &callback) {
  if (dim == 0)
    return make_constsize(node->Pos, 1);
  if (dim >= 2)
    return make_constsize(node->Pos, 1);
  // Only the columns vary. The current function must be the one Loopify is given, otherwise
  // getLenVar would create a second variable that no sprintf assigns.
  return use(node->Pos, getLenVar(node->Pos, callback.getCurFunction()));
}

void CFunc_Num2Str::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                            std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  const CPos &pos = node->Pos;
  auto len = getLenVar(pos, f);
  // One element more than the longest text, for the null that sprintf appends.
  auto str = f->getNewLocalVariableScalar(pos, "str", charType(), {1, int64_t(MaxLen) + 1});
  // An array of fixed size whose elements the value reads one by one.
  str->Scalar = false;
  // The result's element at the requested indices is read from the buffer, which the lambda's
  // statements fill first.
  exp_ptr value = callback.Loopify(indices, use(pos, str));
  auto lambda = make_node<CLambdaExpr>(pos, value);
  lambda->Placement = CLambdaExpr::Placement_BeforeEarly;
  lambda->getSize().setType(CSize::SizeType_Scalar);

  // The operand is scalar, so its element at (0, 0) is the whole value, whatever indices the
  // caller asks for.
  exp_list at = {make_constsize(CPos(), 0), make_constsize(CPos(), 0)};
  exp_ptr element = callback.Loopify(at, node->Child[0].ptr());
  node->Child[0] = element;
  const CDataType dt = element->getDT();
  CBlock &body = *lambda->Stmts;
  if (!isFloating(dt)) {
    ELanguage lang = f->Language;
    CDataType out;
    // Only `out`, the type makePrintCast converts to, is used from this call.
    MatrixFunc::CFunc_Disp::getDatatypeFormatStr(dt, false, out, lang);
    // The display's conversions without their blanks and widths.
    std::string format = "%c";
    if (dt.getType() == CDataType::DataType_Int) {
      // With the outer quotes added below, a signed 32-bit value gives "%" ZQV_PRId32 "", which C
      // joins into one literal.
      format =
          std::string("%\" ZQV_PRI") + (dt.Unsigned ? "u" : "d") + std::to_string(dt.Bits) + " \"";
    } else if (dt.getType() == CDataType::DataType_Bool && lang != Language_Scilab) {
      // Bools print as 0 or 1, except in Scilab, where they keep "%c".
      format = "%d";
    }
    exp_ptr arg = MatrixFunc::CFunc_Disp::makePrintCast(element, out);
    // "%c" takes an int: the character as one, whatever width it had.
    if (format == "%c")
      arg = MatrixOperators::makeop_typecast(
          pos, arg, CDataType().set(CDataType::DataType_Int, 32, false, false, -1),
          SO::CastRound_Trunc);
    body.Statements.push_back(make_sprintf(pos, len, str, "\"" + format + "\"", {arg}));
    slot = lambda;
    return;
  }
  // The value once, in double; the digits follow the larger part.
  CDataType d = CDataType::makeDouble();
  d.Complex = dt.Complex;
  // The tests, the digit count and the prints all read the value, so a temporary keeps the operand
  // from being evaluated again for each.
  auto tmp = f->getNewLocalVariableScalar(pos, "tmp", d, {});
  body.Statements.push_back(make_assignstatement(
      pos, tmp, MatrixOperators::makeop_typecast(pos, element, d, SO::CastRound_Default)));
  SPrinter p;
  p.Pos = pos;
  p.Len = len;
  p.Buffer = str;
  if (dt.Complex) {
    // The order matters: build treats every part after the first as imaginary.
    p.Parts = {unop(pos, SO::Real, use(pos, tmp)), unop(pos, SO::Imag, use(pos, tmp))};
  } else {
    p.Parts = {use(pos, tmp)};
  }
  // Both parts share one digit count: for 3-400i the magnitude is 400, which gives 2 + 5 = 7
  // digits.
  exp_ptr magnitude = unop(pos, SO::Abs, MatrixAST::clone(p.Parts[0]));
  if (dt.Complex)
    magnitude = binop(pos, SO::Max, magnitude, unop(pos, SO::Abs, MatrixAST::clone(p.Parts[1])));
  // floor(log10 m) + 5 digits, from 5 to 16; 0 and NaN take 5.
  exp_ptr digits = binop(pos, SO::Add, unop(pos, SO::Floor, unop(pos, SO::Log10, magnitude)),
                         make_constdbl(pos, 5));
  // For 12345.678 this gives 4 + 5 = 9 digits; for 0.001234 the sum is 2 and is raised to 5. An
  // infinite magnitude is cut to 16, so the conversion to int32 below stays in range.
  digits = binop(pos, SO::Min, binop(pos, SO::Max, digits, make_constdbl(pos, 5)),
                 make_constdbl(pos, 16));
  // 32-bit integer because ".*" reads its precision as a C int.
  CDataType i32 = CDataType().set(CDataType::DataType_Int, 32, false, false, -1);
  p.Digits = f->getNewLocalVariableScalar(pos, "digits", i32, {});
  body.Statements.push_back(make_assignstatement(
      pos, p.Digits, MatrixOperators::makeop_typecast(pos, digits, i32, SO::CastRound_Default)));
  // Comes last because the branches read both the temporary and the digits assigned above.
  p.build(body, 0, "", {});
  slot = lambda;
}

unsigned CFunc_Num2Str::LoopifyExpComplexityOp(COperator *) { return 0; }

// The generated code writes the buffer and the length variable.
ESideEffects CFunc_Num2Str::GetSideEffects() { return SideEffects_Yes; }
