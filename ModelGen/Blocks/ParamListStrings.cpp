/*
 * Splits list texts into elements and shifts multi-line code to the left by its leading tabs; both
 * functions work on plain strings and keep no state.
 */
#include "ModelGen/Blocks/ParamListStrings.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

namespace MdlTree {

std::vector<std::string> parseBracktedInput(std::string text) {
  std::string s;
  for (char c : text)
    if (c != '{' && c != '}')
      s += c;
  // The text {1,2,[3 4]} gives the pieces 1, 2, [3 and 4], and the last two are joined again
  // below. Compression makes a comma followed by a blank one break instead of two.
  std::vector<std::string> pieces;
  boost::algorithm::split(pieces, s, boost::algorithm::is_any_of(", "),
                          boost::algorithm::token_compress_on);
  std::vector<std::string> result;
  std::string pending;
  bool open = false;
  for (const std::string &p : pieces) {
    if (!p.empty() && p[0] == '[') {
      if (p.find(']') != std::string::npos) {
        result.push_back(p);
      } else {
        pending = p;
        open = true;
      }
    } else if (open) {
      // A comma inside a group turns into a blank: [3,4] comes out as [3 4].
      pending += " " + p;
      if (p.find(']') != std::string::npos) {
        result.push_back(pending);
        open = false;
      }
    } else {
      result.push_back(p);
      pending.clear();
    }
  }
  // A separator at either end leaves an empty piece, which is dropped here; an empty text gives an
  // empty list.
  std::vector<std::string> out;
  for (std::string &r : result)
    if (!r.empty())
      out.push_back(std::move(r));
  return out;
}

namespace {
size_t leadingTabs(const std::string &line) {
  size_t t = 0;
  while (t < line.size() && line[t] == '\t')
    ++t;
  return t;
}
bool hasCode(const std::string &line) { return leadingTabs(line) < line.size(); }
} // namespace

std::string removeTapSpaces(std::string text) {
  std::vector<std::string> lines;
  boost::algorithm::split(lines, text, boost::algorithm::is_any_of("\n"),
                          boost::algorithm::token_compress_on);
  std::vector<std::string> kept;
  bool haveIndent = false;
  size_t indent = 0;
  // Code on the first line keeps one of its tabs: with two tabs the indent is 1. If the first line
  // has no code, the second sets the indent and loses all its tabs.
  if (hasCode(lines[0])) {
    const size_t t = leadingTabs(lines[0]);
    haveIndent = true;
    indent = t == 0 ? 0 : t - 1;
    kept.push_back(lines[0].substr(indent));
  } else if (lines.size() > 1 && hasCode(lines[1])) {
    haveIndent = true;
    indent = leadingTabs(lines[1]);
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (!haveIndent || !hasCode(line))
      continue;
    // A line with fewer tabs than the indent keeps one of them, if it has any.
    const size_t t = leadingTabs(line);
    if (t >= indent)
      kept.push_back(line.substr(indent));
    else if (t > 0)
      kept.push_back(line.substr(t - 1));
    else
      kept.push_back(line);
  }
  std::string out;
  // Each line gets a newline in front, so a non-empty result starts with one.
  for (const std::string &k : kept)
    out += "\n" + k;
  return out;
}

} // namespace MdlTree
