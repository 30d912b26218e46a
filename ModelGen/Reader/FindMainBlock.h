#pragma once
// Selects the system named by "outputfilter" as the one to convert.

#include <memory>

struct SMdlOptions;
namespace MdlTree {
class CSLXFile;
}

class CFindMainBlock {
public:
  explicit CFindMainBlock(const SMdlOptions &options) : options(options) {}
  void start(const std::shared_ptr<MdlTree::CSLXFile> &root);

private:
  const SMdlOptions &options;
};
