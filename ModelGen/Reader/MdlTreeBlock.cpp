/*
 * Reads one "Block" element into a block node and later turns the block's code templates into
 * output text. ParseBlock rearranges the element where needed, gets a node from Factory, hands it
 * the model's defaults and then parses the element through the handlers registered in construct.
 * For output, outBlock collects the text of outBlockDollar and resolves its dollar keywords
 * through fmtDollarString and fmtDollarAttr. Factory must be set and the model's defaults must be
 * in place before a block is parsed.
 */
#include "ModelGen/Reader/MdlTreeBlock.h"

#include "ModelGen/Reader/OutBlockInterface.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/Misc.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

#include "qblib2/Misc/DollarVar.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

// With wrap set, a text such as "K" becomes "mdl_VectorParams1D(K)", while a text that is_intvalue
// accepts is returned bare.
std::string IOutBlockInterface::fmtVectorParams1D(const std::string &text, bool wrap) {
  if (wrap && !MdlTree::is_intvalue(text))
    return "mdl_VectorParams1D(" + text + ")";
  return text;
}

namespace MdlTree {

namespace {
const MdlError::CStaticInfo ErrorInfo_InvalidAttrValue(MdlError::Type_Error, 1, 8,
                                                       "Invalid value for attribute '$attr': "
                                                       "'$value'");
} // namespace

int32_t CBlock::NextFileOrder = 1;
CBlock::TFactory CBlock::Factory = nullptr;

// The counter is shared by all blocks and incremented before use, so the first block made from the
// initial value 1 gets 2, and later blocks get higher numbers in order of creation.
CBlock::CBlock(use_make_node t) : CNode(t), fileOrder(++NextFileOrder) {}

CBlock::~CBlock() = default;

void CBlock::construct() {
  CNode::construct();
  // The empty handler accepts "Port" elements and takes nothing from them.
  registerParseElementFunc("Port", false, [](const SXMLNode::ptr &) {});
  registerParseAttrFunc("BlockType", AttrType_XMLAttr, true,
                        [this](const SAttrInfo &a) { blockType = a.getStringValue(); });
  registerParseAttrFunc("Name", AttrType_XMLAttr, true,
                        [this](const SAttrInfo &a) { name = a.getStringValue(); });
  registerParseAttrFunc("SID", AttrType_XMLAttr, true, [this](const SAttrInfo &a) {
    sid = a.value;
    // Strict decimal parts: "n" or "n::m".
    const size_t sep = sid.find("::");
    // "12::3" gives sidNumber 12 and sidSubNumber 3; "12" alone gives 12 and 0. The full text
    // stays in sid.
    const std::string first = sep == std::string::npos ? sid : sid.substr(0, sep);
    const std::string second = sep == std::string::npos ? "0" : sid.substr(sep + 2);
    if (!parse_intvalue(first, sidNumber) || !parse_intvalue(second, sidSubNumber))
      a.raiseInvalid();
  });
  registerParseAttrFunc("Position", AttrType_Param, true,
                        [this](const SAttrInfo &a) { position = a.getStringValue(); });
  registerParseAttrFunc("ZOrder", AttrType_Param, true,
                        [this](const SAttrInfo &a) { zOrder = a.getIntValue(); });
  registerParseAttrIgnore("Ports", AttrType_Param, false);
  registerParseAttrFunc("SampleTime", AttrType_Param, false,
                        [this](const SAttrInfo &a) { parseSampleTime(a); });
  registerParseAttrFunc("Commented", AttrType_Param, false,
                        [this](const SAttrInfo &a) { commented = a.getBoolValue(); });
  registerParseAttrExpectValue("OutMin", AttrType_Param, false, "[]");
  registerParseAttrExpectValue("OutMax", AttrType_Param, false, "[]");
  registerParseAttrFunc("OutDataTypeStr", AttrType_Param, false, [this](const SAttrInfo &a) {
    outDataType = parseDataType("OutDataTypeStr", a.value);
  });
  registerParseAttrExpectValue("LockScale", AttrType_Param, false, "off");
  registerParseAttrIgnore("ForegroundColor", AttrType_Param, false);
  for (const char *n :
       {"BackgroundColor", "BlockMirror", "BlockRotation", "DropShadow", "FontAngle", "FontName",
        "FontSize", "FontWeight", "NamePlacement", "ShowName"})
    registerParseAttrIgnore(n, AttrType_Param, true);
}

void CBlock::parseSampleTime(const SAttrInfo &a) {
  const std::vector<std::string> v = a.getStringVectorValue();
  // A single element writes the period alone, so an offset set earlier stays. Two elements such as
  // 0.1 and 0.02 set both fields.
  if (v.size() == 1) {
    sampleTime = a.toDouble(v[0]);
  } else if (v.size() == 2) {
    sampleTime = a.toDouble(v[0]);
    sampleTimeOffset = a.toDouble(v[1]);
  }
}

// The path is stored only now, when the name has been read. Until then formatNodePath falls back
// to the path of CNode.
void CBlock::PostParse() { namePath = calcNamePath(); }

std::string CBlock::formatNode() const { return getNameAsIdentifier(); }

std::string CBlock::formatNodePath() const {
  if (!namePath.empty())
    return namePath;
  return CNode::formatNodePath();
}

// Only texts that start with the nine characters "Inherit: " are checked; "double" comes back
// unchanged. The five accepted inherit rules give an empty string, meaning that the block names no
// type of its own, and another inherit rule ends the run.
std::string CBlock::parseDataType(const std::string &attr, const std::string &value) {
  static const char prefix[] = "Inherit: ";
  if (value.compare(0, sizeof prefix - 1, prefix) != 0)
    return value;
  for (const char *ok :
       {"Inherit: Inherit from 'Constant value'", "Inherit: Inherit via internal rule",
        "Inherit: auto", "Inherit: Same as input", "Inherit: Same as first input"})
    if (value == ok)
      return std::string();
  RaiseError_InvalidAttrValue(attr, value);
}

// The value 1 is ACT_MAJOR_STEP. A block that depends on continuous values keeps the kind it
// already has, which is ACT_SAMPLED by default.
void CBlock::calcOdeActivation() {
  if (!dependsContinuous)
    odeActivation = 1;
}

// Raise is declared with a bool result, so the Exit call behind it is what keeps the [[noreturn]]
// promise that parseDataType relies on to end without a return.
void CBlock::RaiseError_InvalidAttrValue(const std::string &attr, const std::string &value) {
  MdlError::Error.Raise(getMdlPos(), ErrorInfo_InvalidAttrValue,
                        {{"attr", attr}, {"value", value}});
  MdlError::Exit(8); // an error report does not return
}

// ---- block code

namespace {
// The name after a keyword prefix: up to the first white space, 1 to 255 bytes.
bool keywordName(const std::string &key, const char *prefix, std::string &name) {
  // For the prefix "var_", the key "var_x rest" gives the name "x", and "var_" alone is refused
  // because the name would be empty.
  const size_t n = std::char_traits<char>::length(prefix);
  if (key.compare(0, n, prefix) != 0)
    return false;
  name = key.substr(n);
  const size_t ws = name.find_first_of(" \t\r\n\v\f");
  if (ws != std::string::npos)
    name.erase(ws);
  return !name.empty();
}

// "port_out<N>" / "port_in<N>": N read as a signed decimal number, the rest ignored.
bool keywordPort(const std::string &key, const char *prefix, long &number) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (key.compare(0, n, prefix) != 0)
    return false;
  const char *start = key.c_str() + n;
  char *end = nullptr;
  number = std::strtol(start, &end, 10);
  // strtol skips leading blanks by itself, so the first character is tested here to refuse
  // "port_in 2". An unmoved end pointer means that no digits were found.
  return end != start && *start != ' ' && *start != '\t';
}

[[noreturn]] void invalidKeyword(const std::string &key) {
  std::cerr << "Invalid dollar var $" << key << "\n";
  MdlError::ErrorExit();
}
} // namespace

// Port keywords count from 1, so "port_out1" is outPorts[0]. The test for numbers below 1 stops 0,
// which would otherwise index before the first element. A key that matches no form ends the run in
// invalidKeyword.
std::string CBlock::fmtDollarAttr(IOutBlockInterface &out, const std::string &key) {
  long number = 0;
  std::string name;
  if (keywordPort(key, "port_out", number)) {
    if (number < 1 || size_t(number) > outPorts.size())
      invalidKeyword(key);
    return out.fmtPort(outPorts[number - 1].get());
  }
  if (keywordPort(key, "port_in", number)) {
    if (number < 1 || size_t(number) > inPorts.size())
      invalidKeyword(key);
    return out.fmtPort(inPorts[number - 1].get());
  }
  // "lvar_x" does not start with "var_", so the order of the prefixes does not matter. Their first
  // letters differ, which lets prefix[0] select the lookup below.
  for (const char *prefix : {"var_", "lvar_", "mdl_"}) {
    if (!keywordName(key, prefix, name))
      continue;
    // keywordName sets no upper bound on the length, so the limit of 255 bytes is enforced here.
    if (name.size() > 255)
      invalidKeyword(key);
    if (prefix[0] == 'v')
      return out.getGlobalVar(this, name);
    if (prefix[0] == 'l')
      return out.getLocalVar(this, name);
    return out.getGlobalMdlVar(this, name);
  }
  if (key == "OutDataType")
    return outDataType;
  invalidKeyword(key);
}

// At the front only line breaks are removed, which keeps the indentation of the first code line;
// at the end blanks and tabs go too. A text of nothing but line breaks becomes empty.
std::string CBlock::fmtDollarString(IOutBlockInterface &out, std::string code) {
  const size_t b = code.find_first_not_of("\r\n");
  code.erase(0, b == std::string::npos ? code.size() : b);
  const size_t e = code.find_last_not_of("\r\n \t");
  code.erase(e == std::string::npos ? 0 : e + 1);
  // The keywords are collected once, before the first replacement, so a keyword that first appears
  // inside an inserted value is not looked up.
  for (const std::string &key : DollarVar::ExtractDollarKeywords(code)) {
    const std::string value = fmtDollarAttr(out, key);
    DollarVar::ReplaceDollarKeyword(code, key, value);
  }
  return code;
}

// Runs for a block type without an override. It only prints the message and returns, so outBlock
// then writes two empty lines for the block.
void CBlock::outBlockDollar(SOutBlockInfo &) {
  std::cerr << "Internal Error: outBlock for block '" << blockType << "' not implemented\n";
}

// The copy points to local buffers, so the keywords can be replaced before text reaches the
// caller's streams, and the caller's info keeps its own pointers. The init text is written before
// the step text, which matters if both go to the same stream. Each gets a line end, even when
// empty.
void CBlock::outBlock(SOutBlockInfo &info) {
  std::ostringstream step, init;
  SOutBlockInfo copy = info;
  copy.out = &step;
  copy.init = &init;
  outBlockDollar(copy);
  *info.init << fmtDollarString(*info.iface, init.str()) << "\n";
  *info.out << fmtDollarString(*info.iface, step.str()) << "\n";
}

// Line breaks become underscores and carriage returns vanish, so "Gain\r\n1" gives "Gain_1". Other
// characters, blanks included, are kept.
std::string CBlock::getNameAsIdentifier() const {
  std::string s;
  for (char c : name) {
    if (c == '\n')
      s += '_';
    else if (c != '\r')
      s += c;
  }
  return s;
}

// An enclosing block is asked before an enclosing system, and the recursion ends at a node that
// has neither. The parts are joined with "/" from the outermost inwards.
std::string CBlock::calcNamePath() const {
  const std::string own = getNameAsIdentifier();
  if (auto block = findParent<CBlock>())
    return block->calcNamePath() + "/" + own;
  if (auto system = findParent<CSystem>())
    return system->calcNamePath() + "/" + own;
  return own;
}

// A block with outputName "B" inside one with "A" gives "A_B". The outputName of every enclosing
// block must be set before this is called.
std::string CBlock::getUniqueOutputName() const {
  if (auto block = findParent<CBlock>())
    return block->getUniqueOutputName() + "_" + outputName;
  return outputName;
}

// Changes the element it reads: for a reference it removes the SourceType parameter and moves the
// children of "InstanceData" up. The same element therefore must not be passed in twice.
std::shared_ptr<CBlock> CBlock::ParseBlock(CNode *parent, const SXMLNode::ptr &element) {
  std::shared_ptr<CModel> model = parent ? parent->findParent<CModel>() : nullptr;
  element->nameValue = element->getAttr("Name");
  std::string type = element->getAttr("BlockType");
  std::string defaultsType = type;

  if (type == "Reference") {
    std::string sourceType;
    for (auto it = element->children.begin(); it != element->children.end(); ++it) {
      if ((*it)->tag == "P" && (*it)->getAttr("Name") == "SourceType") {
        sourceType = (*it)->text;
        // Erasing makes the iterator invalid, so the loop has to stop right after it.
        element->children.erase(it);
        break;
      }
    }
    type = "Reference_" + makeCLiteral(sourceType);
    if (element->hasChildren("InstanceData")) {
      // The node is fetched before it is erased, so its children can still be reached. They become
      // direct children of the block element, parent link included, and are then parsed like the
      // block's own parameters.
      SXMLNode::ptr data = element->getOneChildAssert("InstanceData");
      element->eraseChildren("InstanceData");
      for (const SXMLNode::ptr &c : data->children) {
        c->parent = element;
        element->children.push_back(c);
      }
    }
    // The empty name skips the lookup of defaults by type, so a reference block needs no entry
    // there.
    defaultsType.clear();
  }

  if (!Factory) {
    std::cerr << "Internal Error: no block factory installed\n";
    MdlError::ErrorExit();
  }
  std::shared_ptr<CBlock> block = Factory(parent, type);

  // The order runs from general to specific: the defaults for all blocks, then those of the type,
  // and last the element itself in Parse.
  if (model)
    inheritDefaults(*block, model->blockDefaults);
  if (!defaultsType.empty()) {
    // Without a model the iterator is only a placeholder. The test below checks the model first
    // and so never compares it.
    auto it = model ? model->blockParameterDefaults.find(defaultsType)
                    : std::map<std::string, std::shared_ptr<CDefaultAttr>>::iterator();
    if (!model || it == model->blockParameterDefaults.end()) {
      std::cerr << "Missing block type '" << defaultsType << "' in defaults\n";
      MdlError::ErrorExit();
    }
    inheritDefaults(*block, it->second);
  }
  block->Parse(element);
  return block;
}

} // namespace MdlTree
