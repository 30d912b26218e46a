/*
 * Reports numbered errors, warnings and notes on standard error and ends the run on an error.
 * Message definitions register themselves in a shared database while static objects are
 * constructed, and Init later searches it for repeated ids. Raise filters a message by level,
 * prints and counts it, and for an error goes on to the status line and the exit handler. That
 * handler can be replaced, so a host may receive the exit request instead of losing the process.
 */
#include "ModelGen/Reader/MdlError.h"

#include "qblib2/Misc/DollarVar.h"
#include "qblib2/Misc/OS.h"

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

namespace MdlError {

namespace {

struct STypeInfo {
  const char *letter;
  const char *name;
  OS::EConsoleColor colour;
};

// Indexed directly by the message type, so the rows must keep the order of the enumerators.
const STypeInfo TypeInfo[] = {{"E", "Error", OS::eRed},
                              {"W", "Warning", OS::eYellow},
                              {"N", "Note", OS::eGreen},
                              {"", "", OS::eDefault}};

struct CDatabase {
  std::vector<const CStaticInfo *> infos;
  uint64_t count = 0;
  int32_t maxId = 0;

  void Insert(const CStaticInfo *info) {
    infos.push_back(info);
    ++count;
    if (info->id > maxId)
      maxId = info->id;
  }
};

// Created by the first registration, whichever module's definitions come first.
CDatabase *s_pDatabase = nullptr;

bool bError = false;
int s_BreakCount = 0;

[[noreturn]] void DefaultExit(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::exit(status);
}

TExitHandler s_ExitHandler = &DefaultExit;

} // namespace

CError Error;

const CStaticInfo ErrorInfo_None(Type_None, 0, 0, "");
const CStaticInfo ErrorInfo_FileNotFound(Type_Error, 0, 1, "Cannot open file");

// The stored level is one higher than the given one, so a warning defined with level 0 is hidden
// at warning level 0 and shown from 1 on. Type_None entries are not registered and so take no part
// in the id check.
CStaticInfo::CStaticInfo(EType t, int32_t lvl, int32_t i, const char *msg)
    : type(t), id(i), level(lvl + 1), message(msg) {
  if (type == Type_None)
    return;
  if (!s_pDatabase)
    s_pDatabase = new CDatabase;
  s_pDatabase->Insert(this);
}

// Pads the number to five digits: error 1 becomes "E00001".
std::string CStaticInfo::formatId() const {
  std::ostringstream s;
  s << TypeInfo[type].letter << std::setw(5) << std::setfill('0') << id;
  return s.str();
}

void DatabaseFinish(std::ostream &out) {
  if (!s_pDatabase)
    return;
  // For ids 1, 2, 2 it reports the second 2 with both texts and offers 3 as the next free id. A
  // further repeat is compared with the latest entry, not the first.
  std::map<int32_t, const CStaticInfo *> seen;
  for (const CStaticInfo *info : s_pDatabase->infos) {
    auto it = seen.find(info->id);
    if (it != seen.end()) {
      out << "NextId: " << s_pDatabase->maxId + 1 << "\n";
      out << "Id: " << info->id << "\n";
      out << "Text1: " << info->message << "\n";
      out << "Text2: " << it->second->message << "\n";
    }
    seen[info->id] = info;
  }
}

void CError::Init(int32_t w, int32_t n) {
  warningLevel = w;
  noteLevel = n;
  DatabaseFinish(std::cerr);
}

void CError::Reset() {
  warningLevel = noteLevel = 0;
  errorCount = warningCount = noteCount = 0;
  exitStatus = 0;
}

void CError::OutputPos(std::ostream &out, const CMdlPos &pos) {
  out << pos.file;
  if (!pos.path.empty())
    out << "(" << pos.path << ")";
}

void CError::OutputFGColor(std::ostream &out, int32_t colour) {
  // The colour sequence goes to standard output, and only to a terminal.
  out.flush();
  OS::SetConsoleFGColor(static_cast<OS::EConsoleColor>(colour));
}

bool CError::RaiseIntern(std::ostream &out, const SInfo &s) {
  const CStaticInfo &info = *s.info;
  if (info.type == Type_None)
    return false;
  if (info.type == Type_Warning && warningLevel < info.level)
    return false;
  if (info.type == Type_Note && noteLevel < info.level)
    return false;

  OutputFGColor(out, TypeInfo[info.type].colour);
  if (!s.pos.file.empty() || !s.pos.path.empty()) {
    OutputPos(out, s.pos);
    out << ": ";
  }
  out << info.formatId() << " " << TypeInfo[info.type].name << ": ";
  // Works on a copy, as the definition's text is shared by later messages.
  std::string text = info.message;
  for (const auto &a : s.attrs)
    DollarVar::ReplaceDollarKeyword(text, a.first, a.second);
  out << text;
  OutputFGColor(out, OS::eDefault);
  out << "\n";
  out.flush();

  switch (info.type) {
  case Type_Error:
    ++errorCount;
    // The first error decides the exit status; later ones only add to the count.
    if (exitStatus == 0)
      exitStatus = info.id;
    break;
  case Type_Warning:
    ++warningCount;
    break;
  case Type_Note:
    ++noteCount;
    break;
  default:
    break;
  }
  return true;
}

// Returns only for messages that are not errors, telling whether the text was printed. An error
// prints the totals and leaves through Exit with the status RaiseIntern has just set.
bool CError::Raise(const CMdlPos &pos, const CStaticInfo &info, const SAttr &attrs) {
  SInfo s{pos, &info, attrs};
  const bool printed = RaiseIntern(std::cerr, s);
  if (info.type != Type_Error)
    return printed;
  PrintStatus();
  Exit(exitStatus);
}

void CError::PrintStatus() {
  std::ostream &out = std::cerr;
  out << "\n";
  out.flush();
  OutputFGColor(out, OS::eRed);
  out << "Build FAILED"
      << " ... " << errorCount << " error(s), " << warningCount << " warning(s), " << noteCount
      << " note(s)";
  OutputFGColor(out, OS::eDefault);
  out << "\n";
  out.flush();
}

// A null handler restores the default. The old one is returned so that a caller can put it back.
TExitHandler SetExitHandler(TExitHandler handler) {
  TExitHandler old = s_ExitHandler;
  s_ExitHandler = handler ? handler : &DefaultExit;
  return old;
}

void Exit(int status) {
  s_ExitHandler(status);
  // A handler that returns breaks its contract; end anyway.
  DefaultExit(status);
}

// The exception leaves Exit before its fallback is reached, so the catcher gets the status and the
// process goes on.
void ThrowingExitHandler(int status) { throw SExitRequest{status}; }

void ErrorExit() { Exit(1); }
// Notes a failure without stopping; the run ends at the next CheckError unless ResetContinue
// clears the flag first.
void ErrorContinue() { bError = true; }
void CheckError() {
  if (bError)
    ErrorExit();
}
void ResetContinue() { bError = false; }

void BreakOnDebug() { ++s_BreakCount; }
int BreakOnDebugCount() { return s_BreakCount; }

} // namespace MdlError
