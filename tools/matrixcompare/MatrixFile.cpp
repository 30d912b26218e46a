#include "tools/matrixcompare/MatrixFile.h"

#include "tools/matrixcompare/MatrixLexer.h"
#include "tools/matrixcompare/MatrixNumber.h"
#include "tools/matrixcompare/MatrixNumberPacker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool IsNumberKind(int32_t kind) { return kind == TOKEN_INTEGER || kind == TOKEN_NUMBER; }

bool IsOnlyLineEnd(const CLine &line) {
  return line.tokens.size() == 1 && line.tokens[0].kind == TOKEN_EOL;
}

[[noreturn]] void CannotOpen(const char *path) {
  std::fprintf(stderr, "Error: Cannot open file %s\n", path);
  std::exit(1);
}

// The steps that look at one line only, each applied to one line.

// Folds every blank into the field of the token after it, so the output
// keeps the input's spacing with one space per blank character.
void MoveSpace(CLine &line) {
  auto &tokens = line.tokens;
  if (tokens.size() < 2)
    return;
  size_t out = 0;
  int64_t carried = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == TOKEN_BLANK && i + 1 < tokens.size()) {
      carried += tokens[i].width;
      continue;
    }
    tokens[i].width += carried;
    carried = 0;
    if (out != i)
      tokens[out] = std::move(tokens[i]);
    ++out;
  }
  tokens.resize(out);
}

void MarkComplex(CLine &line) {
  auto &tokens = line.tokens;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (IsNumberKind(tokens[i].kind) && !tokens[i].imaginary && tokens[i + 1].imaginary) {
      tokens[i].complexPart = true;
      tokens[i + 1].complexPart = true;
    }
  }
}

// A generated program prints the sign of a zero that the consoles drop.
void ZeroNull(CLine &line) {
  for (SToken &token : line.tokens) {
    const std::string &t = token.text;
    if (t.size() < 2 || t.size() > 3 || t[0] != '-' || t[1] != '0')
      continue; // the common case, told apart without comparing texts
    if (t.size() == 2)
      token.text = "0";
    else if (t[2] == 'i')
      token.text = "+0i";
  }
}

// Scilab leaves out the zero part of a complex number; so does this step
// for the output of a generated program. One pass: the tokens kept move
// down, so a long line costs linear time.
void ScilabImag(CLine &line) {
  auto &tokens = line.tokens;
  size_t out = 0; // tokens[0, out) are kept
  for (size_t i = 0; i < tokens.size(); ++i) {
    SToken &token = tokens[i];
    const bool zeroPart =
        IsNumberKind(token.kind) && token.complexPart && IsMatrixNumberZero(token.text);
    if (zeroPart && token.imaginary && out > 0) {
      // The real part it belonged to now stands alone.
      tokens[out - 1].width += token.width;
      tokens[out - 1].complexPart = false;
      continue;
    }
    if (zeroPart && !token.imaginary && i + 1 < tokens.size() &&
        !IsMatrixNumberZero(tokens[i + 1].text)) {
      tokens[i + 1].width += token.width;
      continue;
    }
    if (out != i)
      tokens[out] = std::move(token);
    ++out;
  }
  tokens.resize(out);
}

// The tokens of a line before its line end.
size_t TextTokenCount(const CLine &line) {
  const auto &tokens = line.tokens;
  return !tokens.empty() && tokens.back().kind == TOKEN_EOL ? tokens.size() - 1 : tokens.size();
}

// Scilab shows a string in double quotes after an indent of two blanks; a
// generated program writes its bare text, so the quotes and the indent go.
// A text left empty gives its field to the token after it.
void ScilabQuotes(CLine &line) {
  auto &tokens = line.tokens;
  const size_t n = TextTokenCount(line);
  if (n == 0)
    return;
  SToken &first = tokens[0];
  SToken &last = tokens[n - 1];
  if (first.kind != TOKEN_WORD || last.kind != TOKEN_WORD || first.text[0] != '"' ||
      first.width != int64_t(first.text.size()) + 2 || last.text.back() != '"' ||
      (n == 1 && last.text.size() < 2))
    return;
  last.text.pop_back();
  last.width -= 1;
  first.text.erase(0, 1);
  first.width -= 3;
  // The last one first: the first may be the same token.
  for (size_t i : {n - 1, size_t(0)}) {
    if (i >= tokens.size() || !tokens[i].text.empty())
      continue;
    if (i + 1 < tokens.size() && tokens[i + 1].kind == TOKEN_EOL)
      tokens[i + 1].text.insert(0, size_t(std::max<int64_t>(tokens[i].width, 0)), ' ');
    else if (i + 1 < tokens.size())
      tokens[i + 1].width += tokens[i].width;
    tokens.erase(tokens.begin() + ptrdiff_t(i));
  }
}

// A row of logical values, T and F: Scilab indents it by one blank more
// than a generated program; every letter stands in a field of two.
void ScilabLogicals(CLine &line) {
  const size_t n = TextTokenCount(line);
  if (n == 0)
    return;
  for (size_t i = 0; i < n; ++i) {
    const SToken &token = line.tokens[i];
    if (token.kind != TOKEN_WORD || (token.text != "T" && token.text != "F"))
      return;
  }
  for (size_t i = 0; i < n; ++i)
    line.tokens[i].width = 2;
}

void Numbers(CLine &line) {
  auto &tokens = line.tokens;
  for (SToken &token : tokens) {
    if (!IsNumberKind(token.kind))
      continue;
    FormatMatrixNumber(token.text, token.imaginary, token.text);
    token.width = std::max(token.width, int64_t(token.text.size()) + 1);
  }
  if (tokens.size() == 3 && tokens[0].text == "[" && tokens[1].text == "]") {
    tokens[0].text.clear();
    tokens[1].text.clear();
  } else if (tokens.size() == 4 && tokens[0].text == "Empty" &&
             (tokens[1].text == "matrix:" || tokens[1].text == "array:")) {
    for (size_t i = 0; i < 3; ++i)
      tokens[i].text.clear();
  }
}

void NumberSpace(CLine &line) {
  auto &tokens = line.tokens;
  size_t out = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (out != i)
      tokens[out] = std::move(tokens[i]);
    SToken &token = tokens[out++];
    if (token.complexPart && !token.imaginary && i + 1 < tokens.size()) {
      SToken &next = tokens[++i];
      token.text += ' ';
      token.text += next.text;
      token.width += next.width + 1;
      token.complexPart = false;
    }
  }
  tokens.resize(out);
  // The widest number sets the field. The line end's own blanks are not
  // counted: right-aligned in the field they become padding, so trailing
  // blanks (Scilab prints some) do not change the line.
  size_t longest = 0;
  for (const SToken &token : tokens) {
    if (token.kind == TOKEN_EOL)
      continue;
    if (!IsNumberKind(token.kind))
      return;
    longest = std::max(longest, token.text.size());
  }
  for (SToken &token : tokens)
    token.width = int64_t(longest) + 3;
}

bool IsNumberLine(const CLine &line) {
  if (line.tokens.size() < 2 || line.tokens.back().kind != TOKEN_EOL)
    return false;
  for (size_t i = 0; i + 1 < line.tokens.size(); ++i)
    if (!IsNumberKind(line.tokens[i].kind))
      return false;
  return true;
}

// The numbers of a line without its line end, in their final texts, appended
// packed; the line's tokens are used up.
void PackTokens(CLine &to, CLine &numbers, int type) {
  if (type != CMatrixFile::TYPE_SCILAB)
    MarkComplex(numbers);
  Numbers(numbers);
  NumberSpace(numbers); // joins each complex pair into one text
  size_t room = 0;
  for (const SToken &token : numbers.tokens)
    room += token.text.size() + 1;
  to.packed.reserve(to.packed.size() + room);
  for (const SToken &token : numbers.tokens) {
    // A formatted number has at most 63 bytes, a pair 127.
    to.packed += char(uint8_t(token.text.size()));
    to.packed += token.text;
    to.packedLongest = std::max(to.packedLongest, token.text.size());
  }
  to.packedCount += numbers.tokens.size();
  numbers.tokens.clear();
}

template <typename F> void ForEachLine(std::vector<std::shared_ptr<CLine>> &lines, F step) {
  for (const auto &line : lines)
    step(*line);
}

} // namespace

void PackNumberLine(CLine &line, int type) {
  if (!IsNumberLine(line))
    return;
  // The tokens keep their room: the line is used again for later lines.
  line.packedEnd = std::move(line.tokens.back().text);
  line.tokens.pop_back();
  PackTokens(line, line, type);
}

namespace {

bool IsRawNumberLine(const SRawLine &raw) {
  const auto &items = raw.items;
  if (items.size() < 2 || items.back().kind != TOKEN_EOL)
    return false;
  for (size_t i = 0; i + 1 < items.size(); ++i)
    if (!IsNumberKind(items[i].kind))
      return false;
  return true;
}

} // namespace

void MakeLine(CLine &line, const SRawLine &raw, CMatrixNumberPacker &packer) {
  if (IsRawNumberLine(raw)) {
    const size_t count = raw.items.size() - 1;
    for (size_t i = raw.packed; i < count; ++i)
      packer.Add(std::string_view(raw.data() + raw.items[i].offset, raw.items[i].length));
    const SRawLine::SItem &end = raw.items[count];
    packer.Finish(line, std::string_view(raw.data() + end.offset, end.length));
    return;
  }
  packer.Clear();
  line.tokens.reserve(raw.items.size());
  for (const SRawLine::SItem &item : raw.items) {
    SToken &token = line.tokens.emplace_back();
    token.text.assign(raw.data() + item.offset, item.length);
    token.kind = item.kind;
    token.width = item.width;
    token.imaginary = IsNumberKind(item.kind) && !token.text.empty() && token.text.back() == 'i';
  }
}

void AppendNumbers(CLine &to, CLine &from, int type) {
  if (from.IsPacked()) {
    to.packed += from.packed;
    to.packedLongest = std::max(to.packedLongest, from.packedLongest);
    to.packedCount += from.packedCount;
    return;
  }
  if (from.tokens.size() < 2)
    return;
  CLine numbers;
  numbers.tokens.assign(std::make_move_iterator(from.tokens.begin()),
                        std::make_move_iterator(from.tokens.end() - 1));
  PackTokens(to, numbers, type);
}

int64_t SToken::getInteger() const {
  // Read by hand: strtoll would need a copy without spaces, and a column
  // number too large to matter must not overflow.
  size_t i = 0, n = text.size();
  auto skip = [&] {
    while (i < n && text[i] == ' ')
      ++i;
  };
  skip();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (;; ++i) {
    skip();
    if (i >= n || text[i] < '0' || text[i] > '9')
      break;
    int digit = text[i] - '0';
    if (value > (INT64_MAX - digit) / 10) {
      value = INT64_MAX;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

void CMatrixFile::Load(CMatrixLexer &lexer) {
  lines.clear();
  // Tokens collect in a scratch list that becomes the line at its end.
  std::vector<SToken> scratch;
  for (;;) {
    int kind = lexer.Next();
    if (kind) {
      SToken &token = scratch.emplace_back();
      lexer.TakeText(token.text);
      token.kind = kind;
      token.width = int64_t(token.text.size());
      token.imaginary = IsNumberKind(kind) && !token.text.empty() && token.text.back() == 'i';
      if (kind != TOKEN_EOL)
        continue;
    }
    auto line = std::make_shared<CLine>();
    size_t size = scratch.size();
    line->tokens.swap(scratch);
    lines.push_back(std::move(line));
    if (!kind)
      return;
    scratch.reserve(size);
  }
}

void CMatrixFile::Load(FILE *in) {
  CMatrixLexer lexer(in);
  Load(lexer);
}

void CMatrixFile::Load(const char *path) {
  FILE *in = std::fopen(path, "r");
  if (!in)
    CannotOpen(path);
  Load(in);
  std::fclose(in);
}

void CMatrixFile::Store(std::string &out) const {
  Store([&out](const char *data, size_t size) { out.append(data, size); });
}

namespace {

// Copies a text of a few bytes with stores of fixed sizes: no call, and no
// byte read or written outside the text.
inline void CopyShort(char *to, const char *from, size_t length) {
  if (length >= 8) {
    if (length > 16) {
      std::memcpy(to, from, length);
      return;
    }
    std::memcpy(to, from, 8);
    std::memcpy(to + length - 8, from + length - 8, 8);
  } else if (length >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + length - 4, from + length - 4, 4);
  } else if (length > 0) {
    to[0] = from[0];
    to[length / 2] = from[length / 2];
    to[length - 1] = from[length - 1];
  }
}

} // namespace

void CMatrixFile::Store(const std::function<void(const char *, size_t)> &write) const {
  StoreLines(lines, write, nullptr);
}

void CMatrixFile::Store(const std::function<void(const char *, size_t)> &write,
                        const taker_t &take) {
  StoreLines(lines, write, take);
}

void CMatrixFile::StoreLines(const std::vector<std::shared_ptr<CLine>> &lines,
                             const std::function<void(const char *, size_t)> &write,
                             const taker_t &take) {
  // Pieces gather in one buffer; a long text goes to the writer as it is.
  // Past its end the buffer has room for a field of packed numbers written
  // with whole 16-byte stores of blanks.
  constexpr size_t kBuffer = size_t(1) << 16;
  constexpr size_t kSlack = 2 * kMatrixNumberRoom + 32;
  std::unique_ptr<char[]> buffer(new char[kBuffer + kSlack]);
  char *const begin = buffer.get();
  char *p = begin;
  auto flush = [&] {
    if (p > begin)
      write(begin, size_t(p - begin));
    p = begin;
  };
  auto put = [&](size_t width, const char *text, size_t length) {
    size_t pad = width > length ? width - length : 0;
    if (size_t(p - begin) + pad + length > kBuffer) {
      flush();
      if (pad + length > kBuffer) {
        for (; pad > kBuffer; pad -= kBuffer) {
          std::memset(begin, ' ', kBuffer);
          write(begin, kBuffer);
        }
        std::memset(begin, ' ', pad);
        write(begin, pad);
        write(text, length);
        return;
      }
    }
    std::memset(p, ' ', pad);
    std::memcpy(p + pad, text, length);
    p += pad + length;
  };
  static const char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  for (const auto &line : lines) {
    if (!line)
      continue;
    for (SToken &token : line->tokens) {
      const size_t width = size_t(std::max<int64_t>(token.width, 0));
      if (take && token.text.size() >= kTakeSize) {
        put(width - std::min(width, token.text.size()), "", 0);
        flush();
        take(token.text);
        continue;
      }
      put(width, token.text.data(), token.text.size());
    }
    if (!line->IsPacked())
      continue;
    // Every text is right-aligned in the same field, wider than any text.
    const size_t width = line->packedLongest + 3;
    const char *text = line->packed.data();
    const char *end = text + line->packed.size();
    while (text < end) {
      const size_t length = uint8_t(*text++);
      if (size_t(p - begin) + width > kBuffer)
        flush();
      const size_t pad = width - length;
      for (size_t k = 0; k < pad; k += 16)
        std::memcpy(p + k, kBlanks, 16);
      CopyShort(p + pad, text, length);
      p += width;
      text += length;
    }
    put(width, line->packedEnd.data(), line->packedEnd.size());
  }
  flush();
}

bool CMatrixFile::Store(FILE *out) const {
  std::string text;
  Store(text);
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fflush(out) == 0 && ok;
}

void CMatrixFile::Store(const char *path) const {
  FILE *out = std::fopen(path, "w");
  if (!out)
    CannotOpen(path);
  bool ok = Store(out);
  ok = std::fclose(out) == 0 && ok;
  if (ok)
    return;
  std::fprintf(stderr, "Error: Cannot write file %s\n", path);
  // A truncated result must not be taken for a normalised text.
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
    unlink(path);
  std::exit(1);
}

void CMatrixFile::Patch() { PatchSlice(true, false, false); }

// The steps in their order; those that look at one line only run line by
// line, all of them on a line before the next, which gives the same result.
void CMatrixFile::PatchSlice(bool filterStart, bool blanksMoved, bool blocksJoined) {
  bool markComplex = type != TYPE_SCILAB;
  if (!blanksMoved || markComplex) {
    ForEachLine(lines, [&](CLine &line) {
      if (!blanksMoved)
        MoveSpace(line);
      if (markComplex)
        MarkComplex(line);
    });
  }
  // Scilab's own output never needs complex marks, so filtering after
  // marking is the same as before.
  if (type == TYPE_SCILAB && filterStart)
    Patch_FilterSTART();
  bool merge = type == TYPE_MATLAB || type == TYPE_SCILAB;
  if (merge && !blocksJoined)
    Patch_MergeColumns();
  ForEachLine(lines, [&](CLine &line) {
    if (!merge) {
      ZeroNull(line);
      if (type == TYPE_SCILAB_QTV)
        ScilabImag(line);
    }
    if (type == TYPE_SCILAB)
      ScilabQuotes(line);
    if (type == TYPE_SCILAB || type == TYPE_SCILAB_QTV)
      ScilabLogicals(line);
    Numbers(line);
    NumberSpace(line);
  });
  Patch_RemoveEmptyLines();
}

void CMatrixFile::RemoveNull() {
  lines.erase(std::remove(lines.begin(), lines.end(), nullptr), lines.end());
}

void CMatrixFile::Patch_MoveSpace() { ForEachLine(lines, MoveSpace); }

// Scilab starts with its banner; a test script prints "--START--" where its
// own output begins.
void CMatrixFile::Patch_FilterSTART() {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto &tokens = lines[i]->tokens;
    if (IsOnlyLineEnd(*lines[i]))
      continue;
    if (tokens.empty() || tokens[0].kind != TOKEN_WORD)
      return;
    if (tokens[0].text == "--START--") {
      lines.erase(lines.begin(), lines.begin() + i + 1);
      return;
    }
  }
}

void CMatrixFile::Patch_MarkComplex() { ForEachLine(lines, MarkComplex); }

void CMatrixFile::Patch_ZeroNull() { ForEachLine(lines, ZeroNull); }

void CMatrixFile::Patch_ScilabImag() { ForEachLine(lines, ScilabImag); }

void CMatrixFile::Patch_Numbers() { ForEachLine(lines, Numbers); }

void CMatrixFile::Patch_NumberSpace() { ForEachLine(lines, NumberSpace); }

void CMatrixFile::Patch_RemoveEmptyLines() {
  for (auto &line : lines) {
    // Blanks that end the text without a line end are an empty line too:
    // Scilab ends the display of a logical matrix with one.
    const bool trailingBlanks = line->tokens.size() == 1 && line->tokens[0].kind == TOKEN_BLANK;
    if (IsOnlyLineEnd(*line) || trailingBlanks)
      line.reset();
  }
  RemoveNull();
}
