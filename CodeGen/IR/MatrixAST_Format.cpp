#include "CodeGen/IR/MatrixAST_Format.h"

#include "CodeGen/IR/MatrixASTExp.h"

#include "CodeGen/Analysis/Visitor_ExpStatement.h"
#include "CodeGen/IR/MatrixASTStmt.h"

namespace MatrixAST {

int32_t CFormat::BreakDataTypeId = 0;

void CSize::setType(EType t) {
  Exp = std::shared_ptr<CExpression>();
  Dim.clear();
  Type = t;
}

void CSize::setConstDimension(const std::vector<int64_t> &v) {
  Exp = std::shared_ptr<CExpression>();
  Type = SizeType_Const;
  Dim = v;
}

std::string CSize::format() const {
  switch (Type) {
  case SizeType_Scalar:
    return "scalar";
  case SizeType_UndefWeak:
    return "undef<weak>";
  case SizeType_Undef:
    return "undef";
  case SizeType_Const: {
    std::string s;
    for (size_t i = 0; i < Dim.size(); ++i)
      s += (i ? " x " : "") + std::to_string(Dim[i]);
    return s;
  }
  default:
    break;
  }
  return NDim == -1 ? std::string() : std::to_string(NDim) + " dims";
}

std::string CSize::getTypeStr() const {
  static const char *names[] = {"Unknown", "Undef", "Undef",         "Scalar", "NDim",
                                "Exp",     "Const", "ConstInterval", "Void",   "MultiResult"};
  assert(Type >= 0 && Type <= 9 && "false");
  return names[Type];
}

void CFormat::construct(int expressionId) {
  CNode::construct();
  FixedDataType = false;
  if (BreakDataTypeId != 0 &&
      (BreakDataTypeId == Id || (expressionId != 0 && expressionId == BreakDataTypeId)))
    g_DataTypeDatabase.Watched = &DataType;
}

void CFormat::member_assigned(std::shared_ptr<CNode> child) {
  CNode::member_assigned(child);
  if (dynamic_cast<CExpression *>(child.get()))
    CVisitor_ExpStatement::run(child.get(), Statement.lock());
}

void CFormat::post_clone(CNode *source, SCloneInfo &info) {
  Statement.reset();
  SizePragma.reset();
  CNode::post_clone(source, info);
}

void CExpression::construct(const CPos &pos, ESideEffects effects, plain_ptr<CFormat> format) {
  CNode::construct();
  Pos = pos;
  if (format)
    Format = MatrixAST::clone(std::static_pointer_cast<CFormat>(format->shared_from_this()));
  else
    Format = make_node<CFormat>(Id);
  SideEffects = effects;
}

void CExpression::post_clone(CNode *source, SCloneInfo &info) {
  Statement.reset();
  CNode::post_clone(source, info);
}

void CExpression::member_assigned(std::shared_ptr<CNode> child) {
  CNode::member_assigned(child);
  if (!child)
    return;
  if (auto e = std::dynamic_pointer_cast<CExpression>(child)) {
    CVisitor_ExpStatement::run(e.get(), Statement.lock());
    if (Pos.isKnown())
      ExpUpdatePos(e, Pos);
    return;
  }
  if (dynamic_cast<CFormat *>(child.get()))
    CVisitor_ExpStatement::run(child.get(), Statement.lock());
}

void ExpUpdatePos(std::shared_ptr<CExpression> e, CPos pos) {
  if (!e || e->Pos.isKnown())
    return;
  e->Pos = pos;
  if (auto op = std::dynamic_pointer_cast<COperator>(e))
    for (auto &c : op->Child)
      ExpUpdatePos(c, pos);
}

} // namespace MatrixAST
