#include "ModelGen/Passes/ScriptFunctionEnds.h"

#include <cctype>
#include <cstring>

namespace MdlTree {

namespace {

enum EWord { Word_Other, Word_Open, Word_Function, Word_End };

EWord classify(const std::string &w) {
  if (w == "function")
    return Word_Function;
  for (const char *k : {"if", "for", "parfor", "while", "switch", "try"})
    if (w == k)
      return Word_Open;
  for (const char *k : {"end", "endif", "endfor", "endparfor", "endwhile", "endswitch",
                        "end_try_catch", "endfunction"})
    if (w == k)
      return Word_End;
  return Word_Other;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads the block keywords of one line outside comments, strings and
// brackets; the bracket depth and the block comment carry over lines.
class CLineScanner {
public:
  // The keywords of the line, in order.
  std::vector<EWord> scan(const std::string &line) {
    std::vector<EWord> words;
    const size_t first = line.find_first_not_of(" \t");
    const std::string trimmed =
        first == std::string::npos ? std::string()
                                   : line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    if (trimmed == "%{" || trimmed == "#{") {
      ++blockComment;
      return words;
    }
    if (blockComment > 0) {
      if (trimmed == "%}" || trimmed == "#}")
        --blockComment;
      return words;
    }
    char prev = 0; // last character that is not a blank
    bool blankBefore = false;
    for (size_t i = 0; i < line.size();) {
      const char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        blankBefore = true;
        ++i;
        continue;
      }
      if (c == '%' || c == '#' || line.compare(i, 3, "...") == 0)
        break;
      const bool afterValue =
          !blankBefore && prev && (isWordChar(prev) || std::strchr(")]}'.\"", prev) != nullptr);
      if (c == '"' || (c == '\'' && !afterValue)) {
        i = skipString(line, i);
        prev = c;
        blankBefore = false;
        continue;
      }
      if (c == '(' || c == '[' || c == '{')
        ++depth;
      else if ((c == ')' || c == ']' || c == '}') && depth > 0)
        --depth;
      if (std::isdigit(static_cast<unsigned char>(c))) {
        while (i < line.size() && (isWordChar(line[i]) || line[i] == '.'))
          ++i;
        prev = line[i - 1];
        blankBefore = false;
        continue;
      }
      if (std::isalpha(static_cast<unsigned char>(c))) {
        size_t e = i;
        while (e < line.size() && isWordChar(line[e]))
          ++e;
        // A field name after "." is no keyword, nor is `end` as an index.
        if (depth == 0 && prev != '.') {
          const EWord w = classify(line.substr(i, e - i));
          if (w != Word_Other)
            words.push_back(w);
        }
        i = e;
        prev = line[e - 1];
        blankBefore = false;
        continue;
      }
      prev = c;
      blankBefore = false;
      ++i;
    }
    return words;
  }

private:
  // Index after the string that starts at i (doubled quotes stay inside).
  static size_t skipString(const std::string &line, size_t i) {
    const char q = line[i];
    for (size_t j = i + 1; j < line.size(); ++j) {
      if (q == '"' && line[j] == '\\') {
        ++j;
        continue;
      }
      if (line[j] != q)
        continue;
      if (j + 1 < line.size() && line[j + 1] == q) {
        ++j;
        continue;
      }
      return j + 1;
    }
    return line.size();
  }

  int depth = 0;
  int blockComment = 0;
};

} // namespace

std::vector<std::string> closeScriptFunctions(const std::vector<std::string> &body) {
  // First pass: does the body leave anything open under the declaration?
  {
    CLineScanner scanner;
    long open = 1;
    for (const std::string &line : body)
      for (EWord w : scanner.scan(line))
        open += w == Word_End ? -1 : 1;
    if (open <= 0)
      return body;
  }
  // The body closes none of its functions: each ends where the next begins.
  std::vector<std::string> out;
  std::vector<EWord> stack{Word_Function};
  CLineScanner scanner;
  for (const std::string &line : body) {
    const std::vector<EWord> words = scanner.scan(line);
    if (!words.empty() && words.front() == Word_Function) {
      while (!stack.empty() && stack.back() == Word_Function) {
        out.push_back("end");
        stack.pop_back();
      }
    }
    for (EWord w : words) {
      if (w != Word_End)
        stack.push_back(w);
      else if (!stack.empty())
        stack.pop_back();
    }
    out.push_back(line);
  }
  for (EWord w : stack)
    if (w == Word_Function)
      out.push_back("end");
  return out;
}

} // namespace MdlTree
