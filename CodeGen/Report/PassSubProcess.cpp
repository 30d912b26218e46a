/*
 * Replaces annotated functions by C code that MATLAB Coder generates for them. For each such
 * function the pass prepares a work directory in the cache, writes a script from a template, and
 * runs it unless a result archive is present or the earlier result is still current. It then
 * collects the generated sources from the entry file's includes, renames files and functions with
 * the import name, and records them for the build. Last, it matches the ports in the code
 * description with the function's parameters and sets how each argument is passed. The steps build
 * on each other through the files in the result folder, so their order matters.
 */
#include "CodeGen/Report/PassSubProcess.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/MatlabDataType.h"
#include "qblib2/Misc/DollarVar.h"
#include "qblib2/Misc/MD5.h"
#include "qblib2/Misc/ParseJSON.h"
#include "qblib2/Misc/SharedMisc.h"
#include "qblib2/Misc/ZipFile.h"
#include "qblib2/Types/QBAnyVar.h"

#include <iostream>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using namespace MatrixAST;

namespace {

const ECFileType FileType_Header = ECFileType(0);
const ECFileType FileType_Source = ECFileType(1);
// A shortened name has exactly this length: 42 characters of the original, an underscore and 16
// hexadecimal digits make 59.
const size_t MaxImportName = 59;
const size_t ImportNamePrefix = 42;

const CQBAnyVar &member(const CQBAnyVar &v, const char *key) {
  static const CQBAnyVar undef;
  if (v.getType() != CQBAnyVar::eHash || !v.exists(TPLCSTR<char>(key)))
    return undef;
  return v(TPLCSTR<char>(key));
}

// Follows keys downwards; once one is missing, the remaining steps stay on the undefined value, so
// callers test only the end result.
const CQBAnyVar &memberPath(const CQBAnyVar &v, std::initializer_list<const char *> keys) {
  const CQBAnyVar *cur = &v;
  for (const char *k : keys)
    cur = &member(*cur, k);
  return *cur;
}

// A missing member reads as the empty text.
std::string text(const CQBAnyVar &v) {
  if (v.getType() == CQBAnyVar::eUndef)
    return std::string();
  TQBString<char> s = v.getStringA();
  return std::string(s.data(), s.size());
}

bool isList(const CQBAnyVar &v) { return v.getType() == CQBAnyVar::eVector; }

void replaceAll(std::string &s, const std::string &from, const std::string &to) {
  if (from.empty())
    return;
  // The search resumes behind the inserted text, so a replacement that contains the searched text,
  // such as a doubled quote, does not loop forever.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

// Forms the include guard of a file name: "foo_types.h" becomes "FOO_TYPES_H".
std::string upperGuard(const fs::path &name) {
  std::string s = name.string();
  for (char &c : s)
    c = c == '.' ? '_' : (char)std::toupper((unsigned char)c);
  return s;
}

// "foo.c" and "foo.h" both give "foo", which is how a source finds its header.
std::string stemOf(const fs::path &name) {
  fs::path p = name;
  return p.replace_extension().string();
}

// Null if the parameter is missing, its expression is no variable reference, or the reference has
// lost its variable.
std::shared_ptr<CVariable> paramVariable(const std::shared_ptr<CParameterExpression> &p) {
  auto vref = p ? dyn_pointer_cast<CVariableRef>(p->Exp.ptr()) : nullptr;
  return vref ? vref->getVar() : nullptr;
}

// The inputs that MATLAB Coder sees: globals passed as parameters are ours.
std::vector<std::shared_ptr<CParameterExpression>>
exampleParams(const std::shared_ptr<CFunction> &func) {
  // The name suffix and the script's arguments both come from this list, so they agree in number
  // and order.
  std::vector<std::shared_ptr<CParameterExpression>> r;
  for (auto &p : func->getParam(InOut_In))
    if (p && !p->isGlobalParameter())
      r.push_back(p.ptr());
  return r;
}

// Both the name suffix and the example values need constant extents.
CSizeConstVec constDims(const std::shared_ptr<CParameterExpression> &p) {
  auto var = paramVariable(p);
  // Stops the compilation here, so code behind this call may rely on the variable and its constant
  // size.
  if (!var || !var->getSize().hasConst())
    QTVError::Error.Raise(p->Pos, ErrorInfo_NotSupportedYet,
                          QTVError::SAttr().add("construct",
                                                "A parameter of a MATLAB Coder function without "
                                                "constant size or without a variable"),
                          false);
  return var->getSize().getConstDimension();
}

[[noreturn]] void raiseMalformed(const fs::path &file, const std::string &what) {
  QTVError::Error.Raise(CPos::create(file.string()), ErrorInfo_NotSupportedYet,
                        QTVError::SAttr().add("construct", what), false);
  std::abort(); // not reached: an error ends the compilation
}

// Reports failure through ok instead of an exception; the returned time means something only if ok
// is true.
fs::file_time_type writeTime(const fs::path &p, bool &ok) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  ok = !ec;
  return t;
}

// A member name of a result archive is taken only when it stays inside the
// work directory: relative, no "..", and below the work directory's name.
bool isSafeMember(const std::string &name, const std::string &top) {
  // Reading the first character needs a name that is not empty; the caller skips empty ones.
  if (name[0] == '/' || name.find('\\') != std::string::npos)
    return false;
  fs::path p(name);
  if (p.has_root_name() || p.has_root_directory())
    return false;
  for (auto &c : p)
    if (c == "..")
      return false;
  // Normalised first, so "./top/a.c" counts as lying below "top".
  fs::path n = p.lexically_normal();
  return !n.empty() && *n.begin() == top;
}

bool holdsOnlyPlainEntries(const fs::path &folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status looks at the entry itself; plain status would follow a link and report its
    // target.
    fs::file_status st = it->symlink_status(ec);
    if (ec || fs::is_symlink(st) || (!fs::is_regular_file(st) && !fs::is_directory(st)))
      return false;
  }
  // An error while reading the folder counts as a refusal, because part of it was then not looked
  // at.
  return !ec;
}

} // namespace

// ---------------------------------------------------------------------------
// Names and texts

void ReplaceFuncName(std::string &text, const std::string &name, const std::string &replacement) {
  // An empty name would match at every position.
  if (name.empty())
    return;
  size_t from = std::string::npos;
  for (;;) {
    // Works from the end to the beginning: a replacement shifts only text that has already been
    // searched, so earlier positions stay valid.
    const size_t p = text.rfind(name, from);
    if (p == std::string::npos)
      return;
    // A letter or digit directly before the match makes it the tail of a longer word, which is
    // left alone.
    const bool glued = p > 0 && std::isalnum((unsigned char)text[p - 1]);
    if (!glued) {
      // Only a name followed by an opening parenthesis, with blanks or line ends allowed between,
      // is taken as a function; "foo (x)" is replaced, "foo;" is not.
      size_t q = p + name.size();
      while (q < text.size() &&
             (text[q] == ' ' || text[q] == '\t' || text[q] == '\r' || text[q] == '\n'))
        ++q;
      if (q < text.size() && text[q] == '(')
        text.replace(p, name.size(), replacement);
    }
    // At position 0 the next start would wrap round to npos and the search would begin again at
    // the end.
    if (p == 0)
      return;
    from = p - 1;
  }
}

// Inside a MATLAB character vector a quote is written twice: the path it's.m becomes 'it''s.m'.
std::string formatMatlabString(const fs::path &path) {
  std::string s = path.string();
  replaceAll(s, "'", "''");
  return "'" + s + "'";
}

void removeSettings(CQBAnyVar &v) {
  if (v.getType() == CQBAnyVar::eHash) {
    // Removed before the keys are listed, so the walk does not descend into the settings
    // themselves.
    v.remove(TPLCSTR<char>("Settings"));
    CQBAnyVar keys = v.getKeys(true);
    for (size_t i = 0; i < keys.getCount(); ++i)
      removeSettings(v(keys[i]));
    return;
  }
  if (v.getType() == CQBAnyVar::eVector)
    for (size_t i = 0; i < v.getCount(); ++i)
      removeSettings(v[i]);
}

// Adds the compact type and the extents of each input, so instances of one function with different
// argument types get different names. A 1x3 input ends its part in "_1x3"; a function without
// inputs gets no suffix.
std::string FormatNameSuffix(const std::shared_ptr<CFunction> &func) {
  std::string s;
  for (auto &p : exampleParams(func))
    s += "_" + paramVariable(p)->getDT().formatCompact() + "_" + constDims(p).format("x");
  return s;
}

std::string FormatImportName(const std::string &fullName) {
  // A name of 59 characters is still kept as it is.
  if (fullName.size() <= MaxImportName)
    return fullName;
  CMD5Digest md5;
  // The digest covers the whole name, so two long names that agree in their first 42 characters
  // still come out different.
  md5.generate(fullName.data(), (int)fullName.size());
  TQBString<char> hex = md5.toStr(true);
  return fullName.substr(0, ImportNamePrefix) + "_" + std::string(hex.data(), 16);
}

// Builds a MATLAB expression that has the right type and size; its zeros are mere placeholders. A
// 1x3 double reads cast(zeros(1, 3), 'double').
std::string FormatExampleValue(const CDataType &dt, const CSizeConstVec &dims) {
  std::string v =
      "cast(zeros(" + dims.format(", ") + "), '" + dt.formatClassName(Language_Matlab) + "')";
  // The cast alone yields a real array; complex() makes it complex even though the imaginary part
  // is zero.
  return dt.isComplex() ? "complex(" + v + ")" : v;
}

// Values a and b give "{ a,b }", the cell array literal for the script; without values the braces
// stay empty.
std::string FormatExampleArgs(const std::vector<std::string> &values) {
  std::string s;
  for (auto &v : values)
    s += (s.empty() ? "" : ",") + v;
  return "{ " + s + " }";
}

// ---------------------------------------------------------------------------
// The pass

CPassSubProcess::CPassSubProcess(CCompileContext &ctx, bool useOutDir)
    : m_Context(ctx), useOutDirectory(useOutDir) {}

// Functions without the MATLAB Coder annotation are left untouched; for the others the flag
// invoked records that the pass had something to do.
void CPassSubProcess::startFunction(std::shared_ptr<CFunction> func) {
  auto annotation = func->getAnnotation(SpecialFunc_FuncMatlabCoder);
  if (!annotation)
    return;
  invoked = true;
  CQTVPath tmpl(EQTVDirectory::matlabcoder, "gen_template.m");
  // The annotation may name a template of its own, which is parsed against the input directory and
  // takes the place of the default one.
  auto it = annotation->Attributes.find("GenTemplate");
  if (it != annotation->Attributes.end())
    tmpl.setParse(it->second, EQTVDirectory::in);
  MatlabCoder_invoke(func, tmpl);
  // Later functions share the work directory. Unpacking again would replace it and throw away what
  // has been written there since.
  unpackArchive = false;
}

void CPassSubProcess::MatlabCoder_invoke(const std::shared_ptr<CFunction> &func,
                                         const CQTVPath &tmpl) {
  // The generated entry function replaces one call: a function without a
  // caller (the main script) or with several has no place to go.
  if (func->Caller.size() != 1)
    QTVError::Error.Raise(
        func->Pos, ErrorInfo_NotSupportedYet,
        QTVError::SAttr().add("construct", "A MATLAB Coder function without exactly one call"),
        false);

  func->OutputFile.clear();

  // The work directory and the archive share this name, and the archive's members have to lie
  // below a folder called the same.
  const std::string workName = "codegen_" + m_Context.getTargetName();
  const fs::path workDir = m_Context.getCacheDirectory() / workName;
  fs::path archive = m_Context.getInDirectory() / (workName + ".zip");
  if (m_Context.existsFile(archive)) {
    if (unpackArchive)
      MatlabCoder_unpackOutDir(archive, workDir);
  } else {
    // From here on an empty path means that there is no archive.
    archive.clear();
  }

  fs::create_directories(workDir);
  // The support files are refreshed on each call, after any unpacking, so they overlay what the
  // archive brought along.
  for (auto &entry : fs::directory_iterator(m_Context.getDirectory(EQTVDirectory::matlabcoder))) {
    const fs::path target = workDir / entry.path().filename();
    if (entry.is_directory())
      fs::copy(entry.path(), target,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    else
      m_Context.copyFileIfDifferent(entry.path(), target);
  }

  // Copied now, because importResults gives the function its import name, while the messages are
  // to show the original one.
  const std::string instanceName = func->OrigName;
  const std::string suffix = FormatNameSuffix(func);
  const std::string importName = FormatImportName(instanceName + suffix);
  const fs::path script = workDir / ("gen_" + importName + ".m");
  const fs::path resultFolder = workDir / importName;
  const fs::path depList = resultFolder / "depInfo.json";
  // The rewritten sources go either to the output directory or beside the generated originals;
  // importResults handles both.
  const fs::path destination = useOutDirectory ? m_Context.getOutDirectory() : resultFolder;

  // The script is written in any case, even if the result turns out to be current, because its
  // change is one of the two reasons to run it again.
  const bool scriptChanged = MatlabCoder_createCodegenScript(resultFolder, script, func, tmpl);
  const bool regenerate = scriptChanged || !MatlabCoder_shouldCache(depList.string());

  std::cerr << "Searching for MATLAB Coder sources for function " << instanceName << " (" << suffix
            << ") ...";
  // Reads the dependency list when called, so after a run it sees the list that run has just
  // written.
  auto recordDeps = [&] {
    for (auto &d : MatlabCoder_loadDepFile(depList.string()))
      m_Context.addDependentFile(CQTVPath(EQTVDirectory::in, fs::path(d).lexically_normal()));
  };
  // With an archive MATLAB is not started at all: a result that is out of date only causes a
  // warning and is imported as it is. The archive itself becomes the dependency in place of the
  // listed files.
  if (!archive.empty()) {
    std::cerr << " [zip]" << std::endl;
    if (regenerate)
      std::cerr << "Warning: Zip file out of date" << std::endl;
    m_Context.addDependentFile(CQTVPath(EQTVDirectory::in, archive.filename()));
  } else if (regenerate) {
    std::cerr << " [missing]" << std::endl;
    std::cerr << "Starting MATLAB Coder for function " << instanceName << " (" << suffix << ") ..."
              << std::endl;
    execMatlabScript(script.string(), func->Pos);
    recordDeps();
  } else {
    std::cerr << " [cached]" << std::endl;
    recordDeps();
  }

  // Checked on all three paths, so a failure recorded in an unpacked or cached work directory also
  // stops the import.
  if (m_Context.existsFile(workDir / "errorInfo.mat"))
    QTVError::Error.Raise(func->Pos, ErrorInfo_MatlabCoderFailure,
                          QTVError::SAttr().add("functionName", instanceName), false);

  importResults(func, resultFolder, destination, importName);
}

// Fills the template for one function and tells whether the script on disk changed. The argument
// values are part of the text, so a changed input type shows up as a changed script and leads to a
// new run.
bool CPassSubProcess::MatlabCoder_createCodegenScript(const fs::path &resultFolder,
                                                      const fs::path &script,
                                                      const std::shared_ptr<CFunction> &func,
                                                      const CQTVPath &tmpl) {
  std::string text = m_Context.readFile(tmpl.Directory, tmpl.Path.string());
  const fs::path workDir = script.parent_path();
  // Made absolute first, as the relative paths below are derived from this file and its folder.
  const fs::path mfile = fs::absolute(func->getFileName().resolveInputFilePath(m_Context));
  const fs::path mdir = mfile.parent_path();
  std::vector<std::string> values;
  for (auto &p : exampleParams(func))
    values.push_back(FormatExampleValue(paramVariable(p)->getDT(), constDims(p)));
  // Each path is given relative to the folder from which the script will use it, once from the
  // source folder and once from the work directory. For the source /in/f.m, mfile1 is therefore
  // just 'f.m'.
  const std::map<std::string, std::string> placeholders = {
      {"codegendir", formatMatlabString(fs::relative(mdir, workDir))},
      {"mfile1", formatMatlabString(fs::relative(mfile, mdir))},
      {"mfile2", formatMatlabString(fs::relative(mfile, workDir))},
      {"subdir1", formatMatlabString(fs::relative(resultFolder, mdir))},
      {"subdir2", formatMatlabString(fs::relative(resultFolder, workDir))},
      {"args", FormatExampleArgs(values)},
  };
  DollarVar::ReplaceDollarKeyword(text, placeholders);
  return m_Context.writeFileIfDifferent(script, text);
}

// An absent file or a document that is no list gives an empty result, which
// MatlabCoder_shouldCache takes as a reason to generate again.
std::vector<std::string> CPassSubProcess::MatlabCoder_loadDepFile(std::string_view path) {
  std::vector<std::string> r;
  std::error_code ec;
  if (!fs::exists(fs::path(path), ec))
    return r;
  try {
    CQBAnyVar list = LoadJSON(TQBString<char>(std::string(path)));
    if (!isList(list))
      return r;
    for (size_t i = 0; i < list.getCount(); ++i)
      r.push_back(text(list[i]));
  } catch (const fs::filesystem_error &) {
    // Drops entries read before the failure, so callers see the whole list or nothing.
    r.clear();
  }
  return r;
}

// The earlier result counts as current only if its dependency list can be read, is not empty, and
// is newer than each file it names.
bool CPassSubProcess::MatlabCoder_shouldCache(std::string_view path) {
  const std::vector<std::string> deps = MatlabCoder_loadDepFile(path);
  if (deps.empty())
    return false;
  bool ok = false;
  const auto listTime = writeTime(fs::path(path), ok);
  if (!ok)
    return false;
  for (auto &d : deps) {
    const auto t = writeTime(d, ok);
    // Equal times count as changed, since a coarse clock cannot tell which file was written first.
    // A dependency that has disappeared also forces a new run.
    if (!ok || t >= listTime)
      return false;
  }
  return true;
}

void CPassSubProcess::MatlabCoder_unpackOutDir(const fs::path &archive, const fs::path &workDir) {
  const MatrixAST::CPos pos = CPos::create(archive.string());
  auto zip = m_Context.getZipFile();
  if (!zip->open(archive.string()))
    QTVError::Error.Raise(pos, ErrorInfo_FileNotFound);
  const std::string top = workDir.filename().string();
  // The names are checked before anything is extracted; a single bad one rejects the whole
  // archive.
  for (auto &name : zip->getFileList())
    if (!name.empty() && !isSafeMember(name, top))
      QTVError::Error.Raise(pos, ErrorInfo_FileNotFound);

  // The archive goes into a folder of its own first: the work directory is
  // replaced only by a complete copy without links.
  const fs::path cacheDir = (workDir / "..").lexically_normal();
  // Lies beside the work directory, so the final rename stays within one parent folder and does
  // not need to copy.
  const fs::path staging = cacheDir / ("." + top + ".unpack");
  fs::create_directories(cacheDir);
  // A run that was interrupted may have left an old staging folder; its files must not mix with
  // the new ones.
  fs::remove_all(staging);
  fs::create_directories(staging);
  // The conditions are tested in this order: the content is inspected only after a complete
  // extraction, and the expected top folder must be a real directory, not a link to one.
  const bool ok = zip->extractAll(staging) && holdsOnlyPlainEntries(staging) &&
                  fs::is_directory(fs::symlink_status(staging / top));
  if (!ok) {
    std::error_code ec;
    // Uses the overload without exceptions, so that a failed cleanup does not hide the error about
    // the archive.
    fs::remove_all(staging, ec);
    QTVError::Error.Raise(pos, ErrorInfo_FileNotFound);
  }
  // A directory cannot be renamed onto one that still has content, so the old one goes first. Up
  // to this line a failure leaves it untouched.
  fs::remove_all(workDir);
  fs::rename(staging / top, workDir);
  fs::remove_all(staging);
}

void CPassSubProcess::execMatlabScript(std::string_view script, const CPos &pos) {
  const fs::path bridge = m_Context.getDirectory(EQTVDirectory::bin) / "simbridge64";
  m_Context.executeSystemCommand(pos, {bridge.string(), "--quiet", std::string(script)});
}

// ---------------------------------------------------------------------------
// Source collection and rewriting

CPassSubProcess::sourcefiles_t CPassSubProcess::CollectSourceFiles(const fs::path &resultFolder,
                                                                   const std::string &entryFile) {
  // The entry file comes first and therefore ends up in module 0, on which importResults relies
  // when it picks the header to include.
  std::vector<std::string> queue = {entryFile};
  std::set<std::string> visited = {entryFile};
  std::vector<std::string> found = {entryFile};
  // Runs by index because the loop appends to the queue; files found on the way are searched in
  // turn.
  for (size_t next = 0; next < queue.size(); ++next) {
    // A copy, as push_back may move the strings while the name is in use.
    const std::string current = queue[next];
    std::set<std::string> candidates;
    for (auto &inc : CLang::ParseInclude(m_Context.readFile(resultFolder / current), false, true)) {
      candidates.insert(inc);
      // A header implies the source of the same name if that file exists, so code reached only
      // through its header is found too.
      const std::string source = fs::path(inc).replace_extension(".c").string();
      if (m_Context.existsFile(resultFolder / source))
        candidates.insert(source);
    }
    // Each name is queued once, which ends cycles of headers that include each other. The set
    // delivers new names in sorted order, so repeated runs yield the same module order.
    for (auto &c : candidates)
      if (visited.insert(c).second) {
        found.push_back(c);
        queue.push_back(c);
      }
  }

  sourcefiles_t modules;
  std::map<std::string, size_t> byStem;
  for (auto &name : found) {
    // The index stored for a new stem is that of the module appended next. An entry foo.c that
    // includes foo.h and rtwtypes.h gives two modules, {foo.c, foo.h} and {rtwtypes.h}.
    auto [it, fresh] = byStem.emplace(stemOf(name), modules.size());
    if (fresh)
      modules.emplace_back();
    SSourceFile &m = modules[it->second];
    const fs::path ext = fs::path(name).extension();
    if (ext == ".c")
      m.Source = name;
    else if (ext == ".h")
      m.Header = name;
    else
      QTVError::Error.Raise(
          CPos::create((resultFolder / name).string()), ErrorInfo_NotSupportedYet,
          QTVError::SAttr().add("construct", "A generated file that is neither .c nor .h"), false);
  }
  return modules;
}

// Compares the whole stem, so "rtwtypes.h" matches and "my_rtwtypes.h" does not.
bool CPassSubProcess::MatlabCoder_isStandardSourceFile(const std::string &name) {
  static const char *const standard[] = {"rt_nonfinite", "rtGetInf", "rtGetNaN", "tmwtypes",
                                         "rtwtypes"};
  const fs::path stem = stemOf(name);
  for (const char *s : standard)
    if (stem == fs::path(s))
      return true;
  return false;
}

std::vector<std::string> CPassSubProcess::ExtractFunctionNames(const fs::path &header) {
  // Matches a declaration at the start of a line whose return type is a single word: "extern void
  // foo(const double x[3]);" yields foo. Return types of several words or with an asterisk are not
  // recognised.
  static const std::regex decl("^extern [_[:alnum:]]+ ([_[:alnum:]]+)\\(", std::regex::ECMAScript);
  std::vector<std::string> names;
  const std::string text = m_Context.readFile(header);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line feed is still examined.
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    std::smatch m;
    if (std::regex_search(line, m, decl))
      names.push_back(m[1].str());
    start = end + 1;
  }
  return names;
}

// Works in two phases. The first decides the new names of all files and functions, the second
// rewrites each text with the complete tables, because a file may call or include what a later
// module defines. On return, modules holds the new names in the old order.
void CPassSubProcess::CopyAndRewriteSourceFiles(const fs::path &destination,
                                                const fs::path &resultFolder,
                                                sourcefiles_t &modules,
                                                const std::string &functionName,
                                                const std::string &newName) {
  std::map<std::string, std::string> funcRename;
  std::map<fs::path, fs::path> fileRename;
  std::set<fs::path> copySet;
  sourcefiles_t renamed;
  for (auto &m : modules) {
    const fs::path &named = m.Source.empty() ? m.Header : m.Source;
    // Standard files keep name and content, so several imports in one destination share a single
    // copy.
    if (MatlabCoder_isStandardSourceFile(named.string())) {
      if (!m.Source.empty())
        copySet.insert(m.Source);
      if (!m.Header.empty())
        copySet.insert(m.Header);
      renamed.push_back(m);
      continue;
    }
    // A module without a header (an entry file alone) declares nothing.
    if (!m.Header.empty())
      for (auto &name : ExtractFunctionNames(resultFolder / m.Header))
        funcRename[name] = newName + "_" + name;
    // Follows the names taken from the header and overrides one of them: the entry function
    // becomes newName itself and not newName followed by its old name.
    funcRename[functionName] = newName;
    SSourceFile n;
    if (!m.Source.empty())
      n.Source = newName + "_" + m.Source.string();
    // For an import name f_a, the header f.h becomes f_a_f.h.
    if (!m.Header.empty())
      n.Header = newName + "_" + m.Header.string();
    if (!m.Source.empty())
      fileRename[m.Source] = n.Source;
    if (!m.Header.empty())
      fileRename[m.Header] = n.Header;
    renamed.push_back(n);
  }
  modules = renamed;

  // The whole directive with its quotes is replaced, so a file name that is only part of another
  // one is not hit.
  auto includeText = [](const fs::path &name) { return "#include \"" + name.string() + "\""; };
  for (auto &[oldName, newFile] : fileRename) {
    // Reads the generated original and writes under another name, so a later run starts from
    // unchanged input even when both lie in the same folder.
    std::string text = m_Context.readFile(resultFolder / oldName);
    for (auto &[name, replacement] : funcRename)
      ReplaceFuncName(text, name, replacement);
    for (auto &[old2, new2] : fileRename)
      replaceAll(text, includeText(old2), includeText(new2));
    replaceAll(text, upperGuard(oldName), upperGuard(newFile));
    m_Context.writeFileIfDifferent(destination / newFile, text);
  }

  std::error_code ec;
  // If both paths are the same folder, the standard files are already in place. A failed
  // comparison counts as different, and they are copied.
  if (fs::equivalent(destination, resultFolder, ec))
    return;
  for (auto &name : copySet)
    m_Context.copyFileIfDifferent(resultFolder / name, destination / name);
}

// Expresses a file's place relative to the output directory; where no relative path exists,
// proximate returns the full one.
CQTVPath CPassSubProcess::CalcRelPath(const fs::path &base, const fs::path &relative) const {
  return CQTVPath(EQTVDirectory::cwd,
                  fs::proximate(base / relative, fs::absolute(m_Context.getOutDirectory())));
}

// ---------------------------------------------------------------------------
// Import

void CPassSubProcess::importResults(const std::shared_ptr<CFunction> &func,
                                    const fs::path &resultFolder, const fs::path &destination,
                                    const std::string &importName) {
  const fs::path codeInfoFile = resultFolder / "codeInfo.json";
  const fs::path buildInfoFile = resultFolder / "buildInfo.json";
  // Both descriptions must exist before anything is renamed or recorded.
  if (!m_Context.existsFile(codeInfoFile))
    QTVError::Error.Raise(CPos::create(codeInfoFile.string()), ErrorInfo_FileNotFound);
  if (!m_Context.existsFile(buildInfoFile))
    QTVError::Error.Raise(CPos::create(buildInfoFile.string()), ErrorInfo_FileNotFound);
  CQBAnyVar codeInfo = LoadJSON(TQBString<char>(codeInfoFile.string()));
  CQBAnyVar buildInfo = LoadJSON(TQBString<char>(buildInfoFile.string()));

  // Has to be read before the settings are removed in the next step.
  const std::string matlabroot =
      text(memberPath(buildInfo, {"buildInfo", "Settings", "Matlabroot"}));
  removeSettings(buildInfo);

  // The references into buildInfo are taken only after the removal, so they point into the tree in
  // its final form.
  const CQBAnyVar &files = memberPath(buildInfo, {"buildInfo", "Src", "Files"});
  if (!isList(files))
    raiseMalformed(buildInfoFile, "A MATLAB Coder build description whose source list is no list");
  const CQBAnyVar &paths = memberPath(buildInfo, {"buildInfo", "Inc", "Paths"});
  if (!isList(paths))
    raiseMalformed(buildInfoFile, "A MATLAB Coder build description whose include list is no list");

  std::vector<fs::path> includeFolders;
  const std::string rootVar = "$(MATLAB_ROOT)";
  for (size_t i = 0; i < paths.getCount(); ++i) {
    std::string value = text(member(paths[i], "Value"));
    // Folders that do not start with the MATLAB root variable are ignored; they do not matter in
    // the search for tmwtypes.h.
    if (value.compare(0, rootVar.size(), rootVar) != 0)
      continue;
    replaceAll(value, rootVar, matlabroot);
    includeFolders.push_back(value);
  }
  for (auto &folder : includeFolders) {
    if (!m_Context.existsFile(folder / "tmwtypes.h"))
      continue;
    // Must happen before the sources are collected, because CollectSourceFiles reads the includes
    // it finds from the result folder. The first folder that has the file wins.
    m_Context.copyFileIfDifferent(folder / "tmwtypes.h", resultFolder / "tmwtypes.h");
    break;
  }

  const std::string entryFile =
      text(memberPath(codeInfo, {"codeInfo", "OutputFunctions", "Prototype", "SourceFile"}));
  sourcefiles_t modules = CollectSourceFiles(resultFolder, entryFile);
  // Keeps the old names; entry i here and entry i of the rewritten list describe the same module.
  const sourcefiles_t original = modules;
  CopyAndRewriteSourceFiles(destination, resultFolder, modules, func->OrigName, importName);

  // Only now, since the rewriting above still needed the old name to find the entry function in
  // the generated text.
  func->OrigName = importName;
  func->renameFunc(importName);

  // The build's sources are recorded as they lie in the destination: a
  // renamed module under its new name, a standard file as copied; a name
  // that did not reach the destination would break the build.
  auto call = func->getSingleCaller();
  std::map<fs::path, fs::path> placed;
  for (size_t i = 0; i < modules.size(); ++i) {
    placed[original[i].Source] = modules[i].Source;
    placed[original[i].Header] = modules[i].Header;
  }
  // Modules lacking a source or a header have put an empty key into the map; without this line a
  // build entry that has no file name would match it.
  placed.erase(fs::path());
  for (size_t i = 0; i < files.getCount(); ++i) {
    auto it = placed.find(text(member(files[i], "FileName")));
    if (it != placed.end() && m_Context.existsFile(destination / it->second))
      call->Files[CalcRelPath(destination, it->second)] = FileType_Source;
  }

  for (size_t i = 0; i < modules.size(); ++i) {
    // Only the entry module's header is recorded for the function; the other modules contribute
    // their sources.
    if (i == 0 && !modules[i].Header.empty())
      func->Files[CalcRelPath(destination, modules[i].Header)] = FileType_Header;
    if (modules[i].Source.empty())
      continue;
    const CQTVPath s = CalcRelPath(destination, modules[i].Source);
    func->Files[s] = FileType_Source;
    m_Context.getFuncContainer()->AddIncludeDependency(s, "", FileType_Source);
  }

  matchPorts(func, codeInfo);
}

void CPassSubProcess::matchPorts(const std::shared_ptr<CFunction> &func,
                                 const CQBAnyVar &codeInfo) {
  // Inputs come first, then outputs, and the position in this joint list becomes the argument
  // order. The pointers refer to codeInfo, which must stay unchanged meanwhile.
  std::vector<const CQBAnyVar *> ports;
  for (const char *list : {"Inports", "Outports"}) {
    const CQBAnyVar &l = memberPath(codeInfo, {"codeInfo", list});
    if (isList(l))
      for (size_t i = 0; i < l.getCount(); ++i)
        ports.push_back(&l[i]);
  }
  const CQBAnyVar &actualReturn =
      memberPath(codeInfo, {"codeInfo", "OutputFunctions", "Prototype", "ActualReturn"});
  // Stays empty if the C function returns nothing; since ports without a name are rejected below,
  // no port can then match it by accident.
  const std::string returnName = actualReturn.getType() == CQBAnyVar::eHash
                                     ? text(member(actualReturn, "GraphicalName"))
                                     : std::string();

  bool connected = false;
  for (size_t i = 0; i < ports.size(); ++i) {
    const CQBAnyVar &port = *ports[i];
    const std::string name = text(member(port, "GraphicalName"));
    if (name.empty())
      QTVError::Error.Raise(func->Pos, ErrorInfo_NotSupportedYet,
                            QTVError::SAttr().add("construct", "A MATLAB Coder port without name"),
                            false);
    // A port with no matching parameter is skipped but keeps its index, so the orders may have
    // gaps while their sequence remains right.
    auto param = func->findParam(name, InOut_InOut);
    if (!param)
      continue;
    // Connecting covers the parameters of the whole function, so it is tried at most once; if an
    // argument is still missing afterwards, the error below is raised.
    if (!param->Connected.lock() && !connected) {
      func->connectParam();
      connected = true;
    }
    auto arg = param->Connected.lock();
    auto var = paramVariable(param);
    if (!arg || !var)
      QTVError::Error.Raise(param->Pos, ErrorInfo_NotSupportedYet,
                            QTVError::SAttr().add("construct", "A MATLAB Coder parameter that is "
                                                               "no variable passed by its call"),
                            false);
    // Parameter and argument get the same order, so declaration and call stay in step: with two
    // inputs and one output, the output has order 2.
    param->Order = arg->Order = (int32_t)i;

    SMatlabDataType matlab = SMatlabDataType::createFromMatlab(member(port, "Type"));
    const CQBAnyVar &impl = member(port, "Implementation");
    const SMatlabDataType implementation = SMatlabDataType::createFromImplementation(impl);
    // Variable size is visible in the C implementation, so it is carried over to the port's type
    // before the comparison.
    if (implementation.VarSize)
      matlab.VarSize = true;

    // The order of the cases matters: the return value comes first whatever its type, and a
    // complex scalar goes by pointer even if it is an input. A real scalar output that is not
    // returned matches no case and keeps the format it had.
    if (name == returnName) {
      param->ParamFormat = arg->ParamFormat = ParamFormat_Return;
    } else if (implementation.Dims.empty() && implementation.DataType.isComplex()) {
      // An identifier creal_T gives "*(creal_T *)", a cast of the argument's address to the
      // generated type that is then dereferenced.
      arg->ParamLabel = "*(" + implementation.Identifiers.front() + " *)";
      param->ParamFormat = arg->ParamFormat = ParamFormat_Pointer;
    } else if (implementation.Dims.empty() && param->IO == InOut_In) {
      param->ParamFormat = arg->ParamFormat = ParamFormat_Value;
    } else if (!implementation.Dims.empty()) {
      // An array type names its element type second; without one the type
      // object is as broken as one of an unknown name.
      if (implementation.Identifiers.size() < 2) {
        std::cerr << "Error: Invalid Matlab type " << implementation.Identifiers.front()
                  << std::endl;
        TQBString<char> dump = impl.dumpA(CQBAnyVar());
        std::cerr << std::string(dump.data(), dump.size()) << std::endl;
        std::exit(1);
      }
      // The cast names the element type, as a C array is passed by the address of its first
      // element.
      arg->ParamLabel = "(" + implementation.Identifiers[1] + " *)";
    }

    if (implementation.VarSize)
      var->Layout.SizeVarDataType = std::make_shared<CDataType>(
          CDataType().set(CDataType::DataType_Int, 0, false, false, -1));

    // Describes our side of the port in the same form, so that equality and the error text work
    // alike for both. A size that is not constant leaves the extents empty.
    SMatlabDataType system;
    system.DataType = var->getDT();
    if (var->getSize().hasConst())
      system.Dims = var->getSize().getConstDimension();
    system.VarSize = !var->Fixed;
    // Only the extents matter for a fixed-size array, on either side.
    if (!system.VarSize)
      system.dropTrailingOnes();
    if (!matlab.VarSize)
      matlab.dropTrailingOnes();
    // Compared after trailing ones are gone, so a 1x1 variable agrees with a scalar port and 3x1
    // with 3, while 1x3 against 3x1 is an error.
    if (matlab != system)
      QTVError::Error.Raise(param->Pos, ErrorInfo_MatlabCoderDataType,
                            QTVError::SAttr()
                                .add("param", name)
                                .add("dt1", matlab.format())
                                .add("dt2", system.format()),
                            false);
  }
}
