// The C writer's types, declarators and declarations.
#include <algorithm>
#include "CodeGen/IR/NodeCollect.h"
#include <cctype>
#include <functional>

#include "CodeGen/COutput/NodeKind.h"
#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/Basic/OutLanguage.h"

using namespace MatrixAST;

namespace {

std::shared_ptr<SOutToken> kw(const std::string &s) { return makeToken(s, Keyword); }

std::string upper(std::string s) {
  for (char &c : s)
    c = (char)std::toupper((unsigned char)c);
  return s;
}

// Whether a body calls the library functions that read the command line.
class CVisitor_ReadsArgs : public CNodeVisitor {
public:
  // Once set it stays set, and visit returns at once for the nodes that remain, so one match ends
  // the useful part of the walk.
  bool Found = false;
  void visit(CNode *node, const char *) override {
    if (Found || !node)
      return;
    if (auto *c = TNodeKind<CFuncCallLibrary>::as<CFuncCallLibrary>(
            TNodeKind<CFuncCallLibrary>::of(node), node))
      if (c->Name == "ZQV_argc" || c->Name == "ZQV_argv") {
        Found = true;
        return;
      }
    node->accept(this);
  }
};

} // namespace

CPassCOutput::CVisitor_COutput::CVisitor_COutput(CCompileContext &ctx, const SLocalOptions &local,
                                                 std::set<CFunction *> functions)
    : m_Context(ctx), m_Functions(std::move(functions)), FileName(local.FileName),
      OutputFile(local.OutputFile), bIncludeCFiles(local.bIncludeCFiles),
      bImplementation(local.bImplementation), bHeader(local.bHeader),
      bGenFuncDefinitions(local.bGenFuncDefinitions), HeaderFiles(local.HeaderFiles),
      usedLibIncludes(local.usedLibIncludes) {}

// Writes the declarator that follows a type name. Extents run from last to first, matching the
// reversed subscripts outExpInner writes for an array access: a 3 by 4 variable x becomes x[4][3].
// As a pointer it becomes (* const x)[3], because the star takes the place of the outermost
// extent, here 4. An empty name gives the form used in casts and type comparisons.
std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outTypeSize(const CSize &size,
                                                                       const std::string &name,
                                                                       bool pointer,
                                                                       bool restrict_) {
  auto root = makeToken(CPos());
  // A size without constant extents leaves D empty, so the name is written with no brackets, like
  // a scalar.
  CSizeConstVec D = size.hasConst() ? size.getConstDimension() : CSizeConstVec();
  auto dims = [&](size_t count) {
    // k counts down from count, so passing D.size() - 1 leaves out the last extent. A zero extent
    // is written as 1, since standard C has no arrays of length zero.
    for (size_t k = count; k-- > 0;)
      root << "[" << makeToken(std::to_string(D[k] == 0 ? 1 : D[k]), Number) << "]";
  };
  // restrict turns an array into a pointer declarator even when pointer is false. A scalar that is
  // no pointer takes the plain path below, and its restrict is dropped.
  if (pointer || (restrict_ && !D.empty())) {
    // Brackets only where extents follow: C++ warns of needless ones.
    const bool inner = D.size() > 1;
    if (inner)
      root << "(";
    // "* const x", but "(* const x)" right after the bracket. A cast names
    // no variable and takes no const: C++ warns that it is ignored there.
    auto star = makeToken("*", Operator);
    root << star;
    if (!name.empty())
      root << kw("const");
    star->SpaceBefore = inner ? 0 : 1;
    if (name.empty() && !restrict_)
      star->SpaceAfter = 0;
    if (restrict_)
      root << kw(m_Context.getOptions().RestrictKeyword.get());
    if (!name.empty())
      root << makeToken(name, Variable);
    if (inner) {
      root << ")";
      dims(D.size() - 1);
    }
    return root;
  }
  if (!name.empty())
    root << makeToken(name, Variable);
  dims(D.size());
  return root;
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outType(plain_ptr<CFormat> format,
                                                                   const std::string &name,
                                                                   bool pointer, bool restrict_) {
  auto root = makeToken(CPos());
  return root << BuildToken::outDT(m_Context, format->DataType)
              << outTypeSize(format->Size, name, pointer, restrict_);
}

std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::outVariableType(plain_ptr<CVariable> var) {
  auto root = makeToken(var->Pos);
  if (var->Const)
    root << kw("const");
  for (auto &q : var->TypeModifiers)
    root << kw(q);
  return root << BuildToken::outDT(m_Context, var->getDT());
}

// Each annotation ends with a line break because a preprocessor line can't share its line with the
// declaration that follows.
std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outVarPragmas(CVariable *var) {
  auto root = makeToken(CPos());
  for (auto &p : var->getAnnotations(SpecialFunc_PragmaVar))
    root << outExp(p) << "\n";
  return root;
}

std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::outVariable(const std::list<CVariable *> &vars, bool withNames) {
  QTV_ASSERT(!vars.empty());
  CVariable *V = vars.front();
  auto root = makeToken(V->Pos);
  bool isExtern = bHeader && V->bGlobal;
  if (isExtern)
    root << kw("extern");
  else
    root << outVarPragmas(V);
  if (V->Static && !V->bGlobal)
    root << kw("static");
  root << outVariableType(V);
  CJoin<const char *> sep(",");
  for (CVariable *v : vars) {
    root << sep;
    auto d = makeToken(v->Pos);
    root << (d << outTypeSize(v->getSize(), withNames ? v->Name : "", v->Ptr, v->Restrict));
  }
  // The value lands after the last declarator. That is right because a variable with an initial
  // value is never merged, so it stands alone in its list.
  if (V->Init && !isExtern)
    root << "=" << outExp(V->Init);
  return root << ";"
              << "\n";
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outVariable(plain_ptr<CVariable> var,
                                                                       bool withNames) {
  return outVariable(std::list<CVariable *>{var.get()}, withNames);
}

// Compares the declarations as they would be written without names, so type, qualifiers, extents
// and pointer form must all agree. int a[3] and int b[3] can share a statement; int b[4] can't
// join them.
bool CPassCOutput::CVisitor_COutput::canMergeVariable(CVariable *a, CVariable *b) {
  if (a->Init || b->Init || !a->Annotations.empty() || !b->Annotations.empty())
    return false;
  return outVariable(a, false)->equalOutput(*outVariable(b, false));
}

std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::outVariableContainer(CVariableContainer *container) {
  auto root = makeToken(container->Pos);
  std::list<std::list<CVariable *>> groups;
  CVariable *prev = nullptr;
  for (auto &v : container->Variable) {
    if (!v)
      continue;
    // Parameters already appear in the function head, so declaring them again as locals would
    // clash. Globals are kept even when they are linked to a parameter.
    bool param = (v->ParamInExp.lock() != nullptr) || (v->ParamOutExp.lock() != nullptr);
    if (param && !v->bGlobal)
      continue;
    // Only neighbours are merged, which keeps the container's order. The size is tested before the
    // new variable is added, so a group grows to ten at most.
    if (prev && groups.back().size() <= 9 && canMergeVariable(v.get(), prev))
      groups.back().push_back(v.get());
    else
      groups.push_back({v.get()});
    prev = v.get();
  }
  for (auto &g : groups)
    root << outVariable(g, true);
  if (!groups.empty())
    root << "\n";
  return root;
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outStructs(CTranslationUnit *tu) {
  auto root = makeToken(tu->Pos);
  std::set<int32_t> seen;
  // A field of struct type needs its type complete first: fields go before
  // the struct that holds them.
  std::function<void(CVariable *)> declare = [&](CVariable *var) {
    if (!var->Format || !var->getDT().isStruct())
      return;
    int32_t id = var->getDT().getStructId();
    // The id is recorded before the fields are visited, so a struct shared by many variables is
    // written once and a repeated id ends the recursion.
    if (!seen.insert(id).second)
      return;
    for (auto &sub : var->getSubElementsSorted())
      declare(sub.get());
    if (OutputFile.empty())
      return;
    auto &info = tu->StructInfo[id];
    // The full definition goes only into the file the struct is assigned to. Other files get a
    // forward declaration, except the one named "<default>", which gets neither.
    if (info.OutputFile == OutputFile) {
      root << kw("struct") << makeToken(info.TypeName, Identifier) << " {"
           << "\n";
      for (auto &sub : var->getSubElementsSorted())
        root << outVariable(sub, true);
      root << "};"
           << "\n";
    } else if (OutputFile != "<default>") {
      root << kw("struct") << makeToken(info.TypeName, Identifier) << ";\n";
    }
    root << "\n";
  };
  auto list = collectNodes<CVariable>(tu);
  for (auto &var : list)
    declare(var.get());
  return root;
}

// Writes the head only, with no semicolon or body, so it can serve both a prototype and a
// definition.
std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outFunctionDeclare(CFunction *fn,
                                                                              bool isExtern) {
  auto root = makeToken(fn->Pos);
  if (isExtern)
    root << kw("extern");
  for (auto &q : fn->Qualifiers)
    root << kw(q);
  const COutLanguage *lang = m_Context.getOptions().OutLanguage.get();
  bool wantVoid = !lang || lang->useVoidFunctionArgument();
  // A function without a name is the program's entry point and is written as main. ArgReaders,
  // when present, already lists the functions that read the command line; otherwise the body is
  // searched here.
  if (fn->Name.empty()) {
    bool args;
    if (ArgReaders) {
      args = ArgReaders->count(fn) != 0;
    } else {
      CVisitor_ReadsArgs reads;
      reads.visit_any(fn->Body.get(), "Body");
      args = reads.Found;
    }
    root << kw("int") << makeToken("main", Function) << "(";
    if (args)
      root << kw("int") << makeToken("argc", Variable) << "," << kw("char**")
           << makeToken("argv", Variable);
    else if (wantVoid)
      root << kw("void");
    return root << ")";
  }

  std::shared_ptr<CParameterExpression> ret;
  for (auto &p : fn->getParam(InOut_Out))
    if (p->ParamFormat == ParamFormat_Return)
      ret = p;
  // Stays null when there is no return parameter or its expression is not a plain variable
  // reference; the function is then written as void.
  std::shared_ptr<CVariable> retVar;
  if (ret)
    if (auto vr = dyn_pointer_cast<CVariableRef>(ret->Exp.ptr()))
      retVar = vr->getVar();
  if (retVar)
    root << outVariableType(retVar);
  else
    root << kw("void");
  root << makeToken(fn->getCName(), Function) << "(";

  std::vector<CParameterExpression *> params;
  for (auto &p : fn->getParam(InOut_Out))
    params.push_back(p.get());
  for (auto &p : fn->getParam(InOut_In))
    params.push_back(p.get());
  // outCall collects outputs before inputs and sorts by Order in the same stable way, so head and
  // call agree on positions. With an output of Order 1 and inputs of Order 0 and 1, the result is
  // input 0, the output, then input 1.
  std::stable_sort(
      params.begin(), params.end(),
      [](CParameterExpression *a, CParameterExpression *b) { return a->Order < b->Order; });
  CJoin<const char *> sep(",");
  bool any = false;
  for (auto *p : params) {
    // Skipped before the separator is written, so a return value or global leaves no stray comma.
    if (p->ParamFormat == ParamFormat_Return || p->GlobalParameter)
      continue;
    auto vr = dyn_pointer_cast<CVariableRef>(p->Exp.ptr());
    auto var = vr ? vr->getVar() : nullptr;
    QTV_ASSERT_NODE(var, p);
    root << sep;
    any = true;
    std::vector<std::shared_ptr<SOutToken>> pragmas;
    if (!isExtern)
      for (auto &a : var->getAnnotations(SpecialFunc_PragmaVar))
        pragmas.push_back(outExp(a));
    if (m_Context.getOptions().InOutPragmas.get()) {
      auto call =
          make_node<CFuncCallSpecial>(p->Pos, "pragma_var", SpecialFunc_PragmaVar, SideEffects_No);
      call->addParamIn(clone(p->Exp));
      const char *io = p->IO == InOut_In ? "In" : p->IO == InOut_Out ? "Out" : "InOut";
      auto term = make_node<CCTerminator>(upper(io), CDataType());
      call->addParamIn(term);
      pragmas.push_back(outExp(call));
    }
    for (auto &pr : pragmas)
      root << "\n" << pr << "\n";
    if (!pragmas.empty())
      root << "\t";
    auto d = makeToken(var->Pos);
    d << outVariableType(var) << outTypeSize(var->getSize(), var->Name, var->Ptr, var->Restrict);
    root << d;
  }
  // Tests what was written rather than whether params is empty, since the list may hold nothing
  // but a return value or globals.
  if (!any && wantVoid)
    root << kw("void");
  return root << ")";
}
