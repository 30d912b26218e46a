#pragma once
// Gives every block its name in the generated program.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <memory>
#include <string>

namespace MdlTree {
class CSLXFile;
class CSystem;
} // namespace MdlTree

// Letters, digits and "_" kept, CR dropped, every other byte "_"; a leading
// digit gets "n" in front.
std::string makeCLiteral(const std::string &text);

class CPassOutputName {
public:
  void start(const std::shared_ptr<MdlTree::CSLXFile> &root);
  void processSystem(MdlTree::CSystem *system);
};
