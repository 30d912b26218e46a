// Source positions and the small enumerations shared by every node of the
// intermediate representation. Kept apart from the node base so that the
// diagnostics can use positions without pulling in the tree.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace MatrixAST {

// A line/column pair. The middle field lets the report place pseudo lines
// above (negative) or below (positive) a real line; the scanners leave it 0.
struct SLineCol {
  uint64_t Line = 0;
  int32_t LineSubIdx = 0;
  int32_t Col = 0;

  SLineCol() = default;
  SLineCol(uint64_t line, int32_t col) : Line(line), Col(col) {}
  SLineCol(uint64_t line, int32_t sub, int32_t col) : Line(line), LineSubIdx(sub), Col(col) {}

  bool operator<(const SLineCol &o) const {
    if (Line != o.Line)
      return Line < o.Line;
    if (LineSubIdx != o.LineSubIdx)
      return LineSubIdx < o.LineSubIdx;
    return Col < o.Col;
  }
  bool operator==(const SLineCol &o) const {
    return Line == o.Line && LineSubIdx == o.LineSubIdx && Col == o.Col;
  }
  bool operator!=(const SLineCol &o) const { return !(*this == o); }
};

// The file name of a position: a plain pointer to a name that stays for the
// rest of the run. Positions are copied with every node made or cloned, so
// they carry no reference count of their own; the name is taken over from
// the shared string it is given, and two records are the same file exactly
// when their strings were the same object.
class CPosFile {
  std::string *P = nullptr;

public:
  CPosFile() = default;
  CPosFile(std::nullptr_t) {}
  CPosFile(const std::shared_ptr<std::string> &name) : P(keep(name)) {}

  std::string *get() const { return P; }
  std::string &operator*() const { return *P; }
  std::string *operator->() const { return P; }
  explicit operator bool() const { return P != nullptr; }
  // A view that owns nothing: the name outlives every holder.
  operator std::shared_ptr<std::string>() const {
    return std::shared_ptr<std::string>(std::shared_ptr<void>(), P);
  }
  void reset() { P = nullptr; }

  friend bool operator==(const CPosFile &a, const CPosFile &b) { return a.P == b.P; }
  friend bool operator!=(const CPosFile &a, const CPosFile &b) { return a.P != b.P; }
  friend bool operator==(const CPosFile &a, std::nullptr_t) { return !a.P; }
  friend bool operator!=(const CPosFile &a, std::nullptr_t) { return a.P != nullptr; }
  friend bool operator==(std::nullptr_t, const CPosFile &a) { return !a.P; }
  friend bool operator!=(std::nullptr_t, const CPosFile &a) { return a.P != nullptr; }
  friend bool operator==(const CPosFile &a, const std::shared_ptr<std::string> &b) {
    return a.P == b.get();
  }
  friend bool operator!=(const CPosFile &a, const std::shared_ptr<std::string> &b) {
    return a.P != b.get();
  }
  friend bool operator==(const std::shared_ptr<std::string> &b, const CPosFile &a) {
    return a.P == b.get();
  }
  friend bool operator!=(const std::shared_ptr<std::string> &b, const CPosFile &a) {
    return a.P != b.get();
  }

private:
  // Holds `name` for the rest of the run (once per string object).
  static std::string *keep(const std::shared_ptr<std::string> &name);
};

// Source position of a node. Positions made from one file share one name.
class CPos {
public:
  CPosFile File;
  SLineCol Begin;
  SLineCol End;
  int32_t Instance = -1; // id of the function instance, -1 for none

  CPos() = default;
  // An end without line collapses onto the begin point.
  CPos(CPosFile file, SLineCol begin, SLineCol end, int32_t instance = -1)
      : File(file), Begin(begin), End(end.Line == 0 ? begin : end), Instance(instance) {}

  // A position that names a file only: no line, no column, no instance.
  static CPos create(const std::string &file);

  // A file is named (an empty name counts as none).
  bool isKnown() const { return File && !File->empty(); }
  // File and all four line/column values present.
  bool isComplete() const {
    return isKnown() && Begin.Line != 0 && Begin.Col != 0 && End.Line != 0 && End.Col != 0;
  }
  const std::string &getFileName() const;

  // Orders by file name, then begin, then end; the instance is ignored.
  bool operator<(const CPos &o) const;
};

std::ostream &operator<<(std::ostream &os, const CPos &pos);

// Input language of a program.
enum ELanguage : int32_t {
  Language_Matlab = 0,
  Language_Scilab = 1,
  // C source (synthesised index arithmetic): truncating conversions.
  Language_C = 2,
  Language_Unknown = 4,
};

// The extension with its dot, compared case-sensitively.
ELanguage ExtensionToLang(const std::string &ext);

// Side effects of evaluating an expression or statement.
enum ESideEffects : int32_t {
  SideEffects_No = 0,
  SideEffects_Maybe = 1,
  SideEffects_Yes = 2,
  SideEffects_Unknown = 3,
};

// Direction of a parameter.
enum EInOut : int32_t {
  InOut_In = 0,
  InOut_Out = 1,
  InOut_InOut = 2,
};

// How a variable reference touches its variable.
enum EUseDef : int32_t {
  UseDef_Use = 0,
  UseDef_Def = 1,
  UseDef_Pseudo = 2,
  UseDef_UseDef = 3,
  UseDef_Update = 4,
  UseDef_Unknown = 5,
};

std::string to_string(ESideEffects e);
std::ostream &operator<<(std::ostream &os, ESideEffects e);
std::ostream &operator<<(std::ostream &os, EInOut e);
std::ostream &operator<<(std::ostream &os, EUseDef e);

} // namespace MatrixAST
