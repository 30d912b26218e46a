// Reading the arguments of a built-in call: constants, strings, variables,
// data types, sizes and option keys, and recognising nodes that built-ins
// made. Every reader raises the numbered diagnostic of a wrong argument.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/Size.h"

namespace MatrixAST {
class CConstantReal;
class CExpression;
class CVariableRef;
} // namespace MatrixAST

namespace ScalarOperators {
class CBinaryOp;
}

namespace MatrixFunc {

using arg_list = std::vector<std::shared_ptr<MatrixAST::CExpression>>;

// The text of a constant character row; E00042 at the argument otherwise.
std::string GetParameterString(const std::string &funcName, size_t index,
                               const std::shared_ptr<MatrixAST::CExpression> &arg);
// The real constant argument `index` stands for; E00027 otherwise.
std::shared_ptr<MatrixAST::CConstantReal> GetParameterConst(const std::string &funcName,
                                                            const MatrixAST::CPos &pos,
                                                            size_t index, const arg_list &args);
// The variable read by the expression, looking through field accesses;
// `pseudo` marks it as neither use nor definition. E00041 otherwise.
std::shared_ptr<MatrixAST::CVariableRef> GetParameterVar(const std::string &funcName,
                                                         const MatrixAST::CPos &pos, size_t index,
                                                         std::shared_ptr<MatrixAST::CExpression> e,
                                                         bool pseudo);
std::shared_ptr<MatrixAST::CVariableRef> GetParameterVar(const std::string &funcName,
                                                         const MatrixAST::CPos &pos, size_t index,
                                                         const arg_list &args, bool pseudo);
// The data type of the argument; E00064 when it has none.
CDataType GetParameterDataType(const std::string &funcName, const MatrixAST::CPos &pos,
                               size_t index, const arg_list &args);
// The data type a class name such as 'uint32' names; kind 0 for another
// text, or E00070 with `report`.
CDataType GetParameterDataTypeStr(const std::string &funcName, const MatrixAST::CPos &pos,
                                  size_t index, const std::shared_ptr<MatrixAST::CExpression> &arg,
                                  bool report);
// A node standing for the size the argument denotes, checked once constant.
std::shared_ptr<MatrixAST::CExpression> GetParameterSize(const std::string &funcName,
                                                         const MatrixAST::CPos &pos, size_t index,
                                                         const arg_list &args);

bool IsParameterString(const std::shared_ptr<MatrixAST::CExpression> &e);
bool IsParameterKey(const std::shared_ptr<MatrixAST::CExpression> &e, const std::string &key);
// Removes every character argument from `first` on and returns its text with
// the position of its first occurrence, ordered by the text.
std::map<std::string, MatrixAST::CPos> ExtractParameterKeys(const std::string &funcName,
                                                            const MatrixAST::CPos &pos,
                                                            size_t first, arg_list &args);

// E00027: parameter number paramNo (from 1; 0 names none, "n/a") must be
// constant. Beside the other raisers of MatrixFunc.h.
[[noreturn]] void RaiseError_ParamConst(const MatrixAST::CPos &pos, const std::string &funcName,
                                        size_t paramNo);

// The scalar operator of a reduction along a dimension, else null.
ScalarOperators::CBinaryOp *isfunc_reduce(const MatrixAST::CExpression *e);
// A whole-operand reduction or a reduction along a dimension.
ScalarOperators::CBinaryOp *isopfunc_reduce(const MatrixAST::CExpression *e);
// The data type a type-check built-in tests for, else null.
const CDataType *isfunc_datatypecheck(const MatrixAST::CExpression *e);
// The zero-based dimension of a size query with a constant dimension.
std::optional<dim_t> isfunc_size(const MatrixAST::CExpression *e);

} // namespace MatrixFunc
