#include "ModelGen/Reader/FindMainBlock.h"

// The whole model is converted until systems can be selected.
void CFindMainBlock::start(const std::shared_ptr<MdlTree::CSLXFile> &) { (void)options; }
