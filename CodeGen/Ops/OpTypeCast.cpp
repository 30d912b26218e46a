#include "CodeGen/Ops/OpTypeCast.h"

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;

namespace MatrixOperators {

CDataType COpTypeCast::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return Type;
}

void COpTypeCast::CalcSize(COperator *node, CalcFormat::ICalcSize &) {
  QTV_ASSERT_NODE(false && "CalcSize not implemented", node);
}

CValRange COpTypeCast::CalcValRange(COperator *node, CalcFormat::ICalcValRange &) {
  QTV_ASSERT_NODE(false && "CalcValRange not implemented", node);
  return CValRange();
}

// A cast keeps its operand's size: nothing to settle after the size pass.
void COpTypeCast::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

std::shared_ptr<COperator> makeop_typecast(const CPos &pos, std::shared_ptr<CExpression> e,
                                           const CDataType &type, int32_t rounding) {
  auto n = make_node<COperator>(pos, make_op<COpTypeCast>(type, rounding), e);
  n->getDT() = type;
  return n;
}

} // namespace MatrixOperators
