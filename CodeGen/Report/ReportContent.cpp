/*
 * Holds lines as one shared text with an index of line starts, plus an ordered map of lines set
 * singly by line and sub-index. Lookups try the map first, so a set line hides the text's line at
 * sub-index 0, and walks merge both in key order. Views handed out point into this storage and can
 * dangle once that line or the text is replaced.
 */
#include "CodeGen/Report/ReportContent.h"

#include <algorithm>
#include <climits>

void CReportContent::setText(std::string text) {
  // Lines of the old text that the new one does not reach stay, as lines
  // set one by one; the new text's lines replace what was there.
  for (size_t i = 0; i < textLines(); ++i)
    m_Set.emplace(std::make_pair(i, 0), std::string(textLine(i)));
  auto starts = std::make_shared<std::vector<size_t>>();
  // Even an empty text has one line, and "a\n" gives starts 0 and 2, the second line being empty.
  starts->push_back(0);
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', nl + 1))
    starts->push_back(nl + 1);
  starts->shrink_to_fit();
  for (size_t i = 0; i < starts->size(); ++i)
    m_Set.erase(std::make_pair(i, 0));
  // A new string is made instead of changing the old one, which copies of this content may still
  // share.
  m_Text = std::make_shared<const std::string>(std::move(text));
  m_Starts = std::move(starts);
}

void CReportContent::setLine(size_t line, int subIdx, std::string text) {
  m_Set[std::make_pair(line, subIdx)] = std::move(text);
}

std::string_view CReportContent::textLine(size_t line) const {
  const std::vector<size_t> &starts = *m_Starts;
  const size_t begin = starts[line];
  const size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : m_Text->size();
  return std::string_view(*m_Text).substr(begin, end - begin);
}

std::optional<std::string_view> CReportContent::find(size_t line, int subIdx) const {
  auto it = m_Set.find(std::make_pair(line, subIdx));
  if (it != m_Set.end())
    return std::string_view(it->second);
  if (subIdx == 0 && line < textLines())
    return textLine(line);
  return std::nullopt;
}

bool CReportContent::empty() const { return textLines() == 0 && m_Set.empty(); }

std::vector<std::pair<int, std::string_view>> CReportContent::lineAt(size_t line) const {
  std::vector<std::pair<int, std::string_view>> out;
  forEachAt(line, [&](int sub, std::string_view text) { out.emplace_back(sub, text); });
  return out;
}

size_t CReportContent::lineCount() const {
  size_t n = textLines();
  // Gaps count too: three text lines and a line set at index 9 give 10.
  if (!m_Set.empty())
    n = std::max(n, m_Set.rbegin()->first.first + 1);
  return n;
}

void CReportContent::forEach(const std::function<void(size_t, int, std::string_view)> &f) const {
  // Merges the text's lines (sub-index 0) into the ordered set lines.
  auto it = m_Set.begin();
  for (size_t line = 0; line < textLines(); ++line) {
    // Negative sub-indices come out before their line, positive ones on the next turn, as (4, 1)
    // sorts before (5, 0).
    for (; it != m_Set.end() && it->first < std::make_pair(line, 0); ++it)
      f(it->first.first, it->first.second, it->second);
    if (it != m_Set.end() && it->first == std::make_pair(line, 0)) {
      f(line, 0, it->second);
      ++it;
      continue;
    }
    f(line, 0, textLine(line));
  }
  for (; it != m_Set.end(); ++it)
    f(it->first.first, it->first.second, it->second);
}
