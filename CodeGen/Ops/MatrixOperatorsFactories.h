// Operator factories that the IR nodes and the front-end call while they
// build their own parts (conditions, loop assignments, range operands,
// counts, bracket lists, comparisons). The operator classes live in their
// own headers beside this one.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/Size.h"

namespace MatrixAST {
class CExpression;
class COperator;
} // namespace MatrixAST

namespace MatrixOperators {

class IOp;

// The reduction of a scalar operator over a whole operand, starting from
// `init`; `empty` (null: `init`) is the value of an empty operand.
std::shared_ptr<IOp> makeop_reduce(ScalarOperators::CBinaryOp *op,
                                   std::shared_ptr<MatrixAST::CExpression> init,
                                   std::shared_ptr<MatrixAST::CExpression> empty);
std::shared_ptr<MatrixAST::COperator> makeop_reduce(const MatrixAST::CPos &pos,
                                                    ScalarOperators::CBinaryOp *op,
                                                    std::shared_ptr<MatrixAST::CExpression> init,
                                                    std::shared_ptr<MatrixAST::CExpression> operand,
                                                    std::shared_ptr<MatrixAST::CExpression> empty);
// True when every element of `e` is nonzero; false for an empty `e`.
std::shared_ptr<MatrixAST::COperator> makeop_ifcond(const MatrixAST::CPos &pos,
                                                    std::shared_ptr<MatrixAST::CExpression> e);
// One bool: equal sizes and equal elements.
std::shared_ptr<MatrixAST::COperator> makeop_equal(const MatrixAST::CPos &pos,
                                                   std::shared_ptr<MatrixAST::CExpression> a,
                                                   std::shared_ptr<MatrixAST::CExpression> b);
// The operands side by side along `dim` (0 rows, 1 columns); one operand is
// returned as it is, otherwise the node folded at once.
std::shared_ptr<MatrixAST::CExpression>
makeop_cat(const MatrixAST::CPos &pos, dim_t dim,
           const std::vector<std::shared_ptr<MatrixAST::CExpression>> &operands);
// `a` converted to the data type of `model`.
std::shared_ptr<MatrixAST::COperator>
makeop_typecastlike(const MatrixAST::CPos &pos, std::shared_ptr<MatrixAST::CExpression> a,
                    std::shared_ptr<MatrixAST::CExpression> model);
// `a` itself when it has the type already, else the cast folded once.
std::shared_ptr<MatrixAST::CExpression>
makeop_typecast_opt(const MatrixAST::CPos &pos, std::shared_ptr<MatrixAST::CExpression> a,
                    CDataType dt, MatrixAST::ELanguage language, ScalarOperators::ECastRound round);
std::shared_ptr<MatrixAST::CExpression>
makeop_typecast_opt(std::shared_ptr<MatrixAST::CExpression> a, CDataType dt,
                    MatrixAST::ELanguage language, ScalarOperators::ECastRound round);
// The column of the range that the iteration number selects.
std::shared_ptr<MatrixAST::COperator> makeop_for(const MatrixAST::CPos &pos,
                                                 std::shared_ptr<MatrixAST::CExpression> range,
                                                 std::shared_ptr<MatrixAST::CExpression> iterator);
// The operands side by side (dim 1) or one below the other (dim 0); one
// operand is returned itself.
std::shared_ptr<MatrixAST::CExpression>
makeop_cat(const MatrixAST::CPos &pos, dim_t dim,
           const std::vector<std::shared_ptr<MatrixAST::CExpression>> &operands);
// One truth value: `a` and `b` have the same size and equal elements.
std::shared_ptr<MatrixAST::COperator> makeop_equal(const MatrixAST::CPos &pos,
                                                   std::shared_ptr<MatrixAST::CExpression> a,
                                                   std::shared_ptr<MatrixAST::CExpression> b);
// The first element of `e` as a scalar.
std::shared_ptr<MatrixAST::COperator>
makeop_scalarize_1st(const MatrixAST::CPos &pos, std::shared_ptr<MatrixAST::CExpression> e);
// The same, rejecting after the propagation an operand known not to be 1 x 1.
std::shared_ptr<MatrixAST::COperator>
makeop_scalarize_check(std::shared_ptr<MatrixAST::CExpression> a);

} // namespace MatrixOperators

namespace MatrixAST {
// `e` converted to the size type.
std::shared_ptr<CExpression> make_sizecast(std::shared_ptr<CExpression> e);
} // namespace MatrixAST
