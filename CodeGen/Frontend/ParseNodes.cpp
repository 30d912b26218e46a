/*
 * Builds the nodes that the grammars create and gives tree walks access to their children. The
 * parse-only expressions start in constructParseExpression, which hangs one shared format under
 * them instead of making one each; the statements start in CStatement::construct. After that, the
 * owner methods and the two accept forms of a class work on its slots: a reading visitor gets
 * plain pointers, a modifying one gets the slot itself and can so replace a child in place.
 */
#include "CodeGen/Frontend/ParseNodes.h"

#include "CodeGen/Basic/Error.h"

namespace MatrixAST {

namespace {
// The expressions that only the grammar makes are replaced by the parser
// pass before any format is read beyond its emptiness or set, so they share
// one bare format instead of a node each (a parse of a large file makes
// hundreds of thousands of names). The id an own format would have taken
// stays taken: every later node keeps the id it had.
std::shared_ptr<CFormat> &sharedParseFormat() {
  // Set by the first parse expression of the process and not reset afterwards, so later parses
  // hang their expressions under the same format.
  static std::shared_ptr<CFormat> format;
  return format;
}
} // namespace

// These two classes are defined in the header only after SParsedClasses, so their numbers cannot
// be taken by default initializers there as the others are.
SParsedClasses::SParsedClasses()
    : Vector(detail::nodeClassIndex<CExpressionVector>()),
      Name(detail::nodeClassIndex<CExpressionIdentifier>()) {}

// Calls CNode::construct directly and sets position, format and side effects itself, since the
// format is the shared one. Only the first call makes a format, which takes its id by being made;
// later calls advance NextId by hand. An expression with id 10 thus still uses up 11, and the next
// node gets 12.
void constructParseExpression(CExpression &e, const CPos &pos, ESideEffects effects) {
  e.CNode::construct();
  e.Pos = pos;
  auto &shared = sharedParseFormat();
  if (shared)
    ++CNode::NextId;
  else
    shared = make_node<CFormat>(e.Id);
  CFormat &f = *shared;
  // A format that holds a size expression goes through the normal slot assignment; the shortcut
  // below holds for a bare one only.
  if (f.Size.Exp) {
    e.Format = shared;
  } else {
    // What hanging it through the slot does to a format that holds nothing,
    // under a fresh expression of no statement: the format takes the new
    // holder, and is shared once a second one takes it.
    if (f.Id == CNode::BreakAssignId)
      QTVError::BreakOnDebug();
    // Once shared, every later holder took it as shared: the former holder
    // needs no lock to be told again.
    if (f.ParentId != -1 && !f.Shared)
      if (auto former = f.Parent.lock())
        f.markShared(former.get());
    // Must come after the markShared call, which still needs the former holder that this
    // overwrites. Parent is a weak reference: the expression owns the format, and an owning link
    // back would keep both alive for good.
    f.Parent = e.weak_from_this();
    f.ParentId = e.Id;
    // raw() stores the pointer past the slot's own bookkeeping, which is why Parent and ParentId
    // are set by hand just before.
    e.Format.raw() = shared;
    e.updateFormatBare();
  }
  e.SideEffects = effects;
}

void CExpressionIdentifier::construct(const CPos &pos, std::string &&name, bool isConstant) {
  constructParseExpression(*this, pos, SideEffects_No);
  Name = std::move(name);
  IsConstant = isConstant;
}

void CExpressionIdentifier::construct(const CPos &pos, const std::string &name, bool isConstant) {
  // The temporary copy binds to the rvalue overload, so this does not call itself, and the
  // caller's string stays intact.
  construct(pos, std::string(name), isConstant);
}

void CExpressionString::construct(const CPos &pos, std::string text) {
  constructParseExpression(*this, pos, SideEffects_No);
  Text = std::move(text);
}

std::shared_ptr<CMatrixData>
CExpressionString::makeCharVector(const CPos &pos, const std::string &text, bool emptySquare) {
  const CDataType dt = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
  // Without elements the data is 0 x 0; an empty text that goes on to the list form below becomes
  // 1 x 0 instead.
  if (text.empty() && emptySquare)
    return make_node<CMatrixData>(pos, dt);
  std::vector<std::shared_ptr<CExpression>> chars;
  // Counts bytes, not characters: "ab" gives two constants, and a letter that takes two bytes in
  // UTF-8 gives two as well.
  for (char c : text)
    chars.push_back(make_node<CConstantChar>(c));
  return make_node<CMatrixData>(pos, chars, dt);
}

//------------------------------------------------------------ CExpressionVector

void CExpressionVector::construct(const CPos &pos, EVecType kind,
                                  std::vector<std::shared_ptr<CExpression>> &&v) {
  constructParseExpression(*this, pos, SideEffects_Unknown);
  EType = kind;
  ExpVec.reserve(v.size());
  // The elements are moved one at a time, not the vector as a whole, so v keeps its memory. It
  // also keeps its length, so the caller has to clear it before filling it again.
  for (auto &e : v)
    ExpVec.push_back(std::move(e));
}

std::string CExpressionVector::getInfo() const {
  // Indexed by EType, so the order must follow EVecType: 0 is Column, 1 is Cell, 2 is Row. A new
  // kind needs its name here too.
  static const char *const names[] = {"Column", "Cell", "Row"};
  return getClassName() + "<" + names[EType] + ">";
}

// The base call covers the slots inherited from CExpression. A slot added to a node class belongs
// in this method, in the check below and normally in both accept forms, or owner and walks lose
// track of it.
void CExpressionVector::memberlist_changeContainingClass(CNode *owner) {
  CExpression::memberlist_changeContainingClass(owner);
  ExpVec.changeContainingClass(owner);
}
void CExpressionVector::memberlist_checkContainingClass(CNode *owner) {
  CExpression::memberlist_checkContainingClass(owner);
  ExpVec.checkContainingClass(owner);
}
void CExpressionVector::accept(CNodeVisitor *v) {
  CExpression::accept(v);
  for (auto &e : ExpVec)
    v->visit_any(e.get(), "ExpVec");
}
void CExpressionVector::accept(CNodeModVisitor *v) {
  CExpression::accept(v);
  for (auto &e : ExpVec)
    v->visit_any(e, "ExpVec");
}

//--------------------------------------------------------- CArrayFuncExpression

void CArrayFuncExpression::construct(const CPos &pos, std::shared_ptr<CExpression> first) {
  // A null first leaves the parameter list empty, as for a call without arguments. Exp is not set
  // here: the maker of the node assigns it afterwards, and sets IsCell or IsLValue where they
  // apply.
  constructParseExpression(*this, pos, SideEffects_Unknown);
  if (first)
    Parameter.push_back(first);
}

void CArrayFuncExpression::memberlist_changeContainingClass(CNode *owner) {
  CExpression::memberlist_changeContainingClass(owner);
  Exp.changeContainingClass(owner);
  Parameter.changeContainingClass(owner);
}
void CArrayFuncExpression::memberlist_checkContainingClass(CNode *owner) {
  CExpression::memberlist_checkContainingClass(owner);
  Exp.checkContainingClass(owner);
  Parameter.checkContainingClass(owner);
}
void CArrayFuncExpression::accept(CNodeVisitor *v) {
  CExpression::accept(v);
  // Handed on even when Exp is unset, as are empty parameters, so a reading visitor can be given
  // null here; the modifying form skips empty slots.
  v->visit_any(Exp.get(), "Exp");
  for (auto &e : Parameter)
    v->visit_any(e.get(), "Parameter");
}
void CArrayFuncExpression::accept(CNodeModVisitor *v) {
  CExpression::accept(v);
  if (Exp)
    v->visit_any(Exp, "Exp");
  for (auto &e : Parameter)
    if (e)
      v->visit_any(e, "Parameter");
}

//------------------------------------------------------------- CRangeExpression

void CRangeExpression::construct(const CPos &pos, std::shared_ptr<CExpression> first,
                                 std::shared_ptr<CExpression> second) {
  constructParseExpression(*this, pos, SideEffects_Unknown);
  First = first;
  Second = second;
}

void CRangeExpression::memberlist_changeContainingClass(CNode *owner) {
  CExpression::memberlist_changeContainingClass(owner);
  First.changeContainingClass(owner);
  Second.changeContainingClass(owner);
}
void CRangeExpression::memberlist_checkContainingClass(CNode *owner) {
  CExpression::memberlist_checkContainingClass(owner);
  First.checkContainingClass(owner);
  Second.checkContainingClass(owner);
}
void CRangeExpression::accept(CNodeVisitor *v) {
  CExpression::accept(v);
  v->visit_any(First.get(), "First");
  v->visit_any(Second.get(), "Second");
}
void CRangeExpression::accept(CNodeModVisitor *v) {
  CExpression::accept(v);
  if (First)
    v->visit_any(First, "First");
  if (Second)
    v->visit_any(Second, "Second");
}

//---------------------------------------------------------- global and clear

namespace {
// T needs CStatement as a base and a VarList slot vector. The base construct is named in full
// because T's own construct hides it. The list is copied, so the caller keeps its references.
template <class T>
void constructVarList(T &stmt, const CPos &pos,
                      const std::vector<std::shared_ptr<CExpression>> &list) {
  stmt.CStatement::construct(pos);
  stmt.SideEffects = SideEffects_Unknown;
  for (auto &e : list)
    stmt.VarList.push_back(e);
}
} // namespace

void CGlobalStatement::construct(const CPos &pos,
                                 const std::vector<std::shared_ptr<CExpression>> &list) {
  constructVarList(*this, pos, list);
}
// Handles the class's own slots only, with no base call as in the expression classes.
void CGlobalStatement::memberlist_changeContainingClass(CNode *owner) {
  VarList.changeContainingClass(owner);
}
void CGlobalStatement::memberlist_checkContainingClass(CNode *owner) {
  VarList.checkContainingClass(owner);
}
void CGlobalStatement::accept(CNodeVisitor *v) {
  for (auto &e : VarList)
    v->visit_any(e.get(), "VarList");
}
void CGlobalStatement::accept(CNodeModVisitor *v) {
  for (auto &e : VarList)
    if (e)
      v->visit_any(e, "VarList");
}

//------------------------------------------------------------- CSwitchStatement

void CSwitchStatement::construct(const CPos &pos, std::shared_ptr<CExpression> switchExp) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  SwitchExp = switchExp;
}
// Both vectors grow together, which keeps entry i of each on the same case; adding to one alone
// would pair later conditions with the wrong blocks.
void CSwitchStatement::addCase(std::shared_ptr<CExpression> exp, std::shared_ptr<CBlock> block) {
  CaseExps.push_back(exp);
  CaseStmts.push_back(block);
}
std::shared_ptr<CNode> CSwitchStatement::clone(SCloneInfo &info) {
  auto copy = do_clone<CSwitchStatement>(this, info);
  // A shared block would be converted by the first copy and met again,
  // already converted, by the second.
  if (Otherwise)
    copy->Otherwise = do_clone<CBlock>(Otherwise.get(), info);
  return copy;
}
void CSwitchStatement::memberlist_changeContainingClass(CNode *owner) {
  SwitchExp.changeContainingClass(owner);
  CaseExps.changeContainingClass(owner);
  CaseStmts.changeContainingClass(owner);
}
void CSwitchStatement::memberlist_checkContainingClass(CNode *owner) {
  SwitchExp.checkContainingClass(owner);
  CaseExps.checkContainingClass(owner);
  CaseStmts.checkContainingClass(owner);
}
// All case expressions come before all case blocks: with two cases the order is switch expression,
// exp 1, exp 2, block 1, block 2, not source order. A walk that needs the Otherwise block has to
// go to it itself.
void CSwitchStatement::accept(CNodeVisitor *v) {
  v->visit_any(SwitchExp.get(), "SwitchExp");
  for (auto &e : CaseExps)
    v->visit_any(e.get(), "CaseExps");
  for (auto &b : CaseStmts)
    v->visit_any(b.get(), "CaseStmts");
}
void CSwitchStatement::accept(CNodeModVisitor *v) {
  if (SwitchExp)
    v->visit_any(SwitchExp, "SwitchExp");
  for (auto &e : CaseExps)
    if (e)
      v->visit_any(e, "CaseExps");
  for (auto &b : CaseStmts)
    if (b)
      v->visit_any(b, "CaseStmts");
}

//----------------------------------------------------------- CFunctionStatement

void CFunctionStatement::construct(ELanguage language, const CPos &pos, std::string name) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  auto f = make_node<CFunction>(pos);
  f->Name = name;
  f->Language = language;
  f->ScriptFlag = false;
  Function = f;
  // The move has to stay last: the function above takes its copy of the name first and would
  // otherwise get a moved-from string.
  Name = std::move(name);
}
// Covers the parameter lists too, although the accept forms below reach the function alone; a
// visitor that collects names therefore does not meet the parameters through this statement.
void CFunctionStatement::memberlist_changeContainingClass(CNode *owner) {
  Function.changeContainingClass(owner);
  InParams.changeContainingClass(owner);
  OutParams.changeContainingClass(owner);
}
void CFunctionStatement::memberlist_checkContainingClass(CNode *owner) {
  Function.checkContainingClass(owner);
  InParams.checkContainingClass(owner);
  OutParams.checkContainingClass(owner);
}
void CFunctionStatement::accept(CNodeVisitor *v) { v->visit_any(Function.get(), "Function"); }
void CFunctionStatement::accept(CNodeModVisitor *v) {
  if (Function)
    v->visit_any(Function, "Function");
}

} // namespace MatrixAST
