#include "ModelGen/Passes/PassOutput.h"

// Writes nothing until the block writers exist.
void CPassOutput::start(const std::shared_ptr<MdlTree::CSLXFile> &) {
  (void)stream;
  (void)options;
}
