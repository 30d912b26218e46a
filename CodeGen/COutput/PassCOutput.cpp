#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/IR/NodeCollect.h"

#include "CodeGen/COutput/NodeKind.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include <glob.h>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/Basic/OutLanguage.h"
#include "qblib2/Types/QBStringVector.h"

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
  // An error ends the run inside Raise; going on would write past a failure.
  QTV_ASSERT(!"a write error returned");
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
      // A kernel file is built by the program at run time, never included.
      if (bIncludeCFiles && bImplementation && !fn->OutputFile.empty() && fn->Kernel == 0)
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
        dyn_cast<CFuncCallLibrary>(call)) {
      // Only the main function receives argc and argv.
      if (!m_Current->Name.empty())
        QTVError::Error.Raise(
            call->Pos, ErrorInfo_NotSupportedYet,
            QTVError::SAttr().add("construct", "Reading the program arguments outside the main "
                                               "script's own statements"),
            false);
      ArgReaders.insert(m_Current);
    }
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
    if (HelperDeps && m_FormatDepth == 0)
      CVisitor_COutput_GenerateFunction::nodeDeps(node, *HelperDeps);
    ++m_FormatDepth;
    node->accept(this);
    --m_FormatDepth;
    return;
  } else if (CollectKinds::as<COperator>(kind, node)) {
    bUsesMath = true;
    node->accept(this);
    if (HelperDeps && m_FormatDepth == 0)
      CVisitor_COutput_GenerateFunction::nodeDeps(node, *HelperDeps);
    return;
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
  for (auto &a : fn->getAnnotations(SpecialFunc_PragmaFunc))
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
  // The collection walks every body of an implementation part: it gathers
  // the helpers' needs on its way.
  std::list<ScalarOperators::SGenerateFuncDep> helperDeps;
  if (m_Local.bImplementation)
    collect.HelperDeps = &helperDeps;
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
    if (collect.HelperDeps)
      gen.handleDeps(helperDeps);
    else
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
  // Only a report reads the positions, and only a report keeps the tree.
  auto report = m_Context.getReport();
  if (report)
    tree->outputUpdatePos(text);
  else
    tree->outputRelease(text);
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
  if (report)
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
    auto calls = collectNodes<CFuncCall>(tu.get());
    for (auto &c : calls)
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

namespace {

// A folder is what exists as one, or a path that ends in a separator (or
// in "." or "..", which name folders even before they exist).
bool countsAsFolder(const fs::path &p) {
  std::error_code ec;
  return !p.has_filename() || p.filename() == "." || p.filename() == ".." ||
         fs::is_directory(p, ec);
}

// The non-recursive glob: a name without pattern characters yields itself
// when it exists and nothing when it does not.
std::vector<std::string> globFiles(const std::string &pattern) {
  std::vector<std::string> matches;
  glob_t g;
  if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i)
      matches.emplace_back(g.gl_pathv[i]);
  }
  globfree(&g);
  return matches;
}

fs::path resolveDirective(const CQTVPath &path, CCompileContext &ctx) {
  // A system file has no folder of its own to copy from or to.
  if (path.Directory == EQTVDirectory::system)
    QTVError::Error.Raise(CPos::create(path.format()), ErrorInfo_FileNotFound);
  return path.resolveFilePath(ctx);
}

} // namespace

// A failing copy throws the file system's error naming the paths, which
// ends the compilation before any later directive, command or makefile.
void CPassCOutput::executeCopyFileDirectives() {
  namespace fe = filesystem_extension;
  const auto replace = fs::copy_options::overwrite_existing;
  const bool debug = m_Context.getOptions().Debug.get() >= 1;
  for (auto &d : getAllCopyFileDirectives()) {
    const fs::path src = resolveDirective(d.first, m_Context);
    const fs::path dst = resolveDirective(d.second, m_Context);
    if (!countsAsFolder(dst)) {
      fs::create_directories(fe::remove_filename_copy(dst));
      logDebug("Copying file " + src.string() + " to " + dst.string());
      fe::copy_file_ifnotsame(src, dst, replace);
      continue;
    }
    fs::create_directories(dst);
    if (countsAsFolder(src)) {
      logDebug("Copying directory " + src.string() + " to " + dst.string());
      fe::copy_ifnotsame(src, dst, fs::copy_options::recursive | replace);
      continue;
    }
    for (auto &match : globFiles(src.string())) {
      if (debug)
        std::cerr << "Copying file " << match << " to " << dst.string() << "\n";
      fe::copy_file_ifnotsame(match, dst / fs::path(match).filename(), replace);
    }
  }
}

std::set<std::string> CPassCOutput::getAllShellDirectives() {
  std::set<std::string> all;
  auto tu = m_Context.getTranslationUnit();
  if (tu && tu->InstFunc)
    for (auto &f : tu->InstFunc->Function)
      if (f)
        all.insert(f->ShellDirectives.begin(), f->ShellDirectives.end());
  return all;
}

// The commands come from the program's own pragmas and have the trust of
// the command line that compiles it; their exit status is not looked at.
void CPassCOutput::executeShellDirectives() {
  const bool debug = m_Context.getOptions().Debug.get() >= 1;
  for (auto &command : getAllShellDirectives()) {
    if (debug)
      std::cerr << "Executing: " << command << "\n";
    std::cout.flush();
    std::cerr.flush();
    (void)std::system(command.c_str());
  }
}

// ---------------------------------------------------------------------------
// The makefile

namespace {

// Make has no quoting for these in targets, prerequisites or recipes: a
// name holding one would split, expand or run as shell text.
bool isMakeSafe(const std::string &text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || std::strchr(" $#%:;\"'\\`", c))
      return false;
  }
  return true;
}

// The diagnostic names the offending name, so the user sees what to rename.
void checkMakeSafe(const std::string &text) {
  if (!isMakeSafe(text))
    QTVError::Error.Raise(CPos::create(text), ErrorInfo_FileCannotWrite);
}

std::string joinParams(const std::vector<std::string> &list) {
  TQBStringVector<char> v;
  for (auto &s : list)
    v.push_back(TQBString<char>(s));
  auto r = v.GetParameter(true, ' ');
  return std::string(r.c_str(), r.size());
}

void replaceAll(std::string &text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

} // namespace

void CPassCOutput::genMakefile(SOptions::EMakefile kind) {
  const SOptions &o = m_Context.getOptions();
  const fs::path makefilePath = m_Context.getOutDirectory() / o.MakefileFile.get();
  const std::string makefileName = makefilePath.filename().string();
  fs::path folder = makefilePath.parent_path();
  if (folder.empty())
    folder = ".";

  include_files_t map = getAllIncludeFiles();
  // With the implementations included into the main file, the other
  // generated files must not be linked a second time.
  for (auto &e : m_Context.getOutputFiles()) {
    if (o.IncludeCFiles.get() && e.first != "<default>")
      continue;
    // Kernel files are built by the program itself, at run time.
    if (e.second.second.Lang == 7)
      continue;
    map.emplace(CQTVPath(EQTVDirectory::cwd, e.second.first), FileType_Source);
  }

  std::vector<std::string> headers, objects;
  const fs::path absFolder = fs::absolute(folder).lexically_normal();
  for (auto &e : map) {
    if (e.first.Directory == EQTVDirectory::system)
      continue;
    fs::path out = fs::absolute(e.first.resolveOutputFilePath(m_Context)).lexically_normal();
    fs::path rel = out.lexically_relative(absFolder);
    if (e.second == FileType_Header) {
      headers.push_back(rel.generic_string());
    } else {
      rel.replace_extension(".o");
      objects.push_back(rel.generic_string());
    }
  }

  std::vector<std::string> cflags, cxxflags, cppflags, ldflags;
  // The OpenCL module runs the kernels through the OpenCL loader.
  for (auto &e : map)
    if (e.first.Path.filename() == "zqv_codegen_opencl.c")
      ldflags.push_back("-lOpenCL");
  const COutLanguage &lang = languageOf(m_Context);
  if (lang.isCPPLang()) {
    cxxflags.push_back("-std=" + lang.getGNUString());
    ldflags.push_back("-lstdc++");
  } else {
    cflags.push_back("-std=" + lang.getGNUString());
  }

  const std::string target = m_Context.getTargetName();
  const std::string libPath = fs::absolute(m_Context.getDirectory(EQTVDirectory::cglib)).string();
  checkMakeSafe(target);
  for (auto *list : {&headers, &objects})
    for (auto &s : *list)
      checkMakeSafe(s);
  if (!o.CopyLibFiles.get())
    checkMakeSafe(libPath);

  std::string text = m_Context.readFile(EQTVDirectory::outputtemplate,
                                        std::string("Makefile.") +
                                            (kind == SOptions::Makefile_NMake ? "nmake" : "gmake"));
  auto join = [](const std::vector<std::string> &list) {
    std::string r;
    for (auto &s : list)
      r += (r.empty() ? "" : " ") + s;
    return r;
  };
  replaceAll(text, "<<HEADERS>>", join(headers));
  replaceAll(text, "<<OBJECTS>>", join(objects));
  replaceAll(text, "<<TARGET>>", target);
  replaceAll(text, "<<CFLAGS>>", joinParams(cflags));
  replaceAll(text, "<<CXXFLAGS>>", joinParams(cxxflags));
  replaceAll(text, "<<CPPFLAGS>>", joinParams(cppflags));
  replaceAll(text, "<<LDFLAGS>>", joinParams(ldflags));
  replaceAll(text, "<<COPYLIBFILES>>", o.CopyLibFiles.get() ? "1" : "0");
  replaceAll(text, "<<CODEGENLIBPATH>>", libPath);

  if (makefileName == "-") {
    std::cout << text;
    std::cout.flush();
    return;
  }
  m_Context.writeFile(folder / makefileName, text);
}

// ---------------------------------------------------------------------------
// The make dependency file

namespace {

// Make reads a blank as a separator, '#' as a comment and '$' as an
// expansion: each is escaped so a file name reaches make unchanged.
std::string escapeForMake(const std::string &name) {
  std::string r;
  for (char c : name) {
    if (c == '$')
      r += '$';
    else if (c == ' ' || c == '#')
      r += '\\';
    r += c;
  }
  return r;
}

} // namespace

void CPassCOutput::genDFile(std::shared_ptr<CTranslationUnit>) {
  fs::path outDir = m_Context.getOutDirectory();
  fs::path path = outDir / (m_Context.getTargetName() + ".d");
  std::vector<std::string> deps;
  fs::path absOut = fs::absolute(outDir);
  for (auto &d : m_Context.getDependentFiles()) {
    fs::path in = fs::absolute(d.resolveInputFilePath(m_Context));
    deps.push_back(escapeForMake(in.lexically_relative(absOut).generic_string()));
  }
  std::ostringstream text;
  for (auto &d : deps)
    text << escapeForMake(m_Context.getMainOutFile()) << ": " << d << "\n";
  text << "\n";
  if (m_Context.getOptions().Makefile.get() != SOptions::Makefile_None) {
    for (auto &d : deps)
      text << escapeForMake(m_Context.getOptions().MakefileFile.get()) << ": " << d << "\n";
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
