#pragma once
// Gives every block its name in the generated program.

#include "ModelGen/Reader/Misc.h"
#include "ModelGen/Reader/MdlTreeNode.h"

#include <memory>
#include <set>
#include <string>

namespace MdlTree {
class CNode;
class CSystem;
} // namespace MdlTree

bool isMatlabKeyword(const std::string &name);

// makeCLiteral of a block name, with "n" in front when the result would not
// be a MATLAB identifier (empty, not starting with a letter, a keyword).
std::string outputNameBase(const std::string &name);

class CPassOutputName {
public:
  void start(const std::shared_ptr<MdlTree::CNode> &root);
  // Names unique in the system and, with their prefixes, in the whole model.
  void processSystem(MdlTree::CSystem *system);

private:
  std::set<std::string> used; // unique output names given so far
};
