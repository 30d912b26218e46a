/*
 * Registers, for the signal-routing blocks and the sinks, the handlers that turn model parameters
 * into port counts, names and mode codes. Each construct runs its base's construct first and then
 * sets the ports that do not depend on a parameter, if the block has such. The handlers run later,
 * when the parameters are read, and resize or extend the port lists. An enumerated text that a
 * handler does not know ends the run through invalid, so the mode members hold listed codes only.
 */
#include "ModelGen/Blocks/MdlTreeRouting.h"

#include "ModelGen/Reader/BlockParams.h"
#include "ModelGen/Blocks/ParamListStrings.h"
#include "ModelGen/Reader/Misc.h"

#include <iostream>

namespace MdlTree {

namespace {
// Being noreturn, it can close a chain of comparisons without a fallback value.
[[noreturn]] void invalid(const char *what) {
  std::cerr << "Invalid " << what << " value\n";
  MdlError::ErrorExit();
}
} // namespace

void CBlockMux::construct() {
  CBlock::construct();
  outPorts.resize(1);
  registerParseAttrFunc("Inputs", AttrType_Param, true,
                        [this](const SAttrInfo &a) { inPorts.resize(portCount(a)); });
  registerParseAttrIgnore("DisplayOption", AttrType_Param, true);
  expectParam(*this, "BusObject", "BusObject");
  expectParam(*this, "NonVirtualBus", "off");
  expectParam(*this, "UseBusObject", "off");
}

void CBlockDemux::construct() {
  CBlock::construct();
  // The mirror of the mux: one fixed input, and outputs counted by a parameter.
  inPorts.resize(1);
  registerParseAttrFunc("Outputs", AttrType_Param, true,
                        [this](const SAttrInfo &a) { outPorts.resize(portCount(a)); });
  expectParam(*this, "BusSelectionMode", "off");
  registerParseAttrIgnore("DisplayOption", AttrType_Param, true);
}

// Walks the pieces between blanks and commas and joins those of one bracket group with single
// blanks. "[1 3],2" comes apart as "[1", "3]" and "2" and gives the two indices "1 3" and "2".
std::vector<std::string> CBlockSelector::parseIndices(const std::string &text) {
  std::vector<std::string> out;
  std::string acc;
  bool inside = false;
  // Taken by value, since the brackets are cut out of the piece.
  for (std::string piece : splitAtAny(text, " ,")) {
    if (piece.find('[') != std::string::npos) {
      // Cuts the leading brackets, so "[[1" becomes "1". A piece of brackets alone becomes empty,
      // as erasing up to npos clears it.
      piece.erase(0, piece.find_first_not_of('['));
      acc.clear();
      inside = true;
    }
    // Tested after the opening bracket, so that a group within one piece, such as "[5]", opens and
    // closes in the same pass and is stored at once as "5".
    if (piece.find(']') != std::string::npos) {
      const size_t e = piece.find_last_not_of(']');
      piece.erase(e == std::string::npos ? 0 : e + 1);
      inside = false;
    }
    acc = acc.empty() ? piece : acc + " " + piece;
    // Within a group acc goes on collecting; outside one, a piece is an index by itself.
    if (!inside) {
      out.push_back(acc);
      acc.clear();
    }
  }
  return out;
}

void CBlockSelector::construct() {
  CBlock::construct();
  outPorts.resize(1);
  inPorts.resize(1);
  registerParseAttrFunc("Indices", AttrType_Param, false,
                        [this](const SAttrInfo &a) { indices = parseIndices(a.value); });
  registerParseAttrFunc("NumberOfDimensions", AttrType_Param, false,
                        [this](const SAttrInfo &a) { numberOfDimensions = a.getIntValue(); });
  registerParseAttrFunc("InputPortWidth", AttrType_Param, false,
                        [this](const SAttrInfo &a) { inputPortWidth = a.getIntValue(); });
  registerParseAttrFunc("IndexMode", AttrType_Param, false, [this](const SAttrInfo &a) {
    if (a.value == "One-based")
      indexBase = 1;
    else if (a.value == "Zero-based")
      indexBase = 0;
    else
      invalid("IndexMode");
  });
  registerParseAttrFunc("IndexOptions", AttrType_Param, true, [this](const SAttrInfo &a) {
    // The order has to follow EIndexOptions, because the position found is cast to it: "Starting
    // index (port)" stands at 4, the value of StartingIndexPort.
    static const char *const names[] = {"Select all",
                                        "Index vector (dialog)",
                                        "Index vector (port)",
                                        "Starting index (dialog)",
                                        "Starting index (port)",
                                        "Starting and ending indices (port)"};
    for (const std::string &piece : splitAtAny(a.value, ",")) {
      int found = -1;
      for (int i = 0; i < 6; ++i)
        if (piece == names[i])
          found = i;
      if (found < 0)
        invalid("IndexOptions");
      indexOptions.push_back(EIndexOptions(found));
      // Options read from a port each need an input behind the signal input: "Select all" followed
      // by "Index vector (port)" makes two inputs in all.
      if (found == IndexVectorPort || found == StartingIndexPort ||
          found == StartingEndingIndicesPort)
        inPorts.emplace_back();
    }
  });
  registerParseAttrFunc("OutputSizes", AttrType_Param, false, [this](const SAttrInfo &a) {
    for (const std::string &piece : splitAtAny(a.value, ",")) {
      int v = 0;
      if (!parse_intvalue(piece, v))
        a.raiseInvalid();
      outputSizes.push_back(v);
    }
  });
}

void CBlockMultiPortSwitch::construct() {
  CBlock::construct();
  outPorts.resize(1);
  // This input stands beside the data inputs and is not counted in dataPortCount.
  inPorts.resize(1);
  registerParseAttrFunc("AllowDiffInputSizes", AttrType_Param, true,
                        [this](const SAttrInfo &a) { allowDiffInputSizes = a.getBoolValue(); });
  registerParseAttrFunc("DataPortOrder", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (a.value == "One-based contiguous")
      dataPortOrder = 1;
    else if (a.value == "Zero-based contiguous")
      dataPortOrder = 0;
    else if (a.value == "Specify indices")
      dataPortOrder = 2;
    else
      invalid("DataPortOrder");
  });
  registerParseAttrFunc("Inputs", AttrType_Param, false, [this](const SAttrInfo &a) {
    const size_t n = portCount(a);
    dataPortCount = int32_t(n);
    // Adds to the list and does not set its size, since other inputs may be there already. With 3
    // data inputs and an additional default port the list has 1 + 1 + 3 = 5 entries, whichever of
    // the two handlers runs first.
    inPorts.resize(inPorts.size() + n);
  });
  // The data inputs come from "Inputs" in every mode; the indices only name them.
  registerParseAttrFunc("DataPortIndices", AttrType_Param, false, [this](const SAttrInfo &a) {
    dataPortIndices = parseBracktedInput(a.value);
  });
  registerParseAttrFunc("DataPortForDefault", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (a.value == "Last data port") {
      // The default shares an existing data input, so no port is added.
      defaultPort = 0;
    } else if (a.value == "Additional data port") {
      defaultPort = 1;
      inPorts.emplace_back();
    } else {
      invalid("DataPortForDefault");
    }
  });
  registerParseAttrIgnore("DiagnosticForDefault", AttrType_Param, true);
  expectParam(*this, "InputSameDT", "off");
  registerParseAttrFunc("RndMeth", AttrType_Param, false,
                        [this](const SAttrInfo &a) { rndMeth = a.value; });
  expectParam(*this, "SaturateOnIntegerOverflow", "off");
  expectParam(*this, "zeroidx", "off");
}

void CBlockBusCreator::construct() {
  CBlock::construct();
  outPorts.resize(1);
  registerParseAttrFunc("Inputs", AttrType_Param, true, [this](const SAttrInfo &a) {
    // A plain number gives just the count, with that many empty names; another value is read as
    // the list of names. Either way inPorts ends up as long as signalNames.
    if (a.isIntValue())
      signalNames.resize(portCount(a));
    else
      signalNames = a.getStringVectorValue();
    inPorts.resize(signalNames.size());
  });
  expectParam(*this, "DisplayOption", "bar");
  expectParam(*this, "InheritFromInputs", "on");
  expectParam(*this, "NonVirtualBus", "off");
}

void CBlockBusSelector::construct() {
  CBlock::construct();
  inPorts.resize(1);
  registerParseAttrFunc("OutputSignals", AttrType_Param, true, [this](const SAttrInfo &a) {
    signalNames = a.getStringVectorValue();
    // One output for each selected name, so the two lists have the same length.
    outPorts.resize(signalNames.size());
  });
  expectParam(*this, "OutputAsBus", "off");
}

void CBlockBusAssignment::construct() {
  CBlock::construct();
  outPorts.resize(1);
  registerParseAttrFunc("AssignedSignals", AttrType_Param, true, [this](const SAttrInfo &a) {
    signalNames = a.getStringVectorValue();
    // The extra input is the bus that the signals are assigned into: two names make three inputs.
    inPorts.resize(signalNames.size() + 1);
  });
}

// Shared by Goto and From, which differ only in the port they add after this call.
void CBlockGotoFrom::construct() {
  CBlock::construct();
  registerParseAttrFunc("GotoTag", AttrType_Param, true,
                        [this](const SAttrInfo &a) { gotoTag = a.value; });
  registerParseAttrIgnore("IconDisplay", AttrType_Param, true);
  registerParseAttrFunc("TagVisibility", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (a.value == "local")
      tagVisibility = 0;
    else if (a.value == "scoped")
      tagVisibility = 1;
    else if (a.value == "global")
      tagVisibility = 2;
    else
      invalid("TagVisibility");
  });
}

void CBlockGoto::construct() {
  CBlockGotoFrom::construct();
  // A Goto ends a signal line: it has an input and no output, and the tag makes the link to the
  // From blocks.
  inPorts.resize(1);
}

void CBlockFrom::construct() {
  CBlockGotoFrom::construct();
  outPorts.resize(1);
}

// Adds no ports; the tag is all that is read here.
void CBlockGotoTagVisibility::construct() {
  CBlock::construct();
  registerParseAttrFunc("GotoTag", AttrType_Param, true,
                        [this](const SAttrInfo &a) { gotoTag = a.value; });
}

void CBlockTerminator::construct() {
  CBlock::construct();
  inPorts.resize(1);
}

void CBlockScope::construct() {
  CBlock::construct();
  // The input list is not sized until this parameter is read.
  registerParseAttrFunc("NumInputPorts", AttrType_Param, true,
                        [this](const SAttrInfo &a) { inPorts.resize(portCount(a)); });
  // The scope window's own display settings; none of them reaches the code.
  // "\x53" is the "S" of the format's parameter name.
  for (const char *n : {"Scope\x53pecificationString", "DefaultConfigurationName", "Floating"})
    registerParseAttrIgnore(n, AttrType_Param, true);
}

} // namespace MdlTree
