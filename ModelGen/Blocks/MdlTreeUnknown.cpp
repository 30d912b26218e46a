#include "ModelGen/Blocks/MdlTreeUnknown.h"

#include <iostream>

namespace MdlTree {

void CBlockUnknown::construct(const std::string &type) {
  CBlock::construct();
  blockType = type;
}

void CBlockUnknown::Parse(const SXMLNode::ptr &xml) {
  CNode::Parse(xml);
  if (commented)
    return;
  std::cerr << "Error: Block type '" << blockType << "' not supported (" << xml->formatPath()
            << ")\n";
  MdlError::ErrorContinue();
}

} // namespace MdlTree
