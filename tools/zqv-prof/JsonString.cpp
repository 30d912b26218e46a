/*
 * Escapes text for JSON in a single pass, writing to an LLVM stream. Bytes that need no escape
 * gather in a run, which is written when an escape interrupts it or the text ends.
 */
#include "tools/zqv-prof/JsonString.h"

#include "llvm/Support/raw_ostream.h"

void writeJsonEscaped(llvm::raw_ostream &os, llvm::StringRef text) {
  static const char hex[] = "0123456789abcdef";
  const char *run = text.begin();
  // Plain runs go out in one write; the output is the hot path of the tool.
  for (const char *p = text.begin(), *end = text.end(); p != end; ++p) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and be taken for a control
    // character.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    os.write(run, size_t(p - run));
    run = p + 1;
    switch (c) {
    case '"':
      os << "\\\"";
      break;
    case '\\':
      os << "\\\\";
      break;
    case '\n':
      os << "\\n";
      break;
    case '\t':
      os << "\\t";
      break;
    case '\r':
      os << "\\r";
      break;
    case '\b':
      os << "\\b";
      break;
    case '\f':
      os << "\\f";
      break;
    default: {
      char buf[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      os.write(buf, sizeof buf);
      break;
    }
    }
  }
  // Writes the run after the last escape, which is the whole text if nothing was escaped.
  os.write(run, size_t(text.end() - run));
}

void writeJsonString(llvm::raw_ostream &os, llvm::StringRef text) {
  os << '"';
  writeJsonEscaped(os, text);
  os << '"';
}
