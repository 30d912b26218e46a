#pragma once
// Placeholders of the form $name and ${name} in narrow texts: finding,
// listing and replacing them (message texts, script and C templates).

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

class CQBAnyVar;

namespace DollarVar {

// Characters that may form an unbraced name (a name may start with a digit).
extern const char ASMKeywordChars[];

struct SDollarVar {
  std::string_view name;                 // into the searched text
  size_t begin = std::string_view::npos; // index of the '$'
  size_t end = std::string_view::npos;   // one past the placeholder
};

// Finds the next placeholder at or after `from`. An unclosed "${" ends the
// search: neither it nor anything after it is found.
bool FindNextDollarVar(std::string_view text, size_t from, SDollarVar &var);

// The names of all placeholders of `text`, sorted, each once.
std::set<std::string> ExtractDollarKeywords(std::string_view text);

// Replaces every placeholder named `name` (a leading '$' of `name` is
// ignored) by `value`; a value is never searched again. Returns the count.
size_t ReplaceDollarKeyword(std::string &text, std::string_view name, std::string_view value);

// Every pair of the map, in key order; the sum of the counts.
size_t ReplaceDollarKeyword(std::string &text, const std::map<std::string, std::string> &values);

// Every key and value of a hash or vector variant, in its key order.
size_t ReplaceDollarKeyword(std::string &text, CQBAnyVar values);

} // namespace DollarVar
