#include "CodeGen/Analysis/PassDebugStream.h"

#include <iostream>

#include "qblib2/Misc/IndentFilter.h"

CPassDebugStream::CPassDebugStream() {
  // Unbuffered: a line must meet the filter with the level in force when
  // it was written, not when a buffer happens to be flushed.
  push(COutputFilter_AutoIndent(), 0);
  push(std::cerr, 0);
}

CPassDebugStream::~CPassDebugStream() {
  // Pending text goes out before the chain is taken apart.
  if (!empty()) {
    flush();
    reset();
  }
}
