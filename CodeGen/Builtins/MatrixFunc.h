// The built-in tables and the shared error helpers of built-in builders.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "CodeGen/Basic/MatrixAST_Pos.h"

class CMatrixFuncContainer;
namespace MatrixAST {
class CExpression;
class COperator;
} // namespace MatrixAST

namespace MatrixFunc {

// Registers every built-in of both languages.
void InitFunc(CMatrixFuncContainer &container);

// The display of `operand`; a non-empty shown name prints its header line.
std::shared_ptr<MatrixAST::COperator>
makefunc_disp(const MatrixAST::CPos &pos, const std::string &shownName,
              std::shared_ptr<MatrixAST::CExpression> operand);

// Parameter numbers count from 1; 0 names no parameter ("n/a"), as does a
// count of size_t(-1).
std::string paramNoText(size_t paramNo);

// E00006: no form of the function takes that many parameters.
[[noreturn]] void RaiseError_InvalidParamCount(const MatrixAST::CPos &pos,
                                               const std::string &funcName, size_t paramCount);
// E00028: parameter number paramNo (from 1) is not acceptable.
[[noreturn]] void RaiseError_ParamInvalid(const MatrixAST::CPos &pos, const std::string &funcName,
                                          size_t paramNo);
// E00042: parameter number paramNo (from 1) must be a string.
[[noreturn]] void RaiseError_ParamStr(const MatrixAST::CPos &pos, const std::string &funcName,
                                      size_t paramNo);

} // namespace MatrixFunc
