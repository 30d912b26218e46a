// A path bound to one of the directory kinds a compilation knows, printed in
// a short form such as <cglib>/zqv_codegen.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class CCompileContext;

enum class EQTVDirectory : int32_t {
  bin = 0,
  base = 1,
  cglib = 2,
  report = 3,
  lib = 4,
  mdllib = 5,
  outputtemplate = 6,
  matlabcoder = 7,
  cwd = 8,
  in = 9,
  out = 10,
  cache = 11,
  system = 12,
  // A name between "<" and ">" that is no kind.
  invalid = 14,
};

class CQTVPath {
public:
  EQTVDirectory Directory = EQTVDirectory::cwd;
  std::filesystem::path Path;

  CQTVPath() = default;
  CQTVPath(EQTVDirectory dir, std::filesystem::path path) : Directory(dir), Path(std::move(path)) {}

  static EQTVDirectory str2QTVDirectory(std::string_view name);
  // Name of a kind; empty for "cwd", "in" and "out".
  static std::string_view formatDirectory(EQTVDirectory dir);
  std::string_view formatDirectory() const { return formatDirectory(Directory); }

  CQTVPath &setParse(std::string_view text, EQTVDirectory defaultKind);
  std::string format() const;

  std::string getDirectory(CCompileContext &ctx) const;
  std::filesystem::path resolveFilePath(CCompileContext &ctx) const;
  std::filesystem::path resolveInputFilePath(CCompileContext &ctx) const;
  std::filesystem::path resolveOutputFilePath(CCompileContext &ctx) const;

  CQTVPath replaceFilenameCopy(std::filesystem::path name) const;

  bool operator<(const CQTVPath &o) const;
  bool operator==(const CQTVPath &o) const { return Directory == o.Directory && Path == o.Path; }
  bool operator!=(const CQTVPath &o) const { return !(*this == o); }
};
