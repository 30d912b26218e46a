/*
 * Replaces Goto and From blocks with direct port links, adding Inport and Outport blocks where the
 * signal crosses a subsystem border. First the tags are collected, so that tags tells for each
 * system which Goto a tag means there. Then each From is looked up and connect builds the way from
 * the Goto's source to the readers of the From. For each Goto, routes keeps the port that carries
 * the signal in a system, so several From blocks share one way. The block ports must already be
 * linked when start is called.
 */
#include "ModelGen/Passes/PassGotoFrom.h"

#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"

#include <algorithm>
#include <set>

using MdlTree::CBlock;
using MdlTree::CSystem;

namespace {
const MdlError::CStaticInfo
    ErrorInfo_TagAlreadyDefined(MdlError::Type_Error, 0, 3,
                                "Goto block: Tag '$tag' already defined by block '$from2'");
const MdlError::CStaticInfo
    ErrorInfo_TagNotFound(MdlError::Type_Error, 0, 4,
                          "From block: Cannot find reference for tag '$tag'");
const MdlError::CStaticInfo ErrorInfo_TagVisibilityNotFound(MdlError::Type_Error, 0, 5,
                                                            "Goto block: Tag visibility not found");

[[noreturn]] void raise(const MdlTree::CNode &at, const MdlError::CStaticInfo &info,
                        const MdlError::SAttr &attrs) {
  MdlError::Error.Raise(at.getMdlPos(), info, attrs);
  MdlError::Exit(info.id); // an error report does not return
}

// Cuts every link of a port, in both directions.
void unlinkAll(const std::shared_ptr<CBlock::CPort> &port) {
  for (const auto &peer : port->getConnected()) {
    if (peer)
      peer->removeConnected(port.get(), false);
  }
  port->connected.clear();
}
} // namespace

// The path runs from the outermost system to the innermost and does not include the node itself; a
// null node gives an empty path.
std::vector<std::shared_ptr<CSystem>> getSystemPath(const std::shared_ptr<MdlTree::CNode> &node) {
  std::vector<std::shared_ptr<CSystem>> path;
  for (std::shared_ptr<MdlTree::CNode> n = node ? node->getParentNode() : nullptr; n;
       n = n->getParentNode())
    if (auto s = std::dynamic_pointer_cast<CSystem>(n))
      path.push_back(s);
  std::reverse(path.begin(), path.end());
  return path;
}

void CPassGotoFrom::start(const std::shared_ptr<MdlTree::CNode> &root) {
  collectGotoTags(root);
  processFromBlocks(root);
}

void CPassGotoFrom::collectGotoTags(const std::shared_ptr<MdlTree::CNode> &root) {
  std::map<CSystem *, std::set<std::string>> visible;
  MdlTree::CVisitor_List<MdlTree::CBlockGotoTagVisibility> visibility(root);
  // Visibility blocks are read before the Goto blocks, because case 1 below needs the complete
  // table.
  for (const auto &v : visibility.list) {
    if (auto s = v->getParent<CSystem>())
      visible[s.get()].insert(v->gotoTag);
    v->removeFromParent();
  }

  MdlTree::CVisitor_List<MdlTree::CBlockGoto> gotos(root);
  for (const auto &g : gotos.list) {
    auto system = g->getParent<CSystem>();
    switch (g->tagVisibility) {
    case 0:
      if (system)
        addFromTag(system.get(), g);
      break;
    case 1: {
      const auto path = getSystemPath(g);
      std::shared_ptr<CSystem> scope;
      // Searches outward from the Goto's own system, so the nearest system that declares the tag
      // wins.
      for (auto it = path.rbegin(); it != path.rend() && !scope; ++it)
        if (visible[it->get()].count(g->gotoTag))
          scope = *it;
      if (!scope)
        raise(*g, ErrorInfo_TagVisibilityNotFound, {});
      MdlTree::CVisitor_List<CSystem> below(scope);
      for (const auto &s : below.list)
        addFromTag(s.get(), g);
      break;
    }
    case 2: {
      MdlTree::CVisitor_List<CSystem> all(root);
      for (const auto &s : all.list)
        addFromTag(s.get(), g);
      break;
    }
    default:
      break;
    }
    // connect still calls getSystemPath on the Goto after this, so its parent link has to outlast
    // the removal; with an empty path nothing would be joined.
    g->removeFromParent();
    removed.push_back(g);
  }
}

void CPassGotoFrom::addFromTag(MdlTree::plain_ptr<CSystem> system,
                               const std::shared_ptr<MdlTree::CBlockGoto> &block) {
  // Within one system a tag stands for one Goto. Case 2 enters its tag in all systems, so it also
  // clashes with a local Goto of the same tag.
  auto &map = tags[system.get()];
  auto it = map.find(block->gotoTag);
  if (it != map.end())
    raise(*block, ErrorInfo_TagAlreadyDefined,
          {{"tag", block->gotoTag}, {"from2", it->second->namePath}});
  map[block->gotoTag] = block;
}

void CPassGotoFrom::processFromBlocks(const std::shared_ptr<MdlTree::CNode> &root) {
  MdlTree::CVisitor_List<MdlTree::CBlockFrom> froms(root);
  for (const auto &f : froms.list) {
    auto system = f->getParent<CSystem>();
    std::shared_ptr<MdlTree::CBlockGoto> g;
    if (system) {
      auto &map = tags[system.get()];
      auto it = map.find(f->gotoTag);
      if (it != map.end())
        g = it->second;
    }
    if (!g)
      raise(*f, ErrorInfo_TagNotFound, {{"tag", f->gotoTag}});
    connect(g, f);
    f->removeFromParent();
  }
  // A Goto that no From uses must not leave its source linked to a port
  // that goes away with it.
  for (const auto &g : removed)
    if (!routes.count(g.get()) && !g->inPorts.empty() && g->inPorts[0])
      unlinkAll(g->inPorts[0]);
}

void CPassGotoFrom::connect(const std::shared_ptr<MdlTree::CBlockGoto> &g,
                            const std::shared_ptr<MdlTree::CBlockFrom> &f) {
  auto &route = routes[g.get()];
  // Example: with the Goto in Root/A/B and the From in Root/C, P has three systems, Q has two, and
  // c becomes 1. The signal climbs from B through A to Root and then goes down into C.
  const auto P = getSystemPath(g);
  const auto Q = getSystemPath(f);
  size_t c = 0;
  while (c < P.size() && c < Q.size() && P[c] == Q[c])
    ++c;
  if (P.empty() || Q.empty() || c == 0)
    return;

  CSystem *own = P.back().get();
  // The first From takes the source away from the Goto's input; later ones must find it in route,
  // since that link is gone by then.
  if (!route.count(own)) {
    TPortPtr source;
    if (!g->inPorts.empty() && g->inPorts[0]) {
      for (const auto &p : g->inPorts[0]->getConnected())
        if (p) {
          source = p;
          break;
        }
      if (source)
        source->removeConnected(g->inPorts[0].get(), true);
    }
    route[own] = source; // may stay empty: the Goto has no source
  }

  // P[k] is the system the signal leaves and P[k - 1] the one it enters. c is at least 1 here, so
  // the unsigned k cannot wrap below zero. No step is taken when the From lies in the Goto's own
  // system or below it.
  for (size_t k = P.size() - 1; k >= c && c < P.size(); --k) {
    const size_t i = k - 1;
    if (route.count(P[i].get()))
      continue;
    auto holder = P[i + 1]->getParent<MdlTree::CBlockSubSystem>();
    if (!holder)
      return;
    auto port = holder->CreateExtraPort(CBlock::CPort::PortType_Out, g->gotoTag);
    auto outport = MdlTree::make_node<MdlTree::CBlockOutport>(P[i + 1]);
    P[i + 1]->blocks.push_back(outport);
    P[i + 1]->outportBlocks.push_back(outport);
    // The block's number is one above the index of the extra port: index 2 gives number 3.
    outport->portNumber = port->index + 1;
    outport->name = g->gotoTag;
    outport->CreatePorts();
    // Without a source the ports are still created, but this link is left out.
    if (auto inner = route[P[i + 1].get()])
      CBlock::CPort::connect(inner, outport->inPorts[0]);
    route[P[i].get()] = port;
  }

  for (size_t j = c; j < Q.size(); ++j) {
    // Systems that an earlier From has opened are reused, so they do not get a second port for the
    // same Goto.
    if (route.count(Q[j].get()))
      continue;
    auto holder = Q[j]->getParent<MdlTree::CBlockSubSystem>();
    if (!holder)
      return;
    auto port = holder->CreateExtraPort(CBlock::CPort::PortType_In, g->gotoTag);
    auto inport = MdlTree::make_node<MdlTree::CBlockInport>(Q[j]);
    Q[j]->blocks.push_back(inport);
    Q[j]->inportBlocks.push_back(inport);
    inport->portNumber = port->index + 1;
    inport->name = g->gotoTag;
    inport->CreatePorts();
    // For j = c this is the innermost common system, whose entry comes from the climb above or
    // from the Goto's own system.
    if (auto outer = route[Q[j - 1].get()])
      CBlock::CPort::connect(outer, port);
    route[Q[j].get()] = inport->outPorts[0];
  }

  if (f->outPorts.empty() || !f->outPorts[0])
    return;
  // The destinations are copied first, because unlinkAll empties the list they come from.
  std::vector<TPortPtr> destinations;
  for (const auto &p : f->outPorts[0]->getConnected())
    if (p)
      destinations.push_back(p);
  unlinkAll(f->outPorts[0]);
  // A Goto without a source leaves the destinations unconnected.
  const TPortPtr from = route[Q.back().get()];
  if (!from)
    return;
  for (const auto &d : destinations)
    CBlock::CPort::connect(from, d);
}
