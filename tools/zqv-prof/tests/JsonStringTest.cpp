#include "tools/zqv-prof/JsonString.h"

#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Quote(llvm::StringRef text) {
  std::string out;
  llvm::raw_string_ostream os(out);
  writeJsonString(os, text);
  return os.str();
}

TEST(JsonString, EscapesWhatJsonRequiresAndCopiesTheRest) {
  struct {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"entry", "\"entry\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
      {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      // Not control characters: DEL and UTF-8 bytes stay as they are.
      {"\x7f\xc3\xa9/", "\"\x7f\xc3\xa9/\""},
      // C escaping would turn these into \x or octal forms.
      {"  call void asm \"mov $$0, \\22\", \"\"()",
       R"x("  call void asm \"mov $$0, \\22\", \"\"()")x"},
  };
  for (auto &c : cases)
    EXPECT_EQ(Quote(c.in), c.out) << c.in;
}

} // namespace
