/*
 * Reads Inport, Outport and subsystem blocks and ties a subsystem's outer ports to the port blocks
 * inside it. The construct methods register which parameters are stored and which must have one
 * fixed value. When the System element arrives, parseSystem reads the inner system first, then
 * creates the outer ports from the port blocks found there and derives the subsystem kind. From
 * then on getConnectedPort leads from a port block out to its subsystem port, and
 * getConnectedBlocks goes on to the blocks linked there.
 */
#include "ModelGen/Reader/MdlTreePortBlocks.h"

#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

#include <iostream>

namespace MdlTree {

namespace {
const MdlError::CStaticInfo ErrorInfo_PortInRoot(MdlError::Type_Error, 0, 2,
                                                 "Port in root system not supported");

void expect(CNode &n, const char *name, bool mandatory, const char *value) {
  n.registerParseAttrExpectValue(name, CNode::AttrType_Param, mandatory, value);
}

// The signal parameters Inport and Outport blocks share, each with its one
// accepted value.
void expectSignalParams(CNode &n) {
  expect(n, "SamplingMode", true, "auto");
  expect(n, "SignalType", true, "auto");
  expect(n, "VarSizeSig", true, "Inherit");
  expect(n, "BusOutputAsStruct", true, "off");
  expect(n, "PortDimensions", true, "-1");
  expect(n, "IconDisplay", true, "Port number");
  expect(n, "Unit", false, "inherit");
}

// Keeps the order of system.blocks and also accepts types derived from T.
template <class T> std::vector<std::shared_ptr<T>> blocksOf(const CSystem &system) {
  std::vector<std::shared_ptr<T>> out;
  for (const auto &b : system.blocks)
    if (auto t = std::dynamic_pointer_cast<T>(b))
      out.push_back(t);
  return out;
}
} // namespace

CBlockPort::CBlockPort(use_make_node t, int32_t kind, bool isPure) : CBlock(t), portKind(kind) {
  pure = isPure;
}

void CBlockPort::Parse(const SXMLNode::ptr &xml) {
  // The block is read before its place is checked, so the error is raised for a block whose
  // content is already known.
  CNode::Parse(xml);
  if (!findParent<CBlockSubSystem>()) {
    MdlError::Error.Raise(getMdlPos(), ErrorInfo_PortInRoot);
    MdlError::Exit(2);
  }
}

std::shared_ptr<CBlock::CPort> CBlockPort::getConnectedPort() const {
  auto sub = findParent<CBlockSubSystem>();
  if (!sub)
    return nullptr;
  // Port numbers count from 1: number 3 reads v[2]. The initial -1, zero and numbers past the end
  // give null.
  auto at = [this](const std::vector<std::shared_ptr<CPort>> &v) -> std::shared_ptr<CPort> {
    if (portNumber < 1 || size_t(portNumber) > v.size())
      return nullptr;
    return v[portNumber - 1];
  };
  // These codes are not EPortType values: 2 is the enable port here but the state port there. The
  // special ports exist once per subsystem, so portNumber plays no part for them.
  switch (portKind) {
  case 0:
    return at(sub->inPorts);
  case 1:
    return at(sub->outPorts);
  case 2:
    return sub->enablePort;
  case 3:
    return sub->triggerPort;
  case 4:
    return sub->resetPort;
  case 5:
    return sub->ifActionPort;
  default:
    return nullptr;
  }
}

std::vector<std::shared_ptr<CBlock>> CBlockPort::getConnectedBlocks() const {
  std::vector<std::shared_ptr<CBlock>> out;
  auto port = getConnectedPort();
  if (!port)
    return out;
  // One entry per link: a block linked twice appears twice, and an entry is null when the port's
  // block is gone. If the outside peer is another subsystem, the block found is the port block
  // inside that one.
  for (const auto &p : port->getConnectedSkipSubsystem())
    out.push_back(p ? p->getBlock() : nullptr);
  return out;
}

void CBlockInport::construct() {
  CBlockPort::construct();
  // One empty slot that CreatePorts fills later. An Inport has an output because it feeds the
  // outer signal into the system around it.
  outPorts.resize(1);
  expect(*this, "Interpolate", true, "on");
  registerParseAttrFunc(
      "LatchByDelayingOutsideSignal", AttrType_Param, true,
      [this](const SAttrInfo &a) { latchByDelayingOutsideSignal = a.getBoolValue(); });
  expect(*this, "LatchInputForFeedbackSignals", true, "off");
  expect(*this, "OutputFunctionCall", true, "off");
  registerParseAttrFunc("Port", AttrType_Param, true,
                        [this](const SAttrInfo &a) { portNumber = a.getIntValue(); });
  registerParseAttrFunc("Partition", AttrType_Param, false,
                        [this](const SAttrInfo &a) { partition = a.getBoolValue(); });
  registerParseAttrFunc("PartitionDimension", AttrType_Param, false,
                        [this](const SAttrInfo &a) { partitionDimension = a.getIntValue(); });
  registerParseAttrFunc("PartitionWidth", AttrType_Param, false,
                        [this](const SAttrInfo &a) { partitionWidth = a.getIntValue(); });
  expectSignalParams(*this);
}

void CBlockOutport::construct() {
  CBlockPort::construct();
  // The mirror image of Inport: the inner signal ends at this single input.
  inPorts.resize(1);
  expect(*this, "SourceOfInitialOutputValue", true, "Dialog");
  registerParseAttrFunc("ConcatenationDimension", AttrType_Param, false,
                        [this](const SAttrInfo &a) { concatenationDimension = a.getIntValue(); });
  registerParseAttrFunc("OutputWhenDisabled", AttrType_Param, true, [this](const SAttrInfo &a) {
    // The texts become the codes kept in outputWhenDisabled; any other text is reported and ends
    // in ErrorExit, so no unknown mode is stored.
    if (a.value == "held")
      outputWhenDisabled = 0;
    else if (a.value == "reset")
      outputWhenDisabled = 1;
    else {
      std::cerr << "Invalid OutputWhenDisabled value\n";
      MdlError::ErrorExit();
    }
  });
  registerParseAttrFunc("InitialOutput", AttrType_Param, true,
                        [this](const SAttrInfo &a) { initialOutput = a.value; });
  registerParseAttrFunc("Port", AttrType_Param, true,
                        [this](const SAttrInfo &a) { portNumber = a.getIntValue(); });
  expectSignalParams(*this);
}

CBlockSubSystem::~CBlockSubSystem() = default;

void CBlockSubSystem::construct() {
  CBlock::construct();
  // The outer ports are not registered or read on their own; they arise from the nested system
  // while this element is handled.
  registerParseElementFunc("System", true, [this](const SXMLNode::ptr &x) { parseSystem(x); });
  expect(*this, "ShowPortLabels", true, "FromPortIcon");
  expect(*this, "Permissions", true, "ReadWrite");
  registerParseAttrFunc("PermitHierarchicalResolution", AttrType_Param, true,
                        [this](const SAttrInfo &a) {
                          // A larger code permits more: None is 0, ExplicitOnly 1 and All 2.
                          if (a.value == "All")
                            permitHierarchicalResolution = 2;
                          else if (a.value == "ExplicitOnly")
                            permitHierarchicalResolution = 1;
                          else if (a.value == "None")
                            permitHierarchicalResolution = 0;
                          else {
                            std::cerr << "Invalid PermitHierarchicalResolution value\n";
                            MdlError::ErrorExit();
                          }
                        });
  registerParseAttrFunc("TreatAsAtomicUnit", AttrType_Param, true, [this](const SAttrInfo &a) {
    atomic = a.getBoolValue();
    // Raises a plain subsystem only, which makes the result independent of the reading order. If
    // the System element came first and set Kind_Enabled, that kind stays; if this attribute came
    // first, parseSystem overwrites Kind_Atomic. The atomic flag remains true either way.
    if (atomic && subsystemKind == Kind_Plain)
      subsystemKind = Kind_Atomic;
  });
  registerParseAttrFunc("SystemSampleTime", AttrType_Param, false,
                        [this](const SAttrInfo &a) { parseSampleTime(a); });
  for (const char *n : {"MinAlgLoopOccurrences", "PropExecContextOutsideSubsystem",
                        "CheckFcnCallInpInsideContextMsg"})
    expect(*this, n, true, "off");
  expect(*this, "RTWSystemCode", true, "Auto");
  registerParseAttrFunc("RTWFcnNameOpts", AttrType_Param, true,
                        [this](const SAttrInfo &a) { rtwFcnNameOpts = a.value; });
  registerParseAttrFunc("RTWFileNameOpts", AttrType_Param, true,
                        [this](const SAttrInfo &a) { rtwFileNameOpts = a.value; });
  expect(*this, "FunctionInterfaceSpec", true, "void_void");
  expect(*this, "FunctionWithSeparateData", true, "off");
  for (const char *n : {"RTWMemSecFuncInitTerm", "RTWMemSecFuncExecute", "RTWMemSecDataConstants",
                        "RTWMemSecDataInternal", "RTWMemSecDataParameters"})
    expect(*this, n, true, "Inherit from model");
  expect(*this, "SimViewingDevice", true, "off");
  expect(*this, "DataTypeOverride", true, "UseLocalSettings");
  expect(*this, "DataTypeOverrideAppliesTo", true, "AllNumericTypes");
  expect(*this, "MinMaxOverflowLogging", true, "UseLocalSettings");
  for (const char *n : {"Opaque", "MaskHideContents", "GeneratePreprocessorConditionals",
                        "ContentPreviewEnabled", "IsWebBlock"})
    expect(*this, n, true, "off");
  registerParseAttrFunc("SFBlockType", AttrType_Param, true,
                        [this](const SAttrInfo &a) { sfBlockType = a.value; });
  expect(*this, "TreatAsGroupedWhenPropagatingVariantConditions", false, "on");
  expect(*this, "LibraryVersion", false, "1.32");
  expect(*this, "ErrorFcn", false, "Stateflow.Translate.translate");
  expect(*this, "RequestExecContextInheritance", true, "off");
  expect(*this, "Variant", true, "off");
}

void CBlockSubSystem::parseSystem(const SXMLNode::ptr &xml) {
  system = make_node<CSystem>(this);
  // Must be complete before the steps below, which need the blocks and their port numbers.
  system->Parse(xml);

  // The boundary ports, at the index the port block's number gives; the
  // numbers of one system must be exactly 1..n.
  auto place = [this](auto blocks, std::vector<std::shared_ptr<CPort>> &ports, auto &links) {
    // Both lists get one slot per block, empty at first, so a filled slot later means that its
    // number is taken.
    ports.assign(blocks.size(), nullptr);
    links.assign(blocks.size(), {});
    for (const auto &b : blocks) {
      // With n blocks, distinct numbers within 1..n fill every slot. Three blocks numbered 1, 3
      // and 3 fail at the second 3, as ports[2] is already set; two blocks numbered 1 and 4 fail
      // because 4 exceeds 2.
      if (b->portNumber < 1 || size_t(b->portNumber) > blocks.size() || ports[b->portNumber - 1]) {
        std::cerr << "Invalid value '" << b->portNumber << "' for attribute Port ("
                  << (b->xmlNode ? b->xmlNode->formatPath() : std::string()) << ")\n";
        MdlError::ErrorExit();
      }
      // The block's name becomes the label of the outer port, which lets getInPort find a
      // subsystem input by the name used inside.
      ports[b->portNumber - 1] = std::make_shared<CPort>(this, b->name);
      links[b->portNumber - 1] = b;
    }
  };
  place(blocksOf<CBlockInport>(*system), inPorts, system->inportBlocks);
  place(blocksOf<CBlockOutport>(*system), outPorts, system->outportBlocks);

  auto special = [this](auto blocks, std::shared_ptr<CPort> *port, auto &link, int32_t kind) {
    // Without such a block the port, the link and the kind all stay as they were.
    if (blocks.empty())
      return false;
    // Iterator blocks pass null here: they shape the subsystem but have no port on its outside.
    if (port)
      *port = std::make_shared<CPort>(this, blocks.front()->name);
    link = blocks.front();
    subsystemKind = kind;
    return true;
  };
  // The order of these calls is a priority, since each one that finds a block overwrites
  // subsystemKind. A subsystem with both an enable and a trigger block gets both ports but ends as
  // Kind_Triggered.
  special(blocksOf<CBlockEnablePort>(*system), &enablePort, system->enablePortBlock, Kind_Enabled);
  special(blocksOf<CBlockTriggerPort>(*system), &triggerPort, system->triggerPortBlock,
          Kind_Triggered);
  special(blocksOf<CBlockResetPort>(*system), &resetPort, system->resetPortBlock, Kind_Triggered);
  special(blocksOf<CBlockActionPort>(*system), &ifActionPort, system->actionPortBlock,
          Kind_IfAction);
  special(blocksOf<CBlockForIterator>(*system), nullptr, system->forIteratorBlock, Kind_Iterator);
  special(blocksOf<CBlockWhileIterator>(*system), nullptr, system->whileIteratorBlock,
          Kind_Iterator);
}

void CBlockSubSystem::accept(CVisitor *visitor) {
  // The system is null until parseSystem has run.
  if (system)
    visitor->visit(system.get(), "System");
}

} // namespace MdlTree
