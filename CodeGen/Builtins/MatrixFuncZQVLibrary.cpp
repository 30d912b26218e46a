// The pragma rows that call the run-time library or a library function,
// cast to a special type, make a weak undefined value, or read and set
// facts of the compilation while the call is resolved.
#include "CodeGen/Builtins/MatrixFuncZQVLibrary.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/Size.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace MatrixAST;
using SFuncConstruct = CMatrixFuncContainer::SFuncConstruct;

namespace MatrixFunc {

namespace {

CDataType weakUInt32() { return CDataType().set(CDataType::DataType_Weak, 32, true, false, -1); }

CDataType charType() { return CDataType().set(CDataType::DataType_Char, -1, false, false, -1); }

// The command-line variables of the generated main function.
std::shared_ptr<CExpression> mainArg(const char *name) {
  return make_node<CCTerminator>(name, weakUInt32());
}

std::shared_ptr<CFuncCallLibrary> libraryCall(const SFuncConstruct &c, const char *func,
                                              const char *module, ESideEffects effects) {
  return make_node<CFuncCallLibrary>(c.Pos, func, CMatrixFuncContainer::BuildIncludeFile(module),
                                     effects);
}

[[noreturn]] void raiseNotSupported(const CPos &pos, const std::string &what) {
  QTVError::Error.Raise(pos, ErrorInfo_NotSupportedYet, QTVError::SAttr().add("construct", what),
                        false);
  QTV_ASSERT(false && "an error never returns from the reporter");
}

std::shared_ptr<CExpression> buildArgc(SFuncConstruct &c) {
  auto call = libraryCall(c, "ZQV_argc", "Arg", SideEffects_Maybe);
  call->addParamIn(mainArg("argc"), false, ParamFormat_Default);
  CSize one;
  one.setConstDimension(1, 1);
  call->addParamOut(weakUInt32(), one, ParamFormat_Dynamic);
  return call;
}

std::shared_ptr<CExpression> buildArgv(SFuncConstruct &c) {
  auto call = libraryCall(c, "ZQV_argv", "Arg", SideEffects_Maybe);
  call->addParamIn(c.Args[0], false, ParamFormat_Dynamic);
  call->addParamIn(mainArg("argc"), false, ParamFormat_Default);
  call->addParamIn(mainArg("argv"), false, ParamFormat_Default);
  auto length = GetParameterSize(c.Name, c.Pos, 1, c.Args);
  call->addParamOut(charType(), {make_constsize(c.Pos, 1), length}, ParamFormat_Dynamic);
  return call;
}

std::shared_ptr<CExpression> buildSave(SFuncConstruct &c) {
  auto call = libraryCall(c, "ZQV_save", "FileIO", SideEffects_Yes);
  call->addParamIn(c.Args[0], true, ParamFormat_Dynamic);
  call->addParamIn(c.Args[1], true, ParamFormat_Dynamic);
  return call;
}

// The type of the loaded variable: a text names a class ('double',
// 'int16'); any other argument gives its own data type.
CDataType loadDataType(const SFuncConstruct &c) {
  if (!IsParameterString(c.Args[1]))
    return GetParameterDataType(c.Name, c.Pos, 1, c.Args);
  CDataType dt = GetParameterDataTypeStr(c.Name, c.Pos, 1, c.Args[1], false);
  if (dt.Type < CDataType::DataType_Undef)
    QTVError::Error.Raise(c.Pos, ErrorInfo_ParamDataType,
                          QTVError::SAttr().add("funcname", c.Name).add("paramno", "2"), false);
  return dt;
}

std::shared_ptr<CExpression> buildLoad(SFuncConstruct &c) {
  auto call = libraryCall(c, "ZQV_load", "FileIO", SideEffects_Yes);
  call->addParamIn(c.Args[0], false, ParamFormat_Dynamic);
  const CDataType dt = loadDataType(c);
  std::vector<std::shared_ptr<CExpression>> dims;
  for (size_t j = 2; j < c.Args.size(); ++j)
    dims.push_back(GetParameterSize(c.Name, c.Pos, j, c.Args));
  call->addParamOut(dt, dims, ParamFormat_Dynamic);
  return call;
}

// The variable that Scilab's load and save name by text, in the function
// that holds the call; load creates it when the function has none yet.
std::shared_ptr<CVariable> namedVariable(const SFuncConstruct &c) {
  const std::string name = GetParameterString(c.Name, 1, c.Args[1]);
  auto f = c.Args[0]->findParent<CFunction>();
  if (!f && c.Exp)
    f = c.Exp->findParent<CFunction>();
  if (!f || !f->Body || !f->Body->Variables)
    raiseNotSupported(c.Pos, c.Name + " outside a function body");
  return f->Body->Variables->insert(c.Args[1]->Pos, name);
}

std::shared_ptr<CExpression> buildScilabLoad(SFuncConstruct &c) {
  auto var = namedVariable(c);
  auto ref = make_node<CVariableRef>(c.Args[1]->Pos, var, UseDef_Def, CVariableRef::Element_Data);
  auto call = make_node<CFuncCallUser>(c.Pos, "_load");
  for (auto &p : c.Params)
    call->ParamIn.push_back(p);
  call->addParamOut(ref, ParamFormat_Default);
  return call;
}

std::shared_ptr<CExpression> buildScilabSave(SFuncConstruct &c) {
  auto var = namedVariable(c);
  auto ref = make_node<CVariableRef>(c.Args[1]->Pos, var, UseDef_Use, CVariableRef::Element_Data);
  auto call = make_node<CFuncCallUser>(c.Pos, "_save");
  call->addParamIn(c.Args[0], false, ParamFormat_Default);
  call->addParamIn(c.Args[1], false, ParamFormat_Default);
  call->addParamIn(ref, false, ParamFormat_Default);
  return call;
}

std::shared_ptr<CExpression> buildParamSpecial(SFuncConstruct &c) {
  const auto bytes = GetParameterConst(c.Name, c.Pos, 1, c.Args)->getInt64();
  const std::string typeName = GetParameterString(c.Name, 2, c.Args[2]);
  CDataType dt;
  dt.setSpecial(typeName, int32_t(bytes));
  return MatrixOperators::makeop_typecast(c.Pos, c.Args[0], dt, ScalarOperators::CastRound_Default);
}

std::shared_ptr<CExpression> buildUndefWeak(SFuncConstruct &c) {
  auto stmt = c.Exp ? c.Exp->Statement.lock() : nullptr;
  if (!stmt)
    raiseNotSupported(c.Pos, c.Name + " outside a statement");
  // Both marks: the pre-execution and the dead-code removal read one each.
  stmt->Ignore = true;
  stmt->EvaluateIgnored = true;
  return make_node<CUndefValue>(c.Pos, CUndefValue::Type_Weak);
}

std::shared_ptr<CMatrixData> charRow(const CPos &pos, const std::string &text) {
  std::vector<std::shared_ptr<CExpression>> chars;
  for (char ch : text)
    chars.push_back(make_node<CConstantChar>(ch));
  return make_node<CMatrixData>(pos, chars, charType());
}

std::shared_ptr<CExpression> buildGetInfo(CMatrixFuncContainer &r, SFuncConstruct &c) {
  const std::string what = GetParameterString(c.Name, 0, c.Args[0]);
  CCompileContext &ctx = r.getContext();
  if (what == "targetname")
    return charRow(c.Pos, ctx.getTargetName());
  if (what != "dir")
    RaiseError_ParamInvalid(c.Args[0]->Pos, c.Name, 1);
  if (c.Args.size() < 2)
    RaiseError_ParamStr(c.Pos, c.Name, 2);
  const EQTVDirectory kind = CQTVPath::str2QTVDirectory(GetParameterString(c.Name, 1, c.Args[1]));
  // Only the kinds that name one directory of the compilation.
  if (int32_t(kind) < int32_t(EQTVDirectory::bin) || int32_t(kind) > int32_t(EQTVDirectory::cache))
    RaiseError_ParamInvalid(c.Args[1]->Pos, c.Name, 2);
  return charRow(c.Pos, ctx.getDirectory(kind).string());
}

std::shared_ptr<CExpression> buildSetOption(CMatrixFuncContainer &r, SFuncConstruct &c) {
  const std::string name = GetParameterString(c.Name, 0, c.Args[0]);
  const std::string value = GetParameterString(c.Name, 1, c.Args[1]);
  // As a source option for the whole compilation, from now on.
  CCompileContext::setOptionIn(r.getContext().getOptions(), name, value);
  // The statement has done its work: it leaves no code.
  if (auto stmt = c.Exp ? c.Exp->Statement.lock() : nullptr)
    stmt->Ignore = true;
  return make_node<CFuncCallSpecial>(c.Pos, c.Name, SpecialFunc_None, SideEffects_No);
}

} // namespace

void InitFunc_ZQVLibrary(CMatrixFuncContainer &r) {
  r.RegisterFuncExp(Both, "zqv_func_paramspecial", 3, 3, buildParamSpecial, 1);
  r.RegisterFuncExp(Both, "zqv_undef_weak", 0, 0, buildUndefWeak, 1);
  r.RegisterFuncExp(
      Both, "zqv_getinfo", 1, 2, [&r](SFuncConstruct &c) { return buildGetInfo(r, c); }, 1);
  r.RegisterFuncExp(
      Both, "zqv_setoption", 2, 2, [&r](SFuncConstruct &c) { return buildSetOption(r, c); }, 1);
  r.RegisterFuncExp(Both, "zqv_argc", 0, 0, buildArgc, 1);
  r.RegisterFuncExp(Both, "zqv_argv", 2, 2, buildArgv, 1);
  r.RegisterFuncExp(Both, "zqv_save", 2, 2, buildSave, 1);
  r.RegisterFuncExp(Both, "zqv_load", 4, 10, buildLoad, 1);
  r.RegisterFuncExp(Language_Scilab, "load", 2, 2, buildScilabLoad, 1);
  r.RegisterFuncExp(Language_Scilab, "save", 2, 2, buildScilabSave, 1);
}

} // namespace MatrixFunc
