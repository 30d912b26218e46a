// Source positions and the small enumerations shared by every node of the
// intermediate representation. Kept apart from the node base so that the
// diagnostics can use positions without pulling in the tree.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "CodeGen/Basic/Assert.h"

namespace MatrixAST {

// A line/column pair. The sub index lets the report place pseudo lines
// above (negative) or below (positive) a real line; the scanners leave it 0.
// Lines are counted in 32 bits: every node holds two of these, and no source
// file comes near four billion lines. Ten bytes without padding, aligned to
// two: a node's position holds two beside its file and instance in 28
// bytes, which brings the node base to 80. The sub index has 16 bits: the
// report adds no pseudo line beyond MaxLineSubIdx (see fitsLineSubIdx).
struct [[gnu::packed, gnu::aligned(2)]] SLineCol {
  static constexpr int32_t MaxLineSubIdx = INT16_MAX;

  uint32_t Line = 0;
  int32_t Col = 0;
  int16_t LineSubIdx = 0;

  SLineCol() = default;
  SLineCol(uint64_t line, int32_t col) : Line(uint32_t(line)), Col(col) {}
  SLineCol(uint64_t line, int32_t sub, int32_t col)
      : Line(uint32_t(line)), Col(col), LineSubIdx(int16_t(sub)) {
    QTV_ASSERT(fitsLineSubIdx(sub) && "pseudo line index within 16 bits");
  }

  static bool fitsLineSubIdx(int64_t sub) { return sub >= -MaxLineSubIdx && sub <= MaxLineSubIdx; }

  // Inlined in the report's loops over every token of a page, where GCC
  // would otherwise leave a call per comparison.
  [[gnu::always_inline]] bool operator<(const SLineCol &o) const {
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

namespace detail {
// The names kept for positions, by number: chunks of PosFileChunkSize, made
// when first needed and never moved, so that a number stays valid for the
// rest of the run. Number 0 is no name.
constexpr uint32_t PosFileChunkBits = 16;
constexpr uint32_t PosFileChunkSize = uint32_t(1) << PosFileChunkBits;
extern std::string **PosFileChunks[PosFileChunkSize];
} // namespace detail

// The file name of a position: the number of a name that stays for the rest
// of the run (four bytes, where a pointer would take eight in every node).
// Positions are copied with every node made or cloned, so they carry no
// reference count of their own; the name is taken over from the shared
// string it is given, and two records are the same file exactly when their
// strings were the same object.
class CPosFile {
  uint32_t N = 0;

public:
  CPosFile() = default;
  CPosFile(std::nullptr_t) {}
  CPosFile(const std::shared_ptr<std::string> &name) : N(keep(name)) {}

  std::string *get() const {
    return N ? detail::PosFileChunks[N >> detail::PosFileChunkBits]
                                    [N & (detail::PosFileChunkSize - 1)]
             : nullptr;
  }
  std::string &operator*() const { return *get(); }
  std::string *operator->() const { return get(); }
  explicit operator bool() const { return N != 0; }
  // A view that owns nothing: the name outlives every holder.
  operator std::shared_ptr<std::string>() const {
    return std::shared_ptr<std::string>(std::shared_ptr<void>(), get());
  }
  void reset() { N = 0; }

  friend bool operator==(const CPosFile &a, const CPosFile &b) { return a.N == b.N; }
  friend bool operator!=(const CPosFile &a, const CPosFile &b) { return a.N != b.N; }
  friend bool operator==(const CPosFile &a, std::nullptr_t) { return !a.N; }
  friend bool operator!=(const CPosFile &a, std::nullptr_t) { return a.N != 0; }
  friend bool operator==(std::nullptr_t, const CPosFile &a) { return !a.N; }
  friend bool operator!=(std::nullptr_t, const CPosFile &a) { return a.N != 0; }
  friend bool operator==(const CPosFile &a, const std::shared_ptr<std::string> &b) {
    return a.get() == b.get();
  }
  friend bool operator!=(const CPosFile &a, const std::shared_ptr<std::string> &b) {
    return a.get() != b.get();
  }
  friend bool operator==(const std::shared_ptr<std::string> &b, const CPosFile &a) {
    return a.get() == b.get();
  }
  friend bool operator!=(const std::shared_ptr<std::string> &b, const CPosFile &a) {
    return a.get() != b.get();
  }

private:
  // Holds `name` for the rest of the run (once per string object) and
  // returns its number, 0 for none.
  static uint32_t keep(const std::shared_ptr<std::string> &name);
};

// Source position of a node. Positions made from one file share one name.
// Every node holds one: 28 bytes.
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
