// Report data of one compile run: input files, function instances and the
// diagnostics shown. The HTML pages, the position map and the statistics
// that are written from it come later; Output() writes nothing yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/DiagnosticReport.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/Basic/MatrixParserToken.h"
#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Report/ReportContent.h"

class CCompileContext;

namespace MatrixAST {
class CFunction;
class CVariable;
} // namespace MatrixAST

class CReport : public IDiagnosticReport {
public:
  using SLineCol = MatrixAST::SLineCol;
  // Line index (line number - 1) and sub-index -> text without line feed.
  using content_t = CReportContent;

  struct SInFile {
    uint64_t Id = 0;
    std::string Name;
    std::filesystem::path Path;
    content_t Content;
    // The scanner's tokens by their start.
    std::map<SLineCol, SMatrixParserToken> Tokens;
  };

  // One generated file: its text and the tree it was written from, with
  // the output positions set.
  struct SOutFile {
    std::filesystem::path Path;
    content_t Content;
    std::shared_ptr<SOutToken> Token;
  };

  struct SInstFunc;

  struct SAvailFunc {
    MatrixAST::CPos Pos;
    std::string Name;
    std::weak_ptr<SInFile> InFile;
    std::list<std::weak_ptr<SInstFunc>> Instances;
  };

  struct SInstFunc {
    int Id = 0;
    std::string CName;
    std::weak_ptr<SAvailFunc> AvailFunc;
    MatrixAST::CPos Pos;
    std::weak_ptr<SInstFunc> Caller;
    std::string OutFile;
    bool Instantiated = false;
    content_t Content;

    std::string formatCallStack() const;
  };

  struct SError {
    MatrixAST::CPos Pos;
    std::string Kind;
    std::string Message;
  };

  // --- variable records (begin) ---
  // One Matrix-level or C-level variable as the report shows it.
  struct SVariable {
    std::weak_ptr<SInstFunc> InstFunc;
    std::string Func;
    std::string Name;
    std::string Format;
    std::string CType;
    std::string MatrixType;
    bool Fixed = false;
    uint64_t Uses = 0;
    uint64_t Defs = 0;
    uint64_t Memory = 0;
    std::string ValRange;
    bool IsParameter = false;
    // The linked variables of the other level.
    std::vector<std::weak_ptr<SVariable>> Reference;
  };
  // --- variable records (end) ---

  explicit CReport(CCompileContext *context) : m_Context(context) {}

  static void SetContentFromString(content_t &content, const std::string &text);

  // Registers the text of a source file under its name.
  void AddInFile(const std::string &name, const std::filesystem::path &filePath,
                 const std::string &text);
  // The same with the scanner's tokens, which colour the shown source.
  void AddInFile(const std::string &name, const std::filesystem::path &filePath,
                 const std::string &text, std::list<SMatrixParserToken> tokens);
  std::shared_ptr<const SInFile> GetInFile(const std::string &name) const;
  // Registers a written file under the text form of its typed path.
  void AddOutFile(const CQTVPath &typedPath, const std::filesystem::path &filePath,
                  const std::string &text, std::shared_ptr<SOutToken> tree);
  std::shared_ptr<const SOutFile> GetOutFile(const std::string &name) const;
  void AddAvailFunc(const std::shared_ptr<MatrixAST::CFunction> &f);
  void AddInstFunc(const std::shared_ptr<MatrixAST::CFunction> &f, const MatrixAST::CPos &pos,
                   const std::shared_ptr<MatrixAST::CFunction> &caller);
  void DuplicateInstFunc(const std::shared_ptr<MatrixAST::CFunction> &oldFunc,
                         const std::shared_ptr<MatrixAST::CFunction> &newFunc);
  void AddError(const MatrixAST::CPos &pos, std::string kind, std::string message) override;

  std::shared_ptr<SInstFunc> GetInstFunc(int id) const;
  std::vector<std::pair<MatrixAST::CPos, std::string>>
  GetInstantiationChain(int instance) const override;
  std::shared_ptr<SInstFunc> FindInstrFunc(const std::string &cName) const;

  std::string GetInFileLine(const std::string &file, size_t line, int lineSubIdx) const;
  std::string GetInFileIntent(const std::string &file, size_t line, int col, int lineSubIdx) const;
  bool isEndOfLine(const std::string &file, SLineCol p) const;
  // The text of a one-line extent followed by a line feed.
  static std::string GetContentSubstr(const content_t &content, const STokenPos &p);
  // The scanner's tokens whose start lies in the extent (sub-index 0).
  std::vector<SMatrixParserToken> GetInputToken(const MatrixAST::CPos &pos) const;
  // Those tokens as one group of output tokens, spaced as in the source.
  std::shared_ptr<SOutToken> GetInputTokenOut(const MatrixAST::CPos &pos) const;
  std::string FormatInFileCutout(const MatrixAST::CPos &pos, std::string prefix,
                                 const char *markStart, const char *markEnd) const override;

  const std::list<SError> &getErrors() const { return m_Error; }

  // --- variable records (begin) ---
  // Records a variable of the Matrix-level program under its id.
  void AddMatrixVariable(MatrixAST::plain_ptr<MatrixAST::CVariable> var);
  void SetVariable(SVariable *record, MatrixAST::CVariable *var) const;
  const std::map<int, std::shared_ptr<SVariable>> &getMatrixVariables() const {
    return m_MatrixVar;
  }
  // --- variable records (end) ---

  // Writes the report files.
  void Output() override;

  // --- report pages (begin) ---
  // "<target>.html", or "<target>-<name>.html" for a named page.
  std::string getReportFileName(const std::string &name) const;
  // --- report pages (end) ---

private:
  CCompileContext *m_Context;
  std::map<int, std::shared_ptr<SAvailFunc>> m_AvailFunc;
  std::map<int, std::shared_ptr<SInstFunc>> m_InstFunc;
  std::map<std::string, std::shared_ptr<SInFile>> m_InFile;
  std::map<std::string, std::shared_ptr<SOutFile>> m_OutFile;
  // --- variable records (begin) ---
  std::map<int, std::shared_ptr<SVariable>> m_MatrixVar;
  std::map<int, std::shared_ptr<SVariable>> m_CVar;
  // --- variable records (end) ---
  std::list<SError> m_Error;
};

// Text form of a position, as writing it to a stream gives.
std::string FormatPos(const MatrixAST::CPos &pos);
