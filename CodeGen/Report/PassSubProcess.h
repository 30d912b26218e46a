// MATLAB Coder import: a function instance that asks for it is translated by
// MATLAB Coder (through simbridge64) or taken from the result cache or the
// result archive, and the generated C files replace the instance's own code.
#pragma once

#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/IR/Pass.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CCompileContext;
class CDataType;
class CQBAnyVar;
class CSizeConstVec;

// Replaces the calls, declarations and definitions of the C function `name`:
// every occurrence not preceded by a letter or digit and followed, after
// white space, by "(".
void ReplaceFuncName(std::string &text, const std::string &name, const std::string &replacement);

// The path as a MATLAB character literal.
std::string formatMatlabString(const std::filesystem::path &path);

// Removes every member "Settings" of a hash, at every depth.
void removeSettings(CQBAnyVar &value);

// "_<type>_<dims>" for every input parameter except passed globals.
std::string FormatNameSuffix(const std::shared_ptr<MatrixAST::CFunction> &func);

// The full name when it fits into 59 characters, else its first 42, "_" and
// 16 hex digits of its MD5 digest.
std::string FormatImportName(const std::string &fullName);

// One example argument, e.g. "cast(zeros(1, 3), 'double')".
std::string FormatExampleValue(const CDataType &dt, const CSizeConstVec &dims);
// "{ " + values joined by "," + " }".
std::string FormatExampleArgs(const std::vector<std::string> &values);

class CPassSubProcess : public CPass {
public:
  // One C module of the generated code, as named in include lines.
  struct SSourceFile {
    std::filesystem::path Source;
    std::filesystem::path Header;
  };
  using sourcefiles_t = std::vector<SSourceFile>;

  explicit CPassSubProcess(CCompileContext &ctx, bool useOutDirectory = true);
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
  // Some function asked for MATLAB Coder: without one the pass leaves the
  // tree as it was.
  bool invokedAny() const { return invoked; }

  void MatlabCoder_invoke(const std::shared_ptr<MatrixAST::CFunction> &func, const CQTVPath &tmpl);
  bool MatlabCoder_createCodegenScript(const std::filesystem::path &resultFolder,
                                       const std::filesystem::path &script,
                                       const std::shared_ptr<MatrixAST::CFunction> &func,
                                       const CQTVPath &tmpl);
  static std::vector<std::string> MatlabCoder_loadDepFile(std::string_view path);
  static bool MatlabCoder_shouldCache(std::string_view path);
  // Replaces the work directory by the archive's copy. Every member must lie
  // below the work directory's name; otherwise nothing is extracted.
  void MatlabCoder_unpackOutDir(const std::filesystem::path &archive,
                                const std::filesystem::path &workDirectory);
  void execMatlabScript(std::string_view script, const MatrixAST::CPos &pos);

  sourcefiles_t CollectSourceFiles(const std::filesystem::path &resultFolder,
                                   const std::string &entryFile);
  static bool MatlabCoder_isStandardSourceFile(const std::string &name);
  std::vector<std::string> ExtractFunctionNames(const std::filesystem::path &header);
  void CopyAndRewriteSourceFiles(const std::filesystem::path &destination,
                                 const std::filesystem::path &resultFolder, sourcefiles_t &modules,
                                 const std::string &functionName, const std::string &newName);
  CQTVPath CalcRelPath(const std::filesystem::path &base,
                       const std::filesystem::path &relative) const;

private:
  void importResults(const std::shared_ptr<MatrixAST::CFunction> &func,
                     const std::filesystem::path &resultFolder,
                     const std::filesystem::path &destination, const std::string &importName);
  void matchPorts(const std::shared_ptr<MatrixAST::CFunction> &func, const CQBAnyVar &codeInfo);

  CCompileContext &m_Context;
  bool unpackArchive = true;
  bool invoked = false;
  bool useOutDirectory = true;
};
