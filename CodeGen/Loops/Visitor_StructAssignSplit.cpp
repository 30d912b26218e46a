/*
 * Replaces an assignment to a struct-typed target by a block with one assignment per field of the
 * target variable, and a struct-typed expression statement by a block with one statement per
 * field. visit chooses the statements and then walks the new block, so a statement in it that is
 * still struct-typed is split again. For each field, duplicateRValue and duplicateLValue rebuild
 * copies of the value and the target around a member access made by createStructAccess. Forms that
 * cannot be taken field by field are reported as errors.
 */
#include "CodeGen/Loops/Visitor_StructAssignSplit.h"

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/NodeCollect.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Loops/PassLoopify.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace MatrixAST;

namespace {

bool isStructTyped(const CExpression *e) { return e && e->Format && e->getDT().isStruct(); }

// The operand of a conversion to a struct type, or null.
std::shared_ptr<CExpression> structCastOperand(const std::shared_ptr<CExpression> &e) {
  auto op = dyn_pointer_cast<COperator>(e);
  if (!op || op->Child.size() != 1)
    return nullptr;
  auto cast = MatrixOperators::isop_typecast(op.get());
  if (!cast || !cast->first.isStruct())
    return nullptr;
  return op->Child[0].ptr();
}

void setFormat(CExpression &e, const CDataType &dt, const CSize &size) {
  e.getDT() = dt;
  e.getSize() = clone(size);
}

} // namespace

void CVisitor_StructAssignSplit::checkWholeCopies(std::shared_ptr<CTranslationUnit> tu) {
  for (auto &s : collectNodes<CAssignStatement>(tu)) {
    auto left = s->Exp ? s->Exp->getLeftVar() : nullptr;
    if (!left || !isStructTyped(left.get()) || !s->Exp->Right)
      continue;
    exp_ptr right = s->Exp->Right.ptr();
    // Conversions to struct types can be nested, so they are peeled until something else remains.
    // A bare variable reference at the end is the refused case; an element access or a literal
    // passes.
    while (auto operand = structCastOperand(right))
      right = operand;
    if (dyn_pointer_cast<CVariableRef>(right))
      QTVError::Error.Raise(right->Pos, ErrorInfo_StructCopy);
  }
}

namespace {

// A struct value that no assignment splits (an argument of a call) has no
// C form.
void refuseLiterals(CNode *node) {
  CVisitor_List<CStructData> literals(node, Recursion_All);
  if (!literals.List.empty())
    QTVError::Error.Raise(literals.List.front()->Pos, ErrorInfo_NotSupportedYet,
                          QTVError::SAttr().add("construct", "A structure literal"), false);
}

} // namespace

void CVisitor_StructAssignSplit::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto s = dyn_pointer_cast<CAssignStatement>(node)) {
    auto left = s->Exp ? s->Exp->getLeftVar() : nullptr;
    auto var = left ? left->getVar() : nullptr;
    // The size companion of a struct array is written as a plain value.
    if (!var || !var->Format || !var->isStruct() || !isStructTyped(left.get()))
      return refuseLiterals(s.get());
    node = splitAssign(s);
    node->accept(this);
    return;
  }
  if (auto s = dyn_pointer_cast<CExpressionStatement>(node)) {
    if (!isStructTyped(s->Exp.get()))
      return refuseLiterals(s.get());
    node = splitExpression(s);
    node->accept(this);
    return;
  }
  node->accept(this);
}

// Walks the fields of the target variable, not those of the value. A field without a format, or
// one for which the value side yields null, gets no assignment, so the block can be shorter than
// the field list or even empty.
std::shared_ptr<CBlock>
CVisitor_StructAssignSplit::splitAssign(std::shared_ptr<CAssignStatement> s) {
  auto block = make_node<CBlock>(s->Pos);
  exp_ptr left = s->Exp->Left.ptr();
  exp_ptr right = s->Exp->Right.ptr();
  auto var = s->Exp->getLeftVar()->getVar();
  for (auto &sub : var->SubElements) {
    auto field = sub.second.ptr();
    if (!field || !field->Format)
      continue;
    const CDataType dt = field->getDT();
    const CSize size = field->getSizeInterval();
    exp_ptr r = duplicateRValue(right, sub.first, dt, size);
    if (!r)
      continue;
    // The field stores in its own type.
    if (dt.isDefined() && r->getDT() != dt) {
      // Accesses built by createStructAccess already carry dt, so this conversion arises for a
      // literal, whose clone keeps the type it was written with: a double constant for an int8
      // field is converted here. The format is computed before the size of r is read below.
      r = MatrixOperators::makeop_typecast(r->Pos, r, dt, ScalarOperators::CastRound_Default);
      CalcFormat::CalcFormatInPlace(r, Function);
    }
    // The target takes the size of the value just built rather than the field's own, so both sides
    // agree when a literal gives a 1x3 value for a field of variable size.
    exp_ptr l = duplicateLValue(left, sub.first, dt, r->getSize());
    if (!l)
      continue;
    auto a = make_assignstatement(s->Pos, l, r, false);
    CalcFormat::CalcFormatInPlace_Recursive(a->Exp.ptr(), Function);
    // doLoopify works on the last statement of the block, so an assignment is pushed and lowered
    // before the next field starts.
    block->Statements.push_back(a);
    doLoopify(block);
  }
  return block;
}

std::shared_ptr<CBlock>
CVisitor_StructAssignSplit::splitExpression(std::shared_ptr<CExpressionStatement> e) {
  auto block = make_node<CBlock>(e->Pos);
  CDataType unknown;
  // No target supplies the field types here. The accesses start with an unknown type and a default
  // size, and the recursive format calculation below works on them.
  unknown.set(CDataType::DataType_Unknown, 0, false, false, -1);
  for (auto &name : getRValueSubelements(e->Exp.ptr())) {
    exp_ptr r = duplicateRValue(e->Exp.ptr(), name, unknown, CSize());
    if (!r)
      continue;
    auto stmt = make_node<CExpressionStatement>(e->Pos, r, false);
    CalcFormat::CalcFormatInPlace_Recursive(r, Function);
    block->Statements.push_back(stmt);
    doLoopify(block);
  }
  return block;
}

// Returns a new expression for one field and leaves e as it is. Null means there is nothing to
// assign, either because a literal does not name the field or because an error was raised.
CVisitor_StructAssignSplit::exp_ptr
CVisitor_StructAssignSplit::duplicateRValue(exp_ptr e, const std::string &field,
                                            const CDataType &dt, const CSize &size) {
  if (dyn_pointer_cast<COperator>(e)) {
    // The struct conversion itself is dropped: T(s(i)) for field f becomes s(i).f, read with the
    // type dt.
    if (auto operand = structCastOperand(e))
      return duplicateRValue(operand, field, dt, size);
    QTVError::Error.Raise(e->Pos, ErrorInfo_StructCopy);
    return nullptr;
  }
  if (auto lit = dyn_pointer_cast<CStructData>(e)) {
    auto it = lit->Data.find(field);
    if (it == lit->Data.end() || !it->second)
      return nullptr;
    return clone(it->second.ptr());
  }
  if (auto a = dyn_pointer_cast<CArrayAccess>(e)) {
    auto ref = dyn_pointer_cast<CVariableRef>(a->Exp.ptr());
    if (!ref) {
      QTVError::Error.Raise(e->Pos, ErrorInfo_StructCopy);
      return nullptr;
    }
    return createStructAccess(a, ref, field, dt, size);
  }
  if (auto sa = dyn_pointer_cast<CStructAccess>(e)) {
    auto copy = clone(sa);
    // The field is picked inside Exp and the outer access is kept around it. That access then
    // takes the field's type and size, since the result no longer is the whole struct.
    copy->Exp = duplicateRValue(copy->Exp.ptr(), field, dt, size);
    if (!copy->Exp)
      return nullptr;
    setFormat(*copy, dt, size);
    return copy;
  }
  // A whole struct variable: its fields have no single value to copy.
  QTVError::Error.Raise(e->Pos, ErrorInfo_StructCopy);
  return nullptr;
}

CVisitor_StructAssignSplit::exp_ptr
CVisitor_StructAssignSplit::duplicateLValue(exp_ptr e, const std::string &field,
                                            const CDataType &dt, const CSize &size) {
  if (auto a = dyn_pointer_cast<CArrayAccessLValue>(e))
    return createStructAccess(a, a->VarUse.ptr(), field, dt, size);
  if (auto sa = dyn_pointer_cast<CStructAccess>(e)) {
    auto copy = clone(sa);
    copy->Exp = duplicateLValue(copy->Exp.ptr(), field, dt, size);
    if (!copy->Exp)
      return nullptr;
    setFormat(*copy, dt, size);
    return copy;
  }
  // A whole struct variable as target: every field is written through it.
  if (auto ref = dyn_pointer_cast<CVariableRef>(e))
    return createStructAccess(nullptr, ref, field, dt, size);
  QTVError::Error.Raise(e->Pos, ErrorInfo_StructCopy);
  return nullptr;
}

std::vector<std::string> CVisitor_StructAssignSplit::getRValueSubelements(exp_ptr e) {
  if (dyn_pointer_cast<COperator>(e))
    if (auto operand = structCastOperand(e))
      return getRValueSubelements(operand);
  if (auto lit = dyn_pointer_cast<CStructData>(e)) {
    std::vector<std::string> names;
    for (auto &f : lit->Data)
      names.push_back(f.first);
    return names;
  }
  if (auto a = dyn_pointer_cast<CArrayAccess>(e))
    return getRValueSubelements(a->Exp.ptr());
  if (auto sa = dyn_pointer_cast<CStructAccess>(e))
    return getRValueSubelements(sa->Exp.ptr());
  // The struct an access reads: its fields.
  if (auto ref = dyn_pointer_cast<CVariableRef>(e); ref && e->getParent<CArrayAccess>()) {
    // The parent test above separates s(i), whose fields are listed, from a bare s, which falls
    // through to the error.
    std::vector<std::string> names;
    if (auto var = ref->getVar())
      for (auto &f : var->SubElements)
        names.push_back(f.first);
    return names;
  }
  QTVError::Error.Raise(e->Pos, ErrorInfo_StructCopy);
  return {};
}

CVisitor_StructAssignSplit::exp_ptr CVisitor_StructAssignSplit::createStructAccess(
    exp_ptr access, std::shared_ptr<CVariableRef> structRef, const std::string &field,
    const CDataType &dt, const CSize &size) {
  auto var = structRef->getVar();
  const CPos &at = access ? access->Pos : structRef->Pos;
  auto f = var->getSubElementCreate(field, at);
  // A null access comes from duplicateLValue, for a whole struct variable as target, so it counts
  // as written.
  const bool written = access ? isLValue(access.get()) : true;
  auto fieldRef = make_node<CVariableRef>(structRef->Pos, f, written ? UseDef_Def : UseDef_Use);
  setFormat(*fieldRef, dt, size);

  exp_ptr structSide;
  if (access) {
    auto copy = clone(access);
    copy->getSize() = clone(size);
    // Only a part of the struct is written.
    if (auto l = dyn_pointer_cast<CArrayAccessLValue>(copy))
      for (auto *r : {l->VarUse.get(), l->VarDef.get()})
        if (r && r->isDef()) {
          // Def would mark the old content as replaced, although the other fields keep their
          // values.
          r->setUseDef(UseDef_Update);
          r->getDT() = var->getDT();
        }
    structSide = copy;
  } else {
    auto copy = clone(structRef);
    if (copy->isDef())
      copy->setUseDef(UseDef_Update);
    copy->getDT() = var->getDT();
    structSide = copy;
  }
  auto sa = make_node<CStructAccess>(structRef->Pos, structSide, fieldRef, field);
  sa->IsLValue = written;
  setFormat(*sa, dt, size);
  return sa;
}

void CVisitor_StructAssignSplit::doLoopify(std::shared_ptr<CBlock> block) {
  CPassLoopify::CVisitor_Loopify v(CNode::NextId);
  // The visitor starts in the middle of the tree and does not pass the function node, so the
  // current function is set by hand.
  v.Context.CurFunction = Function;
  v.visit_any(block->Statements.back(), "Statements");
}
