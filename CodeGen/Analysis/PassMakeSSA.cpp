#include "CodeGen/Analysis/PassMakeSSA.h"

#include <iostream>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Calc.h"

using namespace MatrixAST;

namespace {

bool isInside(CNode *node, CNode *root) {
  for (auto p = node->Parent.lock(); p; p = p->Parent.lock())
    if (p.get() == root)
      return true;
  return node == root;
}

} // namespace

//---------------------------------------------------------------- CPassMakeSSA

CPassMakeSSA::CPassMakeSSA(CCompileContext &ctx, bool reportLines, bool piLoopEnd)
    : m_Context(ctx), m_ReportLines(reportLines), m_PiLoopEnd(piLoopEnd) {}

void CPassMakeSSA::startFunction(std::shared_ptr<CFunction> func) {
  {
    CMakeSSA ssa(std::cerr);
    ssa.processFunction(func);
  }
  RemoveOrphanPhi(func);
  if (m_PiLoopEnd)
    addPiLoopEnd(func);
  if (m_ReportLines) {
    CVisitor_Report report(m_Context.getReport());
    std::shared_ptr<CNode> n = func;
    report.visit(n, "");
  }
  func->changeRepresentation(CFunction::ERepresentation::CFG, CFunction::ERepresentation::SSA);
}

void CPassMakeSSA::addPiLoopEnd(std::shared_ptr<CFunction> func) {
  CVisitor_List<CVariableRef> refs(func.get(), Recursion_All);
  for (auto &d : refs.List) {
    if (!d->isDef())
      continue;
    auto loop = d->findParent<CLoopStatement>();
    if (!loop)
      continue;
    std::vector<CVariableRef *> outside;
    for (auto *u : d->SSAUse)
      if (!isInside(u, loop.get()))
        outside.push_back(u);
    if (outside.empty())
      continue;
    CPos pos = loop->Pos;
    if (pos.End.Col > 1)
      --pos.End.Col;
    pos.Begin = pos.End;
    auto var = d->getVar();
    auto op =
        make_node<CVariableRef>(pos, var, UseDef_Use, CVariableRef::Element_Auto, d->Format.ptr());
    auto def = make_node<CVariableRef>(pos, var, UseDef_Def);
    auto pi = make_node<CPiLoopEnd>(pos, op, loop);
    auto assign = make_node<CAssignExpression>(pos, def, pi);
    auto stmt = make_node<CPiStatement>(pos, assign);
    // After the loop generation new nodes get their formats at once.
    auto tu = func->getTU();
    if (tu && tu->LoopifyDone) {
      CVisitor_List<CExpression> exps(assign.get(), Recursion_ChildrenFirst);
      for (auto &e : exps.List)
        CalcFormat::CalcFormatInPlace(e, func);
    }
    for (auto *u : outside)
      u->setSSADef(def.get());
    op->setSSADef(d.get());
    CPassBuildCFG::Maintain_InsertStmtAfter(loop, stmt);
  }
}

void CPassMakeSSA::RemoveOrphanPhi(std::shared_ptr<CNode> node) {
  CVisitor_RemoveOrphanPHI v(std::cerr);
  v.visit(node, "");
}

bool CPassMakeSSA::isPseudoStmt(std::shared_ptr<CStatement> stmt) {
  return stmt && (std::dynamic_pointer_cast<CPhiStatement>(stmt) ||
                  std::dynamic_pointer_cast<CPiStatement>(stmt));
}

bool CPassMakeSSA::isPseudoExp(std::shared_ptr<CExpression> exp) {
  return exp && isPseudoStmt(exp->Statement.lock());
}

void CPassMakeSSA::CVisitor_RemoveOrphanPHI::visit(std::shared_ptr<CNode> &node, const char *) {
  auto *bb = dynamic_cast<CBasicBlock *>(node.get());
  if (!bb) {
    node->accept(this);
    return;
  }
  bb->Statements.remove_if([](auto &s) {
    auto *phi = dynamic_cast<CPhiStatement *>(s.get());
    return phi && (!phi->Exp || !phi->Exp->Def || phi->Exp->Def->SSAUse.empty());
  });
}

void CPassMakeSSA::CVisitor_Report::visit(std::shared_ptr<CNode> &, const char *) {
  // The report has no place for SSA links and pseudo lines yet.
}

//-------------------------------------------------------- CPassMakeSSA_PiNodes

CPassMakeSSA_PiNodes::CPassMakeSSA_PiNodes(CCompileContext &ctx) : m_Context(ctx) {}

void CPassMakeSSA_PiNodes::startFunction(std::shared_ptr<CFunction> func) { addPiRange(func); }

void CPassMakeSSA_PiNodes::addPiRange(std::shared_ptr<CFunction>) {
  // Facts from conditions and the barrier pragmas are not derived yet.
}

//----------------------------------------------------------- CVisitor_RemoveSSA

void CVisitor_RemoveSSA::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto *phi = dynamic_cast<CPhiStatement *>(node.get())) {
    if (phi->Exp) {
      phi->Exp->Def = nullptr;
      phi->Exp->Use.clear();
      phi->Exp->UseEdge.clear();
    }
    node = nullptr;
    return;
  }
  if (dynamic_cast<CPiStatement *>(node.get())) {
    node = nullptr;
    return;
  }
  if (auto *bb = dynamic_cast<CBasicBlock *>(node.get())) {
    bb->accept(this);
    bb->removeNull();
    return;
  }
  if (auto *fn = dynamic_cast<CFunction *>(node.get())) {
    fn->accept(this);
    fn->changeRepresentation(CFunction::ERepresentation::SSA, CFunction::ERepresentation::CFG);
    return;
  }
  if (auto *ref = dynamic_cast<CVariableRef *>(node.get())) {
    ref->setSSADef(nullptr);
    ref->SSAUse.clear();
  }
  node->accept(this);
}
