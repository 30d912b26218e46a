// A source text through the report's line table: every line found at its
// index is the part between line feeds, the lines in order are the parts,
// and pseudo lines set among them come out in their place.
#include "CodeGen/Report/ReportContent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '\n')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  CReportContent content;
  content.setText(text);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto line = content.find(i, 0);
    if (!line || *line != parts[i])
      std::abort();
  }
  if (content.find(parts.size(), 0))
    std::abort();
  // A pseudo line after every line that starts with a digit.
  for (size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].empty() && parts[i][0] >= '0' && parts[i][0] <= '9')
      content.setLine(i, 1, "pseudo");
  size_t next = 0;
  bool pseudoDue = false;
  content.forEach([&](size_t line, int sub, std::string_view t) {
    if (pseudoDue) {
      if (sub != 1 || line + 1 != next || t != "pseudo")
        std::abort();
      pseudoDue = false;
      return;
    }
    if (sub != 0 || line != next || t != parts[line])
      std::abort();
    pseudoDue = !t.empty() && t[0] >= '0' && t[0] <= '9';
    ++next;
  });
  if (next != parts.size() || pseudoDue)
    std::abort();
  return 0;
}
