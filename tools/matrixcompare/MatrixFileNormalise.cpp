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

bool HasWord(const CLine &line) {
  for (const SToken &token : line.tokens)
    if (token.kind == TOKEN_WORD)
      return true;
  return false;
}

bool IsColumnHeader(const CLine &line) {
  const SToken *first = FirstKeptToken(line);
  return first && (first->text == "Column" || first->text == "Columns");
}

// Where a slice may end. The only step that looks across lines joins the
// column blocks of a wrapped matrix: a header ("Column(s) N ...") and the
// lines of numbers under it, then the blocks that follow at once. A slice
// may thus end before a line with a word that is no header (no block runs
// through it, none starts at it), and before a line of numbers that no
// header precedes (no block takes it). The other steps look at one line.
class CSliceBoundaries {
public:
  explicit CSliceBoundaries(bool blocks) : m_blocks(blocks) {}
  bool JoinsBlocks() const { return m_blocks; }
  // Called for each complete line in order: whether a slice may end before it.
  bool Before(const CLine &line) {
    if (line.tokens.empty() || line.tokens.back().kind != TOKEN_EOL)
      return false;
    if (!m_blocks)
      return true;
    if (HasWord(line)) {
      const bool header = IsColumnHeader(line);
      m_numbersFree = !header;
      return !header;
    }
    return m_numbersFree;
  }

private:
  bool m_blocks;
  bool m_numbersFree = true; // the lines of numbers here belong to no block
};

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
  CSliceBoundaries boundaries(type == TYPE_MATLAB || type == TYPE_SCILAB);
  // Lines of a stored slice are used again, with the room their token lists
  // and texts already have.
  std::vector<std::shared_ptr<CLine>> spare;
  auto flush = [&] {
    slice.PatchSlice(first, true);
    slice.Store(out);
    first = false;
    // The lines the steps dropped (joined blocks, empty lines) are gone
    // already, so a wrapped matrix does not stay held twice.
    for (auto &line : slice.lines) {
      line->tokens.clear();
      std::string().swap(line->packed); // a joined row may be long: its room goes
      line->packedEnd.clear();
      line->packedLongest = 0;
      spare.push_back(std::move(line));
    }
    slice.lines.clear();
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
  // A slice also ends after this much text, so that long lines do not
  // gather in one slice.
  constexpr size_t kSliceBytes = size_t(1) << 20;
  size_t sliceBytes = 0;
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
      sliceBytes += value.text.size();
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
    const bool boundary = boundaries.Before(*line);
    if (!startDecided) {
      startDecided = EndsStartSearch(*line);
    } else if ((slice.lines.size() >= sliceLines || sliceBytes >= kSliceBytes) && boundary) {
      flush();
      sliceBytes = 0;
    }
    // Where column blocks are joined, a wrapped matrix is held whole until
    // its last block: its lines of numbers are held packed.
    if (boundaries.JoinsBlocks())
      PackNumberLine(*line, type);
    slice.lines.push_back(std::move(line));
    line = newLine();
  }
  flush();
}
