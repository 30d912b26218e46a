#pragma once
// The MATLAB writer.

#include <iosfwd>
#include <memory>

struct SMdlOptions;
namespace MdlTree {
class CSLXFile;
}

class CPassOutput {
public:
  CPassOutput(std::ostream &stream, const SMdlOptions &options)
      : stream(stream), options(options) {}
  void start(const std::shared_ptr<MdlTree::CSLXFile> &root);

private:
  std::ostream &stream;
  const SMdlOptions &options;
};
