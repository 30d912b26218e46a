// Matrix operator interface, the classifiers of operator nodes and the
// operator factories.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/ScalarOperators.h"

namespace MatrixOperators {

// The scalar operator of an element-wise binary node, or null.
ScalarOperators::CBinaryOp *getCompBinaryOp(const MatrixAST::CExpression *e);

// ---- Classifiers: what operator an expression applies, if any ----
using op_exp = MatrixAST::plain_ptr<const MatrixAST::CExpression>;
ScalarOperators::CUnaryOp *isop_comp_unary(op_exp e);
// Not for the element-wise node with dimension expansion.
ScalarOperators::CBinaryOp *isop_comp_binary(op_exp e);
bool isop_for(op_exp e);
bool isop_scalarize(op_exp e);
ScalarOperators::CUnaryOp *isop_scalar_unary(op_exp e);
ScalarOperators::CUnaryOp *isop_unary(op_exp e);
ScalarOperators::CBinaryOp *isop_scalar_binary(op_exp e);
// Scalar or element-wise "&&" and "||".
ScalarOperators::CBinaryOp *isop_binary_shortcircuit(op_exp e);
ScalarOperators::CBinaryOp *isop_binary(op_exp e);
// The scalar inline-if (not the element-wise one).
bool isop_inlineif(op_exp e);
bool isop_alternativerange(op_exp e);
// The whole-operand reduction (not the one-dimension one).
ScalarOperators::CBinaryOp *isop_reduce(op_exp e);

// Both sizes are fully constant and equal.
bool is_constformat_equal(op_exp a, op_exp b);

// Splits a sum into the terms added and the terms subtracted (negations,
// identities and scalarisations looked through).
void GetPlusMinusMap(std::shared_ptr<MatrixAST::CExpression> e,
                     std::list<std::shared_ptr<MatrixAST::CExpression>> &added,
                     std::list<std::shared_ptr<MatrixAST::CExpression>> &subtracted);

} // namespace MatrixOperators

namespace ScalarOperators {
// One of the six comparisons.
bool IsCompare(const CBinaryOp *op);
} // namespace ScalarOperators

#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpCat.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpFor.h"
#include "CodeGen/Ops/OpPermute.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/OpTypeCast.h"
