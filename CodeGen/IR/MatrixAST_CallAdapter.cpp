#include "CodeGen/IR/MatrixAST_CallAdapter.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

namespace MatrixAST {
namespace adapter {

std::shared_ptr<CExpression> makeEmptyLValue(const CPos &pos) {
  return make_node<CUndefValue>(pos, CUndefValue::Type_Weak);
}

const node_list_shared_ptr<CStatement> *getBasicBlockStatements(std::shared_ptr<CStatement>) {
  return nullptr;
}

std::string getStructElementName(std::shared_ptr<CStructAccess> access) {
  // Structure accesses are not built yet: there is no name to read.
  assert(!access && "access");
  return std::string();
}

void setStructAccessLink(node_weak_ptr<CStructAccess> &link,
                         std::shared_ptr<CStructAccess> access) {
  link.Ptr = access;
  link.DebugNodeId = -1;
}

void insertStmtsFront(CBlock &block, std::shared_ptr<CStatement> stmt) {
  block.Statements.push_front(stmt);
}

std::shared_ptr<CVariable> getMemVar(std::shared_ptr<CVariable> var) { return var; }

int getParamIdx(plain_ptr<CParameterExpression> pe) {
  auto parent = pe->getParentNode();
  const node_vector_shared_ptr<CParameterExpression> *list = nullptr;
  if (auto s = std::dynamic_pointer_cast<CParameterStatement>(parent))
    list = &s->Param;
  else if (auto c = std::dynamic_pointer_cast<CFuncCall>(parent))
    list = pe->IO == InOut_In ? &c->ParamIn : &c->ParamOut;
  if (!list)
    return -1;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == pe.get())
      return int(i);
  return -1;
}

std::shared_ptr<CFunction> getParamFunction(plain_ptr<CParameterExpression> pe) {
  if (!pe->getParent<CParameterStatement>())
    return nullptr;
  return pe->findParent<CFunction>();
}

bool getString(plain_ptr<CExpression> e, std::string *out) {
  if (auto *t = dynamic_cast<CCTerminator *>(e.get())) {
    if (t->getDT().Type != CDataType::DataType_String)
      return false;
    *out = t->Name;
    return true;
  }
  auto *m = dynamic_cast<CMatrixData *>(e.get());
  if (!m || m->getDT().Type != CDataType::DataType_Char)
    return false;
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
