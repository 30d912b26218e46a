/*
 * Numbers the file names of source positions and gives positions their order and printed form.
 * CPosFile::keep turns a shared string into a number and stores its address in a chunk table,
 * which CPosFile::get later reads without the lock. Two string objects with equal text get
 * different numbers, while CPos::operator< compares the text itself. The rest maps file extensions
 * to languages and enumeration values to words.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"

#include <mutex>
#include <ostream>
#include <unordered_map>

namespace MatrixAST {

std::string **detail::PosFileChunks[detail::PosFileChunkSize];

namespace {
// Every string a position was given, kept to the end of the run so that its
// address names one file for good. Never destroyed: positions in static
// objects may be read while the program exits.
struct SKeptNames {
  std::mutex Lock;
  std::unordered_map<const std::string *, std::pair<std::shared_ptr<std::string>, uint32_t>> Names;
  uint32_t Count = 0;
};

SKeptNames &keptNames() {
  static SKeptNames *names = new SKeptNames;
  return *names;
}

// Positions come in long runs from one file: the last name kept needs no
// lookup.
thread_local const std::string *t_LastKept = nullptr;
thread_local uint32_t t_LastKeptNumber = 0;
} // namespace

uint32_t CPosFile::keep(const std::shared_ptr<std::string> &name) {
  std::string *p = name.get();
  if (!p)
    return 0;
  if (p == t_LastKept)
    return t_LastKeptNumber;
  SKeptNames &kept = keptNames();
  uint32_t n;
  {
    std::lock_guard<std::mutex> guard(kept.Lock);
    auto it = kept.Names.find(p);
    if (it != kept.Names.end()) {
      n = it->second.second;
    } else {
      n = ++kept.Count;
      // The counter wraps to 0 after 4294967295 names, and 0 is reserved for no name.
      QTV_ASSERT(n != 0 && "position file names exhausted");
      // The number splits into chunk and slot: 65537 is slot 1 of chunk 1. Slot 0 of chunk 0 stays
      // null, since counting starts at 1.
      std::string **&chunk = detail::PosFileChunks[n >> detail::PosFileChunkBits];
      if (!chunk)
        chunk = new std::string *[detail::PosFileChunkSize]();
      chunk[n & (detail::PosFileChunkSize - 1)] = p;
      // The stored shared pointer keeps the string alive. Without it the address could be reused
      // for another file's name, and both this map and t_LastKept would return the old number.
      kept.Names.emplace(p, std::make_pair(name, n));
    }
  }
  t_LastKept = p;
  t_LastKeptNumber = n;
  return n;
}

// Each call makes a new string object, so two results for the same file differ in their File
// number.
CPos CPos::create(const std::string &file) {
  CPos p;
  p.File = std::make_shared<std::string>(file);
  return p;
}

const std::string &CPos::getFileName() const {
  static const std::string empty;
  return File ? *File : empty;
}

bool CPos::operator<(const CPos &o) const {
  const std::string &a = getFileName();
  const std::string &b = o.getFileName();
  if (a != b)
    return a < b;
  if (Begin != o.Begin)
    return Begin < o.Begin;
  return End < o.End;
}

std::ostream &operator<<(std::ostream &os, const CPos &pos) {
  if (!pos.isKnown())
    return os;
  os << *pos.File;
  if (pos.Begin.Line == 0)
    return os;
  os << "(" << pos.Begin.Line;
  if (pos.End.Line != pos.Begin.Line)
    os << "-" << pos.End.Line;
  else if (pos.Begin.Col != 0)
    os << ":" << pos.Begin.Col << "-" << pos.End.Col;
  os << ")";
  return os;
}

ELanguage ExtensionToLang(const std::string &ext) {
  if (ext == ".m" || ext == ".slx_m")
    return Language_Matlab;
  if (ext == ".sce" || ext == ".sci")
    return Language_Scilab;
  return Language_Unknown;
}

std::string to_string(ESideEffects e) {
  switch (e) {
  case SideEffects_No:
    return "No";
  case SideEffects_Maybe:
    return "Maybe";
  case SideEffects_Yes:
    return "Yes";
  case SideEffects_Unknown:
    return "Unknown";
  }
  QTV_ASSERT(false);
  return {};
}

std::ostream &operator<<(std::ostream &os, ESideEffects e) { return os << to_string(e); }

std::ostream &operator<<(std::ostream &os, EInOut e) {
  switch (e) {
  case InOut_In:
    return os << "In";
  case InOut_Out:
    return os << "Out";
  case InOut_InOut:
    return os << "InOut";
  }
  QTV_ASSERT(false);
  return os;
}

std::ostream &operator<<(std::ostream &os, EUseDef e) {
  switch (e) {
  case UseDef_Use:
    return os << "Use";
  case UseDef_Def:
    return os << "Def";
  case UseDef_Pseudo:
    return os << "Pseudo";
  case UseDef_UseDef:
    return os << "UseDef";
  case UseDef_Update:
    return os << "Update";
  case UseDef_Unknown:
    return os << "Unknown";
  }
  QTV_ASSERT(false);
  return os;
}

} // namespace MatrixAST
