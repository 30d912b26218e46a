/*
 * Writes a model as a Graphviz graph, with a node per ordinary block, a cluster per subsystem and
 * an arrow per connection. start() first has the blocks named, because the node IDs are built from
 * the output names, and then outSystem and outBlock call each other down the hierarchy. The text
 * passes through an indentation filter to a file or to a stream of the caller.
 */
#include "ModelGen/Passes/PassPrintDot.h"

#include "ModelGen/Passes/PassOutputName.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "qblib2/Types/Charset.h"
#include "qblib2/Misc/DumpDOT.h"
#include "qblib2/Misc/IndentFilter.h"
#include "qblib2/Types/QBAnyVar.h"

#include <cctype>
#include <fstream>

namespace {

// Compared in lower case because DOT keywords ignore case. The cast is needed since tolower is
// undefined for negative char values.
bool isDotKeyword(const std::string &id) {
  std::string lower;
  for (char c : id)
    lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (const char *k : {"node", "edge", "graph", "digraph", "subgraph", "strict"})
    if (lower == k)
      return true;
  return false;
}

// Output names are identifiers and so plain DOT IDs, but DOT's keywords
// (in any case) only pass quoted.
std::string dotId(const std::string &id) {
  // A leading digit forces quoting: "a1" and "_x" stay plain, "1a" and "Node" are quoted.
  bool plain = !id.empty() && !std::isdigit(static_cast<unsigned char>(id[0]));
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      plain = false;
  if (plain && !isDotKeyword(id))
    return id;
  return UnicodeToUTF8(FormatDOTString(UTF8ToUnicode(id)));
}

} // namespace

CPassPrintDot::CPassPrintDot(std::string name) {
  {
    std::ofstream bat(name + ".bat", std::ios::binary | std::ios::trunc);
    bat << "dot " << name << ".dot -Tsvg -o" << name << ".svg\n";
    bat << "explorer " << name << ".svg\n";
  }
  // The indentation filter is pushed ahead of the file, so the text is indented before it reaches
  // it.
  file = std::make_shared<std::ofstream>(name + ".dot", std::ios::binary | std::ios::trunc);
  output.push(COutputFilter_AutoIndent(), 0, 0);
  output.push(*file, 0, 0);
}

// The caller keeps ownership of target, which must outlive this object because the destructor
// still flushes into it.
CPassPrintDot::CPassPrintDot(std::ostream &target) {
  output.push(COutputFilter_AutoIndent(), 0, 0);
  output.push(target, 0, 0);
}

CPassPrintDot::~CPassPrintDot() {
  output.flush();
  output.reset();
}

void CPassPrintDot::start(std::shared_ptr<MdlTree::CModelInformation> info) {
  if (!info || !info->model || !info->model->system)
    return;
  CPassOutputName().start(info);
  outSystem(info->model->system);
  output.flush();
}

void CPassPrintDot::outSystem(std::shared_ptr<MdlTree::CSystem> system) {
  if (!system)
    return;
  const bool root = system->getParent<MdlTree::CModel>() != nullptr;
  const std::string name = system->getUniqueOutputName();
  // Graphviz draws a subgraph as a box when its name starts with "cluster".
  if (root)
    output << "digraph G {\n";
  else
    output << "subgraph " << dotId("cluster" + name) << " {\n";
  {
    COutputFilter_AutoIndent::CAutoIndent body(output, 1);
    if (root)
      output << "compound=true;\n";
    else
      output << dotId(name) << " [shape=point style=invis];\n";
    output << "\n";
    for (const auto &b : system->blocks)
      outBlock(b);
  }
  output << "}\n";
}

void CPassPrintDot::outBlock(std::shared_ptr<MdlTree::CBlock> block) {
  if (!block)
    return;
  // A subsystem becomes a nested cluster and gets no ordinary node or arrows of its own.
  if (auto sub = std::dynamic_pointer_cast<MdlTree::CBlockSubSystem>(block)) {
    outSystem(sub->system);
    return;
  }
  const std::string id = dotId(block->getUniqueOutputName());
  const std::string label = block->name + "\n" + block->blockType + "\n" +
                            "bDependsContinuous: " + (block->dependsContinuous ? "1" : "0") + "\n";
  CQBAnyVar attributes;
  attributes("label").setString(TPLCSTR<wchar_t>(UTF8ToUnicode(label)));
  output << id << UnicodeToUTF8(FormatDOTAttrList(attributes)) << ";\n";
  for (const auto &port : block->outPorts) {
    if (!port)
      continue;
    // Arrows join the blocks at the real ends, passing over subsystem borders. They may name a
    // node that is described later, which DOT allows.
    for (const auto &to : port->getConnectedSkipSubsystem())
      if (auto owner = to ? to->getBlock() : nullptr)
        output << id << " -> " << dotId(owner->getUniqueOutputName()) << ";\n";
  }
  output << "\n";
}
