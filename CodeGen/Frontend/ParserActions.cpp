#include "CodeGen/Frontend/ParserActions.h"

#include <sstream>

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"

namespace MatrixAST {

void CMatrix::construct(std::shared_ptr<CExpression> data) {
  CExpression::construct(data->Pos, SideEffects_Unknown);
  Data = data;
}
void CMatrix::memberlist_changeContainingClass(CNode *owner) {
  CExpression::memberlist_changeContainingClass(owner);
  Data.changeContainingClass(owner);
}
void CMatrix::memberlist_checkContainingClass(CNode *owner) {
  CExpression::memberlist_checkContainingClass(owner);
  Data.checkContainingClass(owner);
}
void CMatrix::accept(CNodeVisitor *v) {
  CExpression::accept(v);
  v->visit_any(Data.get(), "Data");
}
void CMatrix::accept(CNodeModVisitor *v) {
  CExpression::accept(v);
  v->visit_any(Data, "Data");
}

void CComplexConstant::construct(const CPos &pos, double re, double im, const CDataType &dt) {
  CExpression::construct(pos, SideEffects_No);
  Real = re;
  Imag = im;
  Format->DataType = dt;
  Format->DataType.Complex = true;
}
std::string CComplexConstant::getInfo() const {
  std::ostringstream os;
  os << getClassName() << "<" << Real << "+" << Imag << "i>";
  return os.str();
}

void CStructAccess::construct(const CPos &pos, std::shared_ptr<CExpression> s,
                              std::shared_ptr<CExpression> f, std::string fieldName) {
  CExpression::construct(pos, SideEffects_Unknown);
  Struct = s;
  Field = f;
  FieldName = std::move(fieldName);
}
void CStructAccess::memberlist_changeContainingClass(CNode *owner) {
  CExpression::memberlist_changeContainingClass(owner);
  Struct.changeContainingClass(owner);
  Field.changeContainingClass(owner);
}
void CStructAccess::memberlist_checkContainingClass(CNode *owner) {
  CExpression::memberlist_checkContainingClass(owner);
  Struct.checkContainingClass(owner);
  Field.checkContainingClass(owner);
}
void CStructAccess::accept(CNodeVisitor *v) {
  CExpression::accept(v);
  v->visit_any(Struct.get(), "Struct");
  if (Field)
    v->visit_any(Field.get(), "Field");
}
void CStructAccess::accept(CNodeModVisitor *v) {
  CExpression::accept(v);
  v->visit_any(Struct, "Struct");
  if (Field)
    v->visit_any(Field, "Field");
}

std::shared_ptr<CExpression> make_constdbl(const CPos &pos, double value) {
  return make_const(pos, value);
}

std::shared_ptr<CExpression> make_constcomplex(const CPos &pos, double re, double im,
                                               const CDataType &dt) {
  return make_node<CComplexConstant>(pos, re, im, dt);
}

std::shared_ptr<CAssignStatement> make_assignstatement(const CPos &pos,
                                                       std::shared_ptr<CExpression> left,
                                                       std::shared_ptr<CExpression> right,
                                                       bool print) {
  auto e = make_node<CAssignExpression>(pos, left, right);
  return make_node<CAssignStatement>(pos, e, print);
}

void addStatements(CFunction &f, CBlock &block) {
  std::vector<std::shared_ptr<CStatement>> moved;
  for (auto &s : block.Statements)
    moved.push_back(s.ptr());
  block.Statements.clear();
  for (auto &s : moved)
    f.Body->Statements.push_back(s);
}

} // namespace MatrixAST

namespace ParserActions {
const char *getScalarOpName(EScalarOp op) {
  static const char *const names[] = {"Identical",
                                      "Negate",
                                      "LogicalNot",
                                      "Conj",
                                      "Add",
                                      "Sub",
                                      "Mul",
                                      "DivRound",
                                      "Pow",
                                      "Equal",
                                      "NotEqual",
                                      "Less",
                                      "Greater",
                                      "LessEqual",
                                      "GreaterEqual",
                                      "LogicalOrStrict",
                                      "LogicalAndStrict",
                                      "LogicalOrSC",
                                      "LogicalAndSC"};
  return names[op];
}
} // namespace ParserActions

namespace MatrixOperators {
namespace {
// Stands for an operator class of the operator library: a name only.
class COpNamed : public IOp {
public:
  explicit COpNamed(std::string name) { Name = std::move(name); }
  std::shared_ptr<IOp> clone() const override { return std::make_shared<COpNamed>(*this); }
};

ExpPtr named(const MatrixAST::CPos &pos, std::string name, ExpPtr a, ExpPtr b = nullptr) {
  return MatrixAST::make_node<MatrixAST::COperator>(pos, std::make_shared<COpNamed>(name), a, b);
}
} // namespace

ExpPtr makeop_comp_unary(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a) {
  return named(pos, std::string("Comp(") + ParserActions::getScalarOpName(op) + ")", a);
}

ExpPtr makeop_comp_binary(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a,
                          ExpPtr b) {
  switch (op) {
  case ParserActions::Add:
    return makeop_comp_binary(pos, ScalarOperators::Add, a, b);
  case ParserActions::Sub:
    return makeop_comp_binary(pos, ScalarOperators::Sub, a, b);
  case ParserActions::Mul:
    return makeop_comp_binary(pos, ScalarOperators::Mul, a, b);
  default:
    return named(pos, std::string("Comp(") + ParserActions::getScalarOpName(op) + ")", a, b);
  }
}

ExpPtr makeop_binary_shortcircuit(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a,
                                  ExpPtr b) {
  return named(pos, std::string("ShortCircuit(") + ParserActions::getScalarOpName(op) + ")", a, b);
}

ExpPtr makeop_transpose(const MatrixAST::CPos &pos, ExpPtr a) { return named(pos, "Transpose", a); }
ExpPtr makeop_matrixmul(const MatrixAST::CPos &pos, ExpPtr a, ExpPtr b) {
  return named(pos, "MatrixMul", a, b);
}
ExpPtr makeop_matrixrdiv(const MatrixAST::CPos &pos, ExpPtr a, ExpPtr b) {
  return named(pos, "MatrixRDiv", a, b);
}
ExpPtr makeop_matrixldiv(const MatrixAST::CPos &pos, ExpPtr a, ExpPtr b) {
  return named(pos, "MatrixLDiv", a, b);
}
ExpPtr makeop_matrixpow(const MatrixAST::CPos &pos, ExpPtr a, ExpPtr b) {
  return named(pos, "MatrixPow", a, b);
}
} // namespace MatrixOperators
