// The lines of a text for the report: offsets into one copy of the text, so
// a line costs one offset rather than a map entry and a string of its own,
// plus the lines that were set one by one (pseudo lines at other
// sub-indexes, replaced lines). Copies share the text and its offsets, so an
// instance's copy of its file's lines costs nothing until it adds a line.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CReportContent {
public:
  // The text split at every line feed: line index i (from 0) at sub-index 0
  // is part i, without its line feed; empty parts are kept (a final line
  // feed gives an empty last line, an empty text one empty line) and a
  // carriage return stays part of its line. Replaces those lines.
  void setText(std::string text);
  // Sets one line (a pseudo line at a sub-index other than 0, or a
  // replacement).
  void setLine(size_t line, int subIdx, std::string text);

  // The text of a line, or nothing when there is none.
  std::optional<std::string_view> find(size_t line, int subIdx) const;
  bool empty() const;
  // The lines at one index, in ascending sub-index (none when it has none).
  std::vector<std::pair<int, std::string_view>> lineAt(size_t line) const;
  // Calls fn(subIdx, text) for each of those lines in that order, without
  // a list of them (a code block shows many lines); false for none.
  template <class Fn> bool forEachAt(size_t line, Fn &&fn) const;
  bool hasLineAt(size_t line) const {
    return forEachAt(line, [](int, std::string_view) {});
  }
  // One more than the highest line index.
  size_t lineCount() const;
  // Both are copies of one text with no line set one by one: they hold
  // the same lines.
  bool sameTextAs(const CReportContent &other) const {
    return m_Set.empty() && other.m_Set.empty() && m_Text == other.m_Text &&
           m_Starts == other.m_Starts;
  }
  // Every line in order of line index, then sub-index.
  void forEach(const std::function<void(size_t, int, std::string_view)> &f) const;

private:
  size_t textLines() const { return m_Starts ? m_Starts->size() : 0; }
  std::string_view textLine(size_t line) const;

  std::shared_ptr<const std::string> m_Text;
  std::shared_ptr<const std::vector<size_t>> m_Starts; // offset of each line
  std::map<std::pair<size_t, int>, std::string> m_Set; // lines set one by one
};

template <class Fn> bool CReportContent::forEachAt(size_t line, Fn &&fn) const {
  // The text's line at sub-index 0 comes among the lines set at that index.
  bool textDone = line >= textLines();
  bool any = false;
  for (auto it = m_Set.lower_bound(std::make_pair(line, INT_MIN));
       it != m_Set.end() && it->first.first == line; ++it) {
    const int sub = it->first.second;
    if (!textDone && sub >= 0) {
      textDone = true;
      if (sub != 0)
        fn(0, textLine(line));
    }
    fn(sub, std::string_view(it->second));
    any = true;
  }
  if (!textDone) {
    fn(0, textLine(line));
    any = true;
  }
  return any;
}
