/*
 * Keeps the tables that turn a called name into an expression: built-ins by language, name,
 * argument count and output count, user functions by name, and library headers with the source
 * files they need. The constructor fills the built-in and header tables, while user functions
 * enter as unparsed entries from folder scans and get their definition when a file is parsed. A
 * call is tried as a built-in first, whose builder receives an SFuncConstruct and returns the
 * node. Otherwise it becomes a user call by name, which loadFunc binds to a parsed definition.
 */
#include "CodeGen/Builtins/MatrixFuncContainer.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <iostream>
#include <system_error>

#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {
// The header declares the enumeration with its underlying type and no enumerators, so the two
// values are formed here by conversion.
const ECFileType CFile_Header = ECFileType(0);
const ECFileType CFile_Source = ECFileType(1);

// Errors about a whole file or folder have no token to point at, so their position is made from
// the name alone.
CPos filePos(const std::string &file) { return CPos::create(file); }
} // namespace

CMatrixFuncContainer::CMatrixFuncContainer(CCompileContext &ctx) : m_Context(ctx) {
  // The tables are already constructed when registration runs, but m_Variables is still null.
  // Registration code must therefore not use getVariables(); builders, which run later, may.
  MatrixFunc::InitFunc(*this);
  Init_IncludeDependencies();
  m_Variables = make_node<CVariableContainer>();
}

void CMatrixFuncContainer::RegisterFuncExp(ELanguage lang, const std::string &name,
                                           unsigned minArgs, unsigned maxArgs, builder_t builder,
                                           unsigned outCount) {
  registerBuiltin(lang, name, minArgs, maxArgs, std::move(builder), outCount, Builder_Exp);
}

// Stores one shared record under each argument count of the range. With counts 1 to 2 and one
// output, the keys {1,1} and {2,1} point to the same record. A later registration of the same
// language, name and counts replaces the earlier one.
void CMatrixFuncContainer::registerBuiltin(ELanguage lang, const std::string &name,
                                           unsigned minArgs, unsigned maxArgs, builder_t builder,
                                           unsigned outCount, EBuilderKind kind) {
  // Names of the former prefix stay callable.
  if (name.size() >= 4 && name.compare(0, 4, "zqv_") == 0)
    registerBuiltin(lang, "rdl_" + name.substr(4), minArgs, maxArgs, builder, outCount, kind);
  auto f = std::make_shared<SBuiltinFunc>();
  f->Name = name;
  f->MinArgs = minArgs;
  f->MaxArgs = maxArgs;
  f->Kind = kind;
  // The alias registration above was given a copy, so the builder can be moved away only here.
  // That recursion ends after one step because the new name starts with "rdl_".
  f->Builder = std::move(builder);
  for (unsigned n = minArgs; n <= maxArgs && maxArgs >= minArgs; ++n) {
    // The language value 5 files the record under both languages, so a lookup only has to ask for
    // a concrete one.
    if (lang == Language_Matlab || lang == ELanguage(5))
      m_Builtin[{Language_Matlab, name}][{n, outCount}] = f;
    if (lang == Language_Scilab || lang == ELanguage(5))
      m_Builtin[{Language_Scilab, name}][{n, outCount}] = f;
    // Leaving on the last count keeps n from wrapping to 0 when maxArgs is the largest unsigned
    // value, where the loop condition would always hold.
    if (n == maxArgs)
      break;
  }
}

void CMatrixFuncContainer::RegisterFuncOp(ELanguage lang, const std::string &name, unsigned minArgs,
                                          unsigned maxArgs, op_builder_t opBuilder) {
  // The operator builder is captured by value because the record outlives this call.
  registerBuiltin(
      lang, name, minArgs, maxArgs,
      [opBuilder](SFuncConstruct &c) { return ConstructFuncOp2Exp(c, opBuilder); }, 1, Builder_Op);
}

void CMatrixFuncContainer::RegisterFuncMultiOut(ELanguage lang, const std::string &name,
                                                unsigned minArgs, unsigned maxArgs, unsigned minOut,
                                                unsigned maxOut, const std::string &internalName) {
  // The lookup key holds an exact output count, so each count in the range needs its own
  // registration.
  for (unsigned k = minOut; k <= maxOut; ++k) {
    registerBuiltin(
        lang, name, minArgs, maxArgs,
        [internalName](SFuncConstruct &c) { return ConstructFuncMultiOut2Exp(c, internalName); }, k,
        Builder_MultiOut);
    if (k == maxOut)
      break;
  }
}

std::shared_ptr<CExpression>
CMatrixFuncContainer::ConstructFuncOp2Exp(SFuncConstruct &c, const op_builder_t &opBuilder) {
  // The builder has to run before the node is made, because it may edit c.Args and add to
  // c.ExtraOperands. For randi(6, 2, 3) it removes the 6, and the node then gets only 2 and 3 as
  // arguments.
  auto op = opBuilder(c);
  // The node starts without an operator and receives it last, when arguments and extra operands
  // are in place.
  auto node = make_node<COperator>(c.Pos, nullptr, c.Args);
  node->OpParam.clear();
  for (auto &e : c.ExtraOperands)
    node->OpParam.push_back(node.get(), e);
  node->SetOp(op);
  return node;
}

std::shared_ptr<CExpression>
CMatrixFuncContainer::ConstructFuncMultiOut2Exp(SFuncConstruct &c,
                                                const std::string &internalName) {
  // The call takes c.Params, not c.Args, so a builder that changes the arguments must change the
  // parameters too. The internal name is resolved to a definition by loadFunc, which also records
  // the output count.
  auto call = make_node<CFuncCallUser>(c.Pos, internalName);
  for (auto &p : c.Params)
    call->ParamIn.push_back(p);
  return call;
}

std::shared_ptr<CExpression> CMatrixFuncContainer::GetBuiltinFunc(
    ELanguage lang, std::shared_ptr<CExpression> call, const std::string &name,
    const std::vector<std::shared_ptr<CParameterExpression>> &params, unsigned outCount) {
  // A built-in name takes precedence over a user function of the same name. If the counts do not
  // fit, the call is an error and does not fall back to the user function.
  auto it = m_Builtin.find({lang, name});
  if (it == m_Builtin.end()) {
    // Only the plain name is tested here, without the private and language-specific keys that
    // GetUserFunc tries.
    if (!m_UserFunc.count(name))
      return nullptr;
    auto user = make_node<CFuncCallUser>(call->Pos, name);
    for (auto &p : params)
      user->ParamIn.push_back(p);
    return user;
  }
  const unsigned count = unsigned(params.size());
  // A call used as a statement asks for zero outputs but is registered under one: tic with no
  // result is found under {0,1}.
  const unsigned k = outCount == 0 ? 1 : outCount;
  // The use of the entry below relies on the error call not returning.
  auto entry = it->second.find({count, k});
  if (entry == it->second.end())
    MatrixFunc::RaiseError_InvalidParamCount(call->Pos, name, count);
  SFuncConstruct c;
  c.Language = lang;
  c.Name = name;
  c.Pos = call->Pos;
  c.Exp = call;
  c.Params = params;
  // Args follows Params index by index, with null for an absent parameter, so that positions in
  // messages stay right.
  for (auto &p : params)
    c.Args.push_back(p ? p->Exp.ptr() : nullptr);
  return entry->second->Builder(c);
}

// Builds the key of a function visible only inside its file: f in lib/a.m gives "a.m>f". Only the
// last path component enters the key, not the folder, and an empty file gives the plain name.
std::string CMatrixFuncContainer::getPrivateKey(const std::string &name, const CQTVPath &file) {
  const std::string fileName = file.Path.filename().string();
  if (fileName.empty() || fileName == name)
    return name;
  return fileName + ">" + name;
}

std::shared_ptr<CMatrixFuncContainer::SUserFunc>
CMatrixFuncContainer::GetUserFunc(ELanguage lang, const std::string &name,
                                  const CQTVPath &file) const {
  // The order decides which definition wins. A MATLAB call of f from a.m tries "a.m>f", then
  // "f_m", then "f", so a local function hides a language-specific one, and that hides the general
  // one.
  std::vector<std::string> keys{getPrivateKey(name, file)};
  if (lang == Language_Matlab)
    keys.push_back(name + "_m");
  else if (lang == Language_Scilab)
    keys.push_back(name + "_s");
  keys.push_back(name);
  for (const auto &key : keys) {
    auto it = m_UserFunc.find(key);
    if (it != m_UserFunc.end())
      return it->second;
  }
  return nullptr;
}

std::shared_ptr<const CMatrixFuncContainer::SBuiltinFunc>
CMatrixFuncContainer::FindBuiltin(ELanguage lang, const std::string &name, unsigned argCount,
                                  unsigned outCount) const {
  // Uses the same key rule as GetBuiltinFunc but answers null instead of raising an error, so it
  // suits a mere question.
  auto it = m_Builtin.find({lang, name});
  if (it == m_Builtin.end())
    return nullptr;
  auto entry = it->second.find({argCount, outCount == 0 ? 1 : outCount});
  return entry == it->second.end() ? nullptr : entry->second;
}

bool CMatrixFuncContainer::ExistFunc(ELanguage lang, const std::string &name,
                                     const CQTVPath &file) const {
  // Argument counts play no part here, and a user function counts even when its file is not parsed
  // yet.
  return m_Builtin.count({lang, name}) || GetUserFunc(lang, name, file);
}

std::shared_ptr<CMatrixFuncContainer::SUserFunc>
CMatrixFuncContainer::GetUserFuncLoad(CCompileContext &ctx, ELanguage lang, const std::string &name,
                                      const CQTVPath &file) {
  auto entry = GetUserFunc(lang, name, file);
  if (!entry)
    return nullptr;
  // An entry made by a folder scan has no definition. Parsing must add one to this same entry,
  // which AddUserFunc does by reusing it; if the file defines no function of that name, the list
  // stays empty and the error below follows.
  if (entry->Func.empty())
    ctx.LoadFile(entry->File, entry->Language);
  if (entry->Func.empty())
    QTVError::Error.Raise(filePos(entry->File.format()), ErrorInfo_FuncMissingInFile,
                          QTVError::SAttr().add("funcname", name), false);
  return entry;
}

std::shared_ptr<CFunction> CMatrixFuncContainer::SUserFunc::findFunc(const CPos &pos,
                                                                     size_t outCount,
                                                                     size_t inCount,
                                                                     bool report) const {
  // With definitions of one and three outputs, a call asking for two skips the first and takes the
  // second. Fewer inputs than declared are accepted; more need a variable argument list.
  std::shared_ptr<CFunction> best;
  size_t bestOut = 0;
  bool inputsAccepted = false;
  for (const auto &f : Func) {
    const size_t nIn = f->getRealParamCount(InOut_In);
    if (nIn < inCount && !f->VarArgIn)
      continue;
    inputsAccepted = true;
    const size_t nOut = f->getRealParamCount(InOut_Out);
    if (nOut < outCount)
      continue;
    // The strict comparison keeps the earlier definition when two have equally many outputs.
    if (!best || nOut < bestOut) {
      best = f;
      bestOut = nOut;
    }
  }
  // The output error is reported only if some definition accepted the inputs; otherwise the inputs
  // are blamed.
  if (!best && report)
    QTVError::Error.Raise(pos, inputsAccepted ? ErrorInfo_InvalidParamOutCount
                                              : ErrorInfo_InvalidParamInCount);
  return best;
}

void CMatrixFuncContainer::LoadFuncFile(const CQTVPath &file) {
  const ELanguage lang = ExtensionToLang(file.Path.extension().string());
  if (lang == Language_Unknown)
    return;
  auto e = std::make_shared<SUserFunc>();
  // The file's stem is the function name, so f_m.m becomes "f_m", the key that a MATLAB lookup of
  // f tries before "f".
  e->Name = file.Path.stem().string();
  e->File = file;
  e->Language = lang;
  // Assignment replaces an entry of the same name, so the file loaded last wins.
  m_UserFunc[e->Name] = e;
}

void CMatrixFuncContainer::LoadFuncDirectory(const CQTVPath &directory, bool reportMissing) {
  const std::filesystem::path dir = directory.resolveInputFilePath(m_Context);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    if (reportMissing)
      QTVError::Error.Raise(filePos(dir.string()), ErrorInfo_DirNotFound);
    return;
  }
  // If the folder cannot be opened, the error-code form yields an end iterator and nothing is
  // loaded, without an exception.
  for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code fec;
    if (!std::filesystem::is_regular_file(entry.path(), fec))
      continue;
    // The entry keeps the symbolic directory and relative path; the resolved path serves only for
    // the scan.
    LoadFuncFile(CQTVPath(directory.Directory, directory.Path / entry.path().filename()));
  }
}

void CMatrixFuncContainer::AddUserFunc(std::shared_ptr<CFunction> function) {
  const CQTVPath file = function->getFileName();
  const std::string key = function->Local ? getPrivateKey(function->Name, file) : function->Name;
  // A new key yields a null pointer that is filled below. An entry from a folder scan is kept, so
  // those who already hold it see the definition arrive.
  auto &entry = m_UserFunc[key];
  if (!entry) {
    entry = std::make_shared<SUserFunc>();
    entry->Name = function->Name;
    entry->File = file;
    entry->Language = function->Language;
  }
  // An entry takes a single definition; a second one under the same key is reported as already
  // declared.
  if (!entry->Func.empty())
    QTVError::Error.Raise(function->Pos, ErrorInfo_FuncAlreadyDeclared,
                          QTVError::SAttr().add("funcname", function->Name), false);
  entry->Func.push_back(std::move(function));
}

CQTVPath CMatrixFuncContainer::BuildIncludeFile(const std::string &module) {
  // "Rand" gives zqv_codegen_rand.h, and an empty module gives zqv_codegen.h.
  std::string name = "zqv_codegen";
  if (!module.empty()) {
    name += "_";
    // The cast matters because std::tolower is undefined for negative char values.
    for (char c : module)
      name += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return CQTVPath(EQTVDirectory::cglib, name + ".h");
}

void CMatrixFuncContainer::AddIncludeDependency(const CQTVPath &header, const std::string &file,
                                                ECFileType kind) {
  // Indexing creates the header's entry even when no file is given, which is how a header without
  // sources becomes known. A file added twice keeps its first kind.
  auto &files = m_IncludeDependencies[header];
  if (!file.empty())
    files.emplace(CQTVPath(EQTVDirectory::cglib, file), kind);
}

void CMatrixFuncContainer::Init_IncludeDependencies() {
  const std::vector<std::pair<const char *, std::vector<const char *>>> table = {
      {"", {"zqv_codegen.c"}},
      {"Assert", {}},
      {"DispAccurate", {"zqv_codegen_dispaccurate.c", "zqv_codegen.c"}},
      {"FixedPoint", {}},
      {"Image", {"zqv_codegen_image.c", "zqv_codegen.c"}},
      {"FileIO", {"zqv_codegen_fileio.c", "zqv_codegen.c"}},
      {"MathC90", {}},
      {"OpenCL", {"zqv_codegen_opencl.c"}},
      {"Profile", {"zqv_codegen_profile.c"}},
      {"Rand", {"zqv_codegen_rand.c"}},
      {"Time", {"zqv_codegen_time.c"}},
      {"Arg", {"zqv_codegen_arg.c", "zqv_codegen.c"}},
      {"hdf5", {"zqv_codegen_hdf5.c", "zqv_codegen_fileio.c", "zqv_codegen.c"}},
      {"tsc", {}},
  };
  for (const auto &row : table) {
    const CQTVPath header = BuildIncludeFile(row.first);
    // Registers the header itself, so that rows with an empty list do not fail the lookup in
    // GetIncludeDependencies.
    AddIncludeDependency(header, "", CFile_Source);
    for (const char *file : row.second)
      AddIncludeDependency(header, file, CFile_Source);
  }
}

CMatrixFuncContainer::include_files_t
CMatrixFuncContainer::GetIncludeDependencies(const CQTVPath &header) const {
  auto it = m_IncludeDependencies.find(header);
  if (it == m_IncludeDependencies.end()) {
    // The assertion text is fixed, so the header concerned is printed first.
    std::cerr << header.format() << std::endl;
    QTV_ASSERT(!"Include file not registered");
  }
  // The search goes breadth first from the registered files. The header asked for is not queued
  // itself and appears in the result only if one of the files includes it.
  std::deque<std::pair<CQTVPath, ECFileType>> queue(it->second.begin(), it->second.end());
  include_files_t result;
  while (!queue.empty()) {
    // Taken as a copy, because pop_front destroys the queue's element.
    auto [path, kind] = queue.front();
    queue.pop_front();
    // Skipping known paths also ends the search when headers include each other.
    if (result.count(path))
      continue;
    result.emplace(path, kind);
    const std::string dir = path.getDirectory(m_Context);
    for (const auto &name : getCIncludeFiles(dir, path.Path.generic_string()))
      queue.emplace_back(CQTVPath(path.Directory, name), CFile_Header);
  }
  return result;
}

std::shared_ptr<CExpression> CMatrixFuncContainer::GetDispFunc(ELanguage, const CPos &pos,
                                                               const std::string &shownName,
                                                               std::shared_ptr<CExpression> exp) {
  return MatrixFunc::makefunc_disp(pos, shownName, std::move(exp));
}

namespace MatrixAST {
void loadFunc(CCompileContext &ctx, CFuncCallUser &call, std::shared_ptr<CFunction> caller,
              size_t nOut) {
  // Looking up with the caller's language and file makes the local functions of that file visible
  // to the call.
  auto uf = ctx.getFuncContainer()->GetUserFuncLoad(ctx, caller->Language, call.Name,
                                                    caller->getFileName());
  // Multi-output built-ins call a function of the installation's library by
  // its internal name; without that file the call names no function at all.
  if (!uf)
    QTVError::Error.Raise(call.Pos, ErrorInfo_FuncNotDef, QTVError::SAttr().add("func", call.Name),
                          false);
  auto chosen = uf->findFunc(call.Pos, nOut, call.getRealParamCount(InOut_In), true);
  QTV_ASSERT_NODE(chosen, &call);
  call.NumOut = int32_t(nOut);
  // A definition without outputs makes the call void; otherwise the size stays open at this point.
  call.getSize().setType(chosen->getParam(InOut_Out).empty() ? CSize::SizeType_Void
                                                             : CSize::SizeType_Unknown);
  call.setFunction(chosen);
}
} // namespace MatrixAST
