#pragma once
// Resolves every From block to its Goto block.

#include <map>
#include <memory>
#include <string>

namespace MdlTree {
class CSLXFile;
class CBlock;
} // namespace MdlTree

class CPassGotoFrom {
public:
  void start(const std::shared_ptr<MdlTree::CSLXFile> &root);

private:
  std::map<std::string, std::weak_ptr<MdlTree::CBlock>> globalTags;
  std::map<std::string, std::weak_ptr<MdlTree::CBlock>> localTags;
};
