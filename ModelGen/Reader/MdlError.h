#pragma once
// Numbered diagnostics of the model converter and its plain stops. Every way
// the program ends (an error report, ErrorExit, CheckError, an assertion on the
// XML input) goes through MdlError::Exit, whose handler tests replace.

#include "ModelGen/Reader/MdlPos.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace MdlError {

enum EType : int32_t { Type_Error = 0, Type_Warning = 1, Type_Note = 2, Type_None = 3 };

class CStaticInfo {
public:
  // The stored level is the declared level plus one.
  CStaticInfo(EType type, int32_t level, int32_t id, const char *message);
  CStaticInfo(const CStaticInfo &) = delete;
  CStaticInfo &operator=(const CStaticInfo &) = delete;

  std::string formatId() const;

  EType type;
  int32_t id;
  int32_t level;
  const char *message;
};

using SAttr = std::map<std::string, std::string>;

class CError {
public:
  struct SInfo {
    CMdlPos pos;
    const CStaticInfo *info;
    SAttr attrs;
  };

  void Init(int32_t warningLevel, int32_t noteLevel);
  // An error does not return: it prints the summary and ends the run.
  bool Raise(const CMdlPos &pos, const CStaticInfo &info, const SAttr &attrs);
  bool Raise(const CMdlPos &pos, const CStaticInfo &info) { return Raise(pos, info, SAttr()); }
  bool RaiseIntern(std::ostream &out, const SInfo &info);
  void PrintStatus();
  int32_t ExitStatus() const { return exitStatus; }
  static void OutputPos(std::ostream &out, const CMdlPos &pos);
  static void OutputFGColor(std::ostream &out, int32_t colour);
  // Back to the state before Init (tests run many conversions in one process).
  void Reset();

  int32_t warningLevel;
  int32_t noteLevel;
  int32_t errorCount;
  int32_t warningCount;
  int32_t noteCount;
  int32_t exitStatus;
};

extern CError Error;

extern const CStaticInfo ErrorInfo_None;
extern const CStaticInfo ErrorInfo_FileNotFound;

// How the process ends. The handler must not return; the default one flushes
// the standard streams and calls exit().
using TExitHandler = void (*)(int status);
TExitHandler SetExitHandler(TExitHandler handler);
[[noreturn]] void Exit(int status);

// Thrown by the handler that tests and the fuzz target install.
struct SExitRequest {
  int status;
};
[[noreturn]] void ThrowingExitHandler(int status);

[[noreturn]] void ErrorExit();
void ErrorContinue();
void CheckError();
// Clears the remembered ErrorContinue (tests).
void ResetContinue();

// A place for a debugger breakpoint; counts its calls.
void BreakOnDebug();
int BreakOnDebugCount();

// Registry check for repeated ids; prints the four lines per repetition.
void DatabaseFinish(std::ostream &out);

} // namespace MdlError
