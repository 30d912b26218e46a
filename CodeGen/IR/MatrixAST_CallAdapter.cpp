/*
 * Thin functions that make, query or change nodes of other families without keeping any state. A
 * missing structure access gives an empty name and a missing variable gives null, while the two
 * parameter queries dereference what they are given. getString does more than forward: it rebuilds
 * text from an expression.
 */
#include "CodeGen/IR/MatrixAST_CallAdapter.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

namespace MatrixAST {
namespace adapter {

std::shared_ptr<CExpression> makeEmptyLValue(const CPos &pos) {
  return make_node<CEmptyLValue>(pos);
}

const node_list_shared_ptr<CStatement> *getBasicBlockStatements(std::shared_ptr<CStatement> s) {
  auto bb = dyn_pointer_cast<CBasicBlock>(s);
  return bb ? &bb->Statements : nullptr;
}

std::string getStructElementName(std::shared_ptr<CStructAccess> access) {
  return access ? access->FieldName : std::string();
}

void setStructAccessLink(node_weak_ptr<CStructAccess> &link,
                         std::shared_ptr<CStructAccess> access) {
  link = access;
}

void insertStmtsFront(CBlock &block, std::shared_ptr<CStatement> stmt) {
  block.Statements.push_front(stmt);
}

std::shared_ptr<CVariable> getMemVar(std::shared_ptr<CVariable> var) {
  return var ? var->getMemVar() : nullptr;
}

int getParamIdx(plain_ptr<CParameterExpression> pe) { return int(pe->getParamIdx()); }

std::shared_ptr<CFunction> getParamFunction(plain_ptr<CParameterExpression> pe) {
  return pe->getFunction();
}

// Two forms count as text: a terminator of string type, whose Name is taken, and char matrix data
// with constant elements, so the codes 72 and 105 give "Hi".
bool getString(plain_ptr<CExpression> e, std::string *out) {
  if (auto *t = dyn_cast<CCTerminator>(e.get())) {
    if (t->getDT().Type != CDataType::DataType_String)
      return false;
    *out = t->Name;
    return true;
  }
  auto *m = dyn_cast<CMatrixData>(e.get());
  if (!m || m->getDT().Type != CDataType::DataType_Char)
    return false;
  // Collected apart from *out, so a non-constant element halfway leaves the caller's string
  // untouched.
  std::string s;
  for (auto &d : m->Data) {
    auto c = get_constant(d.ptr());
    if (!c)
      return false;
    s += char(c->getDouble());
  }
  *out = s;
  return true;
}

} // namespace adapter
} // namespace MatrixAST
