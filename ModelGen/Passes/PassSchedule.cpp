#include "ModelGen/Passes/PassSchedule.h"

// Blocks keep their document order until they carry ports.
void CPassSchedule::start(const std::shared_ptr<MdlTree::CSLXFile> &) { (void)options; }
