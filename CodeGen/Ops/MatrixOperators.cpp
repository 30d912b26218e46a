#include "CodeGen/Ops/MatrixOperators.h"

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;

namespace MatrixOperators {

CDataType COpComponentBinary::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  // No rule yet: the type stays unknown (nodes ask for it when built).
  return CDataType();
}

void COpComponentBinary::CalcSize(COperator *node, CalcFormat::ICalcSize &) {
  QTV_ASSERT_NODE(false && "CalcSize not implemented", node);
}

CValRange COpComponentBinary::CalcValRange(COperator *node, CalcFormat::ICalcValRange &) {
  QTV_ASSERT_NODE(false && "CalcValRange not implemented", node);
  return CValRange();
}

void COpComponentBinary::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *node) {
  QTV_ASSERT_NODE(false && "PostCalcSize not implemented", node);
}

std::shared_ptr<COperator> makeop_comp_binary(const CPos &pos, ScalarOperators::CBinaryOp *op,
                                              std::shared_ptr<CExpression> a,
                                              std::shared_ptr<CExpression> b) {
  return make_node<COperator>(pos, std::make_shared<COpComponentBinary>(op), a, b);
}

bool isop_inlineif(plain_ptr<CExpression>) {
  // No inline-if operator class exists yet, so no node carries one.
  return false;
}

ScalarOperators::CBinaryOp *getCompBinaryOp(const CExpression *e) {
  auto op = dynamic_cast<const COperator *>(e);
  if (!op || op->Child.size() != 2)
    return nullptr;
  auto c = std::dynamic_pointer_cast<COpComponentBinary>(op->Op);
  return c ? c->Op : nullptr;
}

void GetPlusMinusMap(std::shared_ptr<CExpression> e, std::list<std::shared_ptr<CExpression>> &added,
                     std::list<std::shared_ptr<CExpression>> &subtracted) {
  auto op = getCompBinaryOp(e.get());
  if (op == ScalarOperators::Add) {
    auto n = std::static_pointer_cast<COperator>(e);
    GetPlusMinusMap(n->Child[0].ptr(), added, subtracted);
    GetPlusMinusMap(n->Child[1].ptr(), added, subtracted);
    return;
  }
  if (op == ScalarOperators::Sub) {
    auto n = std::static_pointer_cast<COperator>(e);
    GetPlusMinusMap(n->Child[0].ptr(), added, subtracted);
    GetPlusMinusMap(n->Child[1].ptr(), subtracted, added);
    return;
  }
  added.push_back(e);
}

} // namespace MatrixOperators
