#include "CodeGen/Loops/PassOptimize.h"

#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/Analysis/PassOptimize_DeadCode.h"
#include "CodeGen/Analysis/PassVariables.h"
#include "CodeGen/Analysis/Visitor_GlobalParam.h"
#include "CodeGen/Analysis/Visitor_OptimizeStatementList.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Loops/Visitor_FuseStmt.h"
#include "CodeGen/Loops/Visitor_InitCode.h"
#include "CodeGen/Loops/Visitor_InlineFunc.h"
#include "CodeGen/Loops/Visitor_Optimize_ForIterator.h"

#include <iostream>

using namespace MatrixAST;

namespace {
template <class V> void applyModVisitor(V &&v, const std::shared_ptr<CTranslationUnit> &tu) {
  std::shared_ptr<CNode> root = tu;
  v.visit(root, "");
}

// Fusion, init code and inlining act on marked statements only, which most
// units lack: a walk that reads annotations and stops at the first mark is
// cheaper than the rewriting walk.
bool anyMarked(const std::shared_ptr<CTranslationUnit> &tu, ESpecialFuncType kind) {
  bool found = false;
  CVisitor_Callback<CStatement>(
      tu.get(),
      [&](CStatement *s) {
        found = !s->Annotations.empty() && s->getAnnotation(kind);
        return !found;
      },
      Recursion_All);
  return found;
}
} // namespace

void CPassOptimize::deadCodeOptimization(std::shared_ptr<CTranslationUnit> tu) {
  CPassOptimize_DeadCode_MarkSweep().start(tu);
}

size_t CPassOptimize::removeUnusedParameter(std::shared_ptr<CFunction> f) {
  return CPassOptimize_DeadCode_MarkSweep::removeUnusedParameter(f);
}

void CPassOptimize::start(std::shared_ptr<CTranslationUnit> tu) {
  const SOptions &o = m_Context.getOptions();
  switch (m_Mode) {
  case 0:
    if (anyMarked(tu, SpecialFunc_StmtFuse))
      applyModVisitor(CVisitor_FuseStmt(tu), tu);
    applyModVisitor(CVisitor_Optimize_ForIterator(), tu);
    return;
  case 1:
    CPassConstPropagation(std::cerr, o.DebugCP.get()).start(tu);
    applyModVisitor(CVisitor_OptimizeStatementList(), tu);
    if (o.OptimizeDCE.get())
      deadCodeOptimization(tu);
    if (anyMarked(tu, SpecialFunc_InitCode))
      applyModVisitor(CVisitor_InitCode(tu), tu);
    // The global parameters follow what each function now reads and
    // writes, hoisted results included.
    applyModVisitor(CVisitor_GlobalParam(), tu);
    return;
  case 2:
    if (anyMarked(tu, SpecialFunc_StmtInline))
      applyModVisitor(CVisitor_InlineFunc(tu), tu);
    CPassVariables::calcVariableReferences(tu);
    return;
  default:
    return;
  }
}
