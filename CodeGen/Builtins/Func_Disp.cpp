#include "CodeGen/Builtins/Func_Disp.h"

#include <cmath>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/QTVPath.h"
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
#include "CodeGen/Ops/LoopNest.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace MatrixFunc {

namespace {

using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;

CDataType voidType() { return CDataType().set(CDataType::DataType_Void, -1, false, false, -1); }
CDataType plainInt() { return CDataType().set(CDataType::DataType_Int, 0, false, false, -1); }

exp_ptr useOf(const CPos &pos, const std::shared_ptr<CVariable> &v) {
  return make_node<CVariableRef>(pos, v, UseDef_Use);
}

// Extents and page numbers print through "%d".
exp_ptr asInt(const CPos &pos, exp_ptr e) {
  return MatrixOperators::makeop_typecast(pos, e, plainInt(), ScalarOperators::CastRound_Trunc);
}

std::string extentsFormat(size_t nDims) {
  std::string text;
  for (size_t i = 0; i < nDims; ++i)
    text += i ? "x%d" : "%d";
  return text;
}

// Plain text as the inside of a C string literal that printf reads as a
// format.
std::string literalText(const std::string &text) {
  std::string r;
  for (char c : text) {
    if (c == '\\' || c == '"')
      r += '\\';
    if (c == '%')
      r += '%';
    if (c == '\n') {
      r += "\\n";
      continue;
    }
    r += c;
  }
  return r;
}

void append(CBlock &block, std::shared_ptr<CStatement> st) {
  block.Statements.push_back(std::move(st));
}

} // namespace

CFunc_Disp::CFunc_Disp(std::string displayName)
    : COp(OpType_2), DisplayName(std::move(displayName)) {
  OpName = "func_disp";
}

void CFunc_Disp::Init(COperator *node) {
  COp::Init(node);
  node->getDT() = voidType();
  node->getSize().setType(CSize::SizeType_Void);
}

std::shared_ptr<MatrixOperators::IOp> CFunc_Disp::cloneOp() const {
  return MatrixOperators::make_op<CFunc_Disp>(*this);
}

CDataType CFunc_Disp::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return voidType();
}

void CFunc_Disp::CalcSize(COperator *, CalcFormat::ICalcSize &calc) {
  calc.ref().setType(CSize::SizeType_Void);
}

CValRange CFunc_Disp::CalcValRange(COperator *, CalcFormat::ICalcValRange &) { return CValRange(); }

bool CFunc_Disp::ConstPropagation(MatrixOperators::exp_ptr &, std::shared_ptr<COperator>,
                                  const SConstPropagationOptions &) {
  // A display is never folded away.
  return false;
}

void CFunc_Disp::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  PrintType = node->Child[0]->getDT();
}

void CFunc_Disp::PostCalcSize(std::shared_ptr<CFunction>, MatrixOperators::exp_ptr &, COperator *) {
}

MatrixOperators::exp_ptr CFunc_Disp::LoopifySize(MatrixOperators::exp_ptr &,
                                                 std::shared_ptr<COperator> node, dim_t,
                                                 ILoopifyCallback &) {
  QTV_ASSERT_NODE(false && "Void function", node.get());
  return nullptr;
}

void CFunc_Disp::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                         std::shared_ptr<CFunction> f, ILoopifyCallback &callback) {
  if (!f)
    f = callback.getCurFunction();
  QTV_ASSERT_NODE(f && "f", node.get());
  const CPos pos = node->Pos;
  exp_ptr operand = node->Child[0].ptr();
  const CSize &size = operand->getSize();
  // A scalar prints as the 1 x 1 matrix it is.
  int nDims = size.isScalar() ? 2 : int(size.getConstNDim_IgnoreTrailingSingleton());
  if (nDims < 2)
    nDims = 2;
  QTV_ASSERT_NODE(nDims < 128 && "dim < 128", node.get());
  const int allDims = std::max(int(size.getConstNDim()), nDims);
  const ELanguage lang = f->Language;
  const bool simulink = f->getOptions().Simulink.get();
  const CDataType &operandType = operand->getDT();
  const bool isStruct = operandType.isStruct();
  const bool structArray = isStruct && !size.isScalar() && !size.isMatrixScalar(false);

  auto lambda = make_node<CLambdaExpr>(pos);
  CBlock &body = *lambda->Stmts;
  // An array known to hold no element shows its extents on one line, as
  // the reference console prints it; a character array shows no text.
  const CSizeConstVec extents = size.isScalar() ? CSizeConstVec() : size.getConstDimension();
  if (lang == Language_Matlab && !simulink && !isStruct &&
      operandType.getType() != CDataType::DataType_Char && extents.size() >= 2 &&
      extents.getNumElements() == 0) {
    std::string text = DisplayName.empty() ? "[](" : DisplayName + " = [](";
    for (size_t d = 0; d < extents.size(); ++d)
      text += (d ? "x" : "") + std::to_string(extents[d]);
    append(body, makePrint(pos, text + ")\n", {}));
    slot = lambda;
    return;
  }
  // Scilab's disp shows such an array as the empty matrix.
  if (lang == Language_Scilab && DisplayName.empty() && !simulink && !isStruct &&
      operandType.getType() != CDataType::DataType_Char && extents.size() >= 2 &&
      extents.getNumElements() == 0) {
    append(body, makePrint(pos, "    []\n", {}));
    slot = lambda;
    return;
  }
  if (showsHeader(DisplayName, lang, simulink, nDims, structArray))
    append(body, makePrint(pos, DisplayName + " = \n", {}));

  std::shared_ptr<CVariable> structVar;
  if (isStruct) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(operand);
    structVar = ref ? ref->getVar() : nullptr;
    // The fields are printed from a variable's storage; a literal has none.
    if (!structVar)
      QTVError::Error.Raise(operand->Pos, ErrorInfo_NotSupportedYet,
                            QTVError::SAttr().add("construct", "A structure literal"), false);
  }

  if (structArray) {
    const auto fields = structVar->getSubElementsSorted();
    exp_list extents;
    for (int d = 0; d < allDims; ++d)
      extents.push_back(asInt(pos, callback.LoopifySize(operand, dim_t(d))));
    append(body, makePrint(pos, structArrayFormat(allDims, !fields.empty()), extents));
    for (auto &field : fields)
      append(body, makePrint(pos, "    " + field->Name + "\n", {}));
    slot = lambda;
    return;
  }

  // The highest dimension is outermost; a page prints row by row.
  std::vector<std::shared_ptr<CCRangeLoop>> loops;
  insertLoopNest(*lambda, nDims, pos, f, loops, CDataType().setSizeType());
  auto loopOf = [&](int dim) -> CCRangeLoop & {
    const int depth = dim == 0 ? nDims - 2 : dim == 1 ? nDims - 1 : nDims - 1 - dim;
    return *loops[size_t(depth)];
  };
  indices.clear();
  for (int d = 0; d < nDims; ++d) {
    CCRangeLoop &loop = loopOf(d);
    loop.setEnd(callback.LoopifySize(operand, dim_t(d)));
    loop.setWorstCaseTripCount_FromSize(operand.get(), dim_t(d));
    indices.push_back(useOf(pos, loop.getVar()));
  }
  for (int d = nDims; d < allDims; ++d)
    indices.push_back(make_constsize(pos, 0));
  CBlock &inner = *loops.back()->getBody();

  if (isStruct) {
    const auto fields = structVar->getSubElementsSorted();
    if (fields.empty())
      append(body, makePrint(pos, "struct with no fields.\n", {}));
    for (auto &field : fields)
      appendFieldLine(inner, pos, operand, field, indices, lang, f, callback);
  } else {
    exp_ptr element = callback.Loopify(indices, operand);
    node->Child[0] = element;
    std::string format;
    const CDataType dt = PrintType.isDefined() ? PrintType : operandType;
    exp_list args = makePrintParam(dt, element, format, lang);
    append(inner, makePrint(pos, "\"" + format + "\"", args));
  }

  // Row end, after the column loop.
  append(*loops[size_t(nDims) - 2]->getBody(), makePrint(pos, "\n", {}));

  if (nDims <= 2) {
    if (lang == Language_Matlab)
      append(body, makePrint(pos, "\n", {}));
  } else {
    CBlock &page = *loopOf(2).getBody();
    exp_list numbers;
    for (int d = 2; d < nDims; ++d)
      numbers.push_back(asInt(pos, MatrixOperators::makeop_scalar_binary(
                                       pos, ScalarOperators::Add, useOf(pos, loopOf(d).getVar()),
                                       make_constsize(pos, 1), Language_Unknown)));
    page.Statements.insert(
        page.Statements.begin(),
        makePrint(pos, pageHeaderFormat(DisplayName, lang, simulink, nDims), numbers));
    if (lang == Language_Matlab)
      append(page, makePrint(pos, "\n", {}));
  }
  slot = lambda;
}

void CFunc_Disp::appendFieldLine(CBlock &block, const CPos &pos, const exp_ptr &structExp,
                                 const std::shared_ptr<CVariable> &field, const exp_list &indices,
                                 ELanguage lang, const std::shared_ptr<CFunction> &f,
                                 ILoopifyCallback &callback) {
  const CDataType &dt = field->getDT();
  const CSizeIntervalVec extents = field->getSize().getConstInterval(false);
  auto access = [&] {
    auto a =
        make_node<CStructAccess>(pos, MatrixAST::clone(structExp), useOf(pos, field), field->Name);
    a->getDT() = dt;
    a->getSize().setConstRangeDimension(extents);
    return a;
  };
  const std::string label = "    " + field->Name + ":";
  auto exactly = [&](size_t d, int64_t n) {
    return d < extents.size() && extents[d].Min == n && extents[d].Max == n;
  };
  const bool twoDims = extents.size() == 2;
  const bool isChar = dt.getType() == CDataType::DataType_Char;

  if (twoDims && exactly(0, 0) && exactly(1, 0) && !dt.isStruct()) {
    append(block, makePrint(pos, label + (isChar ? " ''\n" : " []\n"), {}));
    return;
  }
  if (twoDims && exactly(0, 1) && exactly(1, 1) && !dt.isStruct() && !isChar) {
    std::string piece;
    exp_list args = makePrintParam(dt, callback.Loopify(indices, access()), piece, lang);
    // One literal, so that a format macro in the piece still splices.
    append(block, makePrint(pos, "\"" + literalText(label) + piece + "\\n\"", args));
    return;
  }
  if (twoDims && exactly(0, 1) && !dt.isStruct()) {
    auto i = f->getNewLocalVariableScalar(pos, "i", CDataType().setSizeType(), {});
    auto loop = make_node<CCRangeLoop>(pos, i, make_constsize(pos, 0),
                                       callback.LoopifySize(access(), 1), nullptr);
    std::string piece;
    exp_list args = makePrintParam(
        dt, callback.Loopify({make_constsize(pos, 0), useOf(pos, i)}, access()), piece, lang);
    const bool chars = piece == "%c";
    append(block, makePrint(pos, label + (chars ? " '" : " ["), {}));
    append(*loop->getBody(), makePrint(pos, "\"" + piece + "\"", args));
    append(block, loop);
    append(block, makePrint(pos, chars ? "'\n" : "]\n", {}));
    return;
  }
  exp_list sizes;
  for (size_t d = 0; d < extents.size(); ++d)
    sizes.push_back(asInt(pos, callback.LoopifySize(access(), dim_t(d))));
  append(block, makePrint(pos,
                          label + " [" + extentsFormat(extents.size()) + " " +
                              dt.formatClassName(lang) + "]\n",
                          sizes));
}

unsigned CFunc_Disp::LoopifyExpComplexityOp(COperator *) { return 0; }

ESideEffects CFunc_Disp::GetSideEffects() { return SideEffects_Yes; }

std::string CFunc_Disp::getDatatypeFormatStr(const CDataType &dt, bool imag, CDataType &outType,
                                             ELanguage lang) {
  outType = dt;
  const uint32_t kind = dt.getType();
  if (kind == CDataType::DataType_Bool && lang == Language_Scilab)
    return " %c";
  if (kind == CDataType::DataType_Int || kind == CDataType::DataType_Weak ||
      kind == CDataType::DataType_SizeT || kind == CDataType::DataType_Bool) {
    std::string piece = " ";
    piece += !imag ? "%" : dt.Unsigned ? "+%" : "%+";
    const char letter = dt.Unsigned ? 'u' : 'd';
    if (dt.Bits != 0) {
      if (!imag)
        piece += std::to_string(int(std::ceil(dt.Bits * std::log10(2.0))));
      // Closes the literal around the run-time library's format macro.
      piece += "\" ZQV_PRI";
      piece += letter;
      piece += std::to_string(dt.Bits) + "\"";
    } else {
      piece += letter;
    }
    if (kind == CDataType::DataType_Bool) {
      outType.set(CDataType::DataType_Int, 32, false, dt.Complex, -1);
    }
    return piece;
  }
  if (kind == CDataType::DataType_Char)
    return "%c";
  outType.set(CDataType::DataType_Float, 64, false, dt.Complex, -1);
  return imag ? " %+.6g" : " %11.6g";
}

MatrixOperators::exp_ptr CFunc_Disp::makePrintCast(MatrixOperators::exp_ptr e,
                                                   const CDataType &outType) {
  const CPos pos = e->Pos;
  if (outType.getType() == CDataType::DataType_Bool) {
    CDataType ch;
    ch.set(CDataType::DataType_Char, -1, false, false, -1);
    return MatrixOperators::makeop_scalar_inlineif(pos, e, make_const(pos, int64_t('T'), ch),
                                                   make_const(pos, int64_t('F'), ch));
  }
  return MatrixOperators::makeop_typecast(pos, e, outType, ScalarOperators::CastRound_Trunc);
}

MatrixOperators::exp_list CFunc_Disp::makePrintParam(const CDataType &dt,
                                                     MatrixOperators::exp_ptr e,
                                                     std::string &format, ELanguage lang) {
  QTV_ASSERT_NODE(dt.isDefined() && "dt.isDefined()", e.get());
  CDataType out;
  format = getDatatypeFormatStr(dt, false, out, lang);
  if (!out.isComplex())
    return {makePrintCast(e, out)};
  CDataType imagOut;
  const std::string imagPiece = getDatatypeFormatStr(dt, true, imagOut, lang);
  format = "  " + format + imagPiece + "i";
  out.Complex = false;
  const CPos pos = e->Pos;
  auto re = MatrixOperators::makeop_scalar_unary(pos, ScalarOperators::Real, e);
  auto im = MatrixOperators::makeop_scalar_unary(pos, ScalarOperators::Imag, clone(e));
  return {makePrintCast(re, out), makePrintCast(im, out)};
}

std::shared_ptr<CExpressionStatement> CFunc_Disp::makePrint(const CPos &pos,
                                                            const std::string &format,
                                                            const MatrixOperators::exp_list &args) {
  auto call = make_node<CFuncCallLibrary>(pos, "printf", CQTVPath(EQTVDirectory::system, "stdio.h"),
                                          SideEffects_Yes);
  if (format == "%c" || format == "\"%c\"") {
    call->Name = "putchar";
  } else {
    std::string text = format;
    if (args.empty() && !text.empty() && text.back() == '\n') {
      // puts ends the line itself.
      call->Name = "puts";
      text.pop_back();
    }
    const bool quoted = text.empty() || text.front() != '"';
    call->addParamIn(make_node<CString>(pos, text, quoted));
  }
  for (auto &a : args)
    call->addParamIn(a);
  return make_node<CExpressionStatement>(pos, call, false);
}

bool CFunc_Disp::showsHeader(const std::string &name, ELanguage lang, bool simulink, int nDims,
                             bool structArray) {
  if (name.empty())
    return false;
  // MATLAB names a value of more dimensions on each page instead.
  return lang == Language_Scilab || simulink ||
         (lang == Language_Matlab && (nDims <= 2 || structArray));
}

std::string CFunc_Disp::pageHeaderFormat(const std::string &name, ELanguage lang, bool simulink,
                                         int nDims) {
  std::string text = "(:,:";
  for (int i = 2; i < nDims; ++i)
    text += ",%d";
  text += ")";
  if (simulink)
    text += " = ";
  else if (lang == Language_Matlab)
    text = name + text + " = ";
  return text + "\n";
}

std::string CFunc_Disp::structArrayFormat(int nDims, bool hasFields) {
  std::string text = extentsFormat(size_t(nDims));
  text += hasFields ? " struct array with fields:\n" : " struct array with no fields.\n";
  return text + "\n";
}

} // namespace MatrixFunc
