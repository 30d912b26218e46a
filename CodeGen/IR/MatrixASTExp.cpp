#include "CodeGen/IR/MatrixASTExp.h"

#include <cassert>
#include <sstream>

#include "CodeGen/Driver/Assert.h"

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

//-------------------------------------------------------------- array literals

void CNDArray::init(const CSizeConstVec &shape, std::shared_ptr<CExpression> fill) {
  getSize().setConstDimension(shape);
  size_t n = size_t(shape.getNumElements());
  if (Data.size() > n) {
    Data.resize(n);
    return;
  }
  while (Data.size() < n)
    Data.push_back(fill ? MatrixAST::clone(fill) : nullptr);
}

int64_t CNDArray::getLinearIndex(const CSizeConstVec &idx) const {
  auto &s = getShape();
  assert(s.size() <= idx.size() && "s.size() <= idx.size()");
  int64_t no = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    assert(idx[i] < s[i] && "idx[i] < s[i]");
    no = no * s[i] + idx[i];
  }
  return no;
}

bool CNDArray::in(const CSizeConstVec &idx) const {
  auto &s = getShape();
  assert(idx.size() >= s.size() && "idx.size() >= s.size()");
  for (size_t i = 0; i < idx.size(); ++i) {
    int64_t extent = i < s.size() ? s[i] : 1;
    if (idx[i] < 0 || idx[i] >= extent)
      return false;
  }
  return true;
}

bool CNDArray::isVector() const {
  auto &s = getShape();
  return s.size() == 2 && (s[0] == 1 || (s[0] == 0 && s[1] == 0));
}

void CNDArray::linearSet(int64_t no, std::shared_ptr<CExpression> exp) {
  assert(no >= 0 && size_t(no) < Data.size() && "no < Data.size()");
  QTV_ASSERT_NODE(this->getDT().isCell() || this->getDT() == exp->getDT(),
                  static_cast<const CNode *>(this));
  Data[size_t(no)] = exp;
}

void CMatrixData::construct(const CPos &pos, const CDataType &dt) {
  CExpression::construct(pos, SideEffects_Unknown);
  getSize().setConstDimension(CSizeConstVec{0, 0});
  getDT() = dt;
}

void CMatrixData::construct(const CPos &pos,
                            const std::vector<std::shared_ptr<CExpression>> &elements,
                            const CDataType &dt, bool column) {
  CExpression::construct(pos, SideEffects_Unknown);
  for (auto &e : elements) {
    assert(e->getSize().isScalar() && "Data[i]->Format->Size.isScalar()");
    Data.push_back(e);
  }
  int64_t n = int64_t(Data.size());
  getSize().setConstDimension(column ? CSizeConstVec{n, 1} : CSizeConstVec{1, n});
  getDT() = dt;
}

void CMatrixData::construct(const CPos &pos, const CSizeConstVec &shape,
                            std::shared_ptr<CExpression> fill) {
  CExpression::construct(pos, SideEffects_Unknown);
  init(shape, fill);
  if (fill)
    getDT() = fill->getDT();
}

void CMatrixData::construct(const CPos &pos, const CSizeConstVec &shape, const CDataType &dt) {
  construct(pos, shape, make_const(CPos(), 0.0, dt));
  getDT() = dt;
}

void CMatrix::construct(std::shared_ptr<CExpression> data) {
  CExpression::construct(data->Pos, SideEffects_Unknown);
  assert(data->getSize().isScalar() && "Data->Format->Size.isScalar()");
  Data = data;
  getSize().setConstDimension(CSizeConstVec{1, 1});
  getDT() = data->getDT();
  getVR() = data->getVR();
}

void CAllInterval::construct(const CPos &pos, std::shared_ptr<CExpression> start,
                             std::shared_ptr<CExpression> stop) {
  CExpression::construct(pos, SideEffects_Unknown);
  Start = start;
  Stop = stop;
  getSize().setType(CSize::SizeType_Scalar);
  getDT() = start->getDT();
}

void CDimOf::construct(std::shared_ptr<CExpression> e, int32_t dim) {
  CExpression::construct(e->Pos, SideEffects_Unknown);
  Exp = e;
  Dim = dim;
  getSize().setType(CSize::SizeType_Scalar);
  getDT().setSizeType();
}

} // namespace MatrixAST
