// Joining the column blocks of a matrix too wide for the console, so the
// rows read as if printed in one piece.
#include "tools/matrixcompare/MatrixFile.h"

#include "tools/matrixcompare/MatrixLexer.h"

bool IsColumnDataLine(const CLine &line) {
  for (const SToken &token : line.tokens) {
    if (token.kind != TOKEN_INTEGER && token.kind != TOKEN_NUMBER && token.kind != TOKEN_EOL)
      return false;
  }
  return true;
}

bool IsOnlyLineEndLine(const CLine &line) {
  return !line.IsPacked() && line.tokens.size() == 1 && line.tokens[0].kind == TOKEN_EOL;
}

bool IsColumnHeader(const CLine &line, int64_t expectedColumn, int64_t &lastColumn) {
  const auto &tokens = line.tokens;
  switch (tokens.size()) {
  case 3:
  case 4:
    // "Column" N, optionally followed by ":" (Octave's last block of one)
    if (tokens[0].text != "Column" || tokens[1].getInteger() != expectedColumn)
      return false;
    if (tokens.size() == 4 && tokens[2].text != ":")
      return false;
    lastColumn = tokens[1].getInteger();
    return true;
  case 5:
  case 6:
    // "Columns" N "through" M, or with "and", optionally followed by ":"
    if (tokens[0].text != "Columns" || tokens[1].getInteger() != expectedColumn)
      return false;
    if (tokens[2].text != "through" && tokens[2].text != "and")
      return false;
    if (tokens[3].kind != TOKEN_INTEGER)
      return false;
    if (tokens.size() == 6 && tokens[4].text != ":")
      return false;
    lastColumn = tokens[3].getInteger();
    return true;
  default:
    return false;
  }
}

bool IsShortLastBlock(const std::vector<std::shared_ptr<CLine>> &first, size_t matched) {
  if (matched == 0)
    return false;
  for (size_t i = matched; i < first.size(); ++i)
    if (!IsOnlyLineEndLine(*first[i]))
      return false;
  return true;
}

void JoinBlockRow(CLine &to, CLine &from, int type) {
  if (to.IsPacked()) {
    AppendNumbers(to, from, type);
    return;
  }
  auto &source = from.tokens;
  if (source.size() < 2)
    return;
  auto &target = to.tokens;
  target.insert(target.empty() ? target.end() : target.end() - 1,
                std::make_move_iterator(source.begin()), std::make_move_iterator(source.end() - 1));
}

std::vector<std::shared_ptr<CLine>> CMatrixFile::GetColumnBlock(size_t index,
                                                                int64_t &expectedColumn) const {
  std::vector<std::shared_ptr<CLine>> block;
  int64_t last = 0;
  if (index >= lines.size() || !IsColumnHeader(*lines[index], expectedColumn, last))
    return block;
  for (size_t i = index + 1; i < lines.size() && IsColumnDataLine(*lines[i]); ++i)
    block.push_back(lines[i]);
  if (block.empty())
    return block;
  expectedColumn = last < INT64_MAX ? last + 1 : last;
  return block;
}

// Works from left to right and moves every line it keeps into a new list
// once, so a long log with many wrapped matrices costs one pass.
void CMatrixFile::Patch_MergeColumns() {
  std::vector<std::shared_ptr<CLine>> kept;
  kept.reserve(lines.size());
  size_t a = 0;
  while (a < lines.size()) {
    int64_t expected = 1;
    std::vector<std::shared_ptr<CLine>> first = GetColumnBlock(a, expected);
    if (first.empty()) {
      kept.push_back(std::move(lines[a]));
      ++a;
      continue;
    }
    size_t k = first.size();
    // Each further block of the same matrix starts where the previous one
    // ended; its header and its first k lines are consumed.
    size_t b = a + 1 + k;
    for (;;) {
      int64_t next = expected;
      std::vector<std::shared_ptr<CLine>> second = GetColumnBlock(b, next);
      // Rows of the same shape, blank lines where the first block has them.
      size_t matched = 0;
      while (matched < k && matched < second.size() &&
             IsOnlyLineEndLine(*first[matched]) == IsOnlyLineEndLine(*second[matched]))
        ++matched;
      // The last block of a matrix may lack the first's trailing blank
      // lines: at the end of the text, or with the next output right after.
      const bool last = matched < k && IsShortLastBlock(first, matched);
      if (matched < k && !last)
        break;
      expected = next;
      for (size_t i = 0; i < matched; ++i)
        JoinBlockRow(*first[i], *second[i], type);
      for (size_t i = b; i < b + 1 + matched; ++i)
        lines[i].reset();
      b += 1 + matched;
      if (last)
        break;
    }
    // The first header goes; the merged rows stay. The line at b is looked
    // at next: it may be the header of the next wrapped matrix.
    for (size_t i = a + 1; i < a + 1 + k; ++i)
      kept.push_back(std::move(lines[i]));
    a = b;
  }
  lines = std::move(kept);
}
