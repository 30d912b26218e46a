#include "CodeGen/Ops/MatrixOperatorsFactories.h"

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;

namespace MatrixOperators {

namespace {
// Stand-ins for the operator classes: name, kind and operands only. Their
// inference rules come with the operator library; until then a node built
// here keeps the unknown data type.
class COpPlain : public COp {
public:
  COpPlain(EOpType kind, std::string name) : COp(kind) { OpName = std::move(name); }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) override {
    return CDataType();
  }
  void CalcSize(COperator *node, CalcFormat::ICalcSize &) override {
    QTV_ASSERT_NODE(false && "CalcSize not implemented", node);
  }
  CValRange CalcValRange(COperator *node, CalcFormat::ICalcValRange &) override {
    QTV_ASSERT_NODE(false && "CalcValRange not implemented", node);
    return CValRange();
  }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *node) override {
    QTV_ASSERT_NODE(false && "PostCalcSize not implemented", node);
  }
  // A stand-in cost until the operator classes estimate their own.
  unsigned LoopifyExpComplexityOp(COperator *) override { return 1; }
};

class COpReduce final : public COpPlain {
public:
  ScalarOperators::CBinaryOp *Op;
  exp_ptr InitVal;
  exp_ptr EmptyVal;
  COpReduce(ScalarOperators::CBinaryOp *op, exp_ptr init, exp_ptr empty)
      : COpPlain(OpType_2, "Reduce(" + op->Name + ")"), Op(op), InitVal(std::move(init)),
        EmptyVal(std::move(empty)) {}
  std::shared_ptr<IOp> cloneOp() const override {
    return make_op<COpReduce>(Op, InitVal ? MatrixAST::clone(InitVal) : nullptr,
                              EmptyVal ? MatrixAST::clone(EmptyVal) : nullptr);
  }
};

class COpScalarBinary final : public COpPlain {
public:
  ScalarOperators::CBinaryOp *Op;
  explicit COpScalarBinary(ScalarOperators::CBinaryOp *op) : COpPlain(OpType_3, op->Name), Op(op) {}
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpScalarBinary>(*this); }
};

class COpTypeCast final : public COpPlain {
public:
  CDataType DataType;
  ScalarOperators::ECastRound CastRound;
  COpTypeCast(const CDataType &dt, ScalarOperators::ECastRound round)
      : COpPlain(OpType_TypeCastLike, "TypeCast"), DataType(dt), CastRound(round) {}
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpTypeCast>(*this); }
  CDataType CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) override {
    return DataType;
  }
};

class COpSimple final : public COpPlain {
public:
  using COpPlain::COpPlain;
  std::shared_ptr<IOp> cloneOp() const override { return make_op<COpSimple>(*this); }
};
} // namespace

std::shared_ptr<IOp> makeop_reduce(ScalarOperators::CBinaryOp *op, exp_ptr init, exp_ptr empty) {
  return make_op<COpReduce>(op, init, empty);
}

std::shared_ptr<COperator> makeop_reduce(const CPos &pos, ScalarOperators::CBinaryOp *op,
                                         exp_ptr init, exp_ptr operand, exp_ptr empty) {
  return make_node<COperator>(pos, makeop_reduce(op, init, empty), operand);
}

std::shared_ptr<COperator> makeop_ifcond(const CPos &pos, exp_ptr e) {
  return makeop_reduce(pos, ScalarOperators::LogicalAndStrict, make_constdbl(pos, 1), e,
                       make_constdbl(pos, 0));
}

std::shared_ptr<COperator> makeop_typecastlike(const CPos &pos, exp_ptr a, exp_ptr model) {
  return make_node<COperator>(pos, make_op<COpSimple>(COp::OpType_TypeCastLike, "CastLike"), a,
                              model);
}

exp_ptr makeop_typecast_opt(const CPos &pos, exp_ptr a, CDataType dt, ELanguage,
                            ScalarOperators::ECastRound round) {
  if (a->getDT() == dt)
    return a;
  return makeop_typecast(pos, a, dt, round);
}

exp_ptr makeop_typecast_opt(exp_ptr a, CDataType dt, ELanguage language,
                            ScalarOperators::ECastRound round) {
  return makeop_typecast_opt(a->Pos, a, dt, language, round);
}

std::shared_ptr<COperator> makeop_for(const CPos &pos, exp_ptr range, exp_ptr iterator) {
  return make_node<COperator>(pos, make_op<COpSimple>(COp::OpType_2, "For"), range, iterator);
}

std::shared_ptr<COperator> makeop_scalarize_1st(const CPos &pos, exp_ptr e) {
  return make_node<COperator>(pos, make_op<COpSimple>(COp::OpType_2, "Scalarize<1st>"), e);
}

} // namespace MatrixOperators

namespace MatrixAST {
std::shared_ptr<CExpression> make_sizecast(std::shared_ptr<CExpression> e) {
  return MatrixOperators::makeop_typecast_opt(e, CDataType().setSizeType(), Language_Matlab,
                                              ScalarOperators::CastRound_Any);
}
} // namespace MatrixAST
