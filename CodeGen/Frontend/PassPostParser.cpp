#include "CodeGen/Frontend/PassPostParser.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Frontend/MatrixParserContext.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/PassSpecialFunc.h"
#include "CodeGen/Frontend/Visitor_PostInstance.h"
#include "CodeGen/Frontend/Visitor_PostParser.h"
#include "CodeGen/Frontend/Visitor_Vars.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/NodeCast.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

void CPassParser::start() {
  auto container = Parse(m_File, m_Language);
  RegisterFunc(container, m_IsMain);
  Process(container);
}

void CPassParser::RegisterFunc(const std::shared_ptr<CFunctionContainer> &container, bool isMain) {
  auto def = container->getDefault();
  def->DeclPos.push_back(def->Pos);
  CVisitor_PostParser_FunctionDeclare declare(container, def);
  declare.visit(def.get(), "");
  RegisterFunc2(container, isMain);
  CVisitor_PostParser_Include include(*this);
  std::vector<std::shared_ptr<CFunction>> funcs;
  for (auto &f : container->Function)
    funcs.push_back(f.ptr());
  for (auto &f : funcs) {
    std::shared_ptr<CNode> n = f;
    include.visit(n, "");
  }
  for (auto &[text, owner] : include.RunList) {
    // The name is taken relative to the folder of the file that names it.
    const CQTVPath path = owner->getFileName().replaceFilenameCopy(text);
    // Each file is read once, so a file that runs itself ends.
    if (!m_Included.insert(path).second)
      continue;
    std::shared_ptr<CFunction> script;
    auto known = m_Context.getFuncContainer()->GetUserFunc(
        owner->Language, std::filesystem::path(text).stem().string(), path);
    if (known && known->File == path && !known->Func.empty()) {
      // Another file of the program read it already; its functions are
      // registered.
      if (known->Func.front()->ScriptFlag)
        script = known->Func.front();
    } else {
      auto added = Parse(path, owner->Language);
      RegisterFunc(added, false);
      std::vector<std::shared_ptr<CFunction>> moved;
      for (auto &f : added->Function)
        moved.push_back(f.ptr());
      added->Function.clear();
      for (auto &f : moved)
        container->Function.push_back(f);
      if (moved.size() == 1 && moved.front()->ScriptFlag)
        script = moved.front();
    }
    // A script's statements must run where it was named: each naming
    // statement calls it, and the call is inlined like any script call.
    if (!script)
      continue;
    for (auto &empty : include.RunStmts[text]) {
      const CPos &pos = empty->Pos;
      auto callee = make_node<CExpressionIdentifier>(pos, script->Name, false);
      auto call = make_node<CArrayFuncExpression>(pos);
      call->Exp = callee;
      empty->insertAfter(make_node<CExpressionStatement>(pos, call, false));
    }
  }
}

void CPassParser::RegisterFunc2(const std::shared_ptr<CFunctionContainer> &container, bool isMain) {
  auto def = container->getDefault();
  const size_t count = container->Function.size();
  const ELanguage lang = def->Language;
  const bool hasStatements = !def->Body->Statements.empty();
  const CPos firstStmt = hasStatements ? def->Body->Statements.front()->Pos : CPos();
  if (isMain) {
    if (lang == Language_Matlab && hasStatements && count >= 2) {
      QTVError::Error.Raise(firstStmt, ErrorInfo_StmtOutsideFunc);
    } else if (!hasStatements && count >= 2) {
      // A file of functions only: its first function is the program.
      const CPos oldPos = def->Pos;
      container->eraseFunc(def);
      auto first = container->Function.front().ptr();
      auto copy = clone(first);
      copy->Name = "";
      container->Function.push_back(copy);
      if (copy->getRealParamCount(InOut_In) || copy->getRealParamCount(InOut_Out))
        QTVError::Error.Raise(oldPos, ErrorInfo_MainParam);
    }
  } else if (count > 1) {
    if (hasStatements)
      QTVError::Error.Raise(firstStmt, ErrorInfo_StmtOutsideFunc);
    container->eraseFunc(def);
  }
  if (!isMain && (count == 1 || lang != Language_Scilab)) {
    // A function file's first function is called by the file's name.
    auto own = container->Function.front().ptr();
    own->Name = std::filesystem::path(*own->Pos.File).stem().string();
  }
  if (lang == Language_Matlab) {
    bool first = true;
    for (auto &f : container->Function) {
      if (!first)
        f->Local = true;
      first = false;
    }
  }
  for (auto &slot : container->Function) {
    std::shared_ptr<CFunction> f = slot.ptr();
    f->changeMode(CFunction::Created, CFunction::Parsed);
    m_Context.getFuncContainer()->AddUserFunc(f);
    m_Context.getReport()->AddAvailFunc(f);
  }
}

void CPassParser::Process(const std::shared_ptr<CFunctionContainer> &container) {
  auto &registry = *m_Context.getFuncContainer();
  // Functions without calls: no built-in, pragma or user call to bind.
  std::set<const CFunction *> noCalls;
  for (auto &slot : container->Function) {
    std::shared_ptr<CFunction> f = slot.ptr();
    std::set<std::string> names;
    {
      CVisitor_Vars_CollectNames collect(f, names);
      CVisitor_PostParser v(registry, collect, f->Body.get());
      std::shared_ptr<CNode> n = f;
      v.visit(n, "");
      collect.visitOutsideBody();
    }
    CVisitor_Vars vars(f, registry, names);
    vars.start(f);
    const bool calls = vars.madeCalls();
    if (calls) {
      CVisitor_Function v(f, registry);
      std::shared_ptr<CNode> n = f;
      v.visit(n, "");
      CPassSpecialFunc(m_Context, 0).start(f);
    } else {
      noCalls.insert(f.get());
    }
    if (calls || vars.sawIndexKeywords()) {
      CVisitor_ReplaceKeyword v(f, registry);
      std::shared_ptr<CNode> n = f;
      v.visit(n, "");
    }
  }
  // Scripts of the file (those of run files among them) are inlined once
  // every function of the file is converted.
  for (auto &slot : container->Function) {
    std::shared_ptr<CFunction> f = slot.ptr();
    if (noCalls.count(f.get()))
      continue;
    CVisitor_ConnectFunction v(m_Context, f);
    std::shared_ptr<CNode> n = f;
    v.visit(n, "");
  }
  if (!m_IsMain)
    return;
  // Once the main file's calls are bound every file is parsed: the global
  // parameters of all their functions exist before any instance is made.
  for (auto &entry : registry.getUserFuncs()) {
    for (auto &f : entry.second->Func) {
      CVisitor_PostParser_GlobalStmt v(f, registry.getVariables());
      std::shared_ptr<CNode> n = f;
      v.visit(n, "");
    }
  }
}

unsigned CPassParser::GetNumOutParam(const CExpression &call) {
  const std::shared_ptr<CNode> holder = call.getParentNode();
  const CNode *parent = holder.get();
  if (dyn_cast<const CExpressionStatement>(parent))
    return 0;
  if (auto *a = dyn_cast<const CAssignExpression>(parent)) {
    if (auto *m = dyn_cast<const CMultiResult>(a->Left.get()))
      return unsigned(m->Results.size());
    return 1;
  }
  QTV_ASSERT_NODE(dyn_cast<const CExpression>(parent) || dyn_cast<const CStatement>(parent), &call);
  return 1;
}

namespace {

// The scanner's buffers, the input file and the parser's context are
// released however the parse ends: a diagnostic raised inside it (thrown
// when the compiler runs in process, as the fuzzer runs it) must leave
// neither an open file nor scanner state to the next source.
class CParseScope {
public:
  CParseScope(std::FILE *input, ELanguage language, SMatrixParserContext *ctx)
      : Input(input), Language(language), Saved(yy_context) {
    yy_context = ctx;
  }
  ~CParseScope() {
    if (Language == Language_Matlab)
      yymatlab_lex_destroy();
    else
      yyscilab_lex_destroy();
    std::fclose(Input);
    yy_context = Saved;
  }
  CParseScope(const CParseScope &) = delete;
  CParseScope &operator=(const CParseScope &) = delete;

private:
  std::FILE *Input;
  ELanguage Language;
  SMatrixParserContext *Saved;
};

} // namespace

std::shared_ptr<CFunctionContainer> CPassParser::Parse(const CQTVPath &file, ELanguage language) {
  auto container = make_node<CFunctionContainer>();
  auto fileName = std::make_shared<std::string>(file.format());
  const CPos filePos(fileName, SLineCol(), SLineCol(), -1);
  auto f = make_node<CFunction>(filePos);
  f->ScriptFlag = true;
  f->Language = language;
  container->insertFunc(f);

  const std::filesystem::path path = file.resolveInputFilePath(m_Context);
  QTV_ASSERT(language == Language_Matlab || language == Language_Scilab);
  std::FILE *input = std::fopen(path.string().c_str(), "rb");
  if (!input)
    QTVError::Error.Raise(filePos, ErrorInfo_FileNotFound);

  SMatrixParserContext ctx;
  ctx.Context = &m_Context;
  ctx.Container = container.get();
  ctx.File = file;
  ctx.FileName = fileName;
  ctx.Input = input;
  // Room for the whole text, so that it does not grow by copying while the
  // file is read.
  std::error_code sizeError;
  const auto bytes = std::filesystem::file_size(path, sizeError);
  if (!sizeError)
    ctx.Text.reserve(size_t(bytes));
  const int debug = m_Context.getOptions().DebugParse.get() ? 1 : 0;
  int rc;
  {
    CParseScope scope(input, language, &ctx);
    if (language == Language_Matlab) {
      yymatlab_reset_brackets();
      yymatlab_debug = debug;
      rc = yymatlab_parse(ctx);
    } else {
      yyscilab_reset_brackets();
      yyscilab_debug = debug;
      rc = yyscilab_parse(ctx);
    }
  }
  if (rc != 0)
    std::exit(1);

  m_Context.getReport()->AddInFile(*fileName, path, ctx.Text, std::move(ctx.Tokens),
                                   ctx.TokensInOrder);
  return container;
}

namespace {
// Whether the last two walks of an instance have anything to change: one
// read-only walk in place of two rewriting ones over most functions. It
// also tells whether any special call is left for the later walks that
// act on special calls only, and whether an expression holds statements.
class CVisitor_PostInstanceWork : public CNodeVisitor {
public:
  bool VarArg = false;
  bool Struct = false;
  bool Special = false;
  bool Lambda = false;

  // A format without size expression holds none of the nodes asked for.
  CVisitor_PostInstanceWork() { SkipBareFormats = true; }

  void visit(CNode *node, const char *) override {
    // A special call sets VarArg too: nothing is left to learn.
    if (!node || (Special && Struct && Lambda))
      return;
    if (dyn_cast<CFuncCallSpecial>(node)) {
      VarArg = true;
      Special = true;
    } else if (auto *a = dyn_cast<CArrayAccess>(node)) {
      auto *ref = dyn_cast<CVariableRef>(a->Exp.get());
      const auto &var = ref ? ref->getVar() : nullptr;
      if (var && (var->Name == "varargin" || var->Name == "varargout"))
        VarArg = true;
    } else if (dyn_cast<CStructData>(node) || dyn_cast<CStructAccess>(node)) {
      Struct = true;
    } else if (dyn_cast<CLambdaExpr>(node)) {
      Lambda = true;
    }
    node->accept(this);
  }
};
} // namespace

void CPassParserPostInstance::startFunction(std::shared_ptr<CFunction> func) {
  std::shared_ptr<CNode> n = func;
  {
    CVisitor_Print v(func, m_Context.getFuncContainer());
    v.visit(n, "");
  }
  {
    CVisitor_RewriteFunction v(func);
    v.visit(n, "");
  }
  CVisitor_PostInstanceWork work;
  work.visit(func.get(), "");
  m_SpecialCalls = m_SpecialCalls || work.Special;
  m_Lambdas = m_Lambdas || work.Lambda;
  if (work.VarArg) {
    CVisitor_VarArg v(func);
    v.visit(n, "");
  }
  if (work.Struct) {
    CVisitor_StructIds v(func);
    v.visit(n, "");
  }
}

void CVisitor_HandleMapSpecialFunc::MappingStart(const SLineCol &start, const std::string &file,
                                                 const std::string &map) {
  m_Start = start;
  m_File = file;
  m_Map = map;
}

void CVisitor_HandleMapSpecialFunc::MappingEnd(const std::shared_ptr<std::string> &fileName,
                                               const SLineCol &end) {
  if (m_Start.Line == 0)
    return;
  CPos pos;
  pos.File = fileName;
  pos.Begin = m_Start;
  pos.End = end.Line == 0 ? m_Start : end;
  pos.Instance = -1;
  if (auto report = m_Context.getReport())
    report->AddCustomMapping(pos, m_File, m_Map);
  m_Start = SLineCol();
}

void CVisitor_HandleMapSpecialFunc::visit(CNode *node, const char *) {
  if (auto f = dyn_cast<CFunction>(node)) {
    const CFunction *outer = m_Function;
    const CPos outerPos = m_FunctionPos;
    m_Function = f;
    m_FunctionPos = f->Pos;
    node->accept(this);
    MappingEnd(f->Pos.File, f->Pos.End);
    m_Function = outer;
    m_FunctionPos = outerPos;
    return;
  }
  auto call = dyn_cast<CFuncCallSpecial>(node);
  if (call && call->Kind == SpecialFunc_StmtCustomMapping) {
    CPassSpecialFunc::mark(*call);
    MappingEnd(call->Pos.File, call->Pos.Begin);
    MappingStart(call->Pos.Begin, call->Attributes["file"], call->Attributes["map"]);
  } else if (call && call->Kind == SpecialFunc_FuncCustomMapping && m_Function) {
    CPassSpecialFunc::mark(*call);
    MappingStart(m_FunctionPos.Begin, call->Attributes["file"], call->Attributes["map"]);
    MappingEnd(call->Pos.File, m_FunctionPos.End);
  }
  node->accept(this);
}
