// Scanner and normaliser on arbitrary bytes: no crash, no hang, the
// scanner's shortcut gives the tokens of its tables, and the program's
// slice-by-slice ways (into a text, or to a writer) give the text
// of Load, Patch and Store.
#include "tools/matrixcompare/MatrixFile.h"
#include "tools/matrixcompare/MatrixLexer.h"
#include "tools/matrixcompare/MatrixNumber.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FILE *Echo() {
  static FILE *sink = std::fopen("/dev/null", "w");
  return sink;
}

// What the C library makes of a number text.
std::string ReferenceNumber(const std::string &text, bool imaginary) {
  double value = ReadMatrixNumber(text);
  if (std::isnan(value))
    return "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, imaginary ? "%+.6gi" : "%.6g", value);
  return buf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  auto type = CMatrixFile::EType(data[0] % 4);
  const char *text = reinterpret_cast<const char *>(data + 1);
  size_t length = size - 1;

  CMatrixFile file;
  file.type = type;
  {
    CMatrixLexer lexer(text, length, Echo());
    file.Load(lexer);
  }
  for (const auto &line : file.lines) {
    for (const SToken &token : line->tokens) {
      if (token.kind != TOKEN_INTEGER && token.kind != TOKEN_NUMBER)
        continue;
      std::string formatted;
      FormatMatrixNumber(token.text, token.imaginary, formatted);
      if (formatted != ReferenceNumber(token.text, token.imaginary))
        std::abort();
    }
  }
  // The scanner's shortcut gives the tokens of its tables.
  {
    CMatrixLexer fast(text, length, Echo()), tables(text, length, Echo());
    tables.UseTablesOnly();
    for (;;) {
      int kind = fast.Next();
      if (kind != tables.Next() || fast.value().text != tables.value().text)
        std::abort();
      if (!kind)
        break;
    }
  }
  file.Patch();
  std::string whole;
  file.Store(whole);

  for (size_t slice : {size_t(1), size_t(3)}) {
    std::string sliced;
    CMatrixLexer lexer(text, length, Echo());
    CMatrixFile::Normalise(type, lexer, sliced, slice);
    if (sliced != whole)
      std::abort();
  }
  // Into a file, the text goes to a writer slice by slice.
  std::string written, unused;
  {
    CMatrixLexer lexer(text, length, Echo());
    CMatrixFile::Normalise(type, lexer, unused, 2,
                           [&](const char *data, size_t size) { written.append(data, size); });
  }
  if (written != whole || !unused.empty())
    std::abort();
  return 0;
}
