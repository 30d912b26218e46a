/*
 * Registers the parameters of the port blocks that control a subsystem and of the if, switch and
 * loop blocks. Each construct runs that of its base class and then adds handlers, which store the
 * values during Parse and set how many ports the block has. The port entries added here are empty
 * pointers, since only their number is known at this point. Most parameters go through the small
 * helpers at the top, which turn texts into flags or list positions.
 */
#include "ModelGen/Reader/MdlTreeControl.h"

#include "ModelGen/Reader/BlockParams.h"
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/Misc.h"

#include <initializer_list>
#include <iostream>

namespace MdlTree {

namespace {

// The position of the value in the accepted texts; any other text ends the
// run with the parameter's own message.
int32_t choose(const CNode::SAttrInfo &a, std::initializer_list<const char *> accepted,
               const char *message) {
  // The comparison is exact, upper and lower case included. With the accepted texts "on" and
  // "off", the value "off" gives 1. ErrorExit does not return, so no result is needed after the
  // loop.
  int32_t i = 0;
  for (const char *t : accepted) {
    if (a.value == t)
      return i;
    ++i;
  }
  std::cerr << message << "\n";
  MdlError::ErrorExit();
}

// The handler keeps a reference to the member and runs later, so the member must live as long as
// the handler; the callers pass fields of the node itself.
void onOff(CNode &n, const char *name, bool &member) {
  n.registerParseAttrFunc(name, CNode::AttrType_Param, true,
                          [&member](const CNode::SAttrInfo &a) { member = a.getBoolValue(); });
}

void integer(CNode &n, const char *name, int32_t &member) {
  n.registerParseAttrFunc(name, CNode::AttrType_Param, true,
                          [&member](const CNode::SAttrInfo &a) { member = a.getIntValue(); });
}

// A flag of two accepted texts: the first gives true.
void twoTexts(CNode &n, const char *name, bool &member, const char *yes, const char *no,
              const char *message) {
  // The texts are captured as plain pointers, so they must outlive the handler, as string literals
  // do.
  n.registerParseAttrFunc(name, CNode::AttrType_Param, true,
                          [&member, yes, no, message](const CNode::SAttrInfo &a) {
                            member = choose(a, {yes, no}, message) == 0;
                          });
}

// An enumeration: the position of the text in the accepted list.
void enumeration(CNode &n, const char *name, int32_t &member,
                 std::initializer_list<const char *> accepted, const char *message) {
  // The texts are copied because the array behind an initializer_list ends with the caller's
  // statement, while the handler runs later, during Parse. Capturing the list itself would leave
  // it pointing to dead storage.
  const std::vector<const char *> texts(accepted);
  n.registerParseAttrFunc(name, CNode::AttrType_Param, true,
                          [&member, texts, message](const CNode::SAttrInfo &a) {
                            for (size_t i = 0; i < texts.size(); ++i)
                              if (a.value == texts[i]) {
                                // The stored number is the position in the list, so reordering the
                                // texts at a call changes the meaning of the member.
                                member = int32_t(i);
                                return;
                              }
                            std::cerr << message << "\n";
                            MdlError::ErrorExit();
                          });
}

} // namespace

void CBlockEnablePort::construct() {
  CBlockPort::construct();
  onOff(*this, "DisallowConstTsAndPrmTs", disallowConstTsAndPrmTs);
  onOff(*this, "Interpolate", interpolate);
  integer(*this, "PortDimensions", portDimensions);
  twoTexts(*this, "StatesWhenEnabling", statesHeld, "held", "reset",
           "Invalid StatesWhenEnabling value");
  twoTexts(*this, "PropagateVarSize", varSizeDuringExecution, "During execution",
           "Only when enabling", "Invalid PropagateVarSize value");
  registerParseAttrFunc("ShowOutputPort", AttrType_Param, true, [this](const SAttrInfo &a) {
    // "on" is at position 0, hence the comparison that gives true. Setting the size to 1 instead
    // of appending keeps a single output even if the handler runs again; "off" leaves outPorts as
    // it is.
    showOutputPort = choose(a, {"on", "off"}, "Invalid ShowOutputPort value") == 0;
    if (showOutputPort)
      outPorts.resize(1);
  });
  onOff(*this, "ZeroCross", zeroCross);
}

void CBlockTriggerPort::construct() {
  CBlockPort::construct();
  onOff(*this, "DisallowConstTsAndPrmTs", disallowConstTsAndPrmTs);
  onOff(*this, "GeneratePreprocessorConditionals", generatePreprocessorConditionals);
  onOff(*this, "Interpolate", interpolate);
  onOff(*this, "Variant", variant);
  onOff(*this, "IsSimulinkFunction", isSimulinkFunction);
  // Stored as 0 for "auto", 1 for "double" and 2 for "int8".
  enumeration(*this, "OutputDataType", outputDataType, {"auto", "double", "int8"},
              "Invalid OutputDataType  value");
  enumeration(*this, "SampleTimeType", sampleTimeType, {"triggered", "periodic"},
              "Invalid SampleTimeType  value");
  integer(*this, "PortDimensions", portDimensions);
  twoTexts(*this, "PropagateVarSize", varSizeDuringExecution, "During execution",
           "Only when enabling", "Invalid PropagateVarSize value");
  // Three texts are possible here, so the position is stored, and "held" is 0. CBlockEnablePort
  // keeps a flag for the same parameter, where "held" is true.
  enumeration(*this, "StatesWhenEnabling", statesWhenEnabling, {"held", "reset", "inherit"},
              "Invalid StatesWhenEnabling value");
  registerParseAttrFunc("ShowOutputPort", AttrType_Param, true, [this](const SAttrInfo &a) {
    showOutputPort = a.getBoolValue();
    if (showOutputPort)
      outPorts.resize(1);
  });
  registerParseAttrFunc(
      "TriggerSignalSampleTime", AttrType_Param, true,
      [this](const SAttrInfo &a) { triggerSignalSampleTime = a.getDoubleValue(); });
  // The positions run from 0 for "rising" to 3 for "function-call". The first three match those of
  // ResetTriggerType in CBlockResetPort.
  enumeration(*this, "TriggerType", triggerType, {"rising", "falling", "either", "function-call"},
              "Invalid TriggerType  value");
  onOff(*this, "ZeroCross", zeroCross);
  expectParam(*this, "VariantControl", "Variant");
}

void CBlockResetPort::construct() {
  CBlockPort::construct();
  onOff(*this, "DisableCoverage", disableCoverage);
  twoTexts(*this, "PropagateVarSize", varSizeDuringExecution, "During execution",
           "Only when resetting", "Invalid PropagateVarSize value");
  enumeration(*this, "ResetTriggerType", resetTriggerType, {"rising", "falling", "either"},
              "Invalid  Reset Trigger Type value");
  onOff(*this, "ZeroCross", zeroCross);
}

void CBlockActionPort::construct() {
  CBlockPort::construct();
  onOff(*this, "DisallowConstTsAndPrmTs", disallowConstTsAndPrmTs);
  expectParam(*this, "PropagateVarSize", "Only when execution is resumed");
  enumeration(*this, "InitializeStates", initializeStates, {"held", "reset"},
              "Invalid InitializeStates value");
  // The positions run from 0 for "then" to 5 for "case", with the branches of an if block before
  // those of a switch block.
  enumeration(*this, "ActionType", actionType,
              {"then", "elseif", "else", "unset", "default", "case"}, "Invalid ActionType value");
}

// Each piece returned stands for one else-if branch, and construct adds one output for it.
std::vector<std::string> CBlockIf::splitElseIf(const std::string &text) {
  return splitAtAny(text, ",");
}

// The outputs add up from three handlers: one for the if branch, one per else-if expression and
// one for else. Two else-if expressions with ShowElse on give 1 + 2 + 1 = 4. As each handler adds
// to the current size, their order does not change the total, but each may run only once per
// block.
void CBlockIf::construct() {
  CBlock::construct();
  registerParseAttrFunc("IfExpression", AttrType_Param, true, [this](const SAttrInfo &a) {
    ifExpression = a.value;
    outPorts.emplace_back();
  });
  registerParseAttrFunc("ElseIfExpressions", AttrType_Param, false, [this](const SAttrInfo &a) {
    elseIfExpressions = splitElseIf(a.value);
    outPorts.resize(outPorts.size() + elseIfExpressions.size());
  });
  registerParseAttrFunc("NumInputs", AttrType_Param, true, [this](const SAttrInfo &a) {
    const size_t n = portCount(a);
    inputCount = int32_t(n);
    // Sets the number of inputs outright, so unlike the outputs it does not build on an earlier
    // size.
    inPorts.resize(n);
  });
  registerParseAttrFunc("ShowElse", AttrType_Param, true, [this](const SAttrInfo &a) {
    showElse = a.getBoolValue();
    if (showElse)
      outPorts.emplace_back();
  });
  onOff(*this, "ZeroCross", zeroCross);
}

// Splits the case list into one text per case, keeping a bracketed group together. The braces go
// first; then the split at blanks and commas also cuts the groups, and the loop joins them again.
// "{1,[2 3],4}" gives the pieces "1", "[2", "3]", "4" and the cases "1", "[2 3]", "4".
std::vector<std::string> CBlockSwitchCase::parseCases(const std::string &text) {
  std::string rest;
  for (char c : text)
    if (c != '{' && c != '}')
      rest += c;
  std::vector<std::string> cases;
  std::string group;
  bool open = false;
  for (const std::string &piece : splitAtAny(rest, " ,")) {
    const bool bracket = !piece.empty() && piece[0] == '[';
    const bool closes = piece.find(']') != std::string::npos;
    // A group with a single value, such as "[7]", arrives whole and needs no joining.
    if (bracket && closes) {
      cases.push_back(piece);
    } else if (bracket) {
      group = piece;
      open = true;
    } else if (open) {
      // The pieces are joined with a blank whatever separated them, so "[2,3]" also becomes "[2
      // 3]". The group counts as a case only when its closing bracket arrives.
      group += " " + piece;
      if (closes) {
        cases.push_back(group);
        open = false;
      }
    } else {
      cases.push_back(piece);
      group.clear();
    }
  }
  // Empty pieces are dropped, because each case left in the result becomes an output of the block.
  std::vector<std::string> out;
  for (auto &c : cases)
    if (!c.empty())
      out.push_back(std::move(c));
  return out;
}

void CBlockSwitchCase::construct() {
  CBlock::construct();
  // The block has one input whatever its parameters say. The handlers add the outputs, so "{1,[2
  // 3]}" with ShowDefaultCase on gives three.
  inPorts.resize(1);
  registerParseAttrFunc("CaseConditions", AttrType_Param, false, [this](const SAttrInfo &a) {
    caseConditions = parseCases(a.value);
    outPorts.resize(outPorts.size() + caseConditions.size());
  });
  registerParseAttrFunc("ShowDefaultCase", AttrType_Param, true, [this](const SAttrInfo &a) {
    showDefaultCase = a.getBoolValue();
    if (showDefaultCase)
      outPorts.emplace_back();
  });
  onOff(*this, "ZeroCross", zeroCross);
}

void CBlockForIterator::construct() {
  CBlock::construct();
  registerParseAttrFunc("IndexMode", AttrType_Param, true, [this](const SAttrInfo &a) {
    // The order of the texts carries the meaning: "One-based" gives 0 and "Zero-based" gives 1,
    // which serves as true.
    zeroBasedIndex = choose(a, {"One-based", "Zero-based"}, "Invalid IndexMode value");
  });
  registerParseAttrFunc("IterationSource", AttrType_Param, true, [this](const SAttrInfo &a) {
    externalIterationSource =
        choose(a, {"internal", "external"}, "Invalid ItreationSource value") == 1;
    // This handler and the one for ExternalIncrement each append an input, so the block ends up
    // with none, one or two. The count does not depend on which runs first.
    if (externalIterationSource)
      inPorts.emplace_back();
  });
  registerParseAttrFunc("ExternalIncrement", AttrType_Param, true, [this](const SAttrInfo &a) {
    externalIncrement = a.getBoolValue();
    if (externalIncrement)
      inPorts.emplace_back();
  });
  enumeration(*this, "IterationVariableDataType", iterationVariableDataType,
              {"double", "int32", "int16", "int8"}, "Invalid IterationVariableDataType value");
  integer(*this, "IterationLimit", iterationLimit);
  twoTexts(*this, "ResetStates", statesHeld, "held", "reset", "Invalid ResetStates value");
  registerParseAttrFunc("ShowIterationPort", AttrType_Param, true, [this](const SAttrInfo &a) {
    showIterationPort = a.getBoolValue();
    // Sets the size in both cases, so "off" also removes an output that was there before.
    outPorts.resize(showIterationPort ? 1 : 0);
  });
}

void CBlockWhileIterator::construct() {
  CBlock::construct();
  integer(*this, "MaxIters", maxIters);
  enumeration(*this, "OutputDataType", outputDataType, {"double", "int32", "int16", "int8"},
              "Invalid OutputDataType value");
  enumeration(*this, "ResetStates", resetStates, {"held", "reset"}, "Invalid ResetStates value");
  registerParseAttrFunc("WhileBlockType", AttrType_Param, true, [this](const SAttrInfo &a) {
    whileBlockType = choose(a, {"do-while", "while"}, "Invalid WhileBlockType value");
    // "do-while" is position 0 and gets one input, "while" is position 1 and gets two.
    inPorts.resize(whileBlockType == 0 ? 1 : 2);
  });
  registerParseAttrFunc("ShowIterationPort", AttrType_Param, true, [this](const SAttrInfo &a) {
    showIterationPort = a.getBoolValue();
    // Here "off" leaves outPorts untouched, unlike in CBlockForIterator, where it empties the
    // list.
    if (showIterationPort)
      outPorts.resize(1);
  });
}

} // namespace MdlTree
