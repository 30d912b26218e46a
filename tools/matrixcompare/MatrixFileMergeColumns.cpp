// Joining the column blocks of a matrix too wide for the console, so the
// rows read as if printed in one piece.
#include "tools/matrixcompare/MatrixFile.h"

#include "tools/matrixcompare/MatrixLexer.h"

namespace {

bool IsDataLine(const CLine &line) {
  for (const SToken &token : line.tokens) {
    if (token.kind != TOKEN_INTEGER && token.kind != TOKEN_NUMBER && token.kind != TOKEN_EOL)
      return false;
  }
  return true;
}

bool IsOnlyLineEnd(const CLine &line) {
  return !line.IsPacked() && line.tokens.size() == 1 && line.tokens[0].kind == TOKEN_EOL;
}

} // namespace

std::vector<std::shared_ptr<CLine>> CMatrixFile::GetColumnBlock(size_t index,
                                                                int64_t &expectedColumn) const {
  std::vector<std::shared_ptr<CLine>> block;
  if (index >= lines.size())
    return block;
  const auto &tokens = lines[index]->tokens;
  int64_t last = 0;
  switch (tokens.size()) {
  case 3:
    // "Column" N
    if (tokens[0].text != "Column" || tokens[1].getInteger() != expectedColumn)
      return block;
    last = tokens[1].getInteger();
    break;
  case 5:
  case 6:
    // "Columns" N "through" M, or with "and", optionally followed by ":"
    if (tokens[0].text != "Columns" || tokens[1].getInteger() != expectedColumn)
      return block;
    if (tokens[2].text != "through" && tokens[2].text != "and")
      return block;
    if (tokens[3].kind != TOKEN_INTEGER)
      return block;
    if (tokens.size() == 6 && tokens[4].text != ":")
      return block;
    last = tokens[3].getInteger();
    break;
  default:
    return block;
  }
  for (size_t i = index + 1; i < lines.size() && IsDataLine(*lines[i]); ++i)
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
      std::vector<std::shared_ptr<CLine>> second = GetColumnBlock(b, expected);
      if (second.size() < k)
        break;
      bool sameShape = true;
      for (size_t i = 0; i < k && sameShape; ++i)
        sameShape = IsOnlyLineEnd(*first[i]) == IsOnlyLineEnd(*second[i]);
      if (!sameShape)
        break;
      for (size_t i = 0; i < k; ++i) {
        if (first[i]->IsPacked()) {
          AppendNumbers(*first[i], *second[i], type);
          continue;
        }
        auto &from = second[i]->tokens;
        if (from.size() < 2)
          continue;
        auto &to = first[i]->tokens;
        to.insert(to.empty() ? to.end() : to.end() - 1, std::make_move_iterator(from.begin()),
                  std::make_move_iterator(from.end() - 1));
      }
      for (size_t i = b; i < b + 1 + k; ++i)
        lines[i].reset();
      b += 1 + k;
    }
    // The first header goes; the merged rows stay. The line at b is looked
    // at next: it may be the header of the next wrapped matrix.
    for (size_t i = a + 1; i < a + 1 + k; ++i)
      kept.push_back(std::move(lines[i]));
    a = b;
  }
  lines = std::move(kept);
}
