/*
 * Creates the ports of each system's blocks and links the ends that its lines name, one system at
 * a time. Names match as whole strings in a map made per system, so a line cannot reach a block of
 * another system. A missing port ends the run, while an unconnected one gives a warning.
 */
#include "ModelGen/Passes/PassConnect.h"

#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"

#include <iostream>
#include <map>

using MdlTree::CBlock;

namespace {
[[noreturn]] void missingPort(MdlTree::CSystem *system, const std::string &name) {
  std::cerr << "Error: Cannot find port " << name << "\n";
  // The block can be found by its sid even though the port is missing; for 12#out:3 the sid is 12.
  const std::string sid = CPassConnect::ParsePortName(name).first;
  for (const auto &b : system->blocks) {
    if (b->sid != sid)
      continue;
    std::cerr << (b->xmlNode ? b->xmlNode->formatPath() : std::string())
              << " - Note: Block instantiated here (Type '" << b->blockType << "')\n";
    break;
  }
  MdlError::ErrorExit();
}
} // namespace

std::pair<std::string, std::string> CPassConnect::ParsePortName(const std::string &name) {
  const size_t hash = name.find('#');
  if (hash == std::string::npos)
    return {name, std::string()};
  return {name.substr(0, hash), name.substr(hash + 1)};
}

void CPassConnect::start(const std::shared_ptr<MdlTree::CNode> &root) {
  MdlTree::CVisitor_Callback<MdlTree::CSystem> visit([this](MdlTree::CSystem *s) {
    processSystem(s);
    return true;
  });
  visit.visit(root.get(), "");
}

void CPassConnect::processSystem(MdlTree::CSystem *system) {
  std::map<std::string, std::shared_ptr<CBlock::CPort>> ports;
  // All blocks of the system get their ports before the first line is handled, because a line may
  // name any of them.
  for (const auto &b : system->blocks) {
    b->CreatePorts();
    for (const auto &p : b->getAllPorts())
      ports[p->name] = p;
  }
  for (const auto &line : system->lines) {
    auto src = ports.find(line->src);
    for (const std::string &dstName : line->getDst()) {
      // Tested inside the loop, so a line without destinations raises no error for its source.
      if (src == ports.end())
        missingPort(system, line->src);
      auto dst = ports.find(dstName);
      if (dst == ports.end())
        missingPort(system, dstName);
      CBlock::CPort::connect(src->second, dst->second);
      // Both ends remember the line; a port joined by several lines keeps the last one.
      for (const auto *p : {&src->second, &dst->second}) {
        (*p)->line = line;
        (*p)->lineId = line->id;
      }
    }
  }
  for (const auto &p : ports)
    if (p.second->connected.empty())
      std::cerr << "Warning: Ports " << p.first << " is not connected\n";
}
