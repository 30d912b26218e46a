/*
 * Rewires the block graph: it splits blocks in two, searches for loops and dissolves subsystems
 * into the system around them. splitBlock moves a block's inputs to a new part and leaves a pseudo
 * link from the block to that part. reachable follows outgoing links breadth first, and hasLoop
 * asks it whether a block reaches itself. expandSubSystem joins the links on both sides of each
 * numbered boundary port before it moves the inner blocks and lines outwards.
 */
#include "ModelGen/Reader/MdlTreeSplitBlock.h"

#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

#include <deque>
#include <iostream>

namespace MdlTree {

namespace {
// The part shares the sid and activation of its origin, so the sid alone does not tell them apart;
// the suffix does, as in "Delay" and "Delay (Update)". The origin is held weakly.
void fillPart(CSplitBlock &part, const std::shared_ptr<CBlock> &block, const std::string &suffix) {
  part.origin = block;
  part.name = block->name + suffix;
  part.namePath = block->namePath + suffix;
  part.sid = block->sid;
  part.sidNumber = block->sidNumber;
  part.sidSubNumber = block->sidSubNumber;
  part.activation = block->activation;
  part.odeActivation = block->odeActivation;
}

// Every port linked to the outer port becomes linked to every port linked to
// the inner port; both end up without links.
void bypassPorts(const std::shared_ptr<CBlock::CPort> &inner,
                 const std::shared_ptr<CBlock::CPort> &outer) {
  std::vector<std::shared_ptr<CBlock::CPort>> outside, inside;
  if (outer)
    for (const auto &p : outer->getConnected())
      if (p) {
        // Removing links inside the loop is fine because getConnected returned a copy. A peer
        // linked twice is visited twice and loses one link each time.
        p->removeConnected(outer.get(), true);
        outside.push_back(p);
      }
  if (inner)
    for (const auto &p : inner->getConnected())
      if (p) {
        p->removeConnected(inner.get(), true);
        inside.push_back(p);
      }
  // Two ports outside and three inside give six links; if either side is empty, none is made.
  for (const auto &p : outside)
    for (const auto &q : inside)
      CBlock::CPort::connect(p, q);
}
} // namespace

void CSplitBlock::construct(const std::shared_ptr<CBlock> &block) {
  CBlock::construct();
  fillPart(*this, block, " (Update)");
}

void CSplitBlock::construct(const std::shared_ptr<CBlock> &block, const std::string &part) {
  CBlock::construct();
  fillPart(*this, block, " (" + part + ")");
}

std::vector<std::shared_ptr<CBlock>> CBlock::splitBlock() {
  auto system = findParent<CSystem>();
  if (!system)
    std::cerr << "ERROR: cannot find Parent\n";
  auto self = shared_from_this<CBlock>();
  auto part = make_node<CSplitBlock>(system.get(), self);
  splitParts["Update"] = part;
  // The port objects move with their links intact, so only their owner needs changing below.
  // Signals that fed this block now end at the part, which is given no outputs here, and a loop
  // through the inputs is thereby cut.
  part->inPorts = inPorts;
  inPorts.clear();
  for (const auto &p : part->inPorts)
    if (p)
      p->block = part;
  // Has to follow the move: it appends to the part's inPorts, which the assignment above would
  // overwrite. It also gives this block an output even if it had none.
  CreatePseudoConnection(part);
  return {part};
}

// True for the origin as well as for the part.
bool CBlock::isSplit() const {
  return !splitParts.empty() || dynamic_cast<const CSplitBlock *>(this) != nullptr;
}

bool CBlock::isSplit(bool outputSide) const {
  // The two halves are told apart by their outputs: after splitBlock the origin has at least the
  // pseudo output, while the part has inputs only.
  return isSplit() && (!outPorts.empty()) == outputSide;
}

bool CBlock::hasLoop() {
  auto self = shared_from_this<CBlock>();
  auto system = findParent<CSystem>();
  std::set<std::shared_ptr<CBlock>> reached;
  if (system)
    reached = system->getConnectedOutBlock(self);
  else
    reached = CSystem::reachable(self);
  // The search does not put its start into the result, so finding the block there means that some
  // path leads back to it.
  return reached.count(self) != 0;
}

void CBlock::removeFromParent() {
  auto system = getParent<CSystem>();
  if (!system)
    return;
  for (auto it = system->blocks.begin(); it != system->blocks.end(); ++it)
    if (it->get() == this) {
      // The erase may drop the last reference to this block, so nothing may touch its members
      // afterwards; a caller that still needs the block must hold a shared_ptr.
      system->blocks.erase(it);
      return;
    }
}

std::set<std::shared_ptr<CBlock>> CSystem::reachable(const std::shared_ptr<CBlock> &start) {
  std::set<std::shared_ptr<CBlock>> result;
  std::deque<std::shared_ptr<CBlock>> work{start};
  while (!work.empty()) {
    std::shared_ptr<CBlock> x = work.front();
    work.pop_front();
    // The state port carries a signal out too, so it is followed along with the outputs, pseudo
    // links included. Subsystems are not entered and count as one block.
    std::vector<std::shared_ptr<CBlock::CPort>> ports(x->outPorts.begin(), x->outPorts.end());
    if (x->statePort)
      ports.push_back(x->statePort);
    for (const auto &port : ports) {
      if (!port)
        continue;
      for (const auto &linked : port->getConnected()) {
        std::shared_ptr<CBlock> b = linked ? linked->getBlock() : nullptr;
        // The insert doubles as the visited check: a block is queued once, which ends the search
        // in cyclic graphs.
        if (b && result.insert(b).second)
          work.push_back(b);
      }
    }
  }
  return result;
}

std::set<std::shared_ptr<CBlock>>
CSystem::getConnectedOutBlock(const std::shared_ptr<CBlock> &block) const {
  return reachable(block);
}

void CSystem::expandSubSystem(const std::shared_ptr<CBlockSubSystem> &s) {
  std::cerr << "Expanding subsystem " << s->namePath << "\n";
  // This copy keeps the inner system alive after the subsystem is erased below.
  const std::shared_ptr<CSystem> inner = s->system;
  if (inner) {
    for (size_t i = 0; i < s->inPorts.size() && i < inner->inportBlocks.size(); ++i) {
      auto in = inner->inportBlocks[i].lock();
      // If a source feeds input 1 and the first Inport feeds a gain, the source is afterwards
      // linked straight to the gain. When the Inport has no output port, null is passed and the
      // outer links are just removed.
      bypassPorts(in && !in->outPorts.empty() ? in->outPorts.front() : nullptr, s->inPorts[i]);
    }
    for (size_t i = 0; i < s->outPorts.size() && i < inner->outportBlocks.size(); ++i) {
      auto out = inner->outportBlocks[i].lock();
      bypassPorts(out && !out->inPorts.empty() ? out->inPorts.front() : nullptr, s->outPorts[i]);
    }
  }
  for (auto it = blocks.begin(); it != blocks.end(); ++it)
    if (*it == s) {
      blocks.erase(it);
      break;
    }
  if (!inner)
    return;
  auto self = shared_from_this<CSystem>();
  for (const auto &b : inner->blocks) {
    // Port blocks have lost their purpose once their links are bypassed, so they stay behind with
    // the inner system.
    if (std::dynamic_pointer_cast<CBlockPort>(b))
      continue;
    // Parent lookups such as getParent<CSystem>() must find the new system from now on.
    b->parent = self;
    blocks.push_back(b);
  }
  for (const auto &l : inner->lines) {
    l->parent = self;
    lines.push_back(l);
  }
}

bool CBlockSubSystem::isLatchedSubsystem() const {
  if (!system)
    return false;
  // One latching Inport is enough to make the whole subsystem count as latched.
  for (const auto &w : system->inportBlocks)
    if (auto in = w.lock(); in && in->latchByDelayingOutsideSignal)
      return true;
  return false;
}

bool CBlockSubSystem::isResettableSubsystem() const {
  return system && !system->resetPortBlock.expired();
}

void CBlockSubSystem::expandSubSystem() {
  if (auto system = getParent<CSystem>())
    system->expandSubSystem(shared_from_this<CBlockSubSystem>());
}

} // namespace MdlTree
