#pragma once
// Joins the block ports that the lines of every system name.

#include <memory>
#include <string>
#include <utility>

namespace MdlTree {
class CNode;
class CSystem;
} // namespace MdlTree

class CPassConnect {
public:
  void start(const std::shared_ptr<MdlTree::CNode> &root);
  void processSystem(MdlTree::CSystem *system);
  // The part before the first "#" and the part after it.
  static std::pair<std::string, std::string> ParsePortName(const std::string &name);
};
