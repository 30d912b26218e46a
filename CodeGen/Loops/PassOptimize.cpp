#include "CodeGen/Loops/PassOptimize.h"

#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/Analysis/PassOptimize_DeadCode.h"
#include "CodeGen/Analysis/PassVariables.h"
#include "CodeGen/Analysis/Visitor_GlobalParam.h"
#include "CodeGen/Analysis/Visitor_OptimizeStatementList.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Loops/Visitor_FuseStmt.h"
#include "CodeGen/Loops/Visitor_InitCode.h"
#include "CodeGen/Loops/Visitor_InlineFunc.h"
#include "CodeGen/Loops/Visitor_Optimize_ForIterator.h"

#include <cstring>
#include <iostream>
#include <vector>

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

// The look for fusion marks of mode 0, which also finds the outermost for
// loops the iterator rewriting reaches: it changes nothing outside a for
// loop, so without fusion it walks those loops alone instead of the unit.
// It passes by what lies below a phi, a pi or a reference and, of an
// access, all but the subscripts; the marks are looked for everywhere.
class CVisitor_FuseMarksAndLoops : public CNodeVisitor {
public:
  bool Marked = false;
  std::vector<std::shared_ptr<CForStatement>> Loops;

  explicit CVisitor_FuseMarksAndLoops(CNode *root) {
    SkipBareFormats = true;
    visit(root, "");
  }
  void visit(CNode *node, const char *member) override {
    if (Marked)
      return;
    auto *s = node_kind_cast<CStatement>(node);
    if (s && !s->Annotations.empty() && s->getAnnotation(SpecialFunc_StmtFuse)) {
      Marked = true;
      return;
    }
    const bool savedReached = Reached, savedInAccess = InAccess;
    if (Reached && InAccess && std::strcmp(member, "Access") != 0)
      Reached = false;
    InAccess = false;
    CForStatement *f = nullptr;
    if (Reached && s) {
      f = dyn_cast<CForStatement>(s);
      if (f && InLoop == 0)
        Loops.push_back(std::static_pointer_cast<CForStatement>(f->shared_from_this()));
      Reached = !dyn_cast<CPhiStatement>(s) && !dyn_cast<CPiStatement>(s);
    } else if (Reached && node_kind_cast<CExpression>(node)) {
      Reached = !dyn_cast<CVariableRef>(node);
      InAccess = Reached && dyn_cast<CArrayAccessBase>(node);
    }
    InLoop += f ? 1 : 0;
    node->accept(this);
    InLoop -= f ? 1 : 0;
    Reached = savedReached;
    InAccess = savedInAccess;
  }

private:
  bool Reached = true;
  bool InAccess = false;
  int InLoop = 0;
};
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
  case 0: {
    CVisitor_FuseMarksAndLoops scan(tu.get());
    if (scan.Marked) {
      applyModVisitor(CVisitor_FuseStmt(tu), tu);
      applyModVisitor(CVisitor_Optimize_ForIterator(), tu);
      return;
    }
    // A loop keeps its place: the rewriting replaces nodes below it only.
    CVisitor_Optimize_ForIterator v;
    for (auto &loop : scan.Loops) {
      std::shared_ptr<CNode> slot = loop;
      v.visit(slot, "");
    }
    m_LeftTreeAlone = v.replaced() == 0;
    return;
  }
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
