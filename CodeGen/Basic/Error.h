// Numbered diagnostics: static descriptions with `$name` placeholders, the
// global reporter that filters, prints, counts and ends the run, and the
// exception type of raised compiler diagnostics.
#pragma once

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Basic/Options.h"

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CCompileContext;
class IDiagnosticReport;

namespace OS {
enum EConsoleColor : int;
}

// Exception of a compiler diagnostic; `raise` reports it (an error does not
// return from there).
class exception_qtv : public std::exception {
public:
  ~exception_qtv() override = default;
  virtual void raise() = 0;
};

namespace QTVError {

// A construct the compiler does not handle, found at a known place: the
// compilation ends with the text at that position.
class CUnsupportedAt : public std::runtime_error {
public:
  CUnsupportedAt(const MatrixAST::CPos &pos, const char *text)
      : std::runtime_error(text), Pos(pos) {}
  MatrixAST::CPos Pos;
};

// Thrown by CError::Terminate in place of ending the process when the host
// runs many compilations in one process (ThrowOnTerminate). No
// std::exception, so no handler inside the compiler takes it for its own.
struct STerminated {
  int Status;
};

enum EType : int32_t { EType_Error = 0, EType_Warning = 1, EType_Note = 2, EType_None = 3 };

// Letter, word and console colour of a type ("E", "Error", red ...).
const char *GetTypeLetter(EType type);
const char *GetTypeWord(EType type);

class CStaticInfo {
public:
  EType Type;
  int32_t Id;
  int32_t Level; // display level: the declared level plus one
  const char *Text;

  CStaticInfo(EType type, int level, int id, const char *text);
  CStaticInfo(const CStaticInfo &) = delete;
  CStaticInfo &operator=(const CStaticInfo &) = delete;

  // "E00069", "N00106"; longer ids are printed in full.
  std::string formatId() const;
};

// Every registered description, in construction order.
const std::vector<const CStaticInfo *> &GetRegisteredInfos();

// Placeholder values, ordered by name.
struct SAttr : std::map<std::string, std::string> {
  SAttr &add(const std::string &name, const std::string &value) {
    (*this)[name] = value;
    return *this;
  }
};

class CError {
public:
  struct SInfo {
    MatrixAST::CPos Pos;
    const CStaticInfo *Info = nullptr;
    SAttr Attr;
  };

  // The process normally ends with the first error; a host that compiles
  // many sources in one process gets an STerminated exception instead.
  bool ThrowOnTerminate = false;
  bool MarkupMode = false;
  int32_t ExpectedId = 0;
  int32_t WarningLevel = 2;
  int32_t NoteLevel = 2;
  int32_t ShownCount = 0;
  int32_t ErrorCount = 0;
  int32_t WarningCount = 0;
  int32_t NoteCount = 0;
  int32_t ExitStatusValue = 0;
  std::vector<SInfo> Deferred;
  std::shared_ptr<IDiagnosticReport> Report;
  CCompileContext *Context = nullptr;

  // Takes the levels and the markup mode from the context's options and
  // checks that no id is registered twice.
  void Init(CCompileContext &ctx);
  void setReport(std::shared_ptr<IDiagnosticReport> report) { Report = std::move(report); }
  // Forgets the counters, the queue, the report and the context of the last
  // compilation; the terminate mode stays.
  void Reset();

  void Raise(const MatrixAST::CPos &pos, const CStaticInfo &info, const SAttr &attr, bool deferred);
  void Raise(const MatrixAST::CPos &pos, const CStaticInfo &info) {
    Raise(pos, info, SAttr(), false);
  }

  // Prints what is still queued and the summary line.
  void PrintStatus();
  int ExitStatus() const { return ExitStatusValue; }

  void OutputErrorList(std::ostream &out) const;
  void CreateDummyOutfiles(SOptions::EMakefile kind);

  void OutputFGColor(std::ostream &os, OS::EConsoleColor color) const;
  void OutputPos(std::ostream &os, const MatrixAST::CPos &pos) const;
  void OutputLine(std::ostream &os, const MatrixAST::CPos &pos) const;

  // The message text with every attribute applied.
  static std::string FormatMessage(const CStaticInfo &info, const SAttr &attr);

private:
  void RaiseIntern(std::ostream &os, const SInfo &info);
  void PrintDeferred(std::ostream &os);
  [[noreturn]] void Terminate(int status);
};

extern CError Error;

// A place for a debugger breakpoint; only counts its calls.
void BreakOnDebug();
extern int32_t BreakOnDebugCalls;

// Checks the registry for ids registered twice; aborts on one.
void FinishRegistry();

} // namespace QTVError

std::string EscapeLatexCode(std::string s);
std::string to_roman(unsigned n);

// Descriptions of the diagnostics themselves.
extern const QTVError::CStaticInfo ErrorInfo_None;
