// A console text as lines of tokens, and the steps that rewrite it into
// the normal form in which two outputs of one computation compare equal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMatrixLexer;
class CMatrixNumberPacker;

struct SToken {
  std::string text;
  int32_t kind = 0;
  bool imaginary = false;   // a number whose text ends in "i"
  bool complexPart = false; // one part of a real/imaginary pair
  int64_t width = 0;        // printed right-aligned in a field this wide

  // The text without spaces as a base-10 integer (leading part; 0 if none).
  int64_t getInteger() const;
};

struct CLine {
  std::vector<SToken> tokens;

  // A line of numbers may instead be held packed, already in its final
  // texts: each number (a complex pair as one text, at most 129 bytes)
  // after a byte with its length, then the line end. Its tokens are then empty. Every number is
  // printed right-aligned in a field 3 wider than the longest, as the last step does for a line of
  // numbers; packed, a wrapped matrix of many columns takes about the room of its text.
  std::string packed;
  std::string packedEnd;
  size_t packedLongest = 0;
  size_t packedCount = 0;
  bool IsPacked() const { return !packed.empty(); }
};

// A line as the scanner hands it over, before it becomes tokens: the texts
// one after another in one string, each blank run folded into the field of
// the token after it. Cheap to fill; a line of numbers goes from here
// straight to its packed texts, without a token per number.
struct SRawLine {
  struct SItem {
    size_t offset = 0; // of the text in `text`
    size_t length = 0;
    int64_t width = 0;
    int32_t kind = 0;
  };
  std::vector<SItem> items;
  // The texts: the first `size` bytes of `room`, which grows by doubling.
  std::string room;
  size_t size = 0;
  // The numbers among the first `packed` items went to the line's packer
  // as they came.
  size_t packed = 0;
  const char *data() const { return room.data(); }
  void Append(const char *text, size_t length) {
    if (room.size() - size < length)
      room.resize(std::max(2 * room.size(), size + length));
    std::memcpy(&room[0] + size, text, length);
    size += length;
  }
  void Clear() {
    size = 0;
    packed = 0;
    items.clear();
  }
};

// Makes the loaded form of a line (whose tokens are empty) from `raw`: a
// line of numbers that ends with its line end is packed by `packer` (which
// holds the first raw.packed items already), for the types that join column
// blocks as PackNumberLine packs it, for the others already as the steps
// leave it (their steps look at one line only); any other line gets its
// tokens.
void MakeLine(CLine &line, const SRawLine &raw, CMatrixNumberPacker &packer);

// Packs a line of numbers that ends with its line end (after its blanks are
// folded); other lines stay as they are. Gives the same text as the steps;
// complex pairs are marked (and joined) unless the type is TYPE_SCILAB.
void PackNumberLine(CLine &line, int type);
// Appends the numbers of a line (packed, or its tokens but the last) to a
// packed line, as joining column blocks appends them.
void AppendNumbers(CLine &to, CLine &from, int type);

// Column blocks of a matrix too wide for the console: a header ("Column N",
// "Columns N through M", "Columns N and M", optionally ":") whose first
// column is `expectedColumn` (its last column is then set), and lines of
// numbers only (empty lines too) under it.
bool IsColumnHeader(const CLine &line, int64_t expectedColumn, int64_t &lastColumn);
bool IsColumnDataLine(const CLine &line);
bool IsOnlyLineEndLine(const CLine &line);
// Joins a row of a later block to the same row of the first block.
// The first `matched` rows of a later block match the first block's and the
// rest of the first block is blank lines: the short last block of a matrix.
bool IsShortLastBlock(const std::vector<std::shared_ptr<CLine>> &first, size_t matched);
void JoinBlockRow(CLine &to, CLine &from, int type);

class CMatrixFile {
public:
  enum EType : int { TYPE_MATLAB = 0, TYPE_SCILAB = 1, TYPE_MATLAB_QTV = 2, TYPE_SCILAB_QTV = 3 };

  std::vector<std::shared_ptr<CLine>> lines;
  EType type = TYPE_MATLAB;

  // Reads all tokens of the input. The path forms end the program with
  // status 1 when the file cannot be opened.
  void Load(FILE *in);
  void Load(const char *path);
  void Load(CMatrixLexer &lexer);

  void Patch();

  // Writes every token right-aligned in its field; returns false when the
  // stream reports a write error. The path form ends the program with
  // status 1 when the file cannot be opened or written.
  bool Store(FILE *out) const;
  void Store(const char *path) const;
  // Appends the text Store writes.
  void Store(std::string &out) const;
  // Hands the text Store writes to a writer, piece by piece.
  void Store(const std::function<void(const char *, size_t)> &write) const;
  // The same, but a text of at least kTakeSize bytes is handed to `take`
  // in its place, which may take it out of its line (the lines are then of
  // no further use): a long word goes on without a copy.
  static constexpr size_t kTakeSize = size_t(1) << 20;
  using taker_t = std::function<void(std::string &)>;
  void Store(const std::function<void(const char *, size_t)> &write, const taker_t &take);

  // Load, Patch and Store in one: the lines are patched a slice at a time,
  // cut only where no step looks across, so the tokens of a long log never
  // all sit in memory. The text is the same; it collects in `out`, or,
  // given a writer, goes to the writer a slice at a time, so that the text
  // need not sit in memory either.
  using writer_t = std::function<void(const char *, size_t)>;
  // Given `take` as well, the texts of long tokens go there (see Store).
  static void Normalise(EType type, CMatrixLexer &lexer, std::string &out, size_t sliceLines = 512,
                        const writer_t &write = nullptr, const taker_t &take = nullptr);

  // The steps of Patch, in the order it runs them.
  void Patch_MoveSpace();
  void Patch_FilterSTART();
  void Patch_MarkComplex();
  void Patch_MergeColumns();
  void Patch_ZeroNull();
  void Patch_ScilabImag();
  void Patch_Numbers();
  void Patch_NumberSpace();
  void Patch_RemoveEmptyLines();

  // Recognises a column-block header at line `index` whose first column is
  // `expectedColumn`; then advances the counter past the block and returns
  // the data lines under the header. Otherwise returns nothing.
  std::vector<std::shared_ptr<CLine>> GetColumnBlock(size_t index, int64_t &expectedColumn) const;

  // Drops the lines whose pointer a step has cleared.
  void RemoveNull();

private:
  static void StoreLines(const std::vector<std::shared_ptr<CLine>> &lines,
                         const std::function<void(const char *, size_t)> &write,
                         const taker_t &take);
  void PatchSlice(bool filterStart, bool blanksMoved, bool blocksJoined = false);
};
