#include "ModelGen/Passes/PassGotoFrom.h"

// Tags are resolved once Goto and From blocks are read.
void CPassGotoFrom::start(const std::shared_ptr<MdlTree::CSLXFile> &) {}
