/*
 * Lets code that knows just the IOperatorFactory interface build operator nodes and run the
 * calculations on them. COperatorFactory has no fields; its methods forward to the makeop_
 * functions, the CalcFormat functions and the constant-propagation visitor, filling in arguments
 * the interface leaves out, such as the rounding mode. nodeOperatorFactory hands out the one
 * shared object.
 */
#include "CodeGen/Ops/OperatorFactory.h"

#include <iostream>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_ValRange.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Visitor_ConstPropagation.h"

using namespace MatrixAST;

namespace MatrixOperators {
namespace {
// Returns a shared entry of the operator table. Operators are recognised by this address, so the
// entry must not be copied.
ScalarOperators::CBinaryOp *binaryOp(EScalarOp op) {
  switch (op) {
  case EScalarOp::Add:
    return ScalarOperators::Add;
  case EScalarOp::Sub:
    return ScalarOperators::Sub;
  case EScalarOp::DivTrunc:
    return ScalarOperators::DivTrunc;
  case EScalarOp::Max:
    return ScalarOperators::Max;
  case EScalarOp::Less:
    return ScalarOperators::Less;
  }
  // A new EScalarOp value needs a case above, or it ends in this assertion.
  QTV_ASSERT(false && "scalar operator");
  return nullptr;
}

class COperatorFactory final : public IOperatorFactory {
public:
  exp_ptr scalarBinary(const CPos &pos, EScalarOp op, exp_ptr a, exp_ptr b,
                       ELanguage language) override {
    return makeop_scalar_binary(pos, binaryOp(op), std::move(a), std::move(b), language);
  }
  exp_ptr signum(const CPos &pos, exp_ptr a) override {
    return makeop_scalar_unary(pos, ScalarOperators::Signum, std::move(a));
  }
  exp_ptr ifCond(const CPos &pos, exp_ptr e) override { return makeop_ifcond(pos, std::move(e)); }
  exp_ptr forColumn(const CPos &pos, exp_ptr range, exp_ptr iterator) override {
    return makeop_for(pos, std::move(range), std::move(iterator));
  }
  exp_ptr scalarizeFirst(const CPos &pos, exp_ptr e) override {
    return makeop_scalarize_1st(pos, std::move(e));
  }
  // Builds a conversion even if the operand already has type dt; typeCastOpt returns the operand
  // itself then.
  exp_ptr typeCast(const CPos &pos, exp_ptr a, const CDataType &dt) override {
    return makeop_typecast(pos, std::move(a), dt, ScalarOperators::CastRound_Default);
  }
  exp_ptr typeCastOpt(exp_ptr a, const CDataType &dt, ELanguage language) override {
    return makeop_typecast_opt(std::move(a), dt, language, ScalarOperators::CastRound_Default);
  }
  exp_ptr typeCastLike(const CPos &pos, exp_ptr a, exp_ptr model) override {
    return makeop_typecastlike(pos, std::move(a), std::move(model));
  }
  exp_ptr sizeCast(exp_ptr e) override { return make_sizecast(std::move(e)); }
  // The explicit mode overrides MATLAB's default rounding: 2.7 becomes 2 here, not 3.
  exp_ptr sizeCastTrunc(exp_ptr e) override {
    return makeop_typecast_opt(std::move(e), CDataType().setSizeType(), Language_Matlab,
                               ScalarOperators::CastRound_Trunc);
  }
  bool isShortCircuit(const COperator *op) override {
    return isop_binary_shortcircuit(op) != nullptr;
  }
  void calcFormatInPlace(exp_ptr e) override { CalcFormat::CalcFormatInPlace(std::move(e)); }
  void calcValRangeInPlace(std::shared_ptr<CFunction> function, exp_ptr e) override {
    // The function is moved away here, while e is still needed by the next call and is therefore
    // copied.
    CalcFormat::ICalcValRange_InPlace calc(std::move(function), e, 0, std::cerr);
    CalcFormat::CalcValRange(e, calc);
  }
  // Folding may put another node into slot, so callers go on with slot and not with a pointer read
  // earlier.
  void foldConstants(std::shared_ptr<CFunction> function, exp_ptr &slot) override {
    CVisitor_ConstPropagation fold(std::move(function), std::cerr);
    fold.start(slot);
  }
  void unknownTypesToSize(CNode *root) override {
    CalcFormat::CalcDataTypeRecursive_Unknown2Size(root);
  }
};
} // namespace

IOperatorFactory &nodeOperatorFactory() {
  // Constructed on the first call, so static initialisers elsewhere may use it too.
  static COperatorFactory factory;
  return factory;
}
} // namespace MatrixOperators
