// Load, Patch and Store for a whole console log, a slice of lines at a time.
#include "tools/matrixcompare/MatrixFile.h"

#include "tools/matrixcompare/MatrixLexer.h"

namespace {

// The first token a line keeps once its blanks are folded away.
const SToken *FirstKeptToken(const CLine &line) {
  for (const SToken &token : line.tokens) {
    if (token.kind != TOKEN_BLANK)
      return &token;
  }
  return line.tokens.empty() ? nullptr : &line.tokens.back();
}

// A slice may end before this line: it holds a word, so no column block
// runs through it, and it is no column header, so none starts at it.
bool IsSliceBoundary(const CLine &line) {
  if (line.tokens.empty() || line.tokens.back().kind != TOKEN_EOL)
    return false;
  bool hasWord = false;
  for (const SToken &token : line.tokens)
    hasWord = hasWord || token.kind == TOKEN_WORD;
  if (!hasWord)
    return false;
  const SToken *first = FirstKeptToken(line);
  return first->text != "Column" && first->text != "Columns";
}

// Whether the search for Scilab's "--START--" line ends at this line (its
// blanks already folded).
bool EndsStartSearch(const CLine &line) {
  if (line.tokens.size() == 1 && line.tokens[0].kind == TOKEN_EOL)
    return false;
  return line.tokens.empty() || line.tokens[0].kind != TOKEN_WORD ||
         line.tokens[0].text == "--START--";
}

} // namespace

void CMatrixFile::Normalise(EType type, CMatrixLexer &lexer, std::string &out, size_t sliceLines) {
  CMatrixFile slice;
  slice.type = type;
  bool first = true;
  bool startDecided = type != TYPE_SCILAB;
  // Lines of a stored slice are used again, with the room their token lists
  // and texts already have.
  std::vector<std::shared_ptr<CLine>> spare, loaded;
  auto flush = [&] {
    loaded = slice.lines; // the steps drop some lines; these come back too
    slice.PatchSlice(first, true);
    slice.Store(out);
    first = false;
    slice.lines.clear();
    for (auto &line : loaded) {
      line->tokens.clear();
      spare.push_back(std::move(line));
    }
    loaded.clear();
  };
  auto newLine = [&] {
    if (spare.empty())
      return std::make_shared<CLine>();
    auto line = std::move(spare.back());
    spare.pop_back();
    return line;
  };
  const YYMATRIXVAL &value = lexer.value();
  std::shared_ptr<CLine> line = newLine();
  // Blanks are folded into the next token as they come, as Patch_MoveSpace
  // does: a blank run waits until it is known not to be the line's last token.
  bool blankPending = false;
  SToken blank;
  for (;;) {
    int kind = lexer.Next();
    if (kind == TOKEN_BLANK) {
      int64_t carried = blankPending ? blank.width : 0;
      blank.text.assign(value.text.data(), value.text.size());
      blank.kind = kind;
      blank.width = int64_t(blank.text.size()) + carried;
      blankPending = true;
      continue;
    }
    if (kind) {
      SToken &token = line->tokens.emplace_back();
      token.text.assign(value.text.data(), value.text.size());
      token.kind = kind;
      token.width = int64_t(token.text.size());
      token.imaginary = (kind == TOKEN_INTEGER || kind == TOKEN_NUMBER) && !token.text.empty() &&
                        token.text.back() == 'i';
      if (blankPending) {
        token.width += blank.width;
        blankPending = false;
      }
      if (kind != TOKEN_EOL)
        continue;
    } else if (blankPending) {
      // A blank that ends the input is the last token and stays; the runs
      // before it (split by an echoed carriage return) are folded into it.
      line->tokens.push_back(std::move(blank));
      blankPending = false;
    }
    if (!kind) {
      slice.lines.push_back(std::move(line));
      break;
    }
    if (!startDecided) {
      startDecided = EndsStartSearch(*line);
    } else if (slice.lines.size() >= sliceLines && IsSliceBoundary(*line)) {
      flush();
    }
    slice.lines.push_back(std::move(line));
    line = newLine();
  }
  flush();
}
