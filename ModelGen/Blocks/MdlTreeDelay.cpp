/*
 * Sets up the delay and integrator blocks in two stages: construct sizes the fixed ports and
 * registers handlers, and the handlers later fill the members and add the ports that the
 * parameters call for. Afterwards splitBlock divides a delay, or a discrete integrator that lies
 * on a loop, into parts that take over some of the original ports. A port that moves must have its
 * block pointer set to the new owner. The parts are recorded by name in splitParts, through which
 * calcOdeActivation of the delays reaches them.
 */
#include "ModelGen/Blocks/MdlTreeDelay.h"

#include "ModelGen/Reader/BlockParams.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSplitBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

#include <iostream>

namespace MdlTree {

namespace {
// ErrorExit does not come back, so a caller needs no return after this; sourceCode relies on that.
[[noreturn]] void invalid(const char *what) {
  std::cerr << "Invalid " << what << " value\n";
  MdlError::ErrorExit();
}

// "Dialog" 0, "Input port" 1 (which adds an input); other texts stop the run.
int32_t sourceCode(const CNode::SAttrInfo &a, const char *what) {
  if (a.value == "Dialog")
    return 0;
  if (a.value == "Input port")
    return 1;
  invalid(what);
}

// A buffer length: a length below 1 would leave the buffer without a column.
int32_t lengthValue(const CNode::SAttrInfo &a) {
  const int v = a.getIntValue();
  if (v < 1)
    a.raiseInvalid();
  return v;
}

// The position of a text in a list, or the list's size when it is not there.
int32_t indexOf(const std::string &text, std::initializer_list<const char *> list) {
  // The match is exact, case included. In the ExternalReset list of the delay "Falling" gives 2,
  // and an unlisted text gives 6, which the handler there catches with its test for a code above
  // 5.
  int32_t i = 0;
  for (const char *item : list) {
    if (text == item)
      return i;
    ++i;
  }
  return i;
}
} // namespace

void CBlockDelayBase::calcOdeActivation() {
  CBlock::calcOdeActivation();
  // splitParts holds weak references, so a part that has already been freed is passed over. The
  // block's own activation stays as the base call left it.
  for (const auto &entry : splitParts)
    if (auto part = entry.second.lock())
      part->odeActivation = ACT_MAJOR_STEP;
}

// No handler here writes delayLength, so it keeps the 1 it starts with.
void CBlockUnitDelay::construct() {
  CBlockDelayBase::construct();
  inPorts.resize(1);
  outPorts.resize(1);
  expectParam(*this, "CodeGenStateStorageClass", "Auto");
  expectParam(*this, "HasFrameUpgradeWarning", "on");
  registerParseAttrFunc("InitialCondition", AttrType_Param, true,
                        [this](const SAttrInfo &a) { initialCondition = a.getStringValue(); });
  expectParam(*this, "InputProcessing", "Elements as channels (sample based)");
  expectParam(*this, "StateMustResolveToSignalObject", "off");
}

// The handlers run in byte order of the names, so the inputs that the
// parameters add follow the data input as: delay length, reset, initial
// condition, enable.
void CBlockDelay::construct() {
  CBlockDelayBase::construct();
  // The data input is entry 0, and the handlers below append behind it. With a length from a port
  // and an external reset the list becomes data, length, reset.
  inPorts.resize(1);
  outPorts.resize(1);
  expectParam(*this, "CodeGenStateStorageClass", "Auto");
  registerParseAttrFunc("DelayLength", AttrType_Param, true, [this](const SAttrInfo &a) {
    delayLength = lengthValue(a);
    // Without a limit of its own the clamp leaves the dialog length as it is.
    delayLengthUpperLimit = delayLength;
  });
  registerParseAttrFunc("DelayLengthSource", AttrType_Param, true, [this](const SAttrInfo &a) {
    delayLengthSource = sourceCode(a, "DelayLengthSource");
    // The appended entry is a null pointer at first, so code that walks inPorts has to test a port
    // before using it, as splitBlock does.
    if (delayLengthSource == 1)
      inPorts.emplace_back();
  });
  // This name sorts after "DelayLength", so a limit given by the model overwrites the copy made
  // there; in the opposite order it would be lost.
  registerParseAttrFunc("DelayLengthUpperLimit", AttrType_Param, true,
                        [this](const SAttrInfo &a) { delayLengthUpperLimit = lengthValue(a); });
  expectParam(*this, "DiagnosticForOutOfRangeDelayLength", "None");
  registerParseAttrFunc("ExternalReset", AttrType_Param, true, [this](const SAttrInfo &a) {
    const int32_t code =
        indexOf(a.value, {"None", "Either", "Falling", "Rising", "Level hold", "Level"});
    // Valid codes are 0 to 5, and 0, "None", is the one that adds no input.
    if (code > 5)
      invalid("ExternalReset");
    externalReset = code;
    if (code != 0)
      inPorts.emplace_back();
  });
  registerParseAttrFunc("InitialCondition", AttrType_Param, true,
                        [this](const SAttrInfo &a) { initialCondition = a.getStringValue(); });
  registerParseAttrFunc("InitialConditionSource", AttrType_Param, true, [this](const SAttrInfo &a) {
    initialConditionSource = sourceCode(a, "InitialConditionSource");
    if (initialConditionSource == 1)
      inPorts.emplace_back();
  });
  registerParseAttrFunc("InputPortMap", AttrType_Param, true,
                        [this](const SAttrInfo &a) { inputPortMap = a.getStringValue(); });
  registerParseAttrFunc("InputProcessing", AttrType_Param, true, [this](const SAttrInfo &a) {
    const int32_t code = indexOf(
        a.value, {"Elements as channels (sample based)", "Columns as channels (frame based)"});
    if (code > 1)
      invalid("InputProcessing");
    inputProcessing = code;
  });
  expectParam(*this, "PreventDirectFeedthrough", "off");
  expectParam(*this, "RemoveProtectionDelayLength", "off");
  registerParseAttrFunc("ShowEnablePort", AttrType_Param, true, [this](const SAttrInfo &a) {
    showEnablePort = a.getBoolValue();
    if (showEnablePort)
      inPorts.emplace_back();
  });
  expectParam(*this, "StateMustResolveToSignalObject", "off");
  expectParam(*this, "UseCircularBuffer", "off");
}

std::vector<std::shared_ptr<CBlock>> CBlockDelay::splitBlock() {
  auto parts = CBlock::splitBlock();
  auto self = shared_from_this<CBlock>();
  const std::shared_ptr<CBlock> &part = parts.front();
  // Erasing entry 1 moves the next one down to that place, so the index stays fixed. With data,
  // length, reset and pseudo input, the first pass takes length and the second reset; data and
  // pseudo remain, and the inputs taken back keep their order.
  while (part->inPorts.size() >= 3) {
    auto port = part->inPorts[1];
    part->inPorts.erase(part->inPorts.begin() + 1);
    // The port belongs to the delay again, so its back pointer has to follow. A null entry is
    // moved as well, which keeps the positions of the inputs after it.
    if (port)
      port->block = self;
    inPorts.push_back(port);
  }
  return parts;
}

void CBlockIntegrator::construct() {
  CBlock::construct();
  outPorts.resize(1);
  inPorts.resize(1);
  // The continuous integrator is handled in its plain form: no reset, no limits, no wrapping and
  // no extra ports. Each pair is a name and its one expected value, registered as mandatory, so
  // the single input and output set above stay right.
  const char *const expected[][2] = {{"AbsoluteTolerance", "auto"},
                                     {"ContinuousStateAttributes", "''"},
                                     {"ExternalReset", "none"},
                                     {"IgnoreLimit", "off"},
                                     {"InitialConditionSource", "internal"},
                                     {"LimitOutput", "off"},
                                     {"LowerSaturationLimit", "-inf"},
                                     {"ShowSaturationPort", "off"},
                                     {"ShowStatePort", "off"},
                                     {"UpperSaturationLimit", "inf"},
                                     {"WrapState", "off"},
                                     {"WrappedStateLowerValue", "-pi"},
                                     {"WrappedStateUpperValue", "pi"},
                                     {"ZeroCross", "on"}};
  for (const auto &e : expected)
    registerParseAttrExpectValue(e[0], AttrType_Param, true, e[1]);
  registerParseAttrFunc("InitialCondition", AttrType_Param, true,
                        [this](const SAttrInfo &a) { initialCondition = a.value; });
}

void CBlockDiscreteIntegrator::construct() {
  CBlockOpTable::construct();
  // The inputs carry labels because splitBlock sorts them by label and not by position.
  inPorts.push_back(std::make_shared<CPort>(this, "in"));
  outPorts.resize(1);
  registerParseAttrFunc("ExternalReset", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (a.value == "none")
      return;
    inPorts.push_back(std::make_shared<CPort>(this, "reset"));
    hasExternalReset = true;
    // The reset kind doubles as the key into createOpTable. A kind that the table lacks gives a
    // message and leaves opFormat unfilled, while the reset input has been added all the same.
    setOpFormat(a.value);
  });
  expectParam(*this, "ICPrevOutput", "DiscIntNeverNeededParam");
  expectParam(*this, "ICPrevScaledInput", "DiscIntNeverNeededParam");
  expectParam(*this, "IgnoreLimit", "off");
  registerParseAttrFunc("InitialCondition", AttrType_Param, true,
                        [this](const SAttrInfo &a) { initialCondition = a.getStringValue(); });
  registerParseAttrFunc(
      "InitialConditionSetting", AttrType_Param, true, [this](const SAttrInfo &a) {
        // Unlike the enumerated texts of the delay, an unlisted one does not stop the run here.
        initialConditionSetting =
            indexOf(a.value, {"State (most efficient)", "Output", "Compatibility"});
      });
  registerParseAttrFunc("InitialConditionSource", AttrType_Param, true, [this](const SAttrInfo &a) {
    // "ExternalReset" sorts before this name, so with both in use the inputs stand as in, reset,
    // init until splitBlock puts the reset last.
    if (a.value == "external")
      inPorts.push_back(std::make_shared<CPort>(this, "init"));
    else
      internalInitialCondition = true;
  });
  registerParseAttrFunc("IntegratorMethod", AttrType_Param, true, [this](const SAttrInfo &a) {
    integratorMethod =
        indexOf(a.value, {"Integration: Forward Euler", "Integration: Backward Euler",
                          "Integration: Trapezoidal", "Accumulation: Forward Euler",
                          "Accumulation: Backward Euler", "Accumulation: Trapezoidal"});
    // Three methods make up a kind: code 4, "Accumulation: Backward Euler", gives 4 / 3 = 1, and
    // the unknown code 6 gives 2.
    integratorMethodKind = integratorMethod / 3;
  });
  registerParseAttrFunc("LimitOutput", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (a.getBoolValue())
      limitOutput = true;
  });
  registerParseAttrFunc("LowerSaturationLimit", AttrType_Param, true,
                        [this](const SAttrInfo &a) { lowerSaturationLimit = a.getStringValue(); });
  expectParam(*this, "RTWStateStorageClass", "Auto");
  expectParam(*this, "RndMeth", "Floor");
  expectParam(*this, "SaturateOnIntegerOverflow", "off");
  registerParseAttrFunc("ShowSaturationPort", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (!a.getBoolValue())
      return;
    outPorts.emplace_back();
    showSaturationPort = true;
  });
  // The state port is kept apart from outPorts, where the saturation output goes, so that
  // splitBlock can hand it to a part of its own.
  registerParseAttrFunc("ShowStatePort", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (a.getBoolValue())
      statePort = std::make_shared<CPort>(this, "state");
  });
  expectParam(*this, "StateMustResolveToSignalObject", "off");
  registerParseAttrFunc("UpperSaturationLimit", AttrType_Param, true,
                        [this](const SAttrInfo &a) { upperSaturationLimit = a.getStringValue(); });
  registerParseAttrFunc("gainval", AttrType_Param, true,
                        [this](const SAttrInfo &a) { gainval = a.getStringValue(); });
}

// Only a loop through the integrator needs its update ordered apart.
bool CBlockDiscreteIntegrator::requireSplit() const {
  // hasLoop is not callable on a const object, hence the cast.
  return const_cast<CBlockDiscreteIntegrator *>(this)->hasLoop();
}

std::vector<std::shared_ptr<CBlock>> CBlockDiscreteIntegrator::splitBlock() {
  auto system = findParent<CSystem>();
  if (!system)
    std::cerr << "ERROR: cannot find Parent\n";
  auto self = shared_from_this<CBlock>();
  auto update = make_node<CSplitBlock>(system.get(), self, std::string("Update"));

  // With the inputs in, reset, init, the first goes to the update part, init is kept, and reset is
  // added behind it, so the block ends with init, reset.
  std::vector<std::shared_ptr<CPort>> kept;
  std::shared_ptr<CPort> reset;
  for (const auto &p : inPorts) {
    if (p && p->label.find("reset") != std::string::npos) {
      reset = p;
    } else if (p && p->label == "in") {
      update->inPorts.push_back(p);
      p->block = update;
    } else {
      // Null entries land here too and keep their place among the others.
      kept.push_back(p);
    }
  }
  if (reset)
    kept.push_back(reset);
  // Assigned only after the loop, which still walks the old list.
  inPorts = kept;
  CreatePseudoConnection(update);
  splitParts["Update"] = update;

  // The returned list carries strong references; the weak ones in splitParts would not keep a part
  // alive.
  std::vector<std::shared_ptr<CBlock>> parts{update};
  if (statePort) {
    auto state = make_node<CSplitBlock>(system.get(), self, std::string("State"));
    // The port is handed over whole: it points to its new owner and this block lets go of it, so
    // statePort is empty here from now on.
    statePort->block = state;
    state->statePort = statePort;
    statePort.reset();
    splitParts["State"] = state;
    parts.push_back(state);
  }
  return parts;
}

// The keys are the texts of "ExternalReset". In the patterns %1% is the present reset signal and
// %2% its earlier value: with -1 before and 2 now, "rising" holds. "level" also holds on the step
// where the signal returns to zero, which "sampled level" does not, so that one needs a single
// operand.
CBlockOpTable::TOpTable CBlockDiscreteIntegrator::createOpTable() const {
  return {{"rising", {"%2% <= 0 && %1% > 0", "", 2}},
          {"falling", {"%2% > 0 && %1% <= 0", "", 2}},
          {"either", {"((%2% <= 0 && %1% > 0) || ...\n(%2% > 0 && %1% <= 0))", "", 2}},
          {"level", {"(sign(%1%) ~= 0) || ((sign(%2%) ~= 0) && (sign(%1%) == 0))", "", 2}},
          {"sampled level", {"(sign(%1%) ~= 0)", "", 1}}};
}

} // namespace MdlTree
