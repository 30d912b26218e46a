#pragma once
// A debug drawing of a model's block graph as a Graphviz digraph: every
// system a cluster, every block a labelled node, every signal connection an
// edge. No pipeline runs it; a developer makes one when the graph is wanted.

#include <boost/iostreams/filtering_stream.hpp>

#include <iosfwd>
#include <memory>
#include <string>

namespace MdlTree {
class CBlock;
class CModelInformation;
class CSystem;
} // namespace MdlTree

class CPassPrintDot {
public:
  // Writes "<name>.dot", and "<name>.bat" that renders it to SVG and opens it.
  explicit CPassPrintDot(std::string name);
  // Writes to a stream the caller keeps alive for the object's lifetime.
  explicit CPassPrintDot(std::ostream &target);
  ~CPassPrintDot();

  // Names the blocks (the output-name pass), then draws the root system.
  void start(std::shared_ptr<MdlTree::CModelInformation> info);
  void outSystem(std::shared_ptr<MdlTree::CSystem> system);
  void outBlock(std::shared_ptr<MdlTree::CBlock> block);

private:
  std::shared_ptr<std::ostream> file;
  boost::iostreams::filtering_ostream output;
};
