// Display, number-to-text, timing, exit and argument-count built-ins.
#include <cstdlib>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/FuncNum2Str.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"

using namespace MatrixAST;
using SFuncConstruct = CMatrixFuncContainer::SFuncConstruct;

namespace MatrixFunc {

namespace {

// Kinds of the special calls that the later passes answer.
constexpr ESpecialFuncType SpecialFunc_NArgIn = ESpecialFuncType(50);
constexpr ESpecialFuncType SpecialFunc_NArgOut = ESpecialFuncType(51);
// Parameter format of a library input.
constexpr EParamFormat ParamFormat_LibIn = EParamFormat(4);

CSize scalarSize() {
  CSize s;
  s.setType(CSize::SizeType_Scalar);
  return s;
}

// The node fixes only the shape and type of the answer, a 1x1 double. It keeps the name as called,
// so argn(2) and nargin differ in name but share the kind.
std::shared_ptr<CExpression> special(const SFuncConstruct &c, ESpecialFuncType kind) {
  auto call = make_node<CFuncCallSpecial>(c.Pos, c.Name, kind, SideEffects_No);
  call->getSize().setConstDimension(1, 1);
  call->getDT() = CDataType::makeDouble();
  return call;
}

// A run-time library call; with a result it is a one-element matrix.
std::shared_ptr<CExpression> libraryCall(const SFuncConstruct &c, const std::string &func,
                                         const std::string &module, const CDataType *result) {
  // The module must have a row in Init_IncludeDependencies, since GetIncludeDependencies asserts
  // on an unregistered header: "Time" becomes zqv_codegen_time.h. The calls are marked as having
  // side effects, as two clock readings are not interchangeable.
  auto call = make_node<CFuncCallLibrary>(
      c.Pos, func, CMatrixFuncContainer::BuildIncludeFile(module), SideEffects_Yes);
  // Without a result type, as for tic, the bare call is returned and has no output parameter.
  if (!result)
    return call;
  call->addParamOut(*result, scalarSize(), ParamFormat_Return);
  return make_matrix(call);
}

std::shared_ptr<CExpression> buildExit(SFuncConstruct &c) {
  auto call = make_node<CFuncCallLibrary>(
      c.Pos, "exit", CQTVPath(EQTVDirectory::system, "stdlib.h"), SideEffects_Yes);
  // Without a code the program ends successfully, as in MATLAB and Scilab.
  std::shared_ptr<CExpression> code = c.Args.empty() ? make_constdbl(c.Pos, 0) : c.Args[0];
  auto param = call->addParamIn(code, true, ParamFormat_LibIn);
  // The C int of exit(): the value is converted at the call.
  param->getDT() = CDataType().set(CDataType::DataType_Int, 0, false, false, -1);
  return call;
}

std::shared_ptr<CExpression> buildArgn(SFuncConstruct &c) {
  // The argument has to be a compile-time constant because it selects the kind of node: argn(1)
  // gives the number of outputs, argn(2) the number of inputs.
  double k = GetParameterConst(c.Name, c.Pos, 0, c.Args)->getDouble();
  if (k == 1)
    return special(c, SpecialFunc_NArgOut);
  if (k == 2)
    return special(c, SpecialFunc_NArgIn);
  // Any other value ends here; the missing return relies on this call not returning.
  RaiseError_ParamInvalid(c.Pos, c.Name, 1);
}

} // namespace

void InitFunc_Display(CMatrixFuncContainer &r) {
  r.RegisterFuncExp(
      Both, "disp", 1, 1,
      [](SFuncConstruct &c) -> std::shared_ptr<CExpression> {
        // The empty name distinguishes disp from the display of a named value, which goes through
        // GetDispFunc to the same function.
        return makefunc_disp(c.Pos, "", c.Args[0]);
      },
      1);
  // Each call gets its own operator object, and both languages share this builder under different
  // names.
  auto num2str = [](SFuncConstruct &) -> std::shared_ptr<MatrixOperators::IOp> {
    return MatrixOperators::make_op<CFunc_Num2Str>();
  };
  r.RegisterFuncOp(Language_Matlab, "num2str", 1, 1, num2str);
  r.RegisterFuncOp(Language_Scilab, "mtlb_num2str", 1, 1, num2str);
  r.RegisterFuncExp(
      Both, "tic", 0, 0,
      [](SFuncConstruct &c) { return libraryCall(c, "ZQV_tic", "Time", nullptr); }, 1);
  r.RegisterFuncExp(
      Both, "toc", 0, 0,
      [](SFuncConstruct &c) {
        // The type goes by pointer because null stands for "no result"; the local variable lives
        // until libraryCall returns.
        const CDataType dt = CDataType::makeDouble();
        return libraryCall(c, "ZQV_toc", "Time", &dt);
      },
      1);
  r.RegisterFuncExp(
      Both, "zqv_rdtsc", 0, 0,
      [](SFuncConstruct &c) {
        // A 64-bit integer holds the counter exactly, whereas a double loses whole numbers above
        // 2^53.
        const CDataType dt = CDataType().set(CDataType::DataType_Int, 64, true, false, -1);
        return libraryCall(c, "ZQV_rdtsc", "tsc", &dt);
      },
      1);
  // One builder covers both forms, stored under the counts 0 and 1, and tells them apart by
  // whether Args is empty.
  r.RegisterFuncExp(Both, "exit", 0, 1, buildExit, 1);
  r.RegisterFuncExp(
      Both, "nargin", 0, 0, [](SFuncConstruct &c) { return special(c, SpecialFunc_NArgIn); }, 1);
  r.RegisterFuncExp(
      Both, "nargout", 0, 0, [](SFuncConstruct &c) { return special(c, SpecialFunc_NArgOut); }, 1);
  r.RegisterFuncExp(Language_Scilab, "argn", 1, 1, buildArgn, 1);
}

} // namespace MatrixFunc
