#include "CodeGen/IR/MatrixASTExp.h"

#include <sstream>

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/Ops/MatrixOperators.h"

namespace MatrixAST {

void CConstantDouble::construct(const CPos &pos, double value) {
  CExpression::construct(pos, SideEffects_No);
  Value = value;
  getSize().setType(CSize::SizeType_Scalar);
}

std::string CConstantDouble::getInfo() const {
  std::ostringstream os;
  os << getClassName() << "<" << Value << ">";
  return os.str();
}

void CConstantInt::construct(const CPos &pos, int64_t value) {
  CExpression::construct(pos, SideEffects_No);
  Value = value;
  getSize().setType(CSize::SizeType_Scalar);
}

std::string CConstantInt::getInfo() const {
  return getClassName() + "<" + std::to_string(Value) + ">";
}

std::shared_ptr<CExpression> make_const(const CPos &pos, double value) {
  return make_node<CConstantDouble>(pos, value);
}

std::shared_ptr<CExpression> make_const(const CPos &pos, double value, const CDataType &dt) {
  auto c = make_node<CConstantDouble>(pos, value);
  c->getDT() = dt;
  return c;
}

void CColonVector::construct(const CPos &pos, std::shared_ptr<CExpression> start,
                             std::shared_ptr<CExpression> step, std::shared_ptr<CExpression> stop) {
  CExpression::construct(pos, SideEffects_No);
  Start = start;
  Step = step;
  Stop = stop;
}

void CUndefValue::construct(const CPos &pos, EType type, int64_t index) {
  CExpression::construct(pos, SideEffects_No);
  Type = type;
  Index = index;
  getSize().setType(isWeak() ? CSize::SizeType_UndefWeak : CSize::SizeType_Undef);
  getDT().Type = CDataType::DataType_Undef;
  getDT().Bits = isWeak() ? 1 : 0;
}

std::string CUndefValue::getInfo() const {
  return getClassName() + (isWeak() ? "<weak-undef>" : "<undef>");
}

void COperator::construct(const CPos &pos, std::shared_ptr<MatrixOperators::IOp> op,
                          const std::vector<std::shared_ptr<CExpression>> &operands) {
  CExpression::construct(pos, SideEffects_Unknown);
  for (auto &o : operands)
    Child.push_back(o);
  SetOp(op);
}

void COperator::construct(const CPos &pos, std::shared_ptr<MatrixOperators::IOp> op,
                          std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b,
                          std::shared_ptr<CExpression> c) {
  std::vector<std::shared_ptr<CExpression>> ops;
  for (auto &e : {a, b, c}) {
    if (!e)
      break;
    ops.push_back(e);
  }
  construct(pos, op, ops);
}

void COperator::SetOp(std::shared_ptr<MatrixOperators::IOp> op) {
  Op = op;
  if (Op)
    Name = Op->Name();
}

std::string COperator::getInfo() const { return getClassName() + "<" + Name + ">"; }

void COperator::post_clone(CNode *source, SCloneInfo &info) {
  if (Op)
    Op = Op->cloneOp();
  CExpression::post_clone(source, info);
}

bool is_equal(const CNode *a, const CNode *b) {
  if (a == b)
    return true;
  if (!a || !b || typeid(*a) != typeid(*b))
    return false;
  if (auto ra = dynamic_cast<const CVariableRef *>(a)) {
    auto rb = static_cast<const CVariableRef *>(b);
    return ra->getVar() == rb->getVar() && ra->Element == rb->Element;
  }
  if (auto ca = dynamic_cast<const CConstantReal *>(a))
    return ca->getDouble() == static_cast<const CConstantReal *>(b)->getDouble();
  if (auto oa = dynamic_cast<const COperator *>(a)) {
    auto ob = static_cast<const COperator *>(b);
    if (oa->Name != ob->Name || oa->Child.size() != ob->Child.size())
      return false;
    for (size_t i = 0; i < oa->Child.size(); ++i)
      if (!is_equal(oa->Child[i].get(), ob->Child[i].get()))
        return false;
    return true;
  }
  if (auto ua = dynamic_cast<const CUndefValue *>(a)) {
    auto ub = static_cast<const CUndefValue *>(b);
    return ua->Type == ub->Type && ua->Index == ub->Index;
  }
  return false;
}

} // namespace MatrixAST
