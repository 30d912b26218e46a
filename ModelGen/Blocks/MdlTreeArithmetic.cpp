/*
 * Sets up the blocks that compute values: sums and products, minimum and maximum, concatenation,
 * constants, expressions, and bitwise and logical operators. Each construct() calls its base
 * first, then fixes ports and registers handlers that store the parameters in the block as they
 * are parsed. Work that needs several parameters together waits for PostParse or for the output of
 * the code, because the handlers run one parameter at a time.
 */
#include "ModelGen/Blocks/MdlTreeArithmetic.h"

#include "ModelGen/Reader/BlockParams.h"
#include "ModelGen/Reader/OutBlockInterface.h"

#include <iostream>
#include <ostream>

namespace MdlTree {

// One class serves both block types, so the flag is set before the registrations below, some of
// which depend on it.
void CBlockSumProduct::construct(bool product) {
  CBlock::construct();
  isProduct = product;
  outPorts.resize(1);
  registerParseAttrIgnore("IconShape", AttrType_Param, false);
  // Inputs is either a count or a list of signs. For a sum, 3 gives three "+" operators, while
  // "|+-" gives "+" and "-" because other characters are skipped. A count of 0 leaves the list
  // empty, which PostParse rejects.
  registerParseAttrFunc("Inputs", AttrType_Param, true, [this](const SAttrInfo &a) {
    operators.clear();
    if (a.isIntValue()) {
      for (int i = 0, n = a.getIntValue(); i < n; ++i)
        operators.push_back(isProduct ? "*" : "+");
    } else {
      for (char c : a.value)
        if (c == '+' || c == '-' || c == '*' || c == '/')
          operators.push_back(std::string(1, c));
    }
  });
  if (isProduct)
    registerParseAttrFunc("Multiplication", AttrType_Param, true, [this](const SAttrInfo &a) {
      if (a.value == "Matrix(*)")
        multiplication = 1;
      else if (a.value == "Element-wise(.*)")
        multiplication = 0;
    });
  expectParam(*this, "CollapseMode", "All dimensions");
  expectParam(*this, "CollapseDim", "1");
  expectParam(*this, "InputSameDT", "off");
  if (!isProduct)
    registerParseAttrIgnore("AccumDataTypeStr", AttrType_Param, true);
  expectParam(*this, "RndMeth", "Floor");
  expectParam(*this, "SaturateOnIntegerOverflow", "off");
}

void CBlockSumProduct::PostParse() {
  CBlock::PostParse();
  // A block without any operator has no code to give.
  if (operators.empty()) {
    auto it = parameters.find("Inputs");
    std::cerr << "Invalid value '" << (it == parameters.end() ? std::string() : it->second)
              << "' for attribute Inputs (" << (xmlNode ? xmlNode->formatPath() : std::string())
              << ")\n";
    MdlError::ErrorExit();
  }
  // Each operator stands for one input, so "+-+" gives three ports.
  inPorts.resize(operators.size());
  // A single input has no partner, so its operator becomes a function over its own elements: with
  // multiplication 0, "+" turns into "sum" and "*" into "prod". A lone "-" stays as it is.
  if (operators.size() == 1) {
    std::string &op = operators[0];
    if (op == "+")
      op = multiplication == 0 ? "sum" : "";
    else if (op == "*")
      op = multiplication == 0 ? "prod" : "";
    else if (op == "/")
      op = "inv";
  } else if (operators.size() >= 2) {
    // Nothing precedes the first operand, so a leading "+" or "*" is dropped, while a leading "-"
    // is kept as its sign.
    std::string &op = operators[0];
    if (op == "+" || op == "*")
      op.clear();
    else if (op == "/")
      op = "inv";
  }
  if (!isProduct)
    return;
  for (std::string &op : operators) {
    if (multiplication == 1 && op == "/")
      op = " * inv";
    else if (multiplication == 0 && (op == "*" || op == "/"))
      op = "." + op;
  }
}

void CBlockMinMax::construct() {
  CBlock::construct();
  outPorts.resize(1);
  registerParseAttrFunc("Function", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (a.value == "min" || a.value == "max")
      functions.push_back(a.value);
  });
  // Needs Function to be handled first when there are more than two inputs. With "max" and 4
  // inputs the list grows from one entry to four; with 2 inputs it keeps its single entry.
  registerParseAttrFunc("Inputs", AttrType_Param, true, [this](const SAttrInfo &a) {
    const size_t n = portCount(a);
    inPorts.resize(inPorts.size() + n);
    if (n <= 2)
      return;
    // More than two inputs repeat the function; without one there is none to repeat.
    if (functions.empty())
      a.raiseInvalid();
    // A copy, because push_back may move the list's storage and leave a reference to its first
    // entry dangling.
    const std::string first = functions.front();
    for (size_t i = 1; i < n; ++i)
      functions.push_back(first);
  });
  expectParam(*this, "InputSameDT", "off");
  expectParam(*this, "RndMeth", "Floor");
  expectParam(*this, "SaturateOnIntegerOverflow", "off");
  expectParam(*this, "ZeroCross", "on");
}

void CBlockConcatenate::construct() {
  CBlock::construct();
  outPorts.resize(1);
  registerParseAttrFunc("NumInputs", AttrType_Param, true, [this](const SAttrInfo &a) {
    inPorts.resize(inPorts.size() + portCount(a));
    functions.push_back("cat");
  });
  // Vector mode fixes the dimension at 1 whichever parameter comes first: it overwrites a
  // dimension already stored, and the flag makes the handler below ignore a later one.
  registerParseAttrFunc("Mode", AttrType_Param, true, [this](const SAttrInfo &a) {
    if (a.value == "Vector") {
      dimension = 1;
      vectorMode = true;
    }
  });
  registerParseAttrFunc("ConcatenateDimension", AttrType_Param, true, [this](const SAttrInfo &a) {
    const int d = a.getIntValue();
    if (!vectorMode)
      dimension = d;
  });
}

void CBlockConstant::construct() {
  CBlock::construct();
  outPorts.resize(1);
  registerParseAttrFunc("Value", AttrType_Param, true,
                        [this](const SAttrInfo &a) { value = a.value; });
  registerParseAttrFunc("VectorParams1D", AttrType_Param, true,
                        [this](const SAttrInfo &a) { vectorParams1D = a.getBoolValue(); });
  expectParam(*this, "SamplingMode", "Sample based");
  expectParam(*this, "FramePeriod", "inf");
  expectParam(*this, "PreserveConstantTs", "off");
}

// Formats the constant on output rather than in a handler, since the text depends on both Value
// and VectorParams1D. Other keys go to the base class.
std::string CBlockConstant::fmtDollarAttr(IOutBlockInterface &out, const std::string &key) {
  if (key == "value")
    return IOutBlockInterface::fmtVectorParams1D(value, vectorParams1D);
  return CBlock::fmtDollarAttr(out, key);
}

void CBlockConstant::outBlockDollar(SOutBlockInfo &info) {
  *info.out << "$port_out1 = $OutDataType($value);\n";
}

void CBlockFcn::construct() {
  CBlock::construct();
  outPorts.resize(1);
  inPorts.resize(1);
  registerParseAttrFunc("Expr", AttrType_Param, true,
                        [this](const SAttrInfo &a) { expression = a.value; });
}

void CBlockBitwiseOperator::construct() {
  CBlockOpTable::construct();
  outPorts.resize(1);
  registerParseAttrExpectValue("LibraryVersion", AttrType_Param, false, "1.358");
  expectParam(*this, "SourceBlock", "simulink/Logic and Bit\nOperations/Bitwise\nOperator");
  expectParam(*this, "BitMaskRealWorld", "Stored Integer");
  registerParseAttrFunc("NumInputPorts", AttrType_Param, true,
                        [this](const SAttrInfo &a) { inPorts.resize(portCount(a)); });
  registerParseAttrFunc("logicop", AttrType_Param, true,
                        [this](const SAttrInfo &a) { operatorName = a.value; });
  registerParseAttrFunc("BitMask", AttrType_Param, true, [this](const SAttrInfo &a) {
    const std::string &v = a.value;
    // A quoted mask is hexadecimal text: 'D9' becomes hex2dec('D9'), while 217 stays as written.
    // The size test keeps a lone quote, which is both first and last character, from passing as a
    // quoted string.
    if (v.size() > 1 && v.front() == '\'' && v.back() == '\'')
      bitMask = "hex2dec(" + v + ")";
    else
      bitMask = v;
  });
  registerParseAttrFunc("UseBitMask", AttrType_Param, true,
                        [this](const SAttrInfo &a) { useBitMask = a.getBoolValue(); });
}

// The mask takes the place of the second operand, so the format must be chosen first. With AND and
// mask 15, "bitand(%1%, %2%)" becomes "bitand(%1%, 15)", which needs one operand, the same count
// as NOT has in the table.
void CBlockBitwiseOperator::PostParse() {
  setOpFormat(operatorName);
  if (!useBitMask)
    return;
  std::string &f = opFormat.format;
  for (size_t pos; (pos = f.find("%2%")) != std::string::npos;)
    f.replace(pos, 3, bitMask);
  opFormat.operandCount = 1;
}

// NAND and NOR keep the complement in a second format, apart from the one that joins two operands,
// because they cannot be chained pairwise: for the bits 0, 1, 1, NAND of all three is 1, but
// NAND(NAND(0, 1), 1) is 0.
CBlockOpTable::TOpTable CBlockBitwiseOperator::createOpTable() const {
  return {{"AND", {"bitand(%1%, %2%)", "", 0}},
          {"OR", {"bitor(%1%, %2%)", "", 0}},
          {"NAND", {"bitand(%1%, %2%)", "bitcmp(%1%)", 0}},
          {"NOR", {"bitor(%1%, %2%)", "bitcmp(%1%)", 0}},
          {"XOR", {"bitxor(%1%, %2%)", "", 0}},
          {"NOT", {"bitcmp(%1%)", "", 1}}};
}

void CBlockLogicalOperator::construct() {
  CBlockOpTable::construct();
  outPorts.resize(1);
  registerParseAttrIgnore("AllPortsSameDT", AttrType_Param, true);
  registerParseAttrIgnore("IconShape", AttrType_Param, true);
  registerParseAttrFunc("Inputs", AttrType_Param, true,
                        [this](const SAttrInfo &a) { inPorts.resize(portCount(a)); });
  registerParseAttrFunc("Operator", AttrType_Param, true,
                        [this](const SAttrInfo &a) { operatorName = a.value; });
}

// NOT takes one input whatever Inputs says. This waits until parsing is over because the Inputs
// handler could otherwise resize the ports again.
void CBlockLogicalOperator::PostParse() {
  if (operatorName == "NOT")
    inPorts.resize(1);
  setOpFormat(operatorName);
}

// Same layout as the bitwise table, with the negation of NAND, NOR and NXOR held in the second
// format.
CBlockOpTable::TOpTable CBlockLogicalOperator::createOpTable() const {
  return {{"AND", {"and(%1%, %2%)", "", 0}},
          {"OR", {"or(%1%, %2%)", "", 0}},
          {"NAND", {"and(%1%, %2%)", "not(%1%)", 0}},
          {"NOR", {"or(%1%, %2%)", "not(%1%)", 0}},
          {"XOR", {"xor(%1%, %2%)", "", 0}},
          {"NXOR", {"xor(%1%, %2%)", "not(%1%)", 0}},
          {"NOT", {"not(%1%)", "", 1}}};
}

} // namespace MdlTree
