// The function pass that writes the control-flow graph of every defined
// function, with profile counts, as one JSON document.
#pragma once

#include "llvm/Pass.h"

namespace llvm {
class raw_ostream;
} // namespace llvm

// The exporter, writing to `os` (not owned, must outlive the pass). Run it
// once over a module with a legacy pass manager.
llvm::FunctionPass *createProfileJsonPass(llvm::raw_ostream &os);
