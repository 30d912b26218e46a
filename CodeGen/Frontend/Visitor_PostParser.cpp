#include "CodeGen/Frontend/Visitor_PostParser.h"

#include <set>

#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Driver/Assert.h"
#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/ErrorInfo.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/Frontend/StatementActions.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

// ---- function declarations ----

void CVisitor_PostParser_FunctionDeclare::visit(CNode *node, const char *) {
  auto *blk = dynamic_cast<CBlockBase *>(node);
  if (!blk) {
    node->accept(this);
    return;
  }
  std::vector<std::shared_ptr<CStatement>> kept;
  bool removed = false;
  for (auto &slot : blk->Statements) {
    std::shared_ptr<CStatement> s = slot.ptr();
    if (auto fs = std::dynamic_pointer_cast<CFunctionStatement>(s)) {
      declare(*fs);
      removed = true;
      continue;
    }
    visit(s.get(), "");
    kept.push_back(s);
  }
  if (!removed)
    return;
  blk->Statements.clear();
  for (auto &s : kept)
    blk->Statements.push_back(s);
}

namespace {
// The ranges of lines that remain when lines a..b are cut out.
void cutLines(std::vector<CPos> &ranges, uint64_t a, uint64_t b) {
  std::vector<CPos> out;
  for (const CPos &s : ranges) {
    const uint64_t first = s.Begin.Line, last = s.End.Line;
    if (last < a || first > b) {
      out.push_back(s);
      continue;
    }
    if (first >= a && last <= b)
      continue;
    if (first < a) {
      CPos head = s;
      head.End.Line = a - 1;
      out.push_back(head);
    }
    if (last > b) {
      CPos tail = s;
      tail.Begin.Line = b + 1;
      out.push_back(tail);
    }
  }
  ranges.swap(out);
}

void addParams(CFunction &f, const std::string &funcName,
               node_vector_shared_ptr<CExpressionIdentifier> &params, EInOut io) {
  std::set<std::string> seen;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string &name = params[i]->Name;
    if (name != "~" && !seen.insert(name).second)
      MatrixFunc::RaiseError_ParamInvalid(params[i]->Pos, funcName, i + 1);
    f.addParam(params[i]->Pos, name, io);
  }
}
} // namespace

void CVisitor_PostParser_FunctionDeclare::declare(CFunctionStatement &fs) {
  std::shared_ptr<CFunction> f = fs.Function.ptr();
  if (!fs.InParams.empty() && fs.InParams.back()->Name == "varargin") {
    f->VarArgIn = true;
    f->VarArgInPos = fs.InParams.back()->Pos;
    fs.InParams.erase(fs.InParams.end() - 1);
  }
  if (!fs.OutParams.empty() && fs.OutParams.back()->Name == "varargout") {
    f->VarArgOut = true;
    f->VarArgOutPos = fs.OutParams.back()->Pos;
    fs.OutParams.erase(fs.OutParams.end() - 1);
  }
  addParams(*f, fs.Name, fs.InParams, InOut_In);
  addParams(*f, fs.Name, fs.OutParams, InOut_Out);
  // Appended as it stands: a second function of the name is the registry's
  // error, not the container's.
  m_Container->Function.push_back(f);
  f->DeclPos.push_back(f->Pos);
  cutLines(m_Default->DeclPos, f->Pos.Begin.Line, f->Pos.End.Line);
}

// ---- includes ----

void CVisitor_PostParser_Include::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  if (auto st = std::dynamic_pointer_cast<CExpressionStatement>(node)) {
    if (processRunStmt(st->Exp.ptr()))
      node = make_node<CEmptyStatement>(st->Pos);
    return;
  }
  node->accept(this);
}

bool CVisitor_PostParser_Include::processRunStmt(const std::shared_ptr<CExpression> &) {
  // "run", "exec" and "addpath" come with the include handling.
  return false;
}

std::string CVisitor_PostParser_Include::GetParamStr(const CExpression &call, size_t index) {
  auto *a = dynamic_cast<const CArrayFuncExpression *>(&call);
  const CExpressionString *s = nullptr;
  if (a && index < a->Parameter.size())
    s = dynamic_cast<const CExpressionString *>(a->Parameter[index].get());
  if (!s) {
    auto *id = a ? dynamic_cast<const CExpressionIdentifier *>(a->Exp.get()) : nullptr;
    MatrixFunc::RaiseError_ParamStr(call.Pos, id ? id->Name : std::string(), index + 1);
  }
  return s->Text;
}

// ---- post-parser conversion ----

std::shared_ptr<CVariableRef>
CPassParser::CVisitor_PostParser::makeVarRef(const CPos &pos, const std::string &name) {
  auto var = m_Ctx.CurrentFunction->Body->Variables->insert(pos, name);
  return make_node<CVariableRef>(pos, var, UseDef_Pseudo, CVariableRef::Element_Data);
}

void CPassParser::CVisitor_PostParser::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  const SContext saved = m_Ctx;
  switch (m_Ctx.State) {
  case Statement:
    visitStatement(node);
    break;
  case LValue:
    visitLValue(node);
    break;
  case RValue:
    visitRValue(node);
    break;
  case NameList:
    if (auto id = std::dynamic_pointer_cast<CExpressionIdentifier>(node)) {
      node = makeVarRef(id->Pos, id->Name);
      break;
    }
    QTV_ASSERT_NODE(!"Name list entry", node.get());
    break;
  default:
    QTV_ASSERT(!"Invalid state");
  }
  m_Ctx = saved;
}

void CPassParser::CVisitor_PostParser::visitStatement(std::shared_ptr<CNode> &node) {
  if (std::dynamic_pointer_cast<CLoopStatement>(node))
    m_Ctx.LoopStmt = std::static_pointer_cast<CStatement>(node);
  if (auto ctrl = std::dynamic_pointer_cast<CParsedCtrlStatement>(node)) {
    switch (ctrl->Kind) {
    case CParsedCtrlStatement::Kind_Break:
    case CParsedCtrlStatement::Kind_Continue:
      if (!m_Ctx.LoopStmt)
        QTVError::Error.Raise(ctrl->Pos, ErrorInfo_BreakContinueOutsideLoop);
      return;
    case CParsedCtrlStatement::Kind_Return:
      return;
    case CParsedCtrlStatement::Kind_For:
      m_Ctx.LoopStmt = ctrl;
      m_Ctx.State = LValue;
      visitSlot(ctrl->Exps[0]);
      m_Ctx.State = RValue;
      visitSlot(ctrl->Exps[1]);
      break;
    case CParsedCtrlStatement::Kind_While:
      m_Ctx.LoopStmt = ctrl;
      [[fallthrough]];
    case CParsedCtrlStatement::Kind_If:
      m_Ctx.State = RValue;
      for (auto &e : ctrl->Exps)
        visitSlot(e);
      break;
    }
    m_Ctx.State = Statement;
    for (auto &b : ctrl->Blocks)
      visitSlot(b);
    return;
  }
  if (auto a = std::dynamic_pointer_cast<CAssignExpression>(node)) {
    m_Ctx.State = LValue;
    visitSlot(a->Left);
    m_Ctx.State = RValue;
    visitSlot(a->Right);
    return;
  }
  if (auto st = std::dynamic_pointer_cast<CExpressionStatement>(node)) {
    m_Ctx.State = RValue;
    visitSlot(st->Exp);
    return;
  }
  if (auto st = std::dynamic_pointer_cast<CAssignStatement>(node)) {
    visitSlot(st->Exp);
    return;
  }
  if (std::dynamic_pointer_cast<CParameterStatement>(node))
    return;
  if (auto f = std::dynamic_pointer_cast<CFunction>(node)) {
    m_Ctx.CurrentFunction = f;
    visitSlot(f->Body);
    return;
  }
  if (auto g = std::dynamic_pointer_cast<CGlobalStatement>(node)) {
    m_Ctx.State = NameList;
    for (auto &e : g->VarList)
      visitSlot(e);
    return;
  }
  if (auto c = std::dynamic_pointer_cast<CClearStatement>(node)) {
    m_Ctx.State = NameList;
    for (auto &e : c->VarList)
      visitSlot(e);
    return;
  }
  if (auto w = std::dynamic_pointer_cast<CSwitchStatement>(node)) {
    // The cases' blocks belong to the loop around the switch. The chain of
    // if branches comes with the comparison operator.
    for (auto &b : w->CaseStmts)
      visitSlot(b);
    if (w->Otherwise) {
      std::shared_ptr<CNode> o = w->Otherwise;
      visit(o, "");
    }
    m_Ctx.State = RValue;
    visitSlot(w->SwitchExp);
    for (auto &e : w->CaseExps)
      visitSlot(e);
    // A chain of if branches, each comparing its own copy of the value.
    auto chain = make_ifstatement(w->Pos);
    for (size_t i = 0; i < w->CaseExps.size(); ++i) {
      std::shared_ptr<CExpression> caseExp = w->CaseExps[i].ptr();
      const CPos pos = caseExp->Pos;
      std::shared_ptr<CExpression> cond;
      auto cell = std::dynamic_pointer_cast<CExpressionVector>(caseExp);
      if (cell && cell->EType == CExpressionVector::Type_Cell) {
        // A cell of values matches when any of them does.
        for (auto &row : cell->ExpVec) {
          auto r = std::dynamic_pointer_cast<CExpressionVector>(row.ptr());
          std::vector<std::shared_ptr<CExpression>> values;
          if (r)
            for (auto &v : r->ExpVec)
              values.push_back(v.ptr());
          else
            values.push_back(row.ptr());
          for (auto &v : values) {
            auto eq = make_caseequal(v->Pos, clone(w->SwitchExp.ptr()), v);
            cond = cond ? make_caseor(pos, cond, eq) : eq;
          }
        }
      }
      if (!cond)
        cond = make_caseequal(pos, clone(w->SwitchExp.ptr()), caseExp);
      addIf(*chain, pos, cond, w->CaseStmts[i].ptr());
    }
    if (w->Otherwise)
      addElse(*chain, w->Otherwise->Pos, w->Otherwise);
    node = chain;
    return;
  }
  QTV_ASSERT_NODE(!std::dynamic_pointer_cast<CExpression>(node), node.get());
  node->accept(this);
}

void CPassParser::CVisitor_PostParser::visitLValue(std::shared_ptr<CNode> &node) {
  if (auto id = std::dynamic_pointer_cast<CExpressionIdentifier>(node)) {
    id->IsLValue = true;
    return;
  }
  if (auto m = std::dynamic_pointer_cast<CMultiResult>(node)) {
    std::set<std::string> seen;
    for (auto &r : m->Results)
      if (auto id = std::dynamic_pointer_cast<CExpressionIdentifier>(r.ptr()))
        if (!seen.insert(id->Name).second)
          QTVError::Error.Raise(id->Pos, ErrorInfo_SameResult);
    for (auto &r : m->Results)
      visitSlot(r);
    return;
  }
  if (auto a = std::dynamic_pointer_cast<CArrayFuncExpression>(node)) {
    a->IsLValue = true;
    visitSlot(a->Exp);
    m_Ctx.State = RValue;
    for (auto &p : a->Parameter)
      visitSlot(p);
    return;
  }
  if (auto s = std::dynamic_pointer_cast<CStructAccess>(node)) {
    // The access's own target mark comes with its final class.
    visitSlot(s->StructVar);
    visitSlot(s->Exp);
    return;
  }
  if (std::dynamic_pointer_cast<CEmptyLValue>(node))
    return;
  QTVError::Error.Raise(node->Pos, ErrorInfo_InvalidLValue);
}

void CPassParser::CVisitor_PostParser::visitRValue(std::shared_ptr<CNode> &node) {
  // Operators, constants and the other final nodes only pass the visit on.
  if (!isParseNode(node.get())) {
    node->accept(this);
    return;
  }
  if (auto id = std::dynamic_pointer_cast<CExpressionIdentifier>(node)) {
    id->IsLValue = false;
    return;
  }
  if (auto a = std::dynamic_pointer_cast<CArrayFuncExpression>(node)) {
    a->IsLValue = false;
    node->accept(this);
    return;
  }
  if (auto r = std::dynamic_pointer_cast<CRangeExpression>(node)) {
    // a:b:c is built as the range of a:b and c.
    auto first = std::dynamic_pointer_cast<CRangeExpression>(r->First.ptr());
    if (first && !std::dynamic_pointer_cast<CRangeExpression>(first->First.ptr()))
      node =
          make_node<CColonVector>(r->Pos, first->First.ptr(), r->Second.ptr(), first->Second.ptr());
    node->accept(this);
    if (auto still = std::dynamic_pointer_cast<CRangeExpression>(node)) {
      node = make_node<CColonVector>(still->Pos, still->First.ptr(), still->Second.ptr());
      node->accept(this);
    }
    return;
  }
  if (auto v = std::dynamic_pointer_cast<CExpressionVector>(node)) {
    if (v->EType == CExpressionVector::Type_Cell) {
      // Every row of a brace list has as many entries as the first.
      size_t width = 0;
      bool firstRow = true;
      for (auto &row : v->ExpVec) {
        auto r = std::dynamic_pointer_cast<CExpressionVector>(row.ptr());
        const size_t n = r ? r->ExpVec.size() : 1;
        if (firstRow)
          width = n;
        else if (n != width)
          QTVError::Error.Raise(row->Pos, CalcFormat::ErrorInfo_DimInconsistent);
        firstRow = false;
      }
    }
    // The lists become concatenations and cell data with the operator
    // factories; until then their entries are converted in place.
    node->accept(this);
    return;
  }
  node->accept(this);
}

void CVisitor_ConnectFunction::visit(std::shared_ptr<MatrixAST::CNode> &node, const char *) {
  if (!node)
    return;
  if (auto call = std::dynamic_pointer_cast<MatrixAST::CFuncCallUser>(node)) {
    call->loadFunc(m_Context, m_Function, CPassParser::GetNumOutParam(*call));
    // A script stands for the statement that calls it; inlining it comes with
    // the script rewrite.
    QTV_ASSERT_NODE(!call->getFunction()->ScriptFlag && "script inlining", call.get());
  }
  node->accept(this);
}
