/*
 * Settles for a parsed function whether a name is a variable or a function call, and rewrites the
 * parser's nodes to match. One walk gathers assigned names in a shared set and has to finish
 * before the next, which makes a call just where that set lacks the name and the registry knows
 * it. That second walk turns identifiers and index expressions into variable references, array
 * accesses or generic calls, creating variables as it meets them, and finally renames "~" inputs.
 * The last walk replaces generic calls by user-function calls or built-in expressions, so it needs
 * the second one's result.
 */
#include "CodeGen/Frontend/Visitor_Vars.h"

#include <functional>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/ParserActions.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixASTVisitor.h"

using namespace MatrixAST;

void CVisitor_Vars_CollectNames::visitOutsideBody() {
  // Marks the body block so that visit() stops there after its variables; the reset below lets
  // later visits walk statements again.
  m_SkipStatementsOf = m_Function->Body.get();
  visit(m_Function.get(), "");
  m_SkipStatementsOf = nullptr;
}

void CVisitor_Vars_CollectNames::visit(CNode *node, const char *) {
  if (holdsNoParsedName(node) || isRealLiteral(node))
    return;
  if (node == m_SkipStatementsOf) {
    if (auto &vars = m_SkipStatementsOf->Variables)
      visit_any(vars.get(), "");
    return;
  }
  const bool saved = m_InFieldName;
  if (!isParseNode(node) && !dyn_cast<CStructAccess>(node) && !dyn_cast<CVariableRef>(node)) {
    if (!visitChildrenPastFormat(*this, node))
      node->accept(this);
    return;
  }
  // The base of a field access counts as a variable even where it is read, so "x = s.f" enters s.
  if (auto *s = dyn_cast<CStructAccess>(node)) {
    if (auto *id = dyn_cast<CExpressionIdentifier>(s->StructVar.get()))
      m_Names.insert(id->Name);
    visit_any(s->StructVar.get(), "");
    m_InFieldName = true;
    visit_any(s->Exp.get(), "");
    m_InFieldName = saved;
    return;
  }
  if (auto *a = dyn_cast<CArrayFuncExpression>(node)) {
    visit_any(a->Exp.get(), "");
    // Index arguments are ordinary expressions even below a field: in "s.f(k)" the name f is a
    // field, but k is not.
    m_InFieldName = false;
    for (auto &p : a->Parameter)
      visit_any(p.get(), "");
    m_InFieldName = saved;
    return;
  }
  if (auto *id = dyn_cast<CExpressionIdentifier>(node)) {
    if (id->IsLValue && !m_InFieldName)
      m_Names.insert(id->Name);
  } else if (auto *r = dyn_cast<CVariableRef>(node)) {
    if (auto v = r->getVar())
      m_Names.insert(v->Name);
  }
  node->accept(this);
  m_InFieldName = saved;
}

bool CVisitor_Vars::callsFunc(known_names_t::value_type &known) {
  // The walk registers no function: each name is looked up once.
  int8_t &calls = known.second.Calls;
  // The set is asked first, so an assigned name never reaches the registry: after "size = 3" the
  // name size gets 0 here and stays a variable.
  if (calls < 0)
    calls = !m_Names.count(known.first) &&
            m_Registry.ExistFunc(m_Function->Language, known.first, m_Function->getFileName());
  return calls != 0;
}

// Inside a structure's field part the name becomes a sub-element of that structure and bypasses
// m_Known. The two overloads call each other without looping: this one goes on when StructVar is
// null, the other comes back when it is set.
std::shared_ptr<CVariableRef> CVisitor_Vars::makeVarRef(const CPos &pos, const std::string &name,
                                                        EUseDef useDef) {
  if (m_Ctx.StructVar) {
    auto var = m_Ctx.StructVar->getSubElementCreate(name, pos);
    return make_node<CVariableRef>(pos, var, useDef, CVariableRef::Element_Data);
  }
  return makeVarRef(pos, known(name), useDef);
}

std::shared_ptr<CVariableRef>
CVisitor_Vars::makeVarRef(const CPos &pos, known_names_t::value_type &known, EUseDef useDef) {
  if (m_Ctx.StructVar)
    return makeVarRef(pos, known.first, useDef);
  // A reference into the map entry, so the variable made below is found again by the next mention
  // of the name.
  std::shared_ptr<CVariable> &var = known.second.Var;
  if (!var) {
    // As the container's insert does once it finds no variable of the name.
    var = make_node<CVariable>(pos, known.first);
    m_Function->Body->Variables->Variable.push_back(var);
  }
  return make_node<CVariableRef>(pos, var, useDef, CVariableRef::Element_Data);
}

void CVisitor_Vars::start(const std::shared_ptr<CFunction> &f) {
  // The first of a name, as the container's lookup finds it.
  for (auto &v : m_Function->Body->Variables->Variable)
    if (v) {
      auto &var = known(v->Name).second.Var;
      if (!var)
        var = v.ptr();
    }
  // visit() may replace the pointer it is given, so it gets a local copy and not the caller's
  // const one.
  std::shared_ptr<CNode> n = f;
  visit(n, "");
  // Has to follow the walk: it adds to m_Names, while callsFunc caches answers that depend on that
  // set.
  renameIgnoredInputs();
}

void CVisitor_Vars::renameIgnoredInputs() {
  // Counts on across the inputs, so two ignored ones get different names: tilde1 and tilde2. A
  // candidate already in the set is passed over; with tilde1 assigned in the function, the first
  // input becomes tilde2.
  int next = 1;
  for (auto &pe : m_Function->getParam(InOut_In)) {
    auto ref = dyn_pointer_cast<CVariableRef>(pe->Exp.ptr());
    auto old = ref ? ref->getVar() : nullptr;
    if (!old || old->Name != "~")
      continue;
    std::string name;
    do
      name = "tilde" + std::to_string(next++);
    while (m_Names.count(name));
    m_Names.insert(name);
    auto fresh = makeVarRef(ref->Pos, name, ref->getUseDef());
    pe->Exp = fresh;
    // The link to the parameter moves from the old variable to the new one.
    old->ParamInExp = nullptr;
    auto var = fresh->getVar();
    var->ParamInExp = pe.ptr();
    var->NoWarnUnused = true;
  }
}

// Raises an error for a loop such as "for k = 1:k". It runs after the children were visited, since
// it expects the loop variable to be a CVariableRef already; with another kind of target or no
// range it does nothing.
void CVisitor_Vars::checkForLoop(CNode &forStmt, CNode *var, CNode *range) {
  // The loop variable is assigned, so every mention of its name in the range
  // (outside field names) is that variable.
  auto *ref = dyn_cast<CVariableRef>(var);
  if (!ref || !ref->getVar() || !range)
    return;
  const std::shared_ptr<CVariable> loopVar = ref->getVar();
  bool found = false;
  struct CWalk : CNodeVisitor {
    const std::string &Name;
    const std::shared_ptr<CVariable> &Var;
    bool &Found;
    bool InField = false;
    CWalk(const std::string &n, const std::shared_ptr<CVariable> &v, bool &f)
        : Name(n), Var(v), Found(f) {}
    void visit(CNode *node, const char *) override {
      // Found doubles as the stop signal: after the first hit each further visit returns at once.
      if (Found || !node)
        return;
      if (auto *s = dyn_cast<CStructAccess>(node)) {
        visit(s->StructVar.get(), "");
        const bool saved = InField;
        InField = true;
        visit(s->Exp.get(), "");
        InField = saved;
        return;
      }
      if (auto *a = dyn_cast<CArrayFuncExpression>(node)) {
        visit(a->Exp.get(), "");
        const bool saved = InField;
        InField = false;
        for (auto &p : a->Parameter)
          visit(p.get(), "");
        InField = saved;
        return;
      }
      if (auto *i = dyn_cast<CExpressionIdentifier>(node))
        if (!InField && i->Name == Name) {
          Found = true;
          return;
        }
      // Compares the variable itself and not its name, so a structure's sub-element that shares
      // the name is no match.
      if (auto *r = dyn_cast<CVariableRef>(node))
        if (r->getVar() == Var) {
          Found = true;
          return;
        }
      node->accept(this);
    }
  } walk(loopVar->Name, loopVar, found);
  walk.visit(range, "");
  if (!found)
    return;
  QTVError::Error.Raise(forStmt.Pos, ErrorInfo_ForLoopVar,
                        QTVError::SAttr().add("var", loopVar->getDisplayName()), false);
}

namespace {
// The reference that an access chain writes: the structure's own reference
// for a nested structure access.
std::shared_ptr<CVariableRef> designatedRef(const std::shared_ptr<CExpression> &e) {
  if (auto r = dyn_pointer_cast<CVariableRef>(e))
    return r;
  // A written access leads to the reference that defines the variable, a read one to the
  // expression it indexes. For "a.b.c", kept as a with the field part b.c, the outer access ends
  // up with the field name "b".
  if (auto l = dyn_pointer_cast<CArrayAccessLValue>(e))
    return designatedRef(l->VarDef.ptr());
  if (auto a = dyn_pointer_cast<CArrayAccess>(e))
    return designatedRef(a->Exp.ptr());
  if (auto s = dyn_pointer_cast<CStructAccess>(e))
    return s->getStructInnerVref();
  QTV_ASSERT_NODE(!"access chain", e.get());
  return nullptr;
}

// The visitor takes a plain node pointer, so the slot goes through a temporary and is written back
// if the node was replaced. The static cast relies on an expression being replaced by an
// expression.
void visitSlot(CNodeModVisitor &v, node_shared_ptr<CExpression> &slot) {
  std::shared_ptr<CNode> n = slot.ptr();
  v.visit(n, "");
  if (n != slot.ptr())
    slot = std::static_pointer_cast<CExpression>(n);
}
} // namespace

void CVisitor_Vars::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node || holdsNoParsedName(node.get()) || isRealLiteral(node.get()))
    return;
  if (!isParseNode(node.get()) && !dyn_cast<CStructAccess>(node.get())) {
    if (dyn_cast<CArrayAccessEndKeyword>(node.get()) ||
        dyn_cast<CRangeExpressionInfinite>(node.get()))
      ++m_IndexKeywords;
    const SContext saved = m_Ctx;
    // Both counters only grow, so an unchanged sum after the children proves that neither a call
    // nor an index keyword was met below this statement.
    const size_t marks = m_Calls + m_IndexKeywords;
    if (!visitChildrenPastFormat(*this, node.get()) && !visitBlockAhead(*this, node.get()))
      node->accept(this);
    if (auto *fs = dyn_cast<CForStatement>(node.get()))
      checkForLoop(*fs, fs->getVar().get(), fs->getRange().get());
    if (auto *s = node_kind_cast<CStatement>(node.get()))
      s->NoCallsOrKeywords = m_Calls + m_IndexKeywords == marks;
    m_Ctx = saved;
    return;
  }
  const SContext saved = m_Ctx;
  if (auto a = dyn_pointer_cast<CArrayFuncExpression>(node)) {
    // The arguments are resolved without the structure context, or k in "s.f(k)" would become a
    // sub-element of s. The context is back before f itself is looked up.
    m_Ctx = SContext();
    for (auto &p : a->Parameter)
      visitSlot(*this, p);
    m_Ctx = saved;
    auto id = dyn_pointer_cast<CExpressionIdentifier>(a->Exp.ptr());
    QTV_ASSERT_NODE(id, a.get());
    const std::string &name = id->Name;
    auto &entry = known(name);
    // A field name and a brace access never become calls, even if the registry knows the name.
    if (callsFunc(entry) && !m_Ctx.StructVar && !a->IsCell) {
      if (a->IsLValue)
        QTVError::Error.Raise(a->Pos, ErrorInfo_InvalidLValue);
      ++m_Calls;
      auto call = make_node<CFuncCallGeneric>(a->Pos, name);
      for (auto &p : a->Parameter)
        call->addParamIn(p.ptr(), false, ParamFormat_Default);
      node = call;
      return;
    }
    auto use = makeVarRef(id->Pos, entry, UseDef_Use);
    // A(i) is linear and A(i,j) subscripted; A() has no argument, so it also takes the subscript
    // kind.
    const auto kind = a->IsCell                  ? CArrayAccessBase::Type_CellAccess
                      : a->Parameter.size() == 1 ? CArrayAccessBase::Type_LinearAccess
                                                 : CArrayAccessBase::Type_SubscriptAccess;
    std::shared_ptr<CArrayAccessBase> access;
    // Writing one element keeps the others, so the access holds a use and a definition of the same
    // variable.
    if (a->IsLValue) {
      auto def =
          make_node<CVariableRef>(use->Pos, use->getVar(), UseDef_Def, CVariableRef::Element_Auto);
      access = make_node<CArrayAccessLValue>(a->Pos, kind, use, def);
    } else {
      access = make_node<CArrayAccess>(a->Pos, kind, use);
    }
    for (auto &p : a->Parameter)
      access->addAccess(p.ptr(), -1, false);
    node = access;
    return;
  }
  if (auto id = dyn_pointer_cast<CExpressionIdentifier>(node)) {
    // A target is a variable without asking the registry.
    if (id->IsLValue) {
      node = makeVarRef(id->Pos, id->Name, UseDef_Def);
      return;
    }
    // A copy only for a constant's name: every other name is read as it is.
    const std::string constantName = id->IsConstant ? "%" + id->Name : std::string();
    const std::string &name = id->IsConstant ? constantName : id->Name;
    auto &entry = known(name);
    if (callsFunc(entry) && !m_Ctx.StructVar) {
      // Scilab calls a function only with parentheses.
      if (m_Function->Language == Language_Scilab && !id->IsConstant && name != "nargin" &&
          name != "nargout")
        QTVError::Error.Raise(id->Pos, ErrorInfo_InvalidFuncCall,
                              QTVError::SAttr().add("name", name), false);
      ++m_Calls;
      node = make_node<CFuncCallGeneric>(id->Pos, name);
      return;
    }
    if (id->IsConstant)
      QTVError::Error.Raise(id->Pos, ErrorInfo_UnknownConstant, QTVError::SAttr().add("name", name),
                            false);
    node = makeVarRef(id->Pos, entry, UseDef_Use);
    return;
  }
  if (auto s = dyn_pointer_cast<CStructAccess>(node)) {
    visitSlot(*this, s->StructVar);
    // The fields of a call's result cannot be named: the structure must be
    // a variable.
    if (auto *call = dyn_cast<CFuncCall>(s->StructVar.get()))
      QTVError::Error.Raise(call->Pos, ErrorInfo_InvalidFuncCall,
                            QTVError::SAttr().add("name", call->Name), false);
    auto inner = s->getStructInnerVref();
    QTV_ASSERT_NODE(inner, s.get());
    // Writing one field leaves the others, hence an update of the structure and not a definition.
    inner->setUseDef(s->IsLValue ? UseDef_Update : UseDef_Use);
    // The names of the field part are sub-elements of the structure.
    m_Ctx.StructVar = inner->getVar();
    // The base had to be resolved first to supply this context. For "a.b.c" the name b is looked
    // up in a, then the nested access sets b as the context for c.
    visitSlot(*this, s->Exp);
    m_Ctx = saved;
    if (auto field = designatedRef(s->Exp.ptr()))
      s->FieldName = field->getVar()->Name;
    return;
  }
  node->accept(this);
  m_Ctx = saved;
}

void CVisitor_Function::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node || holdsNoCallOrKeyword(node.get()))
    return;
  // Children go first, so in "f(g(x))" the call of g is already replaced when f receives its
  // arguments.
  node->accept(this);
  if (!dyn_cast<CFuncCallGeneric>(node.get()))
    return;
  auto call = std::static_pointer_cast<CFuncCall>(node);
  const ELanguage lang = m_Function->Language;
  // Copied before ParamIn is cleared below; the user call then takes over the same parameter
  // nodes.
  std::vector<std::shared_ptr<CParameterExpression>> params;
  for (auto &p : call->ParamIn)
    params.push_back(p.ptr());
  // A user function wins over a built-in of the same name.
  if (m_Registry.GetUserFunc(lang, call->Name, m_Function->getFileName())) {
    auto user = make_node<CFuncCallUser>(call->Pos, call->Name);
    call->ParamIn.clear();
    for (auto &p : params)
      user->ParamIn.push_back(p);
    node = user;
    return;
  }
  const unsigned n = CPassParser::GetNumOutParam(*call);
  auto exp = m_Registry.GetBuiltinFunc(lang, call, call->Name, params, n);
  // Generic calls come from names the registry knew, so a missing result is an internal error.
  QTV_ASSERT_NODE(exp, call.get());
  node = exp;
}
