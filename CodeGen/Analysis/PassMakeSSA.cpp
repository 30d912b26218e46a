#include "CodeGen/Analysis/PassMakeSSA.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <set>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Report/Report.h"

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
  return stmt && (dyn_pointer_cast<CPhiStatement>(stmt) || dyn_pointer_cast<CPiStatement>(stmt));
}

bool CPassMakeSSA::isPseudoExp(std::shared_ptr<CExpression> exp) {
  return exp && isPseudoStmt(exp->Statement.lock());
}

void CPassMakeSSA::CVisitor_RemoveOrphanPHI::visit(std::shared_ptr<CNode> &node, const char *) {
  auto *bb = dyn_cast<CBasicBlock>(node.get());
  if (!bb) {
    node->accept(this);
    return;
  }
  bb->Statements.remove_if([](auto &s) {
    auto *phi = dyn_cast<CPhiStatement>(s.get());
    return phi && (!phi->Exp || !phi->Exp->Def || phi->Exp->Def->SSAUse.empty());
  });
}

void CPassMakeSSA::CVisitor_Report::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  if (m_Step == EStep::Start) {
    // All pseudo lines first: a use met before its phi (a loop body before
    // the loop's head) must still link to the phi's place on its line.
    m_Step = EStep::Lines;
    node->accept(this);
    m_Step = EStep::Links;
    node->accept(this);
    m_Step = EStep::Start;
    return;
  }
  if (auto *ref = dyn_cast<CVariableRef>(node.get())) {
    CVariableRef *def = ref->getSSADef();
    if (m_Step == EStep::Links && def)
      m_Report->AddPhiDependency(def, ref);
    return;
  }
  auto *stmt = dyn_cast<CStatement>(node.get());
  if (m_Step == EStep::Lines && stmt &&
      (dyn_cast<CPhiStatement>(stmt) || dyn_cast<CPiStatement>(stmt)))
    addSpecialLine(*stmt);
  node->accept(this);
}

CPassMakeSSA::SSpecialLinePlace
CPassMakeSSA::placeSpecialLine(const std::vector<std::shared_ptr<CStatement>> &seq, size_t p,
                               uint64_t blockLine) {
  auto isAnchor = [](const std::shared_ptr<CStatement> &s) {
    return s && !isPseudoStmt(s) && s->Pos.isComplete();
  };
  for (size_t j = p; j-- > 0;)
    if (isAnchor(seq[j]))
      return {seq[j]->Pos.End.Line, int32_t(p - j)};
  for (size_t j = p + 1; j < seq.size(); ++j)
    if (isAnchor(seq[j]))
      return {seq[j]->Pos.Begin.Line, -int32_t(j - p)};
  return {blockLine == 0 ? 1 : blockLine, int32_t(p + 1)};
}

void CPassMakeSSA::CVisitor_Report::addSpecialLine(CStatement &stmt) {
  auto function = stmt.findParent<CFunction>();
  auto block = dyn_pointer_cast<CBlockBase>(stmt.getParentNode());
  if (!function || !block)
    return;
  std::vector<std::shared_ptr<CStatement>> seq(block->Statements.begin(), block->Statements.end());
  if (auto bb = dyn_pointer_cast<CBasicBlock>(block)) {
    // A chain of blocks without branches reads as one run of statements.
    std::set<CBasicBlock *> seen{bb.get()};
    while (bb->CFGPrev.size() == 1) {
      auto edge = bb->CFGPrev.front().lock();
      auto prev = edge ? edge->From.lock() : nullptr;
      if (!prev || prev->CFGNext.size() != 1 || !seen.insert(prev.get()).second)
        break;
      seq.insert(seq.begin(), prev->Statements.begin(), prev->Statements.end());
      bb = prev;
    }
  }
  size_t p = 0;
  while (p < seq.size() && seq[p].get() != &stmt)
    ++p;
  QTV_ASSERT_NODE(p < seq.size(), &stmt);
  const SSpecialLinePlace place = placeSpecialLine(seq, p, block->Pos.Begin.Line);
  const int idx = m_Report->GetSpecialLineIdx(function, place.Line, place.Idx);
  const std::string file = stmt.Pos.isKnown() ? stmt.Pos.getFileName() : std::string();
  std::string indent = m_Report->GetInFileIntent(file, place.Line, -1, 0);
  if (dyn_cast<CCtrlFlowStatement>(block->getParentNode().get()))
    indent += "    | ";

  CMatrixParserTokenBuilder builder(place.Line, idx, indent);
  stmt.Pos.Begin = builder.getPoint();
  CVisitor_FormatSpecialLine format(builder);
  if (auto *phi = dyn_cast<CPhiStatement>(&stmt))
    format.visit(phi->Exp.get(), "Exp");
  else
    format.visit(static_cast<CPiStatement &>(stmt).Exp.get(), "Exp");
  stmt.Pos.End = builder.getPoint();
  m_Report->AddSpecialLine(
      function, file, place.Line, idx, builder.Text,
      std::vector<SMatrixParserToken>(builder.Tokens.begin(), builder.Tokens.end()));
}

void CPassMakeSSA::CVisitor_FormatSpecialLine::visitList(const std::vector<CNode *> &nodes) {
  m_Builder.addStr("(", TokenType_Operator);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i)
      m_Builder.addStr(", ", TokenType_Separator);
    visit(nodes[i], "");
  }
  m_Builder.addStr(")", TokenType_Operator);
}

void CPassMakeSSA::CVisitor_FormatSpecialLine::visit(CNode *node, const char *) {
  QTV_ASSERT(node);
  node->Pos.Begin = m_Builder.getPoint();
  if (auto *phi = dyn_cast<CPhiStatement>(node)) {
    visit(phi->Exp.get(), "Exp");
  } else if (auto *pi = dyn_cast<CPiStatement>(node)) {
    visit(pi->Exp.get(), "Exp");
  } else if (auto *pe = dyn_cast<CPhiExpression>(node)) {
    visit(pe->Def.get(), "Def");
    m_Builder.addStr(" = ", TokenType_Operator);
    m_Builder.addStr("phi", TokenType_Function);
    std::vector<CNode *> uses;
    for (auto &u : pe->Use)
      uses.push_back(u.get());
    visitList(uses);
  } else if (auto *pp = dyn_cast<CPiPhi>(node)) {
    m_Builder.addStr("piphi", TokenType_Function);
    std::vector<CNode *> uses;
    for (auto &u : pp->Use)
      uses.push_back(u.get());
    visitList(uses);
  } else if (auto *as = dyn_cast<CAssignExpression>(node)) {
    visit(as->Left.get(), "Left");
    m_Builder.addStr(" = ", TokenType_Operator);
    visit(as->Right.get(), "Right");
  } else if (auto *pix = dyn_cast<CPiExpression>(node)) {
    std::string name = pix->getClassName();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    m_Builder.addStr(name, TokenType_Function);
    m_Builder.addStr("(", TokenType_Operator);
    visit(pix->Exp.get(), "Exp");
    if (auto *se = dyn_cast<CPiSubElement>(pix)) {
      m_Builder.addStr(", ", TokenType_Separator);
      m_Builder.addStr(se->getElement(), TokenType_Identifier);
    }
    m_Builder.addStr(")", TokenType_Operator);
  } else if (auto *ref = dyn_cast<CVariableRef>(node)) {
    auto var = ref->getVar();
    QTV_ASSERT_NODE(var, node);
    m_Builder.addStr(var->getDisplayBase(), TokenType_Variable);
  } else {
    QTV_ASSERT_NODE(false, node);
  }
  node->Pos.End = m_Builder.getPoint();
}

//-------------------------------------------------------- CPassMakeSSA_PiNodes

CPassMakeSSA_PiNodes::CPassMakeSSA_PiNodes(CCompileContext &ctx) : m_Context(ctx) {}

void CPassMakeSSA_PiNodes::startFunction(std::shared_ptr<CFunction> func) { addPiRange(func); }

void CPassMakeSSA_PiNodes::addPiRange(std::shared_ptr<CFunction>) {
  // Facts from conditions and the barrier pragmas are not derived yet.
}

//----------------------------------------------------------- CVisitor_RemoveSSA

void CVisitor_RemoveSSA::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto *phi = dyn_cast<CPhiStatement>(node.get())) {
    if (phi->Exp) {
      phi->Exp->Def = nullptr;
      phi->Exp->Use.clear();
      phi->Exp->UseEdge.clear();
    }
    node = nullptr;
    return;
  }
  if (dyn_cast<CPiStatement>(node.get())) {
    node = nullptr;
    return;
  }
  if (auto *bb = dyn_cast<CBasicBlock>(node.get())) {
    bb->accept(this);
    bb->removeNull();
    return;
  }
  if (auto *fn = dyn_cast<CFunction>(node.get())) {
    fn->accept(this);
    fn->changeRepresentation(CFunction::ERepresentation::SSA, CFunction::ERepresentation::CFG);
    return;
  }
  if (auto *ref = dyn_cast<CVariableRef>(node.get())) {
    ref->setSSADef(nullptr);
    ref->SSAUse.clear();
  }
  node->accept(this);
}
