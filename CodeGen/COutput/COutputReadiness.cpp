/*
 * One visitor carries the whole check: it judges a node by its class, format and shape, and
 * descends through accept only while Ok still holds. The first node that fails clears Ok, and
 * later visits then return at once. Nothing sets the flag back, so isTreeLoweredForC makes a new
 * visitor for each tree.
 */
#include "CodeGen/COutput/COutputReadiness.h"

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace MatrixAST;

namespace {

bool hasCType(const CDataType &dt) {
  switch (dt.Type) {
  case CDataType::DataType_Struct:
  case CDataType::DataType_FunctionHandle:
  case CDataType::DataType_Float:
  case CDataType::DataType_Int:
  case CDataType::DataType_SizeT:
  case CDataType::DataType_Bool:
  case CDataType::DataType_Char:
  case CDataType::DataType_Fixed:
    return true;
  case CDataType::DataType_Weak:
    // A weak type counts only once it has a positive width in bits.
    return dt.Bits > 0;
  default:
    return false;
  }
}

bool hasCShape(const CSize &s) { return s.isScalar() || (s.isConst() && s.getConstNDim() >= 0); }

// Stops at the first matching class; dynamic_cast also accepts classes derived from those listed.
template <class... T> bool isOneOf(CNode *n) { return (... || (dynamic_cast<T *>(n) != nullptr)); }

class CVisitor_Lowered : public CNodeVisitor {
public:
  bool Ok = true;

  void visit(CNode *node, const char *) override {
    // Specific classes are tested before CExpression and CStatement, whose lists name neither
    // constants nor operators. A node of none of these kinds passes and is only descended into.
    if (!Ok || !node)
      return;
    if (auto v = dynamic_cast<CVariable *>(node)) {
      if (!v->Format || !hasCType(v->getDT()) || !hasCShape(v->getSize()))
        Ok = false;
    } else if (auto c = dynamic_cast<CConstantReal *>(node)) {
      if (!c->Format || !hasCType(c->Format->DataType))
        Ok = false;
    } else if (auto op = dynamic_cast<COperator *>(node)) {
      // A missing operator object is refused too, since every cast of null gives null.
      auto *o = op->Op.get();
      if (!(dynamic_cast<MatrixOperators::COpScalar *>(o) ||
            dynamic_cast<MatrixOperators::COpScalarInlineIf *>(o) ||
            dynamic_cast<MatrixOperators::COpTypeCast *>(o)) ||
          !op->Format || !hasCType(op->Format->DataType))
        Ok = false;
    } else if (dynamic_cast<CExpression *>(node)) {
      if (!isOneOf<CVariableRef, CAssignExpression, CComplexConstant, CSpecialConstant, CCVarInit,
                   CArrayAccess, CArrayAccessLValue, CStructAccess, CFuncCall, CParameterExpression,
                   CCTerminator, CString>(node))
        Ok = false;
    } else if (dynamic_cast<CStatement *>(node)) {
      // A class added here also needs a branch in the writer's outStmtInner, which asserts on
      // statements it does not know.
      if (!isOneOf<CEmptyStatement, CBlock, CIfStatement, CWhileStatement, CCondStatement,
                   CAssignStatement, CExpressionStatement, CParameterStatement, CBreakStatement,
                   CContinueStatement, CReturnStatement, CCommentStatement>(node))
        Ok = false;
    }
    if (Ok)
      node->accept(this);
  }
};

} // namespace

bool isTreeLoweredForC(CTranslationUnit *tu) {
  CVisitor_Lowered v;
  v.visit_any(tu, "");
  return v.Ok;
}
