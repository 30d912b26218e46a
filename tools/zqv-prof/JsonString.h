// JSON string contents for the exporter: LLVM's write_escaped is C escaping,
// which JSON readers reject (\x.., octal), so quote, backslash and control
// characters are escaped here as JSON requires; every other byte is copied.
#pragma once

#include "llvm/ADT/StringRef.h"

namespace llvm {
class raw_ostream;
}

// Writes `text` as the contents of a JSON string (without the quotes).
void writeJsonEscaped(llvm::raw_ostream &os, llvm::StringRef text);

// Writes `text` as a quoted JSON string.
void writeJsonString(llvm::raw_ostream &os, llvm::StringRef text);
