#include "CodeGen/Frontend/Visitor_PostParser.h"

#include <set>

#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/PassGlobal.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/Frontend/StatementActions.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpPermute.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"

using namespace MatrixAST;

namespace {
// The characters a string literal stands for. The scanner keeps a doubled
// quote as two (it only continues the literal there); the program means one.
// Scilab doubles either kind of quote inside either kind of literal, MATLAB
// only the single quote.
std::string literalText(const std::string &text, bool scilab) {
  if (text.find('\'') == std::string::npos && (!scilab || text.find('"') == std::string::npos))
    return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    const bool quote = text[i] == '\'' || (scilab && text[i] == '"');
    if (quote && i + 1 < text.size() && text[i + 1] == text[i])
      ++i;
  }
  return out;
}
// Whether a walk that looks for statements can pass the node by: an
// expression of a parsed file holds no statement (lambdas and handle calls,
// the expressions that do, are made by later phases). Passing expressions
// by spares the walk most of the tree.
bool holdsNoStatement(const CNode *node) {
  return dyn_cast<CExpression>(node) && !dyn_cast<CLambdaExpr>(node) &&
         !dyn_cast<CFuncCallHandle>(node);
}

// The same for a statement without statements of its own (an assignment, an
// expression, a condition): it holds only expressions of the parsed file.
// Passing it by spares the walk the first touch of its expression.
bool holdsNoNestedStatement(const CNode *node) {
  return holdsNoStatement(node) || dyn_cast<CTermStatement>(node);
}
} // namespace

// ---- function declarations ----

void CVisitor_PostParser_FunctionDeclare::visit(CNode *node, const char *) {
  auto *blk = dyn_cast<CBlockBase>(node);
  if (!blk) {
    if (!holdsNoNestedStatement(node))
      node->accept(this);
    return;
  }
  // Most blocks hold no definition: they keep their list as it is. The
  // statements up to the first definition are visited on the way to it, so
  // that a block without one is gone through once.
  auto &list = blk->Statements;
  auto first = list.begin();
  for (; first != list.end(); ++first) {
    if (dyn_cast<CFunctionStatement>(first->get()))
      break;
    visit(first->get(), "");
  }
  if (first == list.end())
    return;
  std::vector<std::shared_ptr<CStatement>> kept;
  for (auto it = list.begin(); it != first; ++it)
    kept.push_back(it->ptr());
  for (auto it = first; it != list.end(); ++it) {
    std::shared_ptr<CStatement> s = it->ptr();
    if (auto fs = dyn_pointer_cast<CFunctionStatement>(s)) {
      declare(*fs);
      continue;
    }
    visit(s.get(), "");
    kept.push_back(s);
  }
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
  if (m_Enclosing)
    cutLines(m_Enclosing->DeclPos, f->Pos.Begin.Line, f->Pos.End.Line);
  // A definition inside this one's body becomes a function of the file too,
  // so that no definition stays in a body.
  auto saved = m_Enclosing;
  m_Enclosing = f;
  visit(f->Body.get(), "");
  m_Enclosing = saved;
}

// ---- includes ----

void CVisitor_PostParser_Include::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  if (auto st = dyn_pointer_cast<CExpressionStatement>(node)) {
    m_Named.clear();
    if (!processRunStmt(st->Exp.ptr()))
      return;
    node = make_node<CEmptyStatement>(st->Pos);
    if (!m_Named.empty())
      RunStmts[m_Named].push_back(std::static_pointer_cast<CStatement>(node));
    return;
  }
  if (!holdsNoNestedStatement(node.get()))
    node->accept(this);
}

bool CVisitor_PostParser_Include::processRunStmt(const std::shared_ptr<CExpression> &exp) {
  auto call = dyn_pointer_cast<CArrayFuncExpression>(exp);
  if (!call)
    return false;
  auto *id = dyn_cast<const CExpressionIdentifier>(call->Exp.get());
  if (!id)
    return false;
  auto owner = exp->findParent<CFunction>();
  if (!owner)
    return false;
  const ELanguage lang = owner->Language;
  const std::string &name = id->Name;
  const size_t count = call->Parameter.size();
  if (lang == Language_Matlab && name == "run") {
    if (count != 1)
      MatrixFunc::RaiseError_InvalidParamCount(call->Pos, name, count);
  } else if (lang == Language_Scilab && name == "exec") {
    if (count == 2) {
      auto mode = get_constant(call->Parameter[1].ptr());
      if (!mode || mode->getDouble() != 0.0)
        MatrixFunc::RaiseError_ParamInvalid(call->Pos, name, 2);
    } else if (count != 1) {
      MatrixFunc::RaiseError_InvalidParamCount(call->Pos, name, count);
    }
  } else if (lang == Language_Matlab && name == "addpath") {
    auto &registry = *m_Pass.getContext().getFuncContainer();
    for (size_t i = 0; i < count; ++i) {
      const std::string text = GetParamStr(*call, i);
      registry.LoadFuncDirectory(owner->getFileName().replaceFilenameCopy(text), true);
    }
    return true;
  } else {
    return false;
  }
  // A name given again keeps its place and takes the later statement's
  // function.
  m_Named = GetParamStr(*call, 0);
  RunList[m_Named] = owner;
  return true;
}

std::string CVisitor_PostParser_Include::GetParamStr(const CExpression &call, size_t index) {
  auto *a = dyn_cast<const CArrayFuncExpression>(&call);
  const CExpressionString *s = nullptr;
  if (a && index < a->Parameter.size())
    s = dyn_cast<const CExpressionString>(a->Parameter[index].get());
  if (!s) {
    auto *id = a ? dyn_cast<const CExpressionIdentifier>(a->Exp.get()) : nullptr;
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
  if (!node || holdsNoParsedName(node.get()))
    return;
  if (m_Ctx.State == RValue && isRealLiteral(node.get()))
    return;
  const bool inBody = m_InBody;
  m_InBody = m_Collect && node.get() == m_Body;
  // Only a loop or a function sets the shared parts of the context; below
  // any other node the state alone needs restoring, without shared copies.
  if (!dyn_cast<CLoopStatement>(node.get()) && !dyn_cast<CFunction>(node.get())) {
    const EState state = m_Ctx.State;
    dispatch(node);
    m_Ctx.State = state;
  } else {
    const SContext saved = m_Ctx;
    dispatch(node);
    m_Ctx = saved;
  }
  m_InBody = inBody;
  if (inBody && node && node_kind_cast<CStatement>(node.get()))
    m_Collect->visit(node.get(), "");
}

void CPassParser::CVisitor_PostParser::dispatch(std::shared_ptr<CNode> &node) {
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
    if (auto id = dyn_pointer_cast<CExpressionIdentifier>(node)) {
      node = makeVarRef(id->Pos, id->Name);
      break;
    }
    QTV_ASSERT_NODE(!"Name list entry", node.get());
    break;
  default:
    QTV_ASSERT(!"Invalid state");
  }
}

void CPassParser::CVisitor_PostParser::visitStatement(std::shared_ptr<CNode> &node) {
  if (auto *loop = dyn_cast<CLoopStatement>(node.get()))
    m_Ctx.LoopStmt = std::shared_ptr<CLoopStatement>(node, loop);
  if (auto a = dyn_pointer_cast<CAssignExpression>(node)) {
    m_Ctx.State = LValue;
    visitSlot(a->Left);
    m_Ctx.State = RValue;
    visitSlot(a->Right);
    return;
  }
  if (auto c = dyn_pointer_cast<CCondStatement>(node)) {
    m_Ctx.State = RValue;
    visitSlot(c->Cond);
    return;
  }
  if (auto st = dyn_pointer_cast<CExpressionStatement>(node)) {
    m_Ctx.State = RValue;
    visitSlot(st->Exp);
    return;
  }
  if (auto st = dyn_pointer_cast<CAssignStatement>(node)) {
    visitSlot(st->Exp);
    return;
  }
  if (dyn_pointer_cast<CParameterStatement>(node))
    return;
  if (auto f = dyn_pointer_cast<CFunction>(node)) {
    m_Ctx.CurrentFunction = f;
    visitSlot(f->Body);
    return;
  }
  if (auto g = dyn_pointer_cast<CGlobalStatement>(node)) {
    m_Ctx.State = NameList;
    for (auto &e : g->VarList)
      visitSlot(e);
    return;
  }
  if (auto c = dyn_pointer_cast<CClearStatement>(node)) {
    m_Ctx.State = NameList;
    for (auto &e : c->VarList)
      visitSlot(e);
    return;
  }
  if (auto b = dyn_pointer_cast<CBreakStatement>(node)) {
    if (!m_Ctx.LoopStmt)
      QTVError::Error.Raise(b->Pos, ErrorInfo_BreakContinueOutsideLoop);
    b->setLoopStmt(m_Ctx.LoopStmt);
    return;
  }
  if (auto c = dyn_pointer_cast<CContinueStatement>(node)) {
    if (!m_Ctx.LoopStmt)
      QTVError::Error.Raise(c->Pos, ErrorInfo_BreakContinueOutsideLoop);
    c->setLoopStmt(m_Ctx.LoopStmt);
    return;
  }
  if (auto w = dyn_pointer_cast<CSwitchStatement>(node)) {
    node = convertSwitch(*w);
    return;
  }
  QTV_ASSERT_NODE(!dyn_pointer_cast<CExpression>(node), node.get());
  if (!visitBlockAhead(*this, node.get()))
    node->accept(this);
}

namespace {
// The value may call a function: a name that the registry knows, or a call
// already built. Name resolution comes later, so a name the function also
// assigns counts as well.
bool mayCall(const CNode *e, const CFunction &f, const CMatrixFuncContainer &registry) {
  struct CWalk : CNodeVisitor {
    const CFunction &F;
    const CMatrixFuncContainer &Registry;
    bool Found = false;
    CWalk(const CFunction &f, const CMatrixFuncContainer &r) : F(f), Registry(r) {}
    void visit(CNode *node, const char *) override {
      if (Found || !node)
        return;
      const std::string *name = nullptr;
      if (auto *id = dyn_cast<CExpressionIdentifier>(node))
        name = &id->Name;
      else if (auto *a = dyn_cast<CArrayFuncExpression>(node))
        if (auto *callee = dyn_cast<CExpressionIdentifier>(a->Exp.get()))
          name = &callee->Name;
      if (dyn_cast<CFuncCall>(node) ||
          (name && Registry.ExistFunc(F.Language, *name, F.getFileName()))) {
        Found = true;
        return;
      }
      node->accept(this);
    }
  } walk(f, registry);
  walk.visit(const_cast<CNode *>(e), "");
  return walk.Found;
}

// Every name the function's text mentions, so that a new local gets a name
// that name resolution cannot mistake for one of them.
void collectNames(CNode *root, std::set<std::string> &names) {
  struct CWalk : CNodeVisitor {
    std::set<std::string> &Names;
    explicit CWalk(std::set<std::string> &n) : Names(n) {}
    void visit(CNode *node, const char *) override {
      if (!node)
        return;
      if (auto *id = dyn_cast<CExpressionIdentifier>(node))
        Names.insert(id->Name);
      else if (auto *r = dyn_cast<CVariableRef>(node))
        if (auto v = r->getVar())
          Names.insert(v->Name);
      if (auto *fs = dyn_cast<CFunctionStatement>(node)) {
        for (auto &p : fs->InParams)
          Names.insert(p->Name);
        for (auto &p : fs->OutParams)
          Names.insert(p->Name);
      }
      node->accept(this);
    }
  } walk(names);
  walk.visit(root, "");
}
} // namespace

std::shared_ptr<CStatement> CPassParser::CVisitor_PostParser::convertSwitch(CSwitchStatement &w) {
  // The cases' blocks belong to the loop around the switch.
  for (auto &b : w.CaseStmts)
    visitSlot(b);
  if (w.Otherwise) {
    std::shared_ptr<CNode> o = w.Otherwise;
    visit(o, "");
    w.Otherwise = std::static_pointer_cast<CBlock>(o);
  }
  m_Ctx.State = RValue;
  visitSlot(w.SwitchExp);
  for (auto &e : w.CaseExps)
    visitSlot(e);
  m_Ctx.State = Statement;

  // A value that may call a function is computed once, into a new local,
  // so that each case does not repeat the call and its effects.
  std::shared_ptr<CExpression> value = w.SwitchExp.ptr();
  std::shared_ptr<CStatement> init;
  if (mayCall(value.get(), *m_Ctx.CurrentFunction, m_Registry)) {
    const CPos pos = value->Pos;
    std::set<std::string> names;
    collectNames(m_Ctx.CurrentFunction.get(), names);
    std::string name;
    do
      name = "switchvalue" + std::to_string(++m_SwitchValues);
    while (names.count(name) || m_Ctx.CurrentFunction->Body->Variables->find(name));
    auto var = m_Ctx.CurrentFunction->Body->Variables->insert(pos, name);
    var->NoWarnUnused = true;
    auto def = make_node<CVariableRef>(pos, var, UseDef_Def, CVariableRef::Element_Data);
    init = make_assignstatement(pos, def, value, false);
    value = make_node<CVariableRef>(pos, var, UseDef_Use, CVariableRef::Element_Data);
  }

  // A chain of if branches, each comparing its own copy of the value.
  auto chain = make_ifstatement(w.Pos);
  for (size_t i = 0; i < w.CaseExps.size(); ++i) {
    std::shared_ptr<CExpression> caseExp = w.CaseExps[i].ptr();
    const CPos pos = caseExp->Pos;
    std::shared_ptr<CExpression> cond;
    if (auto cell = dyn_pointer_cast<CCellData>(caseExp)) {
      // A cell of values matches when any of them does.
      for (auto &v : cell->Data) {
        if (!v)
          continue;
        auto eq = make_caseequal(v->Pos, clone(value), v.ptr());
        cond = cond ? make_caseor(pos, cond, eq) : eq;
      }
      if (!cond)
        cond = make_constdbl(pos, 0);
    } else {
      cond = make_caseequal(pos, clone(value), caseExp);
    }
    chain->AddIf(pos, cond, w.CaseStmts[i].ptr());
  }
  if (w.Otherwise)
    chain->AddElse(w.Otherwise->Pos, w.Otherwise);
  if (!init)
    return chain;
  // The local and the chain replace the one switch statement.
  auto block = make_node<CBlock>(w.Pos);
  block->Statements.push_back(init);
  block->Statements.push_back(chain);
  return block;
}

void CPassParser::CVisitor_PostParser::visitLValue(std::shared_ptr<CNode> &node) {
  if (auto id = dyn_pointer_cast<CExpressionIdentifier>(node)) {
    id->IsLValue = true;
    return;
  }
  if (auto m = dyn_pointer_cast<CMultiResult>(node)) {
    std::set<std::string> seen;
    for (auto &r : m->Results)
      if (auto id = dyn_pointer_cast<CExpressionIdentifier>(r.ptr()))
        if (!seen.insert(id->Name).second)
          QTVError::Error.Raise(id->Pos, ErrorInfo_SameResult);
    for (auto &r : m->Results)
      visitSlot(r);
    return;
  }
  if (auto a = dyn_pointer_cast<CArrayFuncExpression>(node)) {
    // An assignment needs an index: `x() = v` is refused, as MATLAB does.
    if (a->Parameter.empty())
      QTVError::Error.Raise(a->Pos, ErrorInfo_InvalidLValue);
    a->IsLValue = true;
    visitSlot(a->Exp);
    m_Ctx.State = RValue;
    for (auto &p : a->Parameter)
      visitSlot(p);
    return;
  }
  if (auto s = dyn_pointer_cast<CStructAccess>(node)) {
    s->IsLValue = true;
    visitSlot(s->StructVar);
    visitSlot(s->Exp);
    return;
  }
  if (dyn_pointer_cast<CEmptyLValue>(node))
    return;
  QTVError::Error.Raise(node->Pos, ErrorInfo_InvalidLValue);
}

void CPassParser::CVisitor_PostParser::visitRValue(std::shared_ptr<CNode> &node) {
  // Operators, constants and the other final nodes only pass the visit on.
  if (!isParseNode(node.get())) {
    if (!visitChildrenPastFormat(*this, node.get()))
      node->accept(this);
    return;
  }
  if (auto id = dyn_pointer_cast<CExpressionIdentifier>(node)) {
    id->IsLValue = false;
    return;
  }
  if (auto a = dyn_pointer_cast<CArrayFuncExpression>(node)) {
    a->IsLValue = false;
    // bsxfun applies the function its first argument names; its builder
    // consumes that handle, so none reaches the later phases.
    auto *callee = dynamic_cast<const CExpressionIdentifier *>(a->Exp.get());
    if (callee && callee->Name == "bsxfun" && !a->Parameter.empty() &&
        std::dynamic_pointer_cast<CFunctionHandle>(a->Parameter[0].ptr())) {
      visitSlot(a->Exp);
      for (size_t i = 1; i < a->Parameter.size(); ++i)
        visitSlot(a->Parameter[i]);
      return;
    }
    node->accept(this);
    return;
  }
  if (auto r = dyn_pointer_cast<CRangeExpression>(node)) {
    // a:b:c is built as the range of a:b and c.
    auto first = dyn_pointer_cast<CRangeExpression>(r->First.ptr());
    if (first && !dyn_pointer_cast<CRangeExpression>(first->First.ptr()))
      node =
          make_node<CColonVector>(r->Pos, first->First.ptr(), r->Second.ptr(), first->Second.ptr());
    node->accept(this);
    if (auto still = dyn_pointer_cast<CRangeExpression>(node)) {
      node = make_node<CColonVector>(still->Pos, still->First.ptr(), still->Second.ptr());
      node->accept(this);
    }
    return;
  }
  if (auto str = dyn_pointer_cast<CExpressionString>(node)) {
    const bool scilab = m_Ctx.CurrentFunction && m_Ctx.CurrentFunction->Language == Language_Scilab;
    node = CExpressionString::makeCharVector(str->Pos, literalText(str->Text, scilab), !scilab);
    return;
  }
  if (auto v = dyn_pointer_cast<CExpressionVector>(node)) {
    node = convertList(*v);
    // A one-entry bracket list continues with the row it yields; the entries
    // of a concatenation or a cell are converted in turn.
    visitRValue(node);
    return;
  }
  node->accept(this);
}

std::shared_ptr<CExpression> CPassParser::CVisitor_PostParser::convertList(CExpressionVector &v) {
  std::vector<std::shared_ptr<CExpression>> entries;
  entries.reserve(v.ExpVec.size());
  for (auto &e : v.ExpVec)
    entries.push_back(e.ptr());
  switch (v.EType) {
  case CExpressionVector::Type_Column: {
    // "[x]" is x itself, spanning the brackets.
    auto e = MatrixOperators::makeop_cat(v.Pos, 0, entries);
    e->Pos = v.Pos;
    return e;
  }
  case CExpressionVector::Type_Row:
    return MatrixOperators::makeop_cat(v.Pos, 1, entries);
  case CExpressionVector::Type_Cell:
    break;
  default:
    QTV_ASSERT_NODE(!"List kind", &v);
  }
  // Every row of a brace list has as many entries as the first.
  std::vector<std::vector<std::shared_ptr<CExpression>>> rows;
  for (auto &row : entries) {
    auto r = dyn_pointer_cast<CExpressionVector>(row);
    QTV_ASSERT_NODE(r && r->EType == CExpressionVector::Type_Row, row.get());
    std::vector<std::shared_ptr<CExpression>> cells;
    cells.reserve(r->ExpVec.size());
    for (auto &e : r->ExpVec)
      cells.push_back(e.ptr());
    if (!rows.empty() && cells.size() != rows.front().size())
      QTVError::Error.Raise(row->Pos, CalcFormat::ErrorInfo_DimInconsistent);
    rows.push_back(std::move(cells));
  }
  if (rows.empty())
    return make_node<CCellData>(v.Pos);
  const int64_t nRows = int64_t(rows.size()), nCols = int64_t(rows.front().size());
  auto cell = make_node<CCellData>(v.Pos, CSizeConstVec{nRows, nCols}, nullptr);
  for (int64_t r = 0; r < nRows; ++r)
    for (int64_t c = 0; c < nCols; ++c)
      cell->set(CSizeConstVec{r, c}, rows[size_t(r)][size_t(c)]);
  return cell;
}

// ---- end keywords and bare colons ----

void CVisitor_ReplaceKeyword::visitIndices(CArrayAccessBase &access) {
  m_Ctx.Access = access.shared_from_this<CArrayAccessBase>();
  for (size_t i = 0; i < access.Access.size(); ++i) {
    m_Ctx.DimIndex = int32_t(i);
    visit_any(access.Access[i], "Access");
  }
}

void CVisitor_ReplaceKeyword::visit(std::shared_ptr<CNode> &node, const char *member) {
  if (!node || holdsNoCallOrKeyword(node.get()))
    return;
  // What an access sets reaches only its descendants; no other node changes
  // the context, so only accesses keep a copy to restore.
  if (auto *read = dyn_cast<CArrayAccess>(node.get())) {
    const SContext saved = m_Ctx;
    auto *ref = dyn_cast<CVariableRef>(read->Exp.get());
    m_Ctx.Var = ref ? ref->getVar() : nullptr;
    visitIndices(*read);
    m_Ctx = saved;
  } else if (auto *target = dyn_cast<CArrayAccessLValue>(node.get())) {
    const SContext saved = m_Ctx;
    m_Ctx.Var = target->VarUse ? target->VarUse->getVar() : nullptr;
    visitIndices(*target);
    m_Ctx = saved;
  } else if (auto *end = dyn_cast<CArrayAccessEndKeyword>(node.get())) {
    if (!m_Ctx.Var || !m_Ctx.Access) {
      QTVError::Error.Raise(end->Pos, ErrorInfo_UnexpetedEnd);
    } else {
      // One index reads the elements in linear order, in braces as well.
      const CArrayAccessBase &a = *m_Ctx.Access;
      const bool linear = a.Type == CArrayAccessBase::Type_LinearAccess ||
                          (a.Type == CArrayAccessBase::Type_CellAccess && a.Access.size() == 1);
      end->setAccess(m_Ctx.Access, linear ? -1 : m_Ctx.DimIndex);
    }
  } else if (dyn_cast<CRangeExpressionInfinite>(node.get())) {
    const CPos pos = node->Pos;
    if (m_Ctx.Access && m_Ctx.DimIndex >= 0 &&
        size_t(m_Ctx.DimIndex) < m_Ctx.Access->FullWidthAccess.size())
      m_Ctx.Access->FullWidthAccess[size_t(m_Ctx.DimIndex)] = true;
    CPos endPos = pos;
    if (endPos.End.Col > 1)
      --endPos.End.Col;
    endPos.Begin = endPos.End;
    auto one = make_matrix(make_constdbl(pos, 1.0));
    std::shared_ptr<CExpression> all =
        make_node<CColonVector>(pos, one, make_node<CArrayAccessEndKeyword>(endPos));
    // "a(:)" reads every element as one column.
    if (m_Ctx.Access && m_Ctx.Access->Type == CArrayAccessBase::Type_LinearAccess)
      all = MatrixOperators::makeop_transpose(pos, all);
    node = all;
    visit(node, member);
  } else {
    node->accept(this);
  }
}

void CVisitor_ConnectFunction::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node || holdsNoCallOrKeyword(node.get()))
    return;
  if (auto *user = dyn_cast<CFuncCallUser>(node.get())) {
    auto call = std::shared_ptr<CFuncCallUser>(node, user);
    loadFunc(m_Context, *call, m_Function, CPassParser::GetNumOutParam(*call));
    if (call->getFunction()->ScriptFlag) {
      // A script's statements can only stand among statements of its own
      // language: for a caller of the other language the name is unknown.
      if (call->getFunction()->Language != m_Function->Language)
        QTVError::Error.Raise(call->Pos, ErrorInfo_VarFuncNotDef,
                              QTVError::SAttr().add("var", call->Name), false);
      // The statement around the call is replaced once its visit ends.
      if (!m_ScriptCall)
        m_ScriptCall = call;
      return;
    }
    node->accept(this);
    return;
  }
  if (!dyn_cast<CStatement>(node.get()) || dyn_cast<CBlockBase>(node.get())) {
    node->accept(this);
    return;
  }
  auto outer = std::move(m_ScriptCall);
  m_ScriptCall = nullptr;
  node->accept(this);
  auto call = std::move(m_ScriptCall);
  m_ScriptCall = std::move(outer);
  if (!call)
    return;
  // A script has no results, so only a statement of its own can call it; a
  // for loop's range needs a value.
  auto es = dyn_pointer_cast<CExpressionStatement>(node);
  QTV_ASSERT_NODE(es, node.get());
  if (es->IsCondition)
    QTVError::Error.Raise(call->Pos, ErrorInfo_InvalidParamOutCount);
  // A script that reaches itself again would be inlined without end.
  auto script = call->getFunction();
  if (!m_Inlining.insert(script.get()).second)
    QTVError::Error.Raise(call->Pos, ErrorInfo_Recursion);
  node = InlineScriptFunction(*call);
  // Scripts that the script calls are inlined too.
  visit(node, "");
  m_Inlining.erase(script.get());
}

std::shared_ptr<CBlock> CVisitor_ConnectFunction::InlineScriptFunction(CFuncCallUser &call) {
  auto script = call.getFunction();
  QTV_ASSERT_NODE(script->Language == m_Function->Language &&
                      "Script function must have the same language",
                  &call);
  // A copy of the body, so that every call of the script gets its own.
  auto body = clone(script->Body.ptr());
  MoveVariables(*body->Variables, *m_Function->Body->Variables);
  m_Context.addDependentFile(script->getFileName());
  return body;
}

void CVisitor_ConnectFunction::MoveVariables(CVariableContainer &from, CVariableContainer &to) {
  std::vector<std::shared_ptr<CVariable>> vars;
  for (auto &v : from.Variable)
    vars.push_back(v.ptr());
  from.Variable.clear();
  for (auto &v : vars) {
    if (auto t = to.find(v->Name))
      MergeVariable(v, t);
    else
      to.Variable.push_back(v);
  }
}

void CVisitor_ConnectFunction::MergeVariable(const std::shared_ptr<CVariable> &var,
                                             const std::shared_ptr<CVariable> &target) {
  CVariable::ref_set_t refs;
  refs.insert(var->Uses.begin(), var->Uses.end());
  refs.insert(var->Defs.begin(), var->Defs.end());
  refs.insert(var->PseudoUses.begin(), var->PseudoUses.end());
  for (CVariableRef *r : refs)
    r->setVar(target);
  std::vector<std::pair<std::string, std::shared_ptr<CVariable>>> subs;
  for (auto &e : var->SubElements)
    subs.emplace_back(e.first, e.second.ptr());
  for (auto &[name, sub] : subs) {
    if (auto t = target->getSubElement(name)) {
      MergeVariable(sub, t);
      continue;
    }
    var->SubElements.erase(name);
    target->SubElements.set(name, sub);
  }
}

void CVisitor_PostParser_GlobalStmt::visit(std::shared_ptr<CNode> &node, const char *) {
  auto *gs = dyn_cast<CGlobalStatement>(node.get());
  if (!gs) {
    if (!holdsNoNestedStatement(node.get()))
      node->accept(this);
    return;
  }
  for (auto &e : gs->VarList) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(e.ptr());
    if (!ref || !ref->getVar())
      continue;
    auto g = CPassGlobal::makeGlobalVar(m_Globals, ref->getVar());
    CPassGlobal::addGlobalParamRecursive(m_Function, g, InOut_In);
    CPassGlobal::addGlobalParamRecursive(m_Function, g, InOut_Out);
  }
}
