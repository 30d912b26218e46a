/*
 * Implements the function nodes of the syntax tree, the container that keeps function names
 * unique, and the translation unit that owns both container and global variables. A function holds
 * an input block, a body and an output block; its parameter lists live in parameter statements
 * inside the outer two blocks and are reached through cached weak pointers. Real parameters come
 * first in each list and global ones after them, an order the insert, move and remove operations
 * rely on. Calls register in the function's Caller map, and several edits here walk that map so
 * that arguments and call names follow the function. Plain addParam does not, so the callers must
 * be brought into step before connectParam compares the counts.
 */
#include "CodeGen/IR/MatrixAST_Function.h"

#include "CodeGen/IR/MatrixAST_BasicBlock.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CKeywords.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_CallAdapter.h"
#include "CodeGen/IR/MatrixAST_Return.h"

namespace MatrixAST {

//------------------------------------------------------------------ CFunction

void CFunction::construct(const CPos &pos) {
  CNode::construct();
  Pos = pos;
  // The blocks own the parameter statements, and ParamInStmt and ParamOutStmt only observe them.
  // The blocks must therefore exist before the two lookups at the end.
  InBlk = make_node<CBlock>(pos, make_node<CParameterStatement>(pos, InOut_In));
  OutBlk = make_node<CBlock>(pos, make_node<CParameterStatement>(pos, InOut_Out));
  Body = make_node<CBlock>(pos);
  ParamInStmt = getParamStmtIntern(InOut_In);
  ParamOutStmt = getParamStmtIntern(InOut_Out);
}

// An unnamed function becomes main. OutputFile starts as "<default>", so normally Name is used;
// only when it has been emptied does the function keep its original name, so that a foo renamed to
// foo_2 is still emitted as foo.
std::string CFunction::getCName() const {
  if (Name.empty())
    return "main";
  if (!OutputFile.empty())
    return Name;
  return OrigName;
}

std::shared_ptr<CTranslationUnit> CFunction::getTU() const {
  return findParent<CTranslationUnit>();
}

// A function's own options win over those of the translation unit. Without own options the
// function must already hang below a unit, or the assertion fires.
const SOptions &CFunction::getOptions() const {
  if (OwnOptions)
    return *OwnOptions;
  auto tu = getTU();
  QTV_ASSERT_NODE(tu && "tu", this);
  return *tu->Options;
}

// The base is copied on the first call only. Later calls return the existing private copy and
// ignore their argument, so earlier changes to it are kept.
SOptions &CFunction::getOptionsRef(const SOptions &base) {
  if (!OwnOptions)
    OwnOptions = std::make_shared<SOptions>(base);
  return *OwnOptions;
}

CQTVPath CFunction::getFileName() const {
  CQTVPath p;
  p.setParse(Pos.getFileName(), EQTVDirectory::in);
  return p;
}

std::shared_ptr<CBasicBlock> CFunction::getInOutBB(EInOut io) const {
  auto &blk = getInOutBlock(io);
  QTV_ASSERT_NODE(blk && "blk", this);
  if (blk->Statements.empty())
    return nullptr;
  return dyn_pointer_cast<CBasicBlock>(blk->Statements.front().ptr());
}

// Finds the parameter statement in either form of the block: directly as first statement, or
// somewhere inside the first basic block. A missing or empty block gives null, but a basic block
// without a parameter statement is an internal error.
std::shared_ptr<CParameterStatement> CFunction::getParamStmtIntern(EInOut io) const {
  auto &blk = getInOutBlock(io);
  if (!blk || blk->Statements.empty())
    return nullptr;
  auto first = blk->Statements.front().ptr();
  // In basic-block form the parameter statement lies inside the first block.
  if (auto *inner = adapter::getBasicBlockStatements(first)) {
    for (auto &s : *inner)
      if (auto p = dyn_pointer_cast<CParameterStatement>(s.ptr()))
        return p;
    QTV_ASSERT_NODE(false, this);
    return nullptr;
  }
  return dyn_pointer_cast<CParameterStatement>(first);
}

// Goes through the cached weak pointer, so code that replaces a parameter statement must refresh
// ParamInStmt or ParamOutStmt as well. Any direction other than InOut_In selects the outputs.
node_vector_shared_ptr<CParameterExpression> &CFunction::getParam(EInOut io) {
  auto s = (io == InOut_In ? ParamInStmt : ParamOutStmt).lock();
  QTV_ASSERT_NODE(s && "ParamStmt", this);
  return s->Param;
}

// Since global parameters stand last, this count is also the index of the first global one and the
// place where a new real one is inserted.
size_t CFunction::getRealParamCount(EInOut io) {
  size_t n = 0;
  for (auto &p : getParam(io))
    if (!p->GlobalParameter)
      ++n;
  return n;
}

namespace {
// Gives null when the parameter's expression is not a plain variable reference, so such parameters
// match no search.
std::shared_ptr<CVariable> paramVar(const std::shared_ptr<CParameterExpression> &p) {
  auto ref = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
  return ref ? ref->getVar() : nullptr;
}
} // namespace

std::shared_ptr<CParameterExpression> CFunction::findParam(std::string_view name, EInOut io) {
  if (io == InOut_InOut) {
    auto p = findParam(name, InOut_In);
    return p ? p : findParam(name, InOut_Out);
  }
  for (auto &p : getParam(io))
    if (auto v = paramVar(p.ptr()); v && v->Name == name)
      return p.ptr();
  return nullptr;
}

std::shared_ptr<CParameterExpression> CFunction::findParam(std::shared_ptr<CVariable> var,
                                                           EInOut io) {
  if (io == InOut_InOut) {
    auto p = findParam(var, InOut_In);
    return p ? p : findParam(var, InOut_Out);
  }
  // The test on var keeps a null argument from matching a parameter that has no variable, where
  // paramVar also gives null.
  for (auto &p : getParam(io))
    if (var && paramVar(p.ptr()) == var)
      return p.ptr();
  return nullptr;
}

// The size counts map entries, including those whose call has gone, so the result can be null even
// with one entry.
std::shared_ptr<CFuncCallUser> CFunction::getSingleCaller() const {
  if (Caller.empty())
    return nullptr;
  QTV_ASSERT_NODE(Caller.size() == 1 && "Caller.size() == 1", this);
  return Caller.begin()->second.lock();
}

std::shared_ptr<CFuncCallSpecial> CFunction::getAnnotation(ESpecialFuncType kind) const {
  for (auto &a : Annotations)
    if (auto s = dyn_pointer_cast<CFuncCallSpecial>(a.lock()); s && s->Kind == kind)
      return s;
  return nullptr;
}

std::vector<std::shared_ptr<CFuncCallSpecial>>
CFunction::getAnnotations(ESpecialFuncType kind) const {
  std::vector<std::shared_ptr<CFuncCallSpecial>> out;
  for (auto &a : Annotations)
    if (auto s = dyn_pointer_cast<CFuncCallSpecial>(a.lock()); s && s->Kind == kind)
      out.push_back(s);
  return out;
}

// Changes the function's own list and the variable's back link, but no caller. An input is a
// definition seen from inside the function, an output a use.
std::shared_ptr<CParameterExpression>
CFunction::addParam(const CPos &pos, std::shared_ptr<CVariable> var, EInOut io) {
  auto ref = make_node<CVariableRef>(pos, var, io == InOut_In ? UseDef_Def : UseDef_Use,
                                     CVariableRef::Element_Data);
  auto pe = make_node<CParameterExpression>(ref->Pos, ref, io);
  if (io == InOut_In)
    var->ParamInExp = pe;
  else
    var->ParamOutExp = pe;
  pe->NoPropagation = NoPropagation;
  // Inserting at the real count keeps the globals last: with a, b and global g in the list, the
  // new parameter gets index 2 and g moves to 3.
  insert_at(getParam(io), getRealParamCount(io), pe);
  return pe;
}

// The variable is entered in the body's variable table first, so Body must be set.
std::shared_ptr<CParameterExpression> CFunction::addParam(const CPos &pos, std::string name,
                                                          EInOut io) {
  return addParam(pos, Body->Variables->insert(pos, std::move(name)), io);
}

bool CFunction::addGlobalParam(std::shared_ptr<CVariable> var, EInOut io) {
  if (findParam(var, io))
    return false;
  auto own = make_node<CVariableRef>(Pos, var, io == InOut_In ? UseDef_Def : UseDef_Use,
                                     CVariableRef::Element_Auto);
  auto pe = make_node<CParameterExpression>(own->Pos, own, io);
  pe->GlobalParameter = true;
  // Appending, here and in the callers below, keeps the globals behind the real parameters and in
  // the same relative order on both sides.
  getParam(io).push_back(pe);
  for (auto &c : Caller) {
    auto call = c.second.lock();
    if (!call)
      continue;
    // The use and definition roles are swapped against the function's own reference: the call
    // reads the variable to pass it in, and writes it when it comes back.
    auto ref = make_node<CVariableRef>(Pos, var, io == InOut_In ? UseDef_Use : UseDef_Def,
                                       CVariableRef::Element_Auto);
    auto arg = make_node<CParameterExpression>(ref->Pos, ref, io);
    arg->GlobalParameter = true;
    (io == InOut_In ? call->ParamIn : call->ParamOut).push_back(arg);
  }
  return true;
}

namespace {
// Moves entry `from` so that it stands before the entry that was at `to`.
void moveEntry(node_vector_shared_ptr<CParameterExpression> &l, size_t from, size_t to) {
  // A call may have fewer entries than the function; one that lacks the moved entry is left as it
  // is.
  if (from >= l.size())
    return;
  std::shared_ptr<CParameterExpression> p = l[from].ptr();
  l.erase(l.begin() + from);
  // Erasing an entry in front of the target shifts the target down by one. Moving a from 0 to 2 in
  // a, b, c, d erases a, inserts at 1 and gives b, a, c, d, with a before c as asked.
  size_t at = from < to ? to - 1 : to;
  insert_at(l, std::min(at, l.size()), p);
}
} // namespace

void CFunction::moveParam(EInOut io, size_t from, size_t to) {
  moveEntry(getParam(io), from, to);
  // The same correction as in moveEntry, giving the final index. It is needed to tell whether the
  // front entry changed.
  size_t now = from < to ? to - 1 : to;
  for (auto &c : Caller) {
    auto call = c.second.lock();
    if (!call)
      continue;
    auto &args = io == InOut_In ? call->ParamIn : call->ParamOut;
    moveEntry(args, from, to);
    // A call used through its return value has the format of its first argument, so the format is
    // taken anew whenever an entry arrives at or leaves the front.
    if ((now == 0 || from == 0) && call->useReturn() && !args.empty())
      call->Format = MatrixAST::clone(args.front()->Format);
  }
}

void CFunction::remParam(EInOut io, size_t index) {
  auto &l = getParam(io);
  // The real count and the global flag must be read before the erase, which changes the list they
  // describe.
  const size_t real = getRealParamCount(io);
  const bool global = index < l.size() && l[index]->GlobalParameter;
  if (index < l.size())
    l.erase(l.begin() + index);
  for (auto &c : Caller) {
    auto call = c.second.lock();
    if (!call)
      continue;
    // Both lists hold the global parameters after the real ones, but a
    // call may pass fewer real outputs than the function declares.
    const size_t callReal = call->getRealParamCount(io);
    size_t at = index;
    if (global)
      at = index - real + callReal;
    else if (index >= callReal)
      continue;
    if (io == InOut_Out)
      call->remParamOut(at);
    else
      call->remParamIn(at);
  }
}

// Call this after the lists are final: it copies parameter formats to the arguments by position,
// so each live call must have exactly as many entries as the function.
void CFunction::connectParam() {
  for (EInOut io : {InOut_Out, InOut_In}) {
    auto &params = getParam(io);
    for (auto &c : Caller) {
      auto call = c.second.lock();
      if (!call)
        continue;
      auto &args = io == InOut_In ? call->ParamIn : call->ParamOut;
      if (args.size() != params.size())
        QTV_ASSERT_NODE(false && "Parameter count mismatch", call);
      for (size_t i = 0; i < params.size(); ++i) {
        args[i]->ParamFormat = params[i]->ParamFormat;
        // A parameter has room for one partner only. With several callers the link would be
        // ambiguous, so it is cleared on both sides.
        if (Caller.size() == 1) {
          args[i]->Connected = params[i].ptr();
          params[i]->Connected = args[i].ptr();
        } else {
          args[i]->Connected.reset();
          params[i]->Connected.reset();
        }
      }
    }
    // Renews the variables' back links to their parameters, which also works for a function
    // without callers.
    for (auto &p : params) {
      auto ref = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
      auto var = ref ? ref->getVar() : nullptr;
      if (!var)
        continue;
      if (io == InOut_In)
        var->ParamInExp = p.ptr();
      else
        var->ParamOutExp = p.ptr();
    }
  }
}

// Needs a connected parameter, as connectParam makes for a single caller, and a body in normal
// representation. The old variable stays in the body and carries the value to the return
// statements, while the parameter itself is switched to a new variable "@return".
void CFunction::changeParamToReturn(std::shared_ptr<CParameterExpression> pe) {
  QTV_ASSERT_NODE(adapter::getParamFunction(pe).get() == this && "pe->getFunction().get() == this",
                  this);
  pe->ParamFormat = ParamFormat_Return;
  auto conn = pe->Connected.lock();
  QTV_ASSERT_NODE(conn && "pe->Connected", this);
  conn->ParamFormat = ParamFormat_Return;
  int idx = adapter::getParamIdx(pe);
  // The returned value must be the first entry; moveParam carries the callers' arguments along.
  if (idx > 0)
    moveParam(pe->IO, size_t(idx), 0);
  auto oldRef = dyn_pointer_cast<CVariableRef>(pe->Exp.ptr());
  QTV_ASSERT_NODE(oldRef && "oldRef", this);
  auto var = oldRef->getVar();
  // The links are dropped before cloning, so neither the old variable, now an ordinary local, nor
  // its copy claims to be a parameter.
  var->ParamInExp.reset();
  var->ParamOutExp.reset();
  auto ret = MatrixAST::clone(var);
  ret->Name = "@return";
  Body->Variables->insert(ret);
  auto newRef = make_node<CVariableRef>(pe->Pos, ret, UseDef_Use, oldRef->getElement());
  newRef->Format = MatrixAST::clone(oldRef->Format);
  pe->Exp = newRef;
  QTV_ASSERT_NODE(this->Representation == CFunction::ERepresentation::Normal, this);
  // The closing return is appended before the list is collected, so the loop below fills in its
  // expression together with those of the returns already in the body.
  Body->Statements.push_back(make_node<CReturnStatement>(pe->Pos));
  for (auto &r : CVisitor_List<CReturnStatement>(Body.get(), Recursion_All).List)
    r->Exp = make_node<CVariableRef>(pe->Pos, var, UseDef_Use, CVariableRef::Element_Auto);
}

void CFunction::addStatements(std::shared_ptr<CBlock> block) {
  if (!Body) {
    Body = block;
    Pos = block->Pos;
    return;
  }
  // The local list keeps the statements alive while the block is emptied, so they leave their old
  // owner before the body takes them. Only statements move; the block's variables stay behind.
  std::vector<std::shared_ptr<CStatement>> stmts;
  for (auto &s : block->Statements)
    stmts.push_back(s.ptr());
  block->Statements.clear();
  for (auto &s : stmts)
    Body->Statements.push_back(s);
}

std::shared_ptr<CFuncCallSpecial> CFunction::addPragma(const CPos &pos, std::string text) {
  auto call = make_node<CFuncCallSpecial>(pos, "pragma", SpecialFunc_PragmaFunc, SideEffects_No);
  CDataType str;
  str.Type = CDataType::DataType_String;
  call->addParamIn(make_node<CCTerminator>(std::move(text), str), false, ParamFormat_Default);
  auto stmt = make_node<CExpressionStatement>(pos, call, false);
  stmt->Ignore = true;
  adapter::insertStmtsFront(*Body, stmt);
  // The annotation is a weak link: the statement in the body owns the call, and removing that
  // statement ends the annotation too.
  Annotations.push_back(node_weak_ptr<CExpression>(call));
  return call;
}

std::shared_ptr<CVariable> CFunction::getNewLocalVariable(const CPos &pos, std::string prefix,
                                                          std::shared_ptr<CFormat> format) {
  std::string name;
  do {
    // The counter is kept per prefix and only grows, so numbers are not handed out twice. The
    // search is still needed: prefix "a" with 11 and prefix "a1" with 1 both give a11.
    int32_t n = ++NewVarCounter[prefix];
    name = prefix + std::to_string(n);
  } while (Body->Variables->find(name));
  // The name is free: no second search of the function's variables.
  auto var = make_node<CVariable>(pos, name);
  Body->Variables->Variable.push_back(var);
  var->BaseName = prefix;
  if (format) {
    // Cloned so that later changes to the variable's format do not reach the caller's object.
    var->Format = MatrixAST::clone(format);
    if (var->Format->Size.Type == CSize::SizeType_Scalar)
      var->Scalar = true;
  }
  return var;
}

std::shared_ptr<CVariable> CFunction::getNewLocalVariableScalar(const CPos &pos, std::string prefix,
                                                                CDataType dt, CSizeConstVec dims) {
  auto var = getNewLocalVariable(pos, std::move(prefix));
  // Relies on a new variable bringing a format of its own, since none is passed above.
  var->Format->DataType = dt;
  var->Format->Size.setConstDimension(dims);
  var->Scalar = true;
  var->Fixed = true;
  return var;
}

std::shared_ptr<CVariable> CFunction::getNewLocalVariableLike(const CPos &pos, std::string prefix,
                                                              std::shared_ptr<CVariable> like) {
  auto var = getNewLocalVariable(pos, std::move(prefix));
  var->Format = MatrixAST::clone(like->Format);
  var->Scalar = like->Scalar;
  var->Fixed = like->Fixed;
  return var;
}

// Sets the name without checking that it is free, and leaves OrigName alone. The calls get
// getCName, which can differ from Name.
void CFunction::renameFunc(std::string name) {
  Name = std::move(name);
  for (auto &c : Caller)
    if (auto call = c.second.lock())
      call->Name = getCName();
}

void CFunction::removeFromParent() {
  auto parent = getParent<CFunctionContainer>();
  QTV_ASSERT_NODE(parent && "parent", this);
  // The shared pointer made for the argument keeps this function alive until the erase has
  // finished.
  parent->eraseFunc(std::static_pointer_cast<CFunction>(shared_from_this()));
}

// The caller states the mode it expects, so a pass run out of order stops at the assertion.
void CFunction::changeMode(EMode from, EMode to) {
  QTV_ASSERT_NODE(Mode == from, this);
  Mode = to;
}

void CFunction::changeRepresentation(ERepresentation from, ERepresentation to) {
  QTV_ASSERT_NODE(Representation == from && "Representation == from", this);
  Representation = to;
}

void CVisitor_UpdateInstFuncPos::visit(CNode *node, const char *) {
  // The node is marked first, then accept leads the visitor on to its children.
  node->Pos.Instance = InstId;
  node->accept(this);
}

// The recorded calls refer to the source function, so the copy starts without callers. The
// parameter statements are looked up again because the weak pointers must point into the copy's
// own blocks.
void CFunction::post_clone(CNode *source, SCloneInfo &info) {
  CNode::post_clone(source, info);
  Caller.clear();
  ParamInStmt = getParamStmtIntern(InOut_In);
  ParamOutStmt = getParamStmtIntern(InOut_Out);
  info.bPostCloneMap = true;
}

void CFunction::post_clone_map(SCloneInfo &info) {
  if (info.Map)
    for (auto &a : Annotations)
      if (auto p = a.lock())
        if (info.Map->count(p->Id))
          info.Map->updateWeak(a);
  Pos.Instance = Id;
  // The copy's list holds every node below its root: no walk needed.
  if (info.Copies && !info.Copies->empty() && info.Copies->back().Copy == this) {
    for (auto &e : *info.Copies)
      e.Copy->Pos.Instance = Id;
    return;
  }
  CVisitor_UpdateInstFuncPos v(Id);
  if (InBlk)
    v.visit_any(InBlk.get(), "InBlk");
  if (Body)
    v.visit_any(Body.get(), "Body");
  if (OutBlk)
    v.visit_any(OutBlk.get(), "OutBlk");
}

namespace {

// A name that the C or C++ output cannot take for a function of its own:
// a keyword, or what the standard headers of the output and its run time
// declare.
bool isTakenInC(const std::string &name) {
  // Built once, on the first call. No entry ends in an underscore and a number, so a numbered name
  // such as log_2 cannot match one.
  static const std::set<std::string> taken = {
      // stdio.h
      "clearerr", "fclose", "feof", "ferror", "fflush", "fgetc", "fgetpos", "fgets", "fopen",
      "fprintf", "fputc", "fputs", "fread", "freopen", "fscanf", "fseek", "fsetpos", "ftell",
      "fwrite", "getc", "getchar", "gets", "perror", "printf", "putc", "putchar", "puts", "remove",
      "rename", "rewind", "scanf", "setbuf", "setvbuf", "snprintf", "sprintf", "sscanf", "tmpfile",
      "tmpnam", "ungetc", "vfprintf", "vprintf", "vsnprintf", "vsprintf", "stdin", "stdout",
      "stderr",
      // stdlib.h
      "abort", "abs", "atexit", "atof", "atoi", "atol", "atoll", "bsearch", "calloc", "div", "exit",
      "free", "getenv", "labs", "ldiv", "llabs", "lldiv", "malloc", "mblen", "mbstowcs", "mbtowc",
      "qsort", "rand", "realloc", "srand", "strtod", "strtof", "strtol", "strtold", "strtoll",
      "strtoul", "strtoull", "system", "wcstombs", "wctomb",
      // string.h
      "memchr", "memcmp", "memcpy", "memmove", "memset", "strcat", "strchr", "strcmp", "strcoll",
      "strcpy", "strcspn", "strerror", "strlen", "strncat", "strncmp", "strncpy", "strpbrk",
      "strrchr", "strspn", "strstr", "strtok", "strxfrm",
      // math.h
      "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "cbrt", "ceil", "copysign", "cos",
      "cosh", "erf", "erfc", "exp", "exp2", "expm1", "fabs", "fdim", "floor", "fma", "fmax", "fmin",
      "fmod", "frexp", "hypot", "ilogb", "ldexp", "lgamma", "llrint", "llround", "log", "log10",
      "log1p", "log2", "logb", "lrint", "lround", "modf", "nan", "nearbyint", "nextafter",
      "nexttoward", "pow", "remainder", "remquo", "rint", "round", "scalbln", "scalbn", "sin",
      "sinh", "sqrt", "tan", "tanh", "tgamma", "trunc", "isfinite", "isinf", "isnan", "isnormal",
      "signbit", "fpclassify", "isgreater", "isless",
      // the types of stddef.h, stdint.h and the run-time header
      "size_t", "ptrdiff_t", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t",
      "uint32_t", "uint64_t", "intptr_t", "uintptr_t", "complex_double_t", "complex_float_t"};
  return isCOrCxxKeyword(name) || taken.count(name) != 0;
}

} // namespace

// The number shown is one higher than n: foo with n = 0 becomes foo_1. Counters and loops below
// hold n, not the number in the name.
std::string FormatRenamedFunc(std::shared_ptr<CFunction> f, int n) {
  return f->OrigName + "_" + std::to_string(n + 1);
}

// Builds the name from OrigName, so renaming twice replaces the number and does not add a second
// one. The caller must make sure the name is free.
void RenameFunc(std::shared_ptr<CFunction> f, int n) {
  f->Name = FormatRenamedFunc(f, n);
  for (auto &c : f->Caller)
    if (auto call = c.second.lock())
      call->Name = f->getCName();
}

//--------------------------------------------------------- CFunctionContainer

std::shared_ptr<CFunction> CFunctionContainer::findFunc(const std::string &name) const {
  for (auto &f : Function)
    if (f && f->Name == name)
      return f.ptr();
  return nullptr;
}

// Unlike insertFuncRename this changes no name; a name already present is an internal error.
void CFunctionContainer::insertFunc(std::shared_ptr<CFunction> f) {
  QTV_ASSERT_NODE(!findFunc(f->Name) && "Function already inserted", this);
  Function.push_back(f);
}

// The first foo keeps its name. The second turns the first into foo_1 and becomes foo_2, leaving
// the counter at 1; the third finds the counter and becomes foo_3 without another rename.
void CFunctionContainer::insertFuncRename(std::shared_ptr<CFunction> f) {
  if (f->OrigName.empty())
    f->OrigName = f->Name;
  // Each search below proves its name free: the insertion checks no more.
  auto known = RenameCounter.find(f->OrigName);
  if (known != RenameCounter.end()) {
    // A name numbered before: one scan finds both the name and the next
    // number taken or free, the usual answer being neither.
    const std::string next = FormatRenamedFunc(f, known->second + 1);
    // The numbered names of one base mostly differ in their last digit
    // only: it is compared before the rest.
    auto sameName = [](const std::string &a, const std::string &b) {
      return a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b;
    };
    CFunction *same = nullptr;
    bool nextTaken = false;
    for (auto &g : Function) {
      if (!g)
        continue;
      if (!same && sameName(g->Name, f->Name))
        same = g.get();
      nextTaken = nextTaken || sameName(g->Name, next);
    }
    // The short way is closed when the next number is taken, or when the holder of the name still
    // has its unnumbered original name and must be renamed too. Both cases go on to the full
    // search below.
    if (!nextTaken && (!same || same->Name != same->OrigName)) {
      RenameFunc(f, ++known->second);
      Function.push_back(f);
      return;
    }
  }
  auto e = findFunc(f->Name);
  // A name the C already has is numbered as if another function held it.
  if (!e && known == RenameCounter.end() && !isTakenInC(f->Name)) {
    Function.push_back(f);
    return;
  }
  // Creates the counter at 0 for a base name numbered for the first time. For a name taken in C
  // with no holder, the increment below makes it 1, so printf becomes printf_2.
  int32_t &counter = RenameCounter[f->OrigName];
  if (e && e->Name == e->OrigName) {
    // The first free number: a user function may already carry foo_1.
    int n = 0;
    while (findFunc(FormatRenamedFunc(e, n)))
      ++n;
    RenameFunc(e, n);
    // Raises the counter to the number just given, so the new function gets a later one. If foo_1
    // was taken, the old foo becomes foo_2 with n = 1, and the new one tries foo_3 next.
    counter = std::max(counter, int32_t(n));
  }
  int n = ++counter;
  // The counter advances with each failed try and ends at the number used, which is where the next
  // insertion goes on.
  while (findFunc(FormatRenamedFunc(f, n)))
    n = ++counter;
  RenameFunc(f, n);
  Function.push_back(f);
}

void CFunctionContainer::eraseFunc(std::shared_ptr<CFunction> f) {
  for (auto it = Function.begin(); it != Function.end(); ++it)
    if (it->get() == f.get()) {
      Function.erase(it);
      return;
    }
}

void CFunctionContainer::moveFuncTo(std::shared_ptr<CFunction> f, plain_ptr<CFunction> anchor,
                                    bool after) {
  auto fi = Function.end(), ai = Function.end();
  for (auto it = Function.begin(); it != Function.end(); ++it) {
    if (it->get() == f.get() && fi == Function.end())
      fi = it;
    if (it->get() == anchor.get() && ai == Function.end())
      ai = it;
  }
  // Nothing is changed unless both functions are in this container and differ.
  if (fi == Function.end() || ai == Function.end() || fi == ai)
    return;
  // The position of the anchor is used after this erase, so the container has to keep other
  // iterators valid, as a linked list does. The parameter f keeps the function alive in between.
  Function.erase(fi);
  // Insertion puts the function before the given position, so placing it after the anchor means
  // stepping one further, possibly to the end.
  if (after)
    ++ai;
  Function.insert(ai, f);
}

//----------------------------------------------------------- CTranslationUnit

void CTranslationUnit::construct(const SOptions &options) {
  CNode::construct();
  Options = &options;
  GlobalVars = make_node<CVariableContainer>();
  InstFunc = make_node<CFunctionContainer>();
}

std::map<std::string, std::pair<std::string, COutLanguage>>
CTranslationUnit::getAdditionalOutputFiles() const {
  std::map<std::string, std::pair<std::string, COutLanguage>> out;
  for (auto &f : InstFunc->Function)
    if (!f->OutputFile.empty())
      out[f->OutputFile] = {f->OutputFile, COutLanguage(f->Kernel == 1 ? 7 : 0, 0)};
  return out;
}

} // namespace MatrixAST
