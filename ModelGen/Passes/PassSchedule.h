#pragma once
// Orders the blocks of every system for execution.

#include <memory>

struct SMdlOptions;
namespace MdlTree {
class CSLXFile;
}

class CPassSchedule {
public:
  explicit CPassSchedule(const SMdlOptions &options) : options(options) {}
  void start(const std::shared_ptr<MdlTree::CSLXFile> &root);

private:
  const SMdlOptions &options;
};
