/*
 * Links block ports in pairs and answers questions about those links. A link is two weak
 * references, one in each port: connect writes both, and removeConnected or the destructor of a
 * port takes them away, while the owning blocks keep the ports alive. getConnectedSkipSubsystem
 * reads the same links but steps through a subsystem's boundary to the port block inside. On the
 * block side, CreatePorts fills empty slots and sets kinds, indices and names; it has to run
 * before CreatePseudoConnection, whose ports it would otherwise turn into ordinary ones.
 */
#include "ModelGen/Reader/MdlTreePort.h"

#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

namespace MdlTree {

// Indexed by EPortType, so the order must follow that enum; CreatePorts builds port names from
// these texts.
const char *const CBlock::CPort::PortTypeStr[9] = {
    "in", "out", "state", "enable", "trigger", "Reset", "ifaction", "pseudo", "<Unknown>"};

CBlock::CPort::CPort(CBlock *owner, const std::string &l) : label(l) {
  if (owner)
    block = owner->shared_from_this<CBlock>();
}

CBlock::CPort::~CPort() {
  // The peers are locked before the list is cleared. A peer linked twice is listed twice and so
  // loses two expired entries.
  const std::vector<std::shared_ptr<CPort>> peers = getConnected();
  connected.clear();
  // The peers' entries for this port have expired by now: each link takes
  // one expired entry away.
  for (const auto &p : peers)
    if (p)
      p->removeConnected(nullptr, false);
}

// Both ports must be non-null. Duplicates are kept: connecting the same pair twice makes two
// links, and one removeConnected call takes away one of them.
void CBlock::CPort::connect(const std::shared_ptr<CPort> &a, const std::shared_ptr<CPort> &b) {
  a->connected.push_back(b);
  b->connected.push_back(a);
}

bool CBlock::CPort::removeConnected(plain_ptr<CPort> other, bool both) {
  for (auto it = connected.begin(); it != connected.end(); ++it) {
    // An expired entry refers to no port at all.
    std::shared_ptr<CPort> p = it->lock();
    if (p.get() != other.get())
      continue;
    // The erase invalidates the iterator, which is no problem as the function returns without
    // another step. The local p keeps the peer alive during the reverse call, and passing false
    // there stops the two ports from calling each other forever.
    connected.erase(it);
    if (both && other)
      other->removeConnected(this, false);
    return true;
  }
  return false;
}

// Keeps one entry per link, null where the peer has expired, so callers must test each element.
std::vector<std::shared_ptr<CBlock::CPort>> CBlock::CPort::getConnected() const {
  std::vector<std::shared_ptr<CPort>> out;
  out.reserve(connected.size());
  for (const auto &w : connected)
    out.push_back(w.lock());
  return out;
}

std::list<std::shared_ptr<CBlock::CPort>> CBlock::CPort::getConnectedSkipSubsystem() const {
  std::list<std::shared_ptr<CPort>> out;
  for (const auto &w : connected) {
    std::shared_ptr<CPort> p = w.lock();
    if (!p)
      continue; // a port that is gone links nothing
    // A peer on an ordinary block, or on a subsystem whose content has not been read, is returned
    // as it is.
    auto sub = std::dynamic_pointer_cast<CBlockSubSystem>(p->getBlock());
    if (!sub || !sub->system) {
      out.push_back(p);
      continue;
    }
    const CSystem &inner = *sub->system;
    auto firstSlot = [](const std::shared_ptr<CBlock> &b, bool output) -> std::shared_ptr<CPort> {
      if (!b)
        return nullptr;
      const auto &v = output ? b->outPorts : b->inPorts;
      return v.empty() ? nullptr : v.front();
    };
    std::shared_ptr<CPort> inside;
    // Swaps the boundary port for the first port of the matching block inside. A link to a
    // subsystem's second input (index 1) yields outPorts[0] of inportBlocks[1]. Just one level is
    // entered, and links with no counterpart inside, such as those to reset or action ports, are
    // left out of the result.
    switch (p->kind) {
    case PortType_In:
      if (p->index >= 0 && size_t(p->index) < inner.inportBlocks.size())
        inside = firstSlot(inner.inportBlocks[p->index].lock(), true);
      break;
    case PortType_Out:
      if (p->index >= 0 && size_t(p->index) < inner.outportBlocks.size())
        inside = firstSlot(inner.outportBlocks[p->index].lock(), false);
      break;
    case PortType_Enable:
      // An enable block has a signal to offer inside the subsystem only when it shows its output
      // port; the same holds for the trigger block below.
      if (auto e = inner.enablePortBlock.lock(); e && e->showOutputPort)
        inside = firstSlot(e, true);
      break;
    case PortType_Trigger:
      if (auto t = inner.triggerPortBlock.lock(); t && t->showOutputPort)
        inside = firstSlot(t, true);
      break;
    default:
      break;
    }
    if (inside)
      out.push_back(inside);
  }
  return out;
}

// ---- block side

void CBlock::CreatePorts() {
  for (size_t i = 0; i < inPorts.size(); ++i) {
    if (!inPorts[i])
      inPorts[i] = std::make_shared<CPort>(this, "");
    inPorts[i]->kind = CPort::PortType_In;
    inPorts[i]->index = int32_t(i);
  }
  for (size_t i = 0; i < outPorts.size(); ++i) {
    if (!outPorts[i])
      outPorts[i] = std::make_shared<CPort>(this, "");
    outPorts[i]->kind = CPort::PortType_Out;
    outPorts[i]->index = int32_t(i);
  }
  if (enablePort)
    enablePort->kind = CPort::PortType_Enable;
  if (triggerPort)
    triggerPort->kind = CPort::PortType_Trigger;
  if (resetPort)
    resetPort->kind = CPort::PortType_Reset;
  if (ifActionPort)
    ifActionPort->kind = CPort::PortType_IfAction;
  if (statePort)
    statePort->kind = CPort::PortType_State;
  for (const auto &p : getAllPorts()) {
    // The sid must be set by now. With sid 12, the third input (index 2) is named "12#in:3" and
    // the enable port "12#enable".
    p->name = sid + "#" + CPort::PortTypeStr[p->kind];
    switch (p->kind) {
    case CPort::PortType_In:
    case CPort::PortType_Out:
    case CPort::PortType_Pseudo:
    case CPort::PortType_Unknown:
      p->name += ":" + std::to_string(p->index + 1);
      break;
    default:
      break;
    }
  }
}

std::shared_ptr<CBlock::CPort> CBlock::CreateExtraPort(int32_t kind, const std::string &label) {
  // Any kind other than PortType_Out ends up as an input. The index is the list size before the
  // push, so the new port goes last; its name stays empty here.
  auto &v = kind == CPort::PortType_Out ? outPorts : inPorts;
  auto port = std::make_shared<CPort>(this, label);
  port->kind = kind == CPort::PortType_Out ? CPort::PortType_Out : CPort::PortType_In;
  port->index = int32_t(v.size());
  v.push_back(port);
  return port;
}

void CBlock::CreatePseudoConnection(const std::shared_ptr<CBlock> &other) {
  auto mine = std::make_shared<CPort>(this, "");
  auto theirs = std::make_shared<CPort>(other.get(), "");
  mine->kind = theirs->kind = CPort::PortType_Pseudo;
  // The link holds weak references only, so the two pushes below are what keeps the ports alive.
  // Their index stays -1, since they stand for an ordering and not for a numbered signal.
  CPort::connect(mine, theirs);
  outPorts.push_back(mine);
  other->inPorts.push_back(theirs);
}

std::vector<std::shared_ptr<CBlock::CPort>> CBlock::getAllPorts() const {
  std::vector<std::shared_ptr<CPort>> out;
  // Outputs come first, then inputs, then the special ports. Empty slots are skipped, so a
  // position in the result need not equal the port's index.
  for (const auto &p : outPorts)
    if (p)
      out.push_back(p);
  for (const auto &p : inPorts)
    if (p)
      out.push_back(p);
  for (const auto *p : {&enablePort, &triggerPort, &resetPort, &ifActionPort, &statePort})
    if (*p)
      out.push_back(*p);
  return out;
}

std::vector<std::shared_ptr<CBlock::CPort>> CBlock::getTriggerPorts() const {
  std::vector<std::shared_ptr<CPort>> out;
  for (const auto &p : inPorts)
    if (p)
      out.push_back(p);
  // Differs from getAllPorts just in leaving out outPorts; the state port is still included.
  for (const auto *p : {&enablePort, &triggerPort, &resetPort, &ifActionPort, &statePort})
    if (*p)
      out.push_back(*p);
  return out;
}

// The first match wins when labels repeat. On a subsystem the label is the name of the Inport
// block inside.
std::shared_ptr<CBlock::CPort> CBlock::getInPort(const std::string &l) const {
  for (const auto &p : inPorts)
    if (p && p->label == l)
      return p;
  return nullptr;
}

// Looks at inPorts alone, pseudo inputs included; a link on the enable or trigger port does not
// count, nor does one whose peer is gone.
bool CBlock::hasConnectedInPorts() const {
  for (const auto &p : inPorts) {
    if (!p)
      continue;
    for (const auto &w : p->connected)
      if (!w.expired())
        return true;
  }
  return false;
}

} // namespace MdlTree
