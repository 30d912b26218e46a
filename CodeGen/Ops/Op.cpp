#include "CodeGen/Ops/Op.h"

#include <cassert>

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Types/Calc.h"

using namespace MatrixAST;

namespace MatrixOperators {

namespace {
bool hasType(const CDataType &dt) { return dt.Type > CDataType::DataType_Invalid; }
} // namespace

CDataType IOp::CalcDataType(COperator *node, CalcFormat::ICalcDataType &calc) {
  std::vector<CDataType> types;
  for (auto &c : node->Child) {
    types.push_back(calc.getDT(c.get()));
    if (!hasType(types.back()))
      return CDataType();
  }
  return CalcDataType(types, node, calc.getLang());
}

CDataType IOp::CalcDataType(COperator *node, ELanguage lang) {
  std::vector<CDataType> types;
  for (auto &c : node->Child) {
    types.push_back(c->getDT());
    if (!hasType(types.back()))
      return CDataType();
  }
  return CalcDataType(types, node, lang);
}

bool IOp::canCalcSize(COperator *) { return true; }

bool IOp::CalcVal(COperator *, CalcFormat::ICalcVal &) { return false; }

bool IOp::ConstPropagation(exp_ptr &, std::shared_ptr<COperator> node,
                           const SConstPropagationOptions &) {
  // The generic folding runs on the in-place value calculator, which the
  // inference rules bring.
  QTV_ASSERT_NODE(false && "ConstPropagation needs the in-place value calculator", node);
  return false;
}

bool IOp::ConstPropagation_IgnoreChild(size_t) { return false; }

void IOp::PostSCC(std::shared_ptr<CFunction>, COperator *) {}

void IOp::COutput_ScalarOpDeps(COperator *, std::list<ScalarOperators::SGenerateFuncDep> &) {}

bool IOp::InsertComplexConv(size_t) { return true; }

ESideEffects IOp::GetSideEffects() { return SideEffects_No; }

int IOp::Loopify_GetChildExecCount(size_t) { return 1; }

void COp::Init(COperator *) {
  // The completeness check of the complexity operations comes with the
  // operator classes; nothing else happens here.
}

void COp::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                  std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  for (size_t i = 0; i < node->Child.size(); ++i) {
    // Every operand gets index expressions that no other part of the tree owns.
    exp_list copy;
    for (auto &e : indices)
      copy.push_back(MatrixAST::clone(e));
    LoopifyChild(slot, node, i, copy, callback);
    if (slot.get() != node.get())
      return;
  }
}

exp_ptr COp::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t, ILoopifyCallback &) {
  QTV_ASSERT_NODE(false && "LoopifySize not implemented", node);
  return nullptr;
}

unsigned COp::LoopifyExpComplexity(COperator *node) {
  // Adds the cost estimate of every operand, which the C output brings.
  QTV_ASSERT_NODE(false && "LoopifyExpComplexity needs the expression cost estimate", node);
  return 0;
}

unsigned COp::LoopifyExpComplexityOp(COperator *node) {
  QTV_ASSERT_NODE(false && "LoopifyExpComplexityOp not implemented", node);
  return 0;
}

std::shared_ptr<SOutToken> COp::COutput(CCompileContext &, COperator *,
                                        std::vector<std::shared_ptr<SOutToken>> &) {
  assert(false);
  return nullptr;
}

void COp::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t, exp_list &,
                       ILoopifyCallback &) {
  QTV_ASSERT_NODE(false && "LoopifyChild not implemented", node);
}

} // namespace MatrixOperators
