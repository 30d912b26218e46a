#include "CodeGen/Builtins/Func_Disp.h"

#include <cmath>

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/Driver/QTVPath.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/Calc.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;

namespace MatrixFunc {

namespace {
CDataType voidType() { return CDataType().set(CDataType::DataType_Void, -1, false, false, -1); }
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
    ch.set(CDataType::DataType_Char, 8, false, false, -1);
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
  std::string text;
  for (int i = 0; i < nDims; ++i)
    text += i ? "x%d" : "%d";
  text += hasFields ? " struct array with fields:\n" : " struct array with no fields.\n";
  return text + "\n";
}

} // namespace MatrixFunc
