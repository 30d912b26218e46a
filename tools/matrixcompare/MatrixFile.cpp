#include "tools/matrixcompare/MatrixFile.h"

#include "tools/matrixcompare/MatrixLexer.h"
#include "tools/matrixcompare/MatrixNumber.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

bool IsNumberKind(int32_t kind) { return kind == TOKEN_INTEGER || kind == TOKEN_NUMBER; }

bool IsOnlyLineEnd(const CLine& line) {
  return line.tokens.size() == 1 && line.tokens[0].kind == TOKEN_EOL;
}

[[noreturn]] void CannotOpen(const char* path) {
  std::fprintf(stderr, "Error: Cannot open file %s\n", path);
  std::exit(1);
}

}  // namespace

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

void CMatrixFile::Load(CMatrixLexer& lexer) {
  lines.clear();
  lines.push_back(std::make_shared<CLine>());
  CLine* line = lines.back().get();
  YYMATRIXVAL& value = lexer.value();
  while (int kind = lexer.Next()) {
    SToken token;
    token.text = std::move(value.text);
    token.kind = kind;
    token.width = int64_t(token.text.size());
    token.imaginary = IsNumberKind(kind) && !token.text.empty() && token.text.back() == 'i';
    line->tokens.push_back(std::move(token));
    if (kind == TOKEN_EOL) {
      lines.push_back(std::make_shared<CLine>());
      line = lines.back().get();
      line->tokens.reserve(16);
    }
  }
}

void CMatrixFile::Load(FILE* in) {
  CMatrixLexer lexer(in);
  Load(lexer);
}

void CMatrixFile::Load(const char* path) {
  FILE* in = std::fopen(path, "r");
  if (!in)
    CannotOpen(path);
  Load(in);
  std::fclose(in);
}

bool CMatrixFile::Store(FILE* out) const {
  // Same bytes as printing every text with "%*s", but the whole text is
  // written even when it holds a NUL byte.
  static const char spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::string buffer;
  buffer.reserve(1 << 16);
  bool ok = true;
  for (const auto& line : lines) {
    if (!line)
      continue;
    for (const SToken& token : line->tokens) {
      for (int64_t pad = token.width - int64_t(token.text.size()); pad > 0; pad -= 64)
        buffer.append(spaces, size_t(std::min<int64_t>(pad, 64)));
      buffer += token.text;
    }
    if (buffer.size() >= (1 << 16)) {
      ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size() && ok;
      buffer.clear();
    }
  }
  if (!buffer.empty())
    ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size() && ok;
  return std::fflush(out) == 0 && ok;
}

void CMatrixFile::Store(const char* path) const {
  FILE* out = std::fopen(path, "w");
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

void CMatrixFile::Patch() {
  Patch_MoveSpace();
  if (type == TYPE_SCILAB)
    Patch_FilterSTART();
  if (type != TYPE_SCILAB)
    Patch_MarkComplex();
  if (type == TYPE_MATLAB || type == TYPE_SCILAB) {
    Patch_MergeColumns();
  } else {
    Patch_ZeroNull();
    if (type == TYPE_SCILAB_QTV)
      Patch_ScilabImag();
  }
  Patch_Numbers();
  Patch_NumberSpace();
  Patch_RemoveEmptyLines();
}

void CMatrixFile::RemoveNull() {
  lines.erase(std::remove(lines.begin(), lines.end(), nullptr), lines.end());
}

// Folds every blank into the field of the token after it, so the output
// keeps the input's spacing with one space per blank character.
void CMatrixFile::Patch_MoveSpace() {
  for (const auto& line : lines) {
    auto& tokens = line->tokens;
    if (tokens.size() < 2)
      continue;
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
}

// Scilab starts with its banner; a test script prints "--START--" where its
// own output begins.
void CMatrixFile::Patch_FilterSTART() {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& tokens = lines[i]->tokens;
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

void CMatrixFile::Patch_MarkComplex() {
  for (const auto& line : lines) {
    auto& tokens = line->tokens;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
      if (IsNumberKind(tokens[i].kind) && !tokens[i].imaginary && tokens[i + 1].imaginary) {
        tokens[i].complexPart = true;
        tokens[i + 1].complexPart = true;
      }
    }
  }
}

// A generated program prints the sign of a zero that the consoles drop.
void CMatrixFile::Patch_ZeroNull() {
  for (const auto& line : lines) {
    for (SToken& token : line->tokens) {
      if (token.text == "-0")
        token.text = "0";
      else if (token.text == "-0i")
        token.text = "+0i";
    }
  }
}

// Scilab leaves out the zero part of a complex number; so does this step
// for the output of a generated program.
void CMatrixFile::Patch_ScilabImag() {
  for (const auto& line : lines) {
    auto& tokens = line->tokens;
    for (size_t i = 0; i < tokens.size();) {
      SToken& token = tokens[i];
      if (!IsNumberKind(token.kind) || !token.complexPart || ReadMatrixNumber(token.text) != 0.0) {
        ++i;
        continue;
      }
      if (token.imaginary) {
        if (i == 0) {
          ++i;
          continue;
        }
        tokens[i - 1].width += token.width;
        tokens.erase(tokens.begin() + i);
        // The real part it belonged to now stands alone.
        tokens[i - 1].complexPart = false;
        continue;
      }
      if (i + 1 >= tokens.size() || ReadMatrixNumber(tokens[i + 1].text) == 0.0) {
        ++i;
        continue;
      }
      tokens[i + 1].width += token.width;
      tokens.erase(tokens.begin() + i);
    }
  }
}

void CMatrixFile::Patch_Numbers() {
  for (const auto& line : lines) {
    auto& tokens = line->tokens;
    for (SToken& token : tokens) {
      if (!IsNumberKind(token.kind))
        continue;
      token.text = FormatMatrixNumber(token.text, token.imaginary);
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
}

void CMatrixFile::Patch_NumberSpace() {
  for (const auto& line : lines) {
    auto& tokens = line->tokens;
    size_t out = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (out != i)
        tokens[out] = std::move(tokens[i]);
      SToken& token = tokens[out++];
      if (token.complexPart && !token.imaginary && i + 1 < tokens.size()) {
        SToken& next = tokens[++i];
        token.text += ' ';
        token.text += next.text;
        token.width += next.width + 1;
        token.complexPart = false;
      }
    }
    tokens.resize(out);
    if (tokens.empty())
      continue;
    size_t longest = 0;
    bool allNumbers = true;
    for (const SToken& token : tokens) {
      if (!IsNumberKind(token.kind) && token.kind != TOKEN_EOL) {
        allNumbers = false;
        break;
      }
      longest = std::max(longest, token.text.size());
    }
    if (!allNumbers)
      continue;
    for (SToken& token : tokens)
      token.width = int64_t(longest) + 3;
  }
}

void CMatrixFile::Patch_RemoveEmptyLines() {
  for (auto& line : lines) {
    if (IsOnlyLineEnd(*line))
      line.reset();
  }
  RemoveNull();
}
