#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"

#include <cmath>
#include <cstdlib>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/BuiltinAdapters.h"
#include "CodeGen/Builtins/Func.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

namespace MatrixFunc {

namespace {

[[noreturn]] void raise(const CPos &pos, const QTVError::CStaticInfo &info,
                        const std::string &funcName, size_t paramNo) {
  QTVError::Error.Raise(
      pos, info, QTVError::SAttr().add("funcname", funcName).add("paramno", paramNoText(paramNo)),
      false);
  QTV_ASSERT(false && "an error never returns from the reporter");
}

} // namespace

std::string GetParameterString(const std::string &funcName, size_t index,
                               const std::shared_ptr<CExpression> &arg) {
  std::string text;
  auto *md = dynamic_cast<const CMatrixData *>(arg.get());
  if (!md || !md->toString(text))
    RaiseError_ParamStr(arg->Pos, funcName, index + 1);
  return text;
}

std::shared_ptr<CConstantReal> GetParameterConst(const std::string &funcName, const CPos &pos,
                                                 size_t index, const arg_list &args) {
  if (auto c = get_constant(args[index]))
    return c;
  RaiseError_ParamConst(pos, funcName, index + 1);
}

std::shared_ptr<CVariableRef> GetParameterVar(const std::string &funcName, const CPos &pos,
                                              size_t index, std::shared_ptr<CExpression> e,
                                              bool pseudo) {
  // A field access names the variable it reads from.
  while (auto sa = std::dynamic_pointer_cast<CStructAccess>(e))
    e = sa->StructVar.ptr();
  auto ref = std::dynamic_pointer_cast<CVariableRef>(e);
  if (!ref)
    raise(pos, ErrorInfo_ParamVar, funcName, index + 1);
  if (pseudo)
    ref->setUseDef(UseDef_Pseudo);
  return ref;
}

std::shared_ptr<CVariableRef> GetParameterVar(const std::string &funcName, const CPos &pos,
                                              size_t index, const arg_list &args, bool pseudo) {
  return GetParameterVar(funcName, pos, index, args[index], pseudo);
}

CDataType GetParameterDataType(const std::string &funcName, const CPos &pos, size_t index,
                               const arg_list &args) {
  runDataTypePass(args[index]);
  CDataType dt = args[index]->getDT();
  if (dt.Type > CDataType::DataType_Invalid)
    return dt;
  raise(pos, ErrorInfo_ParamDataType, funcName, index + 1);
}

CDataType GetParameterDataTypeStr(const std::string &funcName, const CPos &pos, size_t index,
                                  const std::shared_ptr<CExpression> &arg, bool report) {
  std::string text = GetParameterString(funcName, index, arg);
  CDataType dt;
  dt.setClassName(text);
  if (report && (dt.Type < CDataType::DataType_Undef || !dt.hasCWidth()))
    raise(pos, ErrorInfo_ParamDataTypeStr, funcName, index + 1);
  return dt;
}

std::shared_ptr<CExpression> GetParameterSize(const std::string &funcName, const CPos &,
                                              size_t index, const arg_list &args) {
  const std::shared_ptr<CExpression> &arg = args[index];
  return make_node<COperator>(arg->Pos,
                              MatrixOperators::make_op<COp_ParamSize>(funcName, uint64_t(index)),
                              CSize::make_expvector(MatrixAST::clone(arg)));
}

bool IsParameterString(const std::shared_ptr<CExpression> &e) {
  auto *md = dynamic_cast<const CMatrixData *>(e.get());
  return md && md->isVector() && md->getDT().Type == CDataType::DataType_Char;
}

bool IsParameterKey(const std::shared_ptr<CExpression> &e, const std::string &key) {
  return IsParameterString(e) && GetParameterString("", 0, e) == key;
}

std::map<std::string, CPos> ExtractParameterKeys(const std::string &funcName, const CPos &,
                                                 size_t first, arg_list &args) {
  std::map<std::string, CPos> keys;
  size_t i = first;
  while (i < args.size()) {
    if (args[i]->getDT().Type != CDataType::DataType_Char) {
      ++i;
      continue;
    }
    // The first occurrence of a key wins.
    keys.emplace(GetParameterString(funcName, i, args[i]), args[i]->Pos);
    args.erase(args.begin() + std::ptrdiff_t(i));
  }
  return keys;
}

void RaiseError_ParamConst(const CPos &pos, const std::string &funcName, size_t paramNo) {
  raise(pos, ErrorInfo_ParamConst, funcName, paramNo);
}

// The reduction, type-check and size-query classes are built with their
// built-ins; until then no node carries one.
ScalarOperators::CBinaryOp *isfunc_reduce(const CExpression *) { return nullptr; }

ScalarOperators::CBinaryOp *isopfunc_reduce(const CExpression *e) {
  if (auto op = MatrixOperators::isop_reduce(e))
    return op;
  return isfunc_reduce(e);
}

const CDataType *isfunc_datatypecheck(const CExpression *) { return nullptr; }

std::optional<dim_t> isfunc_size(const CExpression *e) {
  auto *node = dynamic_cast<const COperator *>(e);
  auto *size = node ? dynamic_cast<const CFunc_Size *>(node->Op.get()) : nullptr;
  if (!size || node->Child.size() != 2)
    return std::nullopt;
  auto c = get_constant(node->Child[1].ptr());
  // Scilab's dimension letters are no dimension numbers.
  if (!c || dyn_cast<CConstantChar>(c.get()))
    return std::nullopt;
  double v = c->getDouble();
  if (!(v >= 1 && v <= 128) || v != std::floor(v))
    return std::nullopt;
  return dim_t(v - 1);
}

} // namespace MatrixFunc
