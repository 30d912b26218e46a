#include "CodeGen/Frontend/ParserActions.h"

#include <sstream>

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/ValRange.h"

namespace MatrixAST {

void addStatements(CFunction &f, CBlock &block) {
  // The list entries move over as they are; only their owner changes.
  if (block.Statements.empty())
    return;
  auto &to = f.Body->Statements;
  auto first = block.Statements.begin();
  to.splice(to.end(), block.Statements);
  for (auto it = first; it != to.end(); ++it) {
    it->changeContainingClass(f.Body.get());
    f.Body->member_assigned(it->ptr());
  }
}

} // namespace MatrixAST

namespace ParserActions {
ScalarOperators::CUnaryOp *getScalarUnaryOp(EScalarOp op) {
  switch (op) {
  case Identical:
    return ScalarOperators::Identical;
  case Negate:
    return ScalarOperators::Negate;
  case LogicalNot:
    return ScalarOperators::LogicalNot;
  case Conj:
    return ScalarOperators::Conj;
  default:
    return nullptr;
  }
}

ScalarOperators::CBinaryOp *getScalarBinaryOp(EScalarOp op) {
  static ScalarOperators::CBinaryOp *const *const ops[] = {&ScalarOperators::Add,
                                                           &ScalarOperators::Sub,
                                                           &ScalarOperators::Mul,
                                                           nullptr,
                                                           &ScalarOperators::Pow,
                                                           &ScalarOperators::Equal,
                                                           &ScalarOperators::NotEqual,
                                                           &ScalarOperators::Less,
                                                           &ScalarOperators::Greater,
                                                           &ScalarOperators::LessEqual,
                                                           &ScalarOperators::GreaterEqual,
                                                           &ScalarOperators::LogicalOrStrict,
                                                           &ScalarOperators::LogicalAndStrict,
                                                           &ScalarOperators::LogicalOrSC,
                                                           &ScalarOperators::LogicalAndSC};
  if (op == DivRound)
    return ScalarOperators::DivRound;
  if (op < Add)
    return nullptr;
  return *ops[op - Add];
}

const char *getScalarOpName(EScalarOp op) {
  if (auto *u = getScalarUnaryOp(op))
    return u->Name.c_str();
  return getScalarBinaryOp(op)->Name.c_str();
}
} // namespace ParserActions

namespace MatrixOperators {
namespace {
// Stands for an operator class of the operator library: a name only.
class COpNamed final : public COp {
public:
  explicit COpNamed(std::string name) : COp(OpType_NoComplexity) { OpName = std::move(name); }
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpNamed>(*this); }
  using COp::CalcDataType;
  // The operator classes give these their rules; the parse needs none.
  CDataType CalcDataType(std::vector<CDataType> &, MatrixAST::COperator *,
                         MatrixAST::ELanguage) override {
    return CDataType();
  }
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &) override {
    QTV_ASSERT_NODE(false && "CalcSize not implemented", node);
  }
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &) override {
    QTV_ASSERT_NODE(false && "CalcValRange not implemented", node);
    return CValRange();
  }
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction>, exp_ptr &,
                    MatrixAST::COperator *node) override {
    QTV_ASSERT_NODE(false && "PostCalcSize not implemented", node);
  }
};

ExpPtr named(const MatrixAST::CPos &pos, std::string name, ExpPtr a, ExpPtr b = nullptr) {
  // One per operator node: from the node pool like the node itself.
  auto op = std::allocate_shared<COpNamed>(MatrixAST::SNodeAllocator<COpNamed>(), std::move(name));
  return MatrixAST::make_node<MatrixAST::COperator>(pos, std::move(op), std::move(a), std::move(b));
}
} // namespace

ExpPtr makeop_comp_unary(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a) {
  return named(pos, std::string("Comp(") + ParserActions::getScalarOpName(op) + ")", a);
}

ExpPtr makeop_comp_binary(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a,
                          ExpPtr b) {
  return makeop_comp_binary(pos, ParserActions::getScalarBinaryOp(op), a, b);
}

ExpPtr makeop_binary_shortcircuit(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a,
                                  ExpPtr b) {
  return named(pos, std::string("ShortCircuit(") + ParserActions::getScalarOpName(op) + ")", a, b);
}

} // namespace MatrixOperators
