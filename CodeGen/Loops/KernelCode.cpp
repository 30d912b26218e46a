#include "CodeGen/Loops/KernelCode.h"

#include <set>

#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/Size.h"

using namespace MatrixAST;

namespace KernelCode {

CDataType sizeType() {
  CDataType dt;
  dt.setSizeType();
  dt.CLanguage = true;
  return dt;
}

std::shared_ptr<CExpression> globalId(int64_t dim) {
  CDataType it;
  it.set(CDataType::DataType_Int, 32, false, false, -1);
  it.CLanguage = true;
  auto gid = make_node<CFuncCallLibrary>(CPos(), std::string("get_global_id"),
                                         CQTVPath(EQTVDirectory::cwd, ""), SideEffects_Yes);
  gid->addParamIn(make_const(CPos(), dim, it));
  CSize scalar;
  scalar.setType(CSize::SizeType_Scalar);
  gid->addParamOut(sizeType(), scalar, ParamFormat_Return);
  return gid;
}

int64_t elementCount(const CVariable &v) {
  const CSize &size = v.getSize();
  if (size.Type == CSize::SizeType_Scalar)
    return 1;
  if (size.Type != CSize::SizeType_Const)
    return -1;
  int64_t count = 1;
  for (auto d : size.getConstDimension())
    count *= int64_t(d);
  return count;
}

EAccess accessOf(CStatement *s, const CVariable *v) {
  auto *a = dyn_cast<CAssignStatement>(s);
  CNode *target = a && a->Exp ? a->Exp->Left.get() : nullptr;
  // v holds one element: writing that element in place writes all of v.
  std::set<const CNode *> whole;
  if (auto *lv = dyn_cast<CArrayAccessLValue>(target)) {
    whole.insert(lv->VarUse.get());
    whole.insert(lv->VarDef.get());
  } else if (target) {
    whole.insert(target);
  }
  CVisitor_List<CVariableRef> refs(s, Recursion_All);
  bool any = false, read = false, written = false;
  for (auto &r : refs.List) {
    if (r->getVar().get() != v)
      continue;
    any = true;
    if (whole.count(r.get()) && r->getUseDef() != UseDef_Update) {
      // Writing some elements of a larger v neither reads nor replaces it.
      written = written || elementCount(*v) == 1;
      continue;
    }
    read = read || r->isUse();
  }
  if (!any)
    return Access_None;
  if (auto *blk = dyn_cast<CBlock>(s))
    return firstAccess(blk->Statements, v);
  // A loop: its header first, then its body.
  if (auto *loop = dyn_cast<CCRangeLoop>(s)) {
    auto count = loop->getConstIterationCount();
    for (auto *h : {&loop->VarDefBlk, &loop->BeginBlk, &loop->EndBlk, &loop->IncrementBlk}) {
      CVisitor_List<CVariableRef> head(h->get(), Recursion_All);
      for (auto &r : head.List)
        if (r->getVar().get() == v)
          return Access_Other;
    }
    if (!loop->getBody())
      return Access_Other;
    // A body that writes v first writes it only when it surely runs.
    const EAccess first = firstAccess(loop->getBody()->Statements, v);
    if (first == Access_Write && !(count && *count > 0))
      return Access_None;
    return first;
  }
  if (read)
    return Access_Other;
  // Only a plain assignment surely writes; other writes leave the question
  // to the statements that follow.
  return a && written ? Access_Write : Access_None;
}

EAccess firstAccess(const node_list_shared_ptr<CStatement> &stmts, const CVariable *v) {
  for (auto &s : stmts)
    if (s)
      if (EAccess a = accessOf(s.get(), v))
        return a;
  return Access_None;
}

} // namespace KernelCode
