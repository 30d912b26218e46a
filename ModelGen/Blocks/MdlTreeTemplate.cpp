#include "ModelGen/Blocks/MdlTreeTemplate.h"

namespace MdlTree {

// The template's parameter table is read with the template reader; until
// then the block reads the common parameters only.
void CBlockFileTemplate::construct(const std::string &path) {
  CBlock::construct();
  templateFile = path;
}

} // namespace MdlTree
