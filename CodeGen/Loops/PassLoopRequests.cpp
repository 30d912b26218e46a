/*
 * Runs the three passes in a fixed order, but only after a search of the unit has met a request
 * for one of them; otherwise the unit stays untouched.
 */
#include "CodeGen/Loops/PassLoopRequests.h"

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Loops/PassLoopTrans.h"
#include "CodeGen/Loops/PassOpenCL.h"
#include "CodeGen/Loops/PassVarDimOrder.h"

using namespace MatrixAST;

namespace {

bool asks(const CStatement &s) {
  // An empty list answers at once and spares three lookups.
  if (s.Annotations.empty())
    return false;
  return s.getAnnotation(SpecialFunc_LoopUnroll) || s.getAnnotation(SpecialFunc_LoopFission) ||
         s.getAnnotation(SpecialFunc_OpenCL);
}

// Neither a statement nor a variable is a format: formats are left out.
class CVisitor_FindRequest : public CNodeVisitor {
public:
  bool Found = false;

  CVisitor_FindRequest() { SkipBareFormats = true; }

  // Found doubles as the stop flag: once it is set, each pending visit returns at once, and a node
  // that matched is not descended into.
  void visit(CNode *node, const char *) override {
    if (Found)
      return;
    if (auto *s = node_kind_cast<CStatement>(node)) {
      Found = asks(*s);
    } else if (node->NodeKind == NodeKind_Other) {
      if (auto *v = dyn_cast<CVariable>(node))
        Found = !v->Layout.DimOrder.empty();
    }
    if (!Found)
      node->accept(this);
  }
};

} // namespace

bool CPassLoopRequests::anyAsked(const std::shared_ptr<CTranslationUnit> &tu) {
  CVisitor_FindRequest v;
  v.visit(tu.get(), "");
  return v.Found;
}

void CPassLoopRequests::start(const std::shared_ptr<CTranslationUnit> &tu) {
  if (!anyAsked(tu))
    return;
  CPassLoopTrans(Ctx).start(tu);
  CPassVarDimOrder().start(tu);
  CPassOpenCL().start(tu);
}
