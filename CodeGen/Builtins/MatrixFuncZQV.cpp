// The pragma built-ins: annotations, facts and decisions for the compiler.
// Each builds a special call whose kind tells the later passes what it asks
// for; the calls that reach the run-time library or act on the compilation
// at once have their own table.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"
#include "CodeGen/Builtins/MatrixFuncZQVLibrary.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using SFuncConstruct = CMatrixFuncContainer::SFuncConstruct;
using builder_t = CMatrixFuncContainer::builder_t;

namespace MatrixFunc {

namespace {

// The assertion condition and the values "zqv_coutput" writes.
constexpr EParamFormat ParamFormat_Scalar = EParamFormat(4);

using call_ptr = std::shared_ptr<CFuncCallSpecial>;

call_ptr node(const SFuncConstruct &c, int kind, ESideEffects effects = SideEffects_No) {
  return make_node<CFuncCallSpecial>(c.Pos, c.Name, ESpecialFuncType(kind), effects);
}

void addAll(CFuncCallSpecial &call, const arg_list &args) {
  for (auto &a : args)
    call.addParamIn(a, false, ParamFormat_Default);
}

// The variable argument `index` becomes its reference, a pseudo use: the
// pragma names the variable without reading it.
void variableAt(SFuncConstruct &c, size_t index) {
  c.Args[index] = GetParameterVar(c.Name, c.Pos, index, c.Args, true);
}

call_ptr variableFirst(SFuncConstruct &c, int kind) {
  variableAt(c, 0);
  auto call = node(c, kind);
  addAll(*call, c.Args);
  return call;
}

call_ptr allArguments(SFuncConstruct &c, int kind) {
  auto call = node(c, kind);
  addAll(*call, c.Args);
  return call;
}

call_ptr noParameters(SFuncConstruct &c, int kind) { return node(c, kind); }

// Pragma text is C source the program hands over; the C writer copies it.
void addPragmaText(CFuncCallSpecial &call, const SFuncConstruct &c, size_t index) {
  std::string text = GetParameterString(c.Name, index, c.Args[index]);
  const CDataType string = CDataType().set(CDataType::DataType_String, 0, false, false, -1);
  call.addParamIn(make_node<CCTerminator>(text, string), false, ParamFormat_Default);
}

void setScalarFormat(CFuncCallSpecial &call, const CDataType &dt) {
  call.getDT() = dt;
  call.getSize().setConstDimension(1, 1);
}

builder_t kindOf(call_ptr (*step)(SFuncConstruct &, int), int kind) {
  return [step, kind](SFuncConstruct &c) -> std::shared_ptr<CExpression> { return step(c, kind); };
}

// ---- Sizes and pragma text ----

std::shared_ptr<CExpression> buildSize(SFuncConstruct &c, bool noscalarOnly) {
  variableAt(c, 0);
  auto call = node(c, 2);
  if (noscalarOnly) {
    call->Attributes["noscalar"] = "1";
  } else {
    for (auto &k : ExtractParameterKeys(c.Name, c.Pos, 1, c.Args)) {
      if (k.first != "noscalar" && k.first != "overwrite")
        RaiseError_ParamInvalid(k.second, c.Name, 0);
      call->Attributes[k.first] = "1";
    }
  }
  addAll(*call, c.Args);
  return call;
}

std::shared_ptr<CExpression> buildPragma(SFuncConstruct &c, int kind) {
  auto call = node(c, kind);
  addPragmaText(*call, c, 0);
  return call;
}

std::shared_ptr<CExpression> buildPragmaVar(SFuncConstruct &c) {
  variableAt(c, 0);
  auto call = node(c, 15);
  call->addParamIn(c.Args[0], false, ParamFormat_Default);
  addPragmaText(*call, c, 1);
  return call;
}

// ---- Function pragmas ----

std::shared_ptr<CExpression> buildParseInputParam(SFuncConstruct &c) {
  auto call = node(c, 52);
  call->Attributes["paramname"] = GetParameterString(c.Name, 0, c.Args[0]);
  call->addParamIn(c.Args[1], false, ParamFormat_Default);
  return call;
}

std::shared_ptr<CExpression> buildHasInputParam(SFuncConstruct &c) {
  auto call = node(c, 53);
  call->Attributes["paramname"] = GetParameterString(c.Name, 0, c.Args[0]);
  return call;
}

std::shared_ptr<CExpression> buildMatlabCoder(SFuncConstruct &c) {
  auto call = node(c, 32);
  for (size_t j = 0; j < c.Args.size(); j += 2) {
    if (!IsParameterKey(c.Args[j], "GenTemplate"))
      RaiseError_ParamInvalid(c.Args[j]->Pos, c.Name, j + 1);
    // A key as the last argument has no value to read.
    if (j + 1 >= c.Args.size())
      RaiseError_ParamStr(c.Pos, c.Name, j + 2);
    call->Attributes["GenTemplate"] = GetParameterString(c.Name, j + 1, c.Args[j + 1]);
  }
  return call;
}

std::shared_ptr<CExpression> buildStmtFuse(SFuncConstruct &c) {
  auto call = node(c, 37);
  for (size_t i = 0; i < c.Args.size(); ++i) {
    if (!IsParameterString(c.Args[i]))
      RaiseError_ParamStr(c.Args[i]->Pos, c.Name, i + 1);
    if (GetParameterString(c.Name, i, c.Args[i]) != "infunc")
      RaiseError_ParamInvalid(c.Args[i]->Pos, c.Name, i + 1);
    call->Attributes["infunc"] = "1";
  }
  return call;
}

std::shared_ptr<CExpression> buildCustomMapping(SFuncConstruct &c, int kind) {
  auto call = node(c, kind);
  call->Attributes["file"] = GetParameterString(c.Name, 0, c.Args[0]);
  call->Attributes["map"] = GetParameterString(c.Name, 1, c.Args[1]);
  return call;
}

std::shared_ptr<CExpression> buildParamCanMerge(SFuncConstruct &c) {
  variableAt(c, 0);
  variableAt(c, 1);
  return allArguments(c, 19);
}

std::shared_ptr<CExpression> buildParamUnset(SFuncConstruct &c) {
  auto call = node(c, 20);
  CSize unset;
  unset.setType(CSize::SizeType_Undef);
  call->addParamOut(CDataType().set(CDataType::DataType_Undef, 0, false, false, -1), unset,
                    ParamFormat_Default);
  return call;
}

std::shared_ptr<CExpression> buildDefaultDataType(SFuncConstruct &c) {
  // A text has a data type of its own, but names no default for numbers.
  if (GetParameterDataType(c.Name, c.Pos, 0, c.Args).Type == CDataType::DataType_Char)
    QTVError::Error.Raise(c.Pos, ErrorInfo_ParamDataType,
                          QTVError::SAttr().add("funcname", c.Name).add("paramno", "1"), false);
  return allArguments(c, 33);
}

// ---- Assertions ----

std::shared_ptr<CExpression> buildAssert(SFuncConstruct &c) {
  auto call = node(c, 17, SideEffects_Yes);
  // An existing entry keeps its place and becomes a header.
  call->Files[CQTVPath(EQTVDirectory::system, "assert.h")] = ECFileType(0);
  const CPos &at = c.Args[0]->Pos;
  auto all = MatrixOperators::makeop_reduce(at, ScalarOperators::LogicalAndStrict,
                                            make_constdbl(at, 1.0), c.Args[0], nullptr);
  call->addParamIn(MatrixOperators::makeop_scalarize_1st(at, all), false, ParamFormat_Scalar);
  if (c.Args.size() > 1) {
    std::string text = GetParameterString(c.Name, 1, c.Args[1]);
    call->addParamIn(make_node<CString>(c.Args[1]->Pos, text, true), false, ParamFormat_Default);
  }
  // The name as called: the former prefix builds a plain assertion.
  if (c.Name == "zqv_assert_pseudo")
    call->Attributes["pseudo"] = "1";
  else if (c.Name == "zqv_assert_static")
    call->Attributes["static"] = "1";
  return call;
}

// ---- Value propagation ----

std::shared_ptr<CExpression> buildValueQuery(SFuncConstruct &c, int kind) {
  auto call = allArguments(c, kind);
  setScalarFormat(*call, kind == 48 ? CDataType().set(CDataType::DataType_Bool, 0, false, false, -1)
                                    : CDataType::makeDouble());
  return call;
}

std::shared_ptr<CExpression> buildDecision(SFuncConstruct &c) {
  auto call = allArguments(c, 43);
  setScalarFormat(*call, CDataType::makeDouble());
  return call;
}

// A minus sign before a number: still a constant argument, only a negative
// one (the parser keeps the sign as an operator).
bool isNegatedNumber(const std::shared_ptr<CExpression> &e) {
  auto *op = dyn_cast<COperator>(e.get());
  if (!op || op->Child.size() != 1 || MatrixOperators::isop_unary(op) != ScalarOperators::Negate)
    return false;
  auto value = get_constant(op->Child[0].ptr());
  return value && value->getDouble() > 0;
}

std::shared_ptr<CExpression> buildPreExecute(SFuncConstruct &c, bool unroll) {
  auto call = node(c, 49);
  if (!c.Args.empty()) {
    if (isNegatedNumber(c.Args[0]))
      RaiseError_ParamInvalid(c.Args[0]->Pos, c.Name, 1);
    // The propagation counts iterations up to the limit: it must be a
    // count, and one that the dependency analysis reads back as an int.
    const int64_t limit = GetParameterConst(c.Name, c.Pos, 0, c.Args)->getInt64();
    if (limit < 0 || limit > INT_MAX)
      RaiseError_ParamInvalid(c.Args[0]->Pos, c.Name, 1);
    call->Attributes["limit"] = std::to_string(limit);
  }
  if (unroll)
    call->Attributes["unroll"] = "1";
  return call;
}

// ---- Performance and OpenCL ----

std::shared_ptr<CExpression> buildLoopUnroll(SFuncConstruct &c) {
  auto call = node(c, 34);
  call->addParamIn(GetParameterConst(c.Name, c.Pos, 0, c.Args), false, ParamFormat_Default);
  return call;
}

std::shared_ptr<CExpression> buildLoopUnrollVars(SFuncConstruct &c) {
  auto call = node(c, 34);
  call->addParamIn(GetParameterConst(c.Name, c.Pos, 0, c.Args), false, ParamFormat_Default);
  for (size_t i = 1; i < c.Args.size(); ++i) {
    variableAt(c, i);
    call->addParamIn(c.Args[i], false, ParamFormat_Default);
  }
  call->Attributes["vars"] = "1";
  return call;
}

std::shared_ptr<CExpression> buildRegisterTiling(SFuncConstruct &c) {
  auto call = node(c, 42);
  for (size_t i = 0; i < c.Args.size(); ++i)
    call->addParamIn(GetParameterConst(c.Name, c.Pos, i, c.Args), false, ParamFormat_Default);
  return call;
}

// ---- C text and static loading ----

std::shared_ptr<CExpression> buildCOutput(SFuncConstruct &c) {
  auto call = node(c, 54);
  for (size_t i = 0; i < c.Args.size(); ++i) {
    const auto &a = c.Args[i];
    if (IsParameterString(a)) {
      std::string text = GetParameterString(c.Name, i, a);
      call->addParamIn(make_node<CString>(a->Pos, text, false), false, ParamFormat_Default);
      continue;
    }
    auto p = call->addParamIn(a, false, ParamFormat_Scalar);
    // The C text may write the variable as well as read it.
    if (auto ref = std::dynamic_pointer_cast<CVariableRef>(a)) {
      p->IO = InOut_InOut;
      ref->setUseDef(UseDef_UseDef);
    }
  }
  return call;
}

std::shared_ptr<CExpression> buildLoadStatic(SFuncConstruct &c) {
  auto call = node(c, 55);
  const std::string file = GetParameterString(c.Name, 0, c.Args[0]);
  std::string func = file;
  for (char &ch : func) {
    const bool alnum =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!alnum)
      ch = '_';
  }
  call->Attributes["FileName"] = file;
  call->Attributes["FuncName"] = func;
  call->ValueFlag = true;
  return call;
}

} // namespace

void InitFunc_ZQV(CMatrixFuncContainer &r) {
  auto reg = [&r](ELanguage lang, const char *name, unsigned lo, unsigned hi, builder_t b) {
    r.RegisterFuncExp(lang, name, lo, hi, std::move(b), 1);
  };
  auto pragma = [](int kind) -> builder_t {
    return [kind](SFuncConstruct &c) { return buildPragma(c, kind); };
  };
  auto mapping = [](int kind) -> builder_t {
    return [kind](SFuncConstruct &c) { return buildCustomMapping(c, kind); };
  };
  auto query = [](int kind) -> builder_t {
    return [kind](SFuncConstruct &c) { return buildValueQuery(c, kind); };
  };

  reg(Both, "zqv_fixedsize", 1, 1, kindOf(variableFirst, 1));
  reg(Both, "zqv_size", 3, MaxArgs, [](SFuncConstruct &c) { return buildSize(c, false); });
  reg(Both, "zqv_size_noscalar", 3, MaxArgs, [](SFuncConstruct &c) { return buildSize(c, true); });
  reg(Both, "zqv_dynamic", 1, 1, kindOf(variableFirst, 3));
  reg(Both, "zqv_pragma", 1, 1, pragma(14));
  reg(Both, "zqv_pragma_func", 1, 1, pragma(16));
  reg(Both, "zqv_pragma_var", 2, 2, buildPragmaVar);
  reg(Both, "zqv_func_file", 1, 1, kindOf(allArguments, 21));
  reg(Both, "zqv_func_cname", 1, 1, kindOf(allArguments, 22));
  reg(Both, "zqv_func_include", 1, 1, kindOf(allArguments, 23));
  reg(Both, "zqv_func_copyfiles", 1, 2, kindOf(allArguments, 24));
  reg(Both, "zqv_func_execshellcommand", 1, 1, kindOf(allArguments, 25));
  reg(Both, "zqv_func_implementation", 1, 1, kindOf(allArguments, 26));
  reg(Both, "zqv_func_nopropagation", 0, MaxArgs, kindOf(allArguments, 27));
  reg(Both, "zqv_func_sideeffects", 0, 0, [](SFuncConstruct &c) -> std::shared_ptr<CExpression> {
    return node(c, 28, SideEffects_Yes);
  });
  reg(Both, "zqv_func_gengateway", 2, 2, kindOf(allArguments, 29));
  reg(Both, "zqv_func_parseinputparam", 2, 2, buildParseInputParam);
  reg(Both, "zqv_func_hasinputparam", 1, 1, buildHasInputParam);
  reg(Both, "zqv_func_matlabcoder", 0, MaxArgs, buildMatlabCoder);
  reg(Both, "zqv_stmt_noassign", 0, 0, kindOf(noParameters, 36));
  reg(Both, "zqv_stmt_fuse", 0, MaxArgs, buildStmtFuse);
  reg(Both, "zqv_stmt_inline", 0, 0, kindOf(noParameters, 38));
  reg(Both, "zqv_stmt_custommapping", 2, 2, mapping(39));
  reg(Both, "zqv_func_custommapping", 2, 2, mapping(31));
  reg(Both, "zqv_var_nopropagation", 1, MaxArgs, kindOf(variableFirst, 4));
  reg(Both, "zqv_var_noinit", 1, 1, kindOf(variableFirst, 5));
  reg(Both, "zqv_var_split", 3, MaxArgs, kindOf(variableFirst, 6));
  reg(Both, "zqv_var_splitdim", 3, 5, kindOf(variableFirst, 7));
  reg(Both, "zqv_var_dimorder", 2, 2, kindOf(variableFirst, 8));
  reg(Both, "zqv_var_structname", 2, 2, kindOf(variableFirst, 9));
  reg(Both, "zqv_func_paramformat", 2, 2, kindOf(variableFirst, 18));
  reg(Both, "zqv_func_paramcanmerge", 2, 2, buildParamCanMerge);
  reg(Both, "zqv_func_paramunset", 0, 0, buildParamUnset);
  reg(Both, "zqv_barrier_nopropagation", 1, MaxArgs, kindOf(variableFirst, 10));
  reg(Both, "zqv_barrier_lowpriority", 1, 1, kindOf(variableFirst, 11));
  reg(Both, "zqv_loop_maxtripcount", 1, 1, kindOf(allArguments, 12));
  reg(Both, "zqv_defaultdatatype", 1, 1, buildDefaultDataType);
  reg(Language_Matlab, "assert", 1, 2, buildAssert);
  reg(Both, "zqv_assert", 1, 2, buildAssert);
  reg(Both, "zqv_assert_pseudo", 1, 2, buildAssert);
  reg(Both, "zqv_assert_static", 1, 2, buildAssert);
  reg(Both, "zqv_scc_getmodulo", 1, 1, query(45));
  reg(Both, "zqv_scc_getmin", 1, 1, query(46));
  reg(Both, "zqv_scc_getmax", 1, 1, query(47));
  reg(Both, "zqv_scc_isconst", 1, 1, query(48));
  reg(Both, "zqv_scc_preexecute", 0, 1,
      [](SFuncConstruct &c) { return buildPreExecute(c, false); });
  reg(Both, "zqv_scc_loopunroll", 0, 1, [](SFuncConstruct &c) { return buildPreExecute(c, true); });
  reg(Both, "zqv_perf_loopunroll", 1, 1, buildLoopUnroll);
  reg(Both, "zqv_perf_loopunrollvars", 1, MaxArgs, buildLoopUnrollVars);
  reg(Both, "zqv_perf_initcode", 0, 0, kindOf(noParameters, 40));
  reg(Both, "zqv_perf_loopfission", 0, 0, kindOf(noParameters, 35));
  reg(Both, "zqv_opencl", 0, 0, kindOf(noParameters, 41));
  reg(Both, "zqv_opencl_registertiling", 1, 30, buildRegisterTiling);
  reg(Both, "zqv_decision", 3, MaxArgs, buildDecision);
  reg(Both, "zqv_setdecision", 2, 2, kindOf(allArguments, 44));
  reg(Both, "zqv_coutput", 1, MaxArgs, buildCOutput);
  reg(Both, "zqv_func_setoption", 2, 2, kindOf(allArguments, 30));
  reg(Both, "zqv_loadstatic", 1, 1, buildLoadStatic);

  InitFunc_ZQVLibrary(r);
}

} // namespace MatrixFunc
