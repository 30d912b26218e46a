#pragma once
// Joins the block ports that the lines of every system name.

#include <memory>

namespace MdlTree {
class CSLXFile;
class CSystem;
} // namespace MdlTree

class CPassConnect {
public:
  void start(const std::shared_ptr<MdlTree::CSLXFile> &root);
  void processSystem(MdlTree::CSystem *system);
};
