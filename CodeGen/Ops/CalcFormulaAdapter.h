// Stop-gap with its final signature: the formula resolution of the size
// rules, which come with the size inference. Until then it folds the
// formula's operator nodes itself.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Pos.h"

namespace MatrixAST {
class CExpression;
} // namespace MatrixAST

namespace QTVError {
class CStaticInfo;
struct SAttr;
} // namespace QTVError

namespace CalcFormat {

class ICalcSize;

// The formula constant-propagated in the calculator's function, when that
// makes it constant; otherwise `info` is raised at `pos` with `attr` (unless
// its type is none) and the result is null.
std::shared_ptr<MatrixAST::CExpression>
ResolveFormula(ICalcSize &calc, const MatrixAST::CPos &pos,
               std::shared_ptr<MatrixAST::CExpression> formula, const QTVError::CStaticInfo &info,
               const QTVError::SAttr &attr);

} // namespace CalcFormat
