#pragma once
// A block whose parameters and code a template file of the Modules folder
// describes.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <string>

namespace MdlTree {

class CBlockFileTemplate : public CBlock {
public:
  explicit CBlockFileTemplate(use_make_node t) : CBlock(t) {}
  void construct(const std::string &path);

  std::string templateFile;
};

} // namespace MdlTree
