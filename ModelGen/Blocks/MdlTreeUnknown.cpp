/*
 * Turns an S-Function block into the script lines of a MATLAB function, and reports blocks whose
 * type has no support. The attribute handlers that construct registers size the port lists and
 * take a chart number from the tag. PostParse needs that number to find the chart, so it must run
 * after both the attributes and the Stateflow tree have been read.
 */
#include "ModelGen/Blocks/MdlTreeUnknown.h"

#include "ModelGen/Reader/MdlTreeStateflow.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "qblib2/Types/QBStringVector.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace MdlTree {

namespace {

// One count of "[n m]": optional blanks, an optional sign, digits.
bool readCount(const std::string &text, size_t &at, long &value) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
  const char *start = text.c_str() + at;
  if (*start != '+' && *start != '-' && !std::isdigit(static_cast<unsigned char>(*start)))
    return false;
  char *end = nullptr;
  // strtol leaves errno alone on success, so an old ERANGE would reject a good count. Where long
  // has 32 bits, an overflow returns 0x7fffffff, which the range test lets pass; errno catches it.
  errno = 0;
  value = std::strtol(start, &end, 10);
  if (end == start || errno == ERANGE || value < 0 || value > 0x7fffffff)
    return false;
  at += size_t(end - start);
  return true;
}

// "[n m]" with n, m >= 0; white space before each count, no comma.
bool parsePortCounts(const std::string &text, long &in, long &out) {
  size_t at = 0;
  if (text.empty() || text[at++] != '[')
    return false;
  if (!readCount(text, at, in))
    return false;
  // For "[2 1]" the first count stops at the blank and the second at the closing bracket. Without
  // this test "[2+1]" would pass as the counts 2 and 1.
  if (at >= text.size() || !std::isspace(static_cast<unsigned char>(text[at])))
    return false;
  if (!readCount(text, at, out))
    return false;
  return at + 1 == text.size() && text[at] == ']';
}

} // namespace

CBlockSFunction::~CBlockSFunction() = default;

void CBlockSFunction::construct() {
  CBlock::construct();
  registerParseAttrFunc("EnableBusSupport", AttrType_Param, true,
                        [this](const SAttrInfo &a) { enableBusSupport = a.getBoolValue(); });
  registerParseAttrExpectValue("FunctionName", AttrType_Param, true, "sf_sfun");
  registerParseAttrExpectValue("SFunctionDeploymentMode", AttrType_Param, true, "off");
  registerParseAttrExpectValue("SFunctionModules", AttrType_Param, true, "''");
  registerParseAttrFunc("PortCounts", AttrType_Param, true, [this](const SAttrInfo &a) {
    long in = 0, out = 0;
    // Anything but two counts would leave the port lists undefined.
    if (!parsePortCounts(a.value, in, out))
      a.raiseInvalid();
    inPorts.resize(size_t(in));
    outPorts.resize(size_t(out));
  });
  registerParseAttrFunc("Tag", AttrType_Param, true, [this](const SAttrInfo &a) {
    tag = a.getStringValue();
    TQBStringVector<char> words;
    words.SetParameter(TQBString<char>(tag));
    // Exactly four words are needed; the fourth is the number that PostParse compares with
    // chartFileNumber.
    if (words.size() != 4) {
      std::cerr << "Error: Invalid S-Function Tag\n";
      MdlError::ErrorExit();
    }
    chartNumber = words[3].ToInt();
  });
}

void CBlockSFunction::PostParse() {
  CBlock::PostParse();
  std::shared_ptr<CSLXFile> file = findParent<CSLXFile>();
  if (file && file->stateflow) {
    CVisitor_List<CStateflowChart> charts(file->stateflow);
    // The last matching chart decides.
    for (const auto &chart : charts.list)
      if (chart->chartFileNumber == chartNumber && chart->states.size() == 1 &&
          chart->states.front()->isEML != 0)
        script = chart->states.front()->script;
  }
  // The script is also empty when there is no Stateflow tree, when no chart has the number, or
  // when the matching chart does not hold exactly one state with isEML set.
  if (script.empty()) {
    std::cerr << "Could not find stateflow matlab function\n";
    MdlError::ErrorExit();
  }
  TQBStringVector<char> lines;
  lines.SetLine(TQBString<char>(script));
  // The first line declares the function; the writer writes its own.
  for (size_t i = 1; i < lines.size(); ++i)
    scriptLines.push_back(std::string(lines[i].c_str(), lines[i].size()));
}

void CBlockUnknown::construct(const std::string &type) {
  CBlock::construct();
  blockType = type;
}

void CBlockUnknown::Parse(const SXMLNode::ptr &xml) {
  // The common parameters come first, because the test of the commented flag below depends on
  // them.
  CNode::Parse(xml);
  if (commented)
    return;
  std::cerr << "Error: Block type '" << blockType << "' not supported (" << xml->formatPath()
            << ")\n";
  MdlError::ErrorContinue();
}

} // namespace MdlTree
