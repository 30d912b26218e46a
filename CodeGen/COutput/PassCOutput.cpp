#include "CodeGen/COutput/PassCOutput.h"

#include "CodeGen/COutput/NodeKind.h"

#include <cctype>
#include <cstring>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/Basic/OutLanguage.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

const ECFileType FileType_Header = ECFileType(0);
const ECFileType FileType_Source = ECFileType(1);

const COutLanguage &languageOf(CCompileContext &ctx) {
  static const COutLanguage none;
  auto &l = ctx.getOptions().OutLanguage;
  return l ? *l : none;
}

std::string guardName(const std::string &fileName) {
  std::string g = "__";
  for (char c : fileName)
    g += std::isalnum((unsigned char)c) ? (char)std::toupper((unsigned char)c) : '_';
  return g + "__";
}

[[noreturn]] void raiseCannotWrite(const fs::path &path) {
  QTVError::Error.Raise(CPos::create(path.string()), ErrorInfo_FileCannotWrite);
}

// A library file's path must stay below its folder once normalised.
bool staysInside(const fs::path &rel) {
  if (rel.is_absolute() || rel.has_root_name())
    return false;
  fs::path n = rel.lexically_normal();
  if (n.empty() || n == ".")
    return false;
  return *n.begin() != "..";
}

using CollectKinds =
    TNodeKind<CFunction, CFuncCall, CCTerminator, CFormat, COperator, CSpecialConstant,
              CConstantDouble, CVariableRef, CBlockBase, CStatement>;

} // namespace

// ---------------------------------------------------------------------------
// Collection

void CPassCOutput::CVisitor_Collect::addHeaders(const include_files_t &files) {
  for (auto &f : files)
    if (f.second == FileType_Header)
      IncludeList[f.first] = f.first.Directory == EQTVDirectory::system ? 1 : 3;
}

void CPassCOutput::CVisitor_Collect::visit(CNode *node, const char *member) {
  if (!node)
    return;
  const int kind = CollectKinds::of(node);
  if (auto fn = CollectKinds::as<CFunction>(kind, node)) {
    if (!OutputFile.empty() && fn->OutputFile != OutputFile) {
      if (bIncludeCFiles && bImplementation && !fn->OutputFile.empty())
        IncludeList[CQTVPath().setParse(fn->OutputFile, EQTVDirectory::cwd)] = 10;
      return;
    }
    Functions.insert(fn);
    addHeaders(fn->Files);
    CFunction *outer = m_Current;
    const bool outerInBody = m_InBody;
    m_Current = fn;
    m_InBody = false;
    visit_any(fn->InBlk.get(), "InBlk");
    if (bImplementation) {
      // Only the body is written.
      m_InBody = true;
      visit_any(fn->Body.get(), "Body");
      m_InBody = false;
    }
    visit_any(fn->OutBlk.get(), "OutBlk");
    m_Current = outer;
    m_InBody = outerInBody;
    return;
  }
  if (auto call = CollectKinds::as<CFuncCall>(kind, node)) {
    addHeaders(call->Files);
    if (m_Current && (call->Name == "ZQV_argc" || call->Name == "ZQV_argv") &&
        dyn_cast<CFuncCallLibrary>(call))
      ArgReaders.insert(m_Current);
    if (auto user = dyn_cast<CFuncCallUser>(node))
      if (auto f = user->getFunction()) {
        Functions.insert(f.get());
        if (f->OutputFile != OutputFile)
          IncludeList[CQTVPath().setParse(Context->ImplToHeader(f->OutputFile),
                                          EQTVDirectory::cwd)] = 3;
      }
  } else if (auto t = CollectKinds::as<CCTerminator>(kind, node)) {
    if (!t->File.Path.empty())
      IncludeList[t->File] = 2;
  } else if (auto f = CollectKinds::as<CFormat>(kind, node)) {
    const CDataType &dt = f->DataType;
    switch (dt.Type) {
    case CDataType::DataType_Bool:
      bUsesBool = true;
      break;
    case CDataType::DataType_Int:
    case CDataType::DataType_Weak:
    case CDataType::DataType_SizeT:
      bUsesIntTypes = true;
      break;
    case CDataType::DataType_Struct:
      if (bImplementation) {
        auto tu = Context->getTranslationUnit();
        auto it = tu ? tu->StructInfo.find(dt.getStructId()) : decltype(tu->StructInfo.end())();
        if (tu && it != tu->StructInfo.end() && it->second.OutputFile != OutputFile)
          IncludeList[CQTVPath().setParse(Context->ImplToHeader(it->second.OutputFile),
                                          EQTVDirectory::cwd)] = 3;
      }
      break;
    case CDataType::DataType_Fixed:
      IncludeList[CMatrixFuncContainer::BuildIncludeFile("FixedPoint")] = 3;
      if (!languageOf(*Context).isCPPLang())
        QTVError::Error.Raise(node->Pos, ErrorInfo_FPCpp);
      break;
    default:
      break;
    }
  } else if (CollectKinds::as<COperator>(kind, node)) {
    bUsesMath = true;
  } else if (auto sc = CollectKinds::as<CSpecialConstant>(kind, node)) {
    if (sc->Format && sc->Format->DataType.Type == CDataType::DataType_Float)
      IncludeList[CQTVPath(EQTVDirectory::system, "float.h")] = 1;
  } else if (auto d = CollectKinds::as<CConstantDouble>(kind, node)) {
    if (std::isnan(d->Value) || std::fabs(d->Value) > std::numeric_limits<double>::max())
      bUsesMath = true;
  } else if (auto vr = CollectKinds::as<CVariableRef>(kind, node)) {
    auto var = vr->getVar();
    if (var && var->bGlobal)
      IncludeList[CQTVPath(EQTVDirectory::cwd, Context->getMainHeaderFilename())] = 10;
  } else if (kind == CollectKinds::index<CBlockBase>() ||
             kind == CollectKinds::index<CStatement>()) {
    auto *s = static_cast<CStatement *>(node);
    if (s->Ignore)
      return;
    // An entry of a block's list: the look-ahead of the block moves on.
    const bool listed = member && std::strcmp(member, "Statements") == 0;
    if (listed)
      m_Ahead.step();
    if (auto blk = CollectKinds::as<CBlockBase>(kind, node)) {
      CNodeLookAhead outer = std::move(m_Ahead);
      m_Ahead.start(blk->Statements);
      node->accept(this);
      m_Ahead = std::move(outer);
    } else {
      node->accept(this);
    }
    // The writer writes every statement of every block it meets.
    if (Writer && m_InBody && listed)
      Writer->prepareStatement(s);
    return;
  }
  node->accept(this);
}

// ---------------------------------------------------------------------------
// Outer levels of the writer

std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::start(std::shared_ptr<CTranslationUnit> tu) {
  auto root = makeToken(tu->Pos);
  return root << outTranslationUnit(tu.get());
}

std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::outTranslationUnit(CTranslationUnit *tu) {
  auto root = makeToken(tu->Pos);
  if (bHeader)
    root << outStructs(tu);
  if ((OutputFile.empty() || OutputFile == "<default>") && tu->GlobalVars)
    root << outVariableContainer(tu->GlobalVars.get());
  if (tu->InstFunc)
    root << outFunctionContainer(tu->InstFunc.get());
  return root;
}

std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::outFunctionContainer(CFunctionContainer *container) {
  auto root = makeToken(container->Pos);
  if (bHeader) {
    root << "\n";
    for (auto &f : container->Function)
      if (f && m_Functions.count(f.get()) && !f->OutputFile.empty() && !f->Name.empty())
        root << outFunctionDeclare(f.get(), true) << ";"
             << "\n";
  }
  if (bImplementation)
    for (auto &f : container->Function)
      if (f && (OutputFile.empty() || f->OutputFile == OutputFile))
        root << outFunction(f.get());
  return root;
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outFunction(plain_ptr<CFunction> fn) {
  auto root = makeToken(fn->Pos);
  root->Type = FunctionGroup;
  root->Str = fn->getCName();
  root << "\n";
  for (auto &a : fn->getAnnotations(SpecialFunc_Pragma))
    root << outExp(a) << "\n";
  root << outFunctionDeclare(fn.get(), false);
  if (fn->Body)
    root << outStmt(fn->Body);
  return root << "\n";
}

// ---------------------------------------------------------------------------
// The pass

CPassCOutput::CPassCOutput(CCompileContext &ctx, const SLocalOptions &local)
    : m_Context(ctx), m_Local(local) {}

void CPassCOutput::logDebug(std::string_view message) {
  if (m_Context.getOptions().Debug.get() < 1)
    return;
  std::cerr << message << std::endl;
}

std::shared_ptr<SOutToken> CPassCOutput::output(std::shared_ptr<CTranslationUnit> tu) {
  const COutLanguage &lang = languageOf(m_Context);
  auto root = makeToken(tu->Pos);
  const std::string lines[5] = {
      "Automatically generated by " + QTV_GetIdString(),
      "Do not edit this file manually. Any changes will be overwritten without confirmation.",
      "Installation: " + m_Context.getDirectory(EQTVDirectory::base).parent_path().string(),
      "Command Line Arguments: " + QTV_GetCommandLine(),
      std::string("Output Language: ") + lang.getName()};
  for (auto &l : lines)
    root << outCommentLine(m_Context, l);
  root << "\n";

  bool guard = m_Local.bHeader && !m_Local.bImplementation;
  if (guard) {
    std::string g = guardName(m_Local.FileName);
    root << BuildToken::outPreprocessor("#ifndef") << makeToken(g, String) << "\n"
         << BuildToken::outPreprocessor("#define") << makeToken(g, String) << "\n"
         << "\n";
  }

  const bool write = m_Local.bHeader || m_Local.bImplementation;
  CVisitor_COutput writer(m_Context, m_Local, {});
  CVisitor_Collect collect;
  collect.OutputFile = m_Local.OutputFile;
  collect.bIncludeCFiles = m_Local.bIncludeCFiles;
  collect.bImplementation = m_Local.bImplementation;
  collect.Context = &m_Context;
  if (write && m_Local.bImplementation)
    collect.Writer = &writer;
  collect.visit_any(tu.get(), "");
  writer.setFunctions(collect.Functions);

  if (lang.Lang != 7) {
    include_list_t includes = collect.IncludeList;
    if (collect.bUsesIntTypes && lang.hasStdIntH())
      includes[CQTVPath(EQTVDirectory::system, "stdint.h")] = 1;
    // Every C dialect that writes bool takes it from stdbool.h, GNU C90 too.
    if (collect.bUsesBool && !lang.isCPPLang() && lang.hasBool())
      includes[CQTVPath(EQTVDirectory::system, "stdbool.h")] = 1;
    if (collect.bUsesMath) {
      includes[CQTVPath(EQTVDirectory::system, "math.h")] = 1;
      if (lang.Lang == 1)
        includes[CMatrixFuncContainer::BuildIncludeFile("MathC90")] = 3;
    }
    includes[CMatrixFuncContainer::BuildIncludeFile("")] = 2;
    for (auto &h : m_Local.HeaderFiles)
      includes[CQTVPath().setParse(h, EQTVDirectory::cwd)] = 10;
    for (int group = 0; group <= 10; ++group) {
      bool wrote = false;
      for (auto &inc : includes) {
        if (inc.second != group)
          continue;
        if (inc.first.Directory == EQTVDirectory::cglib && m_Local.usedLibIncludes)
          m_Local.usedLibIncludes->insert(inc.first);
        std::string text = inc.first.Path.generic_string();
        if (text == m_Local.FileName)
          continue;
        text = inc.first.Directory == EQTVDirectory::system ? "<" + text + ">" : "\"" + text + "\"";
        root << BuildToken::outPreprocessor("#include") << makeToken(text, String) << "\n";
        wrote = true;
      }
      if (wrote)
        root << "\n";
    }
  }

  // Generated helper functions: the header part's templates, then the
  // definitions in whichever part holds them.
  auto helpers = [&](ECFileType type) {
    CVisitor_COutput_GenerateFunction gen(m_Context, &m_Local, type);
    gen.visit_any(tu.get(), "");
    if (!gen.Prototypes->Child.empty())
      root << gen.Prototypes << "\n";
    root << gen.Functions;
  };
  if (m_Local.bHeader)
    helpers(FileType_Header);
  if (m_Local.bGenFuncDefinitions)
    helpers(FileType_Source);

  if (write) {
    if (m_Local.bImplementation)
      writer.ArgReaders = &collect.ArgReaders;
    root << writer.start(tu);
  }
  if (guard)
    root << "\n" << BuildToken::outPreprocessor("#endif") << "\n";
  return root;
}

void CPassCOutput::outputStrm(std::shared_ptr<CTranslationUnit> tu, std::ostream &os) {
  output(tu)->output(os);
}

void CPassCOutput::outputFile(std::shared_ptr<CTranslationUnit> tu, const CQTVPath &file) {
  fs::path path = file.resolveOutputFilePath(m_Context);
  auto tree = output(tu);
  std::string text;
  tree->outputUpdatePos(text);
  {
    // Binary mode: every line break is one line feed.
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    if (!os)
      raiseCannotWrite(path);
    os.write(text.data(), (std::streamsize)text.size());
    os.close();
    if (!os)
      raiseCannotWrite(path);
  }
  if (auto report = m_Context.getReport())
    report->AddOutFile(file, path, text, tree);
}

// ---------------------------------------------------------------------------
// Library includes and copies

CPassCOutput::include_files_t CPassCOutput::getAllIncludeFiles() {
  include_files_t map;
  map[CMatrixFuncContainer::BuildIncludeFile("")] = FileType_Header;
  if (m_Local.usedLibIncludes)
    for (auto &p : *m_Local.usedLibIncludes)
      map.insert({p, FileType_Header});
  auto tu = m_Context.getTranslationUnit();
  if (tu && tu->InstFunc)
    for (auto &f : tu->InstFunc->Function)
      if (f)
        for (auto &e : f->Files)
          map[e.first] = e.second;
  if (tu) {
    CVisitor_List<CFuncCall> calls(tu.get(), Recursion_All);
    for (auto &c : calls.List)
      for (auto &e : c->Files)
        map[e.first] = e.second;
  }
  auto reg = m_Context.getFuncContainer();
  include_files_t snapshot = map;
  for (auto &e : snapshot) {
    if (e.second != FileType_Header || e.first.Directory != EQTVDirectory::cglib || !reg)
      continue;
    for (auto &d : reg->GetIncludeDependencies(e.first))
      map[d.first] = d.second;
  }
  return map;
}

void CPassCOutput::copyIncludeFiles() {
  if (!m_Context.getOptions().CopyLibFiles.get())
    return;
  for (auto &e : getAllIncludeFiles()) {
    if (e.first.Directory != EQTVDirectory::cglib)
      continue;
    if (!staysInside(e.first.Path))
      QTVError::Error.Raise(CPos::create(e.first.format()), ErrorInfo_FileNotFound);
    fs::path src = e.first.resolveInputFilePath(m_Context);
    fs::path dst = e.first.resolveOutputFilePath(m_Context);
    logDebug("Copying file " + src.string() + " to " + dst.string());
    fs::path folder = dst.parent_path();
    if (folder.empty())
      folder = ".";
    fs::create_directories(folder);
    std::error_code ec;
    if (fs::exists(dst, ec) && fs::equivalent(src, dst, ec))
      continue;
    // A byte copy: the library sources keep their line ends.
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
  }
}

std::set<std::pair<CQTVPath, CQTVPath>> CPassCOutput::getAllCopyFileDirectives() {
  std::set<std::pair<CQTVPath, CQTVPath>> all;
  auto tu = m_Context.getTranslationUnit();
  if (tu && tu->InstFunc)
    for (auto &f : tu->InstFunc->Function)
      if (f)
        all.insert(f->CopyFiles.begin(), f->CopyFiles.end());
  return all;
}

// Carrying out copy and shell directives comes with the directives' own
// work; the hooks keep their place in the phase.
void CPassCOutput::executeCopyFileDirectives() {}

std::set<std::string> CPassCOutput::getAllShellDirectives() { return {}; }

void CPassCOutput::executeShellDirectives() {}

void CPassCOutput::genMakefile(SOptions::EMakefile) {}

// ---------------------------------------------------------------------------
// The make dependency file

void CPassCOutput::genDFile(std::shared_ptr<CTranslationUnit>) {
  fs::path outDir = m_Context.getOutDirectory();
  fs::path path = outDir / (m_Context.getTargetName() + ".d");
  std::vector<std::string> deps;
  fs::path absOut = fs::absolute(outDir);
  for (auto &d : m_Context.getDependentFiles()) {
    fs::path in = fs::absolute(d.resolveInputFilePath(m_Context));
    deps.push_back(in.lexically_relative(absOut).generic_string());
  }
  std::ostringstream text;
  for (auto &d : deps)
    text << m_Context.getMainOutFile() << ": " << d << "\n";
  text << "\n";
  if (m_Context.getOptions().Makefile.get() != SOptions::Makefile_None) {
    for (auto &d : deps)
      text << m_Context.getOptions().MakefileFile.get() << ": " << d << "\n";
    text << "\n";
  }
  for (auto &d : deps)
    text << d << ":\n";
  text << "\n";
  std::ofstream os(path, std::ios::binary | std::ios::trunc);
  if (!os)
    raiseCannotWrite(path);
  const std::string s = text.str();
  os.write(s.data(), (std::streamsize)s.size());
  os.close();
  if (!os)
    raiseCannotWrite(path);
}
