#include "CodeGen/COutput/Visitor_CacheProfile.h"

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

namespace {

std::shared_ptr<CFuncCallLibrary> profileCall(const CPos &pos, const char *name) {
  return make_node<CFuncCallLibrary>(pos, name, CMatrixFuncContainer::BuildIncludeFile("Profile"),
                                     SideEffects_Yes);
}

std::shared_ptr<CStatement> callStatement(std::shared_ptr<CFuncCallLibrary> call) {
  return make_node<CExpressionStatement>(CPos(), call, false);
}

} // namespace

void CVisitor_CacheProfile::addInitAndFinish(CBlock &body) {
  auto init = profileCall(CPos(), "ZQV_Profile_CacheInit");
  for (int v : {16384, 4, 64, NumSites})
    init->addParamIn(make_cconst_int(CPos(), v));
  auto initStmt = callStatement(init);
  initStmt->ProfileKind = 1;
  body.InsertStmts(Begin, 1, initStmt);
  auto finish = profileCall(CPos(), "ZQV_Profile_CacheFinish");
  finish->addParamIn(make_node<CString>(CPos(), "cacheprofile.jsonp", true));
  body.InsertStmts(End, 1, callStatement(finish));
}

std::shared_ptr<CFuncCallLibrary>
CVisitor_CacheProfile::addProfileCall(std::shared_ptr<CExpression> access,
                                      const std::string &name) {
  auto call = profileCall(access->Pos, name.c_str());
  std::shared_ptr<CFormat> element = clone(access->Format.ptr());
  element->Size.setType(CSize::SizeType_Scalar);
  element->Size.Exp = std::shared_ptr<CExpression>();
  element->Size.Dim.clear();
  element->Size.Intervals.clear();
  call->addParamIn(access);
  call->addParamIn(make_node<CCType>(element));
  call->addParamIn(make_cconst_int(CPos(), NumSites++));
  // The wrapper stands for the element: its value, of the element's type.
  CSize scalar;
  scalar.setType(CSize::SizeType_Scalar);
  call->addParamOut(access->getDT(), scalar, ParamFormat_Return);
  return call;
}

bool CVisitor_CacheProfile::visitChainIndices(CStructAccess &field, bool &write) {
  bool indexed = false;
  auto visitIndices = [&](CExpression *e) {
    auto *access = dyn_cast<CArrayAccessBase>(e);
    if (!access)
      return;
    indexed = true;
    write = write || dyn_cast<CArrayAccessLValue>(e);
    for (auto &index : access->Access)
      if (index)
        visit_any(index, "Access");
  };
  if (auto *inner = field.StructVar ? dyn_cast<CStructAccess>(field.StructVar.get()) : nullptr)
    indexed = visitChainIndices(*inner, write);
  else if (field.StructVar)
    visitIndices(field.StructVar.get());
  if (field.Exp)
    visitIndices(field.Exp.get());
  return indexed;
}

void CVisitor_CacheProfile::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto *s = dyn_cast<CStatement>(node.get()); s && s->ProfileKind == 1)
    return;
  if (auto tu = std::dynamic_pointer_cast<CTranslationUnit>(node)) {
    // The simulator is set up once every site of the unit is numbered, in
    // whatever order the functions come.
    tu->accept(this);
    if (auto main = tu->InstFunc->getDefault(); main && main->Body)
      addInitAndFinish(*main->Body);
    return;
  }
  // A structure access with an index in its chain (s[i].f, s.f[i]) reads
  // or writes one element: the whole access is wrapped, its parts stay as
  // the structure chain needs them.
  if (auto field = std::dynamic_pointer_cast<CStructAccess>(node)) {
    bool write = field->IsLValue;
    if (!visitChainIndices(*field, write))
      return;
    node = addProfileCall(field, write ? "ZQV_PROF_MEMWRITE" : "ZQV_PROF_MEMREAD");
    return;
  }
  const bool read = dyn_cast<CArrayAccess>(node.get());
  const bool write = !read && dyn_cast<CArrayAccessLValue>(node.get());
  if (!read && !write) {
    node->accept(this);
    return;
  }
  // Accesses inside the indices are wrapped first; the array itself is no
  // element access.
  auto *access = static_cast<CArrayAccessBase *>(node.get());
  for (auto &index : access->Access)
    if (index)
      visit_any(index, "Access");
  node = addProfileCall(std::static_pointer_cast<CExpression>(node),
                        read ? "ZQV_PROF_MEMREAD" : "ZQV_PROF_MEMWRITE");
}
