/*
 * Converts between short path texts such as <lib>/a.m and a directory kind with a path below it,
 * and resolves such a pair to a file location. Parsing looks the kind up in a table built from one
 * name list, printing takes the prefix from another. Resolving asks the compile context for the
 * directory, and the input and output variants redirect some kinds first.
 */
#include "CodeGen/Basic/QTVPath.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"

#include <map>

namespace {
// Indexed by kind value; 13 is unused and 14 marks a name that is no kind.
const char *const DirectoryNames[] = {"bin",    "base",           "cglib",       "report", "lib",
                                      "mdllib", "outputtemplate", "matlabcoder", "",       "",
                                      "",       "cache",          "system"};
// The order must match the enum values, because nameTable casts each index to a kind.
const char *const KindNames[] = {"bin",    "base",           "cglib",       "report", "lib",
                                 "mdllib", "outputtemplate", "matlabcoder", "cwd",    "in",
                                 "out",    "cache",          "system"};

// Built on first use and then shared; std::less<> lets find take a string_view without making a
// std::string.
const std::map<std::string, EQTVDirectory, std::less<>> &nameTable() {
  static const std::map<std::string, EQTVDirectory, std::less<>> table = [] {
    std::map<std::string, EQTVDirectory, std::less<>> t;
    for (int i = 0; i <= 12; ++i)
      t[KindNames[i]] = (EQTVDirectory)i;
    return t;
  }();
  return table;
}

bool isKind(EQTVDirectory d) { return (int)d >= 0 && (int)d <= 12; }
} // namespace

EQTVDirectory CQTVPath::str2QTVDirectory(std::string_view name) {
  if (name.empty())
    return EQTVDirectory::cwd;
  const auto &t = nameTable();
  auto it = t.find(name);
  return it == t.end() ? EQTVDirectory::invalid : it->second;
}

std::string_view CQTVPath::formatDirectory(EQTVDirectory dir) {
  QTV_ASSERT(isKind(dir));
  return DirectoryNames[(int)dir];
}

// "<lib>/sub/a.m" gives kind lib and path "sub/a.m"; text without a leading "<" is taken whole
// under defaultKind.
CQTVPath &CQTVPath::setParse(std::string_view text, EQTVDirectory defaultKind) {
  if (text.empty() || text.front() != '<') {
    Directory = defaultKind;
    Path = std::string(text);
    return *this;
  }
  // Tested before the split into parts, so "<stdio.h>" becomes a system path "stdio.h", and a bare
  // "<lib>" is a system path too.
  if (text.back() == '>') {
    Directory = EQTVDirectory::system;
    Path = std::string(text.substr(1, text.size() >= 2 ? text.size() - 2 : 0));
    return *this;
  }
  const std::filesystem::path p{std::string(text)};
  auto it = p.begin();
  if (it == p.end())
    return *this;
  const std::string first = it->string();
  // With no closed "<...>" as first part, as in "<lib/a.m", the object keeps its former kind and
  // path.
  if (first.size() < 2 || first.back() != '>')
    return *this;
  std::string rest;
  bool firstPart = true;
  for (++it; it != p.end(); ++it) {
    if (!firstPart)
      rest += "/";
    rest += it->string();
    firstPart = false;
  }
  Directory = str2QTVDirectory(std::string_view(first).substr(1, first.size() - 2));
  Path = rest;
  return *this;
}

// The kinds cwd, in and out print as a bare path, so parsing that text again yields whatever
// default kind the caller passes.
std::string CQTVPath::format() const {
  switch (Directory) {
  case EQTVDirectory::system:
    return "<" + Path.string() + ">";
  case EQTVDirectory::cwd:
  case EQTVDirectory::in:
  case EQTVDirectory::out:
    return Path.string();
  default:
    return (std::filesystem::path("<" + std::string(formatDirectory()) + ">") / Path).string();
  }
}

std::string CQTVPath::getDirectory(CCompileContext &ctx) const {
  return ctx.getDirectory(Directory).string();
}

std::filesystem::path CQTVPath::resolveFilePath(CCompileContext &ctx) const {
  return std::filesystem::absolute(ctx.getDirectory(Directory) / Path);
}

std::filesystem::path CQTVPath::resolveInputFilePath(CCompileContext &ctx) const {
  if (Directory == EQTVDirectory::cwd) {
    if (Path.empty())
      return std::filesystem::path(ctx.getOptions().In).lexically_normal();
    return (ctx.getInDirectory() / Path).lexically_normal();
  }
  return (ctx.getDirectory(Directory) / Path).lexically_normal();
}

// Unlike on the input side, cglib also maps to the output directory here; an empty path means the
// main output file.
std::filesystem::path CQTVPath::resolveOutputFilePath(CCompileContext &ctx) const {
  if (Directory == EQTVDirectory::cwd || Directory == EQTVDirectory::cglib) {
    if (Path.empty())
      return (ctx.getOutDirectory() / ctx.getMainOutFile()).lexically_normal();
    return (ctx.getOutDirectory() / Path).lexically_normal();
  }
  return (ctx.getDirectory(Directory) / Path).lexically_normal();
}

CQTVPath CQTVPath::replaceFilenameCopy(std::filesystem::path name) const {
  CQTVPath r = *this;
  r.Path.replace_filename(name);
  return r;
}

// Orders by kind value first, then by path text.
bool CQTVPath::operator<(const CQTVPath &o) const {
  if (Directory != o.Directory)
    return (int)Directory < (int)o.Directory;
  return Path.string() < o.Path.string();
}
