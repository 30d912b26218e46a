// C text of the scalar operators: the operator form, the call form and the
// helper functions generated from the templates of the installation.
#include <cctype>
#include <map>
#include <optional>
#include <ostream>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "qblib2/Misc/DollarVar.h"

using MatrixAST::CPos;

namespace ScalarOperators {

namespace {

bool intLike(const CDataType &dt) {
  return dt.Type >= CDataType::DataType_Int && dt.Type <= CDataType::DataType_SizeT;
}

bool isOpenCLOutput(CCompileContext &ctx) {
  auto &lang = ctx.getOptions().OutLanguage;
  return lang && std::string(lang->getName()) == "OpenCL";
}

void replaceTypeKeywords(CCompileContext &ctx, std::string &text, const std::string &prefix,
                         const CDataType &dt) {
  // A template can ask for the complex or the real variant of a type whatever the operand itself
  // is, so both are prepared from dt.
  CDataType c = dt, r = dt;
  c.Complex = true;
  r.Complex = false;
  // Lets a template write literals that fit the type: a 32-bit float gets an f after the number, a
  // double nothing, and OpenCL output none for either.
  const bool floatSuffix =
      dt.Type == CDataType::DataType_Float && dt.Bits == 32 && !isOpenCLOutput(ctx);
  DollarVar::ReplaceDollarKeyword(text, prefix + "stype", dt.formatShow(CDataType::ShowOpt_C));
  DollarVar::ReplaceDollarKeyword(text, prefix + "type", dt.formatC(ctx));
  DollarVar::ReplaceDollarKeyword(text, prefix + "ctype", c.formatC(ctx));
  DollarVar::ReplaceDollarKeyword(text, prefix + "rtype", r.formatC(ctx));
  DollarVar::ReplaceDollarKeyword(text, prefix + "fixprefix",
                                  dt.Type == CDataType::DataType_Fixed ? "ac_" : "");
  DollarVar::ReplaceDollarKeyword(text, prefix + "floatsuffix", floatSuffix ? "f" : "");
}

// Result first, then one letter per operand: complex or real.
std::string typeLetters(const CDataType &result, const std::vector<CDataType> &operands) {
  // A real result from a complex and a real operand gives _rcr.
  std::string s = "_";
  s += result.Complex ? 'c' : 'r';
  for (auto &o : operands)
    s += o.Complex ? 'c' : 'r';
  return s;
}

} // namespace

// Fills in a template or a function name: out_ stands for the result, in1_, in2_ and so on for the
// operands, and the bare type keyword for the joined list of all. Helper definitions and calls
// both pass through here, so their names agree when given the same types.
std::string COp::ReplaceType(CCompileContext &ctx, std::string text, const CDataType &result,
                             const std::vector<CDataType> &operands) {
  std::map<std::string, CDataType> prefixes;
  prefixes.emplace("out_", result);
  for (size_t i = 0; i < operands.size(); ++i)
    prefixes.emplace("in" + std::to_string(i + 1) + "_", operands[i]);
  for (auto &[prefix, dt] : prefixes)
    replaceTypeKeywords(ctx, text, prefix, dt);
  std::string list = result.formatCompact();
  for (auto &o : operands)
    list += "_" + o.formatCompact();
  DollarVar::ReplaceDollarKeyword(text, "type", list);
  return text;
}

// With every type complex, _complex says enough; a mixture adds the letters. A Name of pow with
// complex result, complex base and real exponent has n = 2 against 3 types and gives
// pow_complex_ccr.
std::string COp::GenerateFunctionFileName(CDataType result,
                                          const std::vector<CDataType> &operands) const {
  std::string stem = Name;
  int n = countComplex(result, operands);
  if (n > 0) {
    stem += "_complex";
    if (size_t(n) != operands.size() + 1)
      stem += typeLetters(result, operands);
  }
  return stem;
}

std::string CBinaryOp_Mod::GenerateFunctionFileName(CDataType result,
                                                    const std::vector<CDataType> &operands) const {
  return COp::GenerateFunctionFileName(result, operands) + (intLike(result) ? "_int" : "");
}

std::string CBinaryOp_Rem::GenerateFunctionFileName(CDataType result,
                                                    const std::vector<CDataType> &operands) const {
  return COp::GenerateFunctionFileName(result, operands) + (intLike(result) ? "_int" : "");
}

// The two operators above pick the _int template by the result type, but here the first operand
// decides, so operands must not be empty.
std::string
CBinaryOp_DivRound::GenerateFunctionFileName(CDataType result,
                                             const std::vector<CDataType> &operands) const {
  return COp::GenerateFunctionFileName(result, operands) + (intLike(operands[0]) ? "_int" : "");
}

void COp::GenerateFunction(CCompileContext &ctx, std::ostream &os, CDataType result,
                           const std::vector<CDataType> &operands, ECFileType kind) const {
  // 0: header, 1: source.
  const bool header = int32_t(kind) == 0;
  const std::string file = GenerateFunctionFileName(result, operands) + (header ? ".h" : ".c");
  // A helper may go without a header; a missing source is an error.
  if (header && !ctx.existsFile(EQTVDirectory::outputtemplate, file))
    return;
  std::string text = ctx.readFile(EQTVDirectory::outputtemplate, file);
  os << ReplaceType(ctx, text, result, operands);
}

std::string COp::GetFuncName(CCompileContext &ctx, CDataType result,
                             const std::vector<CDataType> &operands) {
  return ReplaceType(ctx, GetFuncName(), result, operands);
}

std::vector<SGenerateFuncDep> COp::GenerateFunction_Dependencies(CDataType,
                                                                 const std::vector<CDataType> &) {
  // No helper calls another helper.
  return {};
}

// The pattern still holds $type, which ReplaceType turns into the type list. It starts with a
// letter, and COutput relies on that to write a helper as a call.
std::string COp::GetFuncName() const { return "ZQV_" + Name + "_$type"; }

// A generated helper already returns the result type, so no conversion is asked for, whatever the
// operator's own rule says. Without a helper the rule decides first, and a fixed-point result may
// still ask for its cast.
bool COp::COutput_TypeConv(CDataType result, const std::vector<CDataType> &operands, size_t index) {
  if (RequireFuncGeneration(result, operands))
    return false;
  if (DataTypeConv && DataTypeConv(CPos(), result, operands, index))
    return true;
  return index == ResultIndex && result.Type == CDataType::DataType_Fixed && bCastFixedPointResult;
}

token_t COp::COutput_Op(CCompileContext &ctx, std::string syntax, const CDataType &,
                        const std::vector<CDataType> &, const std::vector<token_t> &args) {
  auto t = makeToken(CPos());
  if (args.size() == 1) {
    // A single blank as syntax means that the operator leaves no trace in the C text: the operand
    // is passed on as it is.
    if (syntax == " ")
      return t << args[0];
    return t << "(" << makeToken(syntax, Operator)
             << BuildToken::eliminateRoundBracket(ctx, args[0], syntax, BuildToken::Prefix, false)
             << ")";
  }
  QTV_ASSERT(args.size() == 2 && "false");
  // The whole is always bracketed, so it can stand inside another expression. The two sides differ
  // in the flag because a-(b-c) needs its inner brackets while (a-b)-c does not.
  return t << "("
           << BuildToken::eliminateRoundBracket(ctx, args[0], syntax, BuildToken::Infix, true)
           << makeToken(syntax, Operator)
           << BuildToken::eliminateRoundBracket(ctx, args[1], syntax, BuildToken::Infix, false)
           << ")";
}

token_t COp::COutput_FuncCall(CCompileContext &ctx, std::string syntax, const CDataType &result,
                              const std::vector<CDataType> &operands,
                              const std::vector<token_t> &args) {
  const std::string name = ReplaceType(ctx, syntax, result, operands);
  auto t = makeToken(CPos());
  t << makeToken(name, Function) << "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0)
      t << ",";
    // Measured against a comma, an argument such as (a+b) can lose its outer brackets, since the
    // commas already separate it.
    t << BuildToken::eliminateRoundBracket(ctx, args[i], ",", BuildToken::Infix, false);
  }
  return t << ")";
}

token_t COp::COutput(CCompileContext &ctx, const CDataType &result,
                     const std::vector<CDataType> &operands, const std::vector<token_t> &args) {
  // Only the result is ever cast: no cast rule casts an operand, so the
  // operand texts stay as they are and their rules need no asking.
  bool cast = COutput_TypeConv(result, operands, ResultIndex);
  const bool helper = RequireFuncGeneration(result, operands);
  std::string text;
  if (helper) {
    text = GetFuncName();
  } else {
    text = GetCSyntax(result, operands);
    // Functions with a fixed-point result carry the ac_ prefix: abs becomes ac_abs, and the cast
    // is forced even when no rule asked for one.
    if (result.Type == CDataType::DataType_Fixed && !text.empty() &&
        std::isalpha((unsigned char)text[0])) {
      text = "ac_" + text;
      cast = true;
    }
  }
  // The first character settles the form: fabs starts with a letter and is written as a call, + as
  // an operator. The text must be final by now, prefix included, as the steps below depend on
  // call.
  const bool call = !text.empty() && std::isalpha((unsigned char)text[0]);
  // The operands as given unless one is converted: most are not, and a
  // copy of the list counts every operand's references twice.
  std::vector<token_t> converted;
  const std::vector<token_t> *written = &args;
  // Holds the integer type the first operand was converted to. Once it is set, the result is no
  // longer in the floating type and has to be cast from this one.
  std::optional<CDataType> computedIn;
  if (bIntegerOperands && !call && !helper)
    for (size_t i = 0; i < args.size() && i < operands.size(); ++i) {
      const CDataType &from = operands[i];
      if (from.Type != CDataType::DataType_Float || from.Complex)
        continue;
      const CDataType to = COutput_OperandType(i, operands);
      if (to.Type != CDataType::DataType_Int)
        continue;
      if (i == 0)
        computedIn = to;
      // The list is copied at the first operand that needs conversion; later ones change the same
      // copy.
      if (written == &args) {
        converted = args;
        written = &converted;
      }
      // The saturating conversion of the run-time header: an integral
      // value passes unchanged, and none is out of the C type's range.
      auto t = makeToken(CPos());
      converted[i] =
          t << makeToken("ZQV_sat_" + to.formatCompact() + "_" + from.formatCompact(), Function)
            << "("
            << BuildToken::eliminateRoundBracket(ctx, converted[i], ",", BuildToken::Infix, false)
            << ")";
    }
  token_t token = call ? COutput_FuncCall(ctx, std::move(text), result, operands, *written)
                       : COutput_Op(ctx, std::move(text), result, operands, *written);
  // The complement of a type narrower than int is taken of the promoted
  // value: its high bits go.
  if (bIntegerOperands && !call && operands.size() == 1 && result.Type == CDataType::DataType_Int &&
      result.Bits < 32 && !helper)
    return (computedIn ? *computedIn : operands[0]).formatTypeCast(ctx, result, token);
  // The integer value goes back to the floating result type.
  if (computedIn && *computedIn != result)
    return computedIn->formatTypeCast(ctx, result, token);
  // Reached only when neither integer case above has returned; the first operand's type then
  // serves as the source type of the cast.
  if (cast)
    token = operands[0].formatTypeCast(ctx, result, token);
  return token;
}

// f is the one function given, so CUnaryOp::Eval has no integer function to prefer and folds
// integer operands through it as doubles.
CUnaryOp_Classify::CUnaryOp_Classify(const char *name, double (*f)(double))
    : CUnaryOp(name, name, 5, DataTypeFunc_Unary_Bool, f, nullptr, nullptr) {}

token_t CUnaryOp_Classify::COutput_FuncCall(CCompileContext &ctx, std::string syntax,
                                            const CDataType &result,
                                            const std::vector<CDataType> &operands,
                                            const std::vector<token_t> &args) {
  // C's classification macros take real floating operands only: a whole
  // number, a truth value or a character is classified as the double it
  // stands for.
  std::vector<token_t> classified = args;
  if (!operands.empty() && !args.empty() && !operands[0].Complex &&
      (intLike(operands[0]) || operands[0].Type == CDataType::DataType_Bool ||
       operands[0].Type == CDataType::DataType_Char)) {
    const CDataType dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
    auto cast = makeToken(CPos());
    cast << "(" << BuildToken::outDT(ctx, dbl) << ")";
    // A cast binds tighter than binary operators: (double)a+b would convert a alone, so anything
    // but a terminal gets brackets.
    if (args[0]->isTerminal())
      cast << args[0];
    else
      cast << "(" << args[0] << ")";
    classified[0] = cast;
  }
  token_t call = COp::COutput_FuncCall(ctx, std::move(syntax), result, operands, classified);
  // For true, C promises only some nonzero value from these macros. Comparing with 0 turns it into
  // exactly 1 or 0, so the result can be stored or compared as a truth value.
  auto t = makeToken(CPos());
  return t << "(" << call << "!=" << makeToken("0", Number) << ")";
}

token_t CUnaryOp_RealImag::COutput_Op(CCompileContext &ctx, std::string, const CDataType &,
                                      const std::vector<CDataType> &operands,
                                      const std::vector<token_t> &args) {
  if (!operands[0].Complex)
    return args[0];
  auto t = makeToken(CPos());
  // Member selection binds tighter than prefix and infix operators, so a sum has to keep its
  // brackets in front of the dot.
  return t << BuildToken::eliminateRoundBracket(ctx, args[0], ".", BuildToken::Infix, true) << "."
           << makeToken(Member, Identifier);
}

token_t CBinaryOp_LShift::COutput_Op(CCompileContext &ctx, std::string syntax,
                                     const CDataType &result,
                                     const std::vector<CDataType> &operands,
                                     const std::vector<token_t> &args) {
  const CDataType in = COutput_OperandType(0, operands);
  if (args.size() != 2 || in.Type != CDataType::DataType_Int || in.Unsigned || in.Complex)
    return CBinaryOp::COutput_Op(ctx, std::move(syntax), result, operands, args);
  // Left-shifting a negative signed value is undefined in C, so the shift is done on the unsigned
  // type of the same width and cast back. int8 64 shifted by 1 is 128 as uint8 and returns as
  // -128, the value CBinaryOp::Eval folds to.
  CDataType bits = in;
  bits.Unsigned = true;
  // Narrow unsigned types promote to int; the counts that reach here keep
  // the shifted value within it.
  token_t shifted = CBinaryOp::COutput_Op(ctx, std::move(syntax), bits, {bits, operands[1]},
                                          {in.formatTypeCast(ctx, bits, args[0]), args[1]});
  return bits.formatTypeCast(ctx, in, shifted);
}

} // namespace ScalarOperators
