/*
 * Makes the operator objects for reductions and equality and wraps them in expression nodes. Its
 * static initialiser also registers the operator factory with the node layer, so nodes that build
 * operators depend on it having run.
 */
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OperatorFactory.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/OpReduce.h"

using namespace MatrixAST;

namespace {
// The nodes build their operators through the factory: installed with the
// factories of this file, which every program with operator nodes links.
[[maybe_unused]] const bool s_NodeFactoryInstalled =
    (MatrixAST::setOperatorFactory(&MatrixOperators::nodeOperatorFactory()), true);
} // namespace

namespace MatrixOperators {

std::shared_ptr<IOp> makeop_reduce(ScalarOperators::CBinaryOp *op, exp_ptr init, exp_ptr empty) {
  return make_op<COpReduce>(op, init, empty);
}

// Only the operand becomes a child of the node; init and empty are stored inside the operator.
std::shared_ptr<COperator> makeop_reduce(const CPos &pos, ScalarOperators::CBinaryOp *op,
                                         exp_ptr init, exp_ptr operand, exp_ptr empty) {
  return make_node<COperator>(pos, makeop_reduce(op, init, empty), operand);
}

std::shared_ptr<COperator> makeop_ifcond(const CPos &pos, exp_ptr e) {
  // The strict "and" starts from 1 and is taken over all elements, so 2, 0, 5 gives 0. The last
  // argument makes an empty condition false, where init alone would make it true.
  return makeop_reduce(pos, ScalarOperators::LogicalAndStrict, make_constdbl(pos, 1), e,
                       make_constdbl(pos, 0));
}

std::shared_ptr<COperator> makeop_equal(const CPos &pos, exp_ptr a, exp_ptr b) {
  return make_node<COperator>(pos, make_op<COpEqual>(), a, b);
}

// Unlike makeop_reduce this takes no separate value for an empty operand.
std::shared_ptr<IOp> makeop_reduce1dim(ScalarOperators::CBinaryOp *op, exp_ptr init, dim_t dim) {
  return make_op<COpReduce1Dim>(op, init, dim);
}

std::shared_ptr<COperator> makeop_reduce1dim(const CPos &pos, ScalarOperators::CBinaryOp *op,
                                             exp_ptr init, exp_ptr operand, dim_t dim) {
  return make_node<COperator>(pos, makeop_reduce1dim(op, init, dim), operand);
}

} // namespace MatrixOperators

namespace MatrixAST {
std::shared_ptr<CExpression> make_sizecast(std::shared_ptr<CExpression> e) {
  return MatrixOperators::makeop_typecast_opt(e, CDataType().setSizeType(), Language_Matlab,
                                              ScalarOperators::CastRound_Any);
}
} // namespace MatrixAST
