// Size inference: the rules for read and assigned-to expressions, the size
// pragma, the post-processing of accesses and assignments, and the helpers
// that operator and built-in rules share.
#pragma once

#include <memory>
#include <optional>

#include "CodeGen/Ops/Calc.h"

namespace QTVError {
class CStaticInfo;
struct SAttr;
} // namespace QTVError

namespace MatrixAST {
class CArrayAccessLValue;
class CFuncCallSpecial;
class CNode;
} // namespace MatrixAST

namespace CalcFormat {

void CalcSize(plain_ptr<MatrixAST::CExpression> node, ICalcSize &calc);
void CalcSize_RValue(plain_ptr<MatrixAST::CExpression> node, ICalcSize &calc);
void CalcSize_LValue(plain_ptr<MatrixAST::CExpression> node, ICalcSize &calc);
// The size a "zqv_size" pragma gives.
void CalcSize_Override(plain_ptr<MatrixAST::CFuncCallSpecial> call, ICalcSize &calc);

// Folds a size formula; a formula that stays open raises `info` (unless it
// is ErrorInfo_None) and gives null.
exp_ptr ResolveFormula(ICalcFormat &calc, const MatrixAST::CPos &pos, exp_ptr formula,
                       const QTVError::CStaticInfo &info, const QTVError::SAttr &attr);

CSizeInterval getSizeIntervalFromExp(plain_ptr<MatrixAST::CExpression> e, ICalcFormat &calc);
// Empty unless e is surely a row of 2 to 32 extents.
CSizeIntervalVec getSizeIntervalVecFromExp(plain_ptr<MatrixAST::CExpression> e, ICalcFormat &calc);
// The only dimension not 1; -1 for none or several; nothing when unknown.
std::optional<dim_t> getSingleNonSingletonDim(ICalcFormat &calc,
                                              plain_ptr<MatrixAST::CExpression> e, EStrict strict);
// MATLAB's first dimension whose extent is not 1.
std::optional<dim_t>
Matlab_GetFirstNonSingleton(ICalcFormat &calc, plain_ptr<MatrixAST::CExpression> e, EStrict strict);

// Checks and rewrites of one node once the sizes around it are final.
void PostCalcSize(std::shared_ptr<MatrixAST::CNode> &node,
                  std::shared_ptr<MatrixAST::CFunction> function);

// The dimension a linear assignment through `acc` grows the variable along;
// -1 for none, nothing when unknown.
std::optional<int> getLinearAccessGrowingDim(MatrixAST::CArrayAccessLValue &acc, ICalcSize &calc,
                                             bool optimistic);

} // namespace CalcFormat

namespace MatrixAST {
// e converted to double: size() values are double.
std::shared_ptr<CExpression> make_sizecastopt(std::shared_ptr<CExpression> e);
// e converted to the signed integer of the size type's width.
std::shared_ptr<CExpression> make_sizecastsigned(std::shared_ptr<CExpression> e);
} // namespace MatrixAST
