#include "qblib2/Misc/DollarVar.h"

#include "qblib2/Types/QBAnyVar.h"

namespace DollarVar {

const char ASMKeywordChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

bool FindNextDollarVar(std::string_view text, size_t from, SDollarVar &var) {
  const size_t npos = std::string_view::npos;
  var.begin = from < text.size() ? text.find('$', from) : npos;
  if (var.begin == npos)
    return false;

  const size_t afterDollar = var.begin + 1;
  if (afterDollar < text.size() && text[afterDollar] == '{') {
    const size_t open = afterDollar;
    const size_t close = open + 1 < text.size() ? text.find('}', open + 1) : npos;
    if (close == npos) {
      var.end = npos;
      return false;
    }
    var.name = text.substr(open + 1, close - open - 1);
    var.end = close + 1;
    return true;
  }

  size_t stop = text.find_first_not_of(ASMKeywordChars, afterDollar);
  if (stop == npos)
    stop = text.size();
  var.name = text.substr(afterDollar, stop - afterDollar);
  var.end = stop;
  return true;
}

std::set<std::string> ExtractDollarKeywords(std::string_view text) {
  std::set<std::string> names;
  SDollarVar var;
  for (size_t pos = 0; FindNextDollarVar(text, pos, var); pos = var.end)
    names.emplace(var.name);
  return names;
}

size_t ReplaceDollarKeyword(std::string &text, std::string_view name, std::string_view value) {
  if (!name.empty() && name[0] == '$')
    name.remove_prefix(1);
  size_t count = 0;
  SDollarVar var;
  size_t pos = 0;
  while (FindNextDollarVar(text, pos, var)) {
    if (var.name != name) {
      pos = var.end;
      continue;
    }
    text.replace(var.begin, var.end - var.begin, value);
    ++count;
    pos = var.begin + value.size();
  }
  return count;
}

size_t ReplaceDollarKeyword(std::string &text, const std::map<std::string, std::string> &values) {
  size_t count = 0;
  for (const auto &[name, value] : values)
    count += ReplaceDollarKeyword(text, name, value);
  return count;
}

size_t ReplaceDollarKeyword(std::string &text, CQBAnyVar values) {
  size_t count = 0;
  CQBAnyVar value;
  for (CQBAnyVar key = values.getFirstKey(&value); key.getType() != CQBAnyVar::eUndef;
       key = values.getNextKey(key, &value)) {
    const std::string name = key.getStringA();
    const std::string text2 = value.getStringA();
    count += ReplaceDollarKeyword(text, name, text2);
  }
  return count;
}

} // namespace DollarVar
