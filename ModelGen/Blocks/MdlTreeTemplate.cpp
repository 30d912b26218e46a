/*
 * Builds a block from an XML template file, so that its ports, parameters and code come from data.
 * construct reads the template and registers handlers for its attr elements, and reading the model
 * then fills attrValues through them. PostParse has to follow that, because the select elements
 * are decided by those values; it edits the template tree in place and collects the step and init
 * code. outBlockDollar writes that code, and fmtDollarAttr gives the values for its keywords.
 */
#include "ModelGen/Blocks/MdlTreeTemplate.h"

#include "ModelGen/Blocks/ParamListStrings.h"
#include "ModelGen/Reader/OutBlockInterface.h"
#include "qblib2/Misc/DollarVar.h"

#include <boost/lexical_cast.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace MdlTree {

namespace {

// The template's name in messages: relative to the working folder when it
// can be written so.
std::string documentName(const std::string &path) {
  // Error codes replace exceptions here, so a failing file system call falls back to the path as
  // given.
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec)
    return path;
  const std::filesystem::path rel =
      std::filesystem::absolute(path, ec).lexically_normal().lexically_relative(cwd);
  return ec || rel.empty() ? path : rel.string();
}

bool hasAttr(const SXMLNode::ptr &x, const char *name) { return x->attrs.count(name) != 0; }

} // namespace

CBlockFileTemplate::~CBlockFileTemplate() = default;

// The message names templateFile, so construct sets that member before it checks any value.
void CBlockFileTemplate::invalidValue(const std::string &name, const std::string &value) const {
  std::cerr << "Invalid value '" << value << "' for attribute " << name << " (" << templateFile
            << ")\n";
  MdlError::ErrorExit();
}

// Decimal with an optional sign, nothing else.
int CBlockFileTemplate::templateInt(const std::string &name, const std::string &value) const {
  try {
    return boost::lexical_cast<int>(value);
  } catch (const boost::bad_lexical_cast &) {
    invalidValue(name, value);
  }
}

// "0" or "1", with an optional sign and leading zeros ("-1" is none).
bool CBlockFileTemplate::templateBool(const std::string &name, const std::string &value) const {
  try {
    return boost::lexical_cast<bool>(value);
  } catch (const boost::bad_lexical_cast &) {
    invalidValue(name, value);
  }
}

void CBlockFileTemplate::construct(const std::string &path) {
  CBlock::construct();
  templateFile = documentName(path);
  // Binary mode hands the bytes to the parser without line-end translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "Cannot open file " << templateFile << "\n";
    MdlError::ErrorExit();
  }
  templateRoot = CXMLParse::Parse(templateFile, in);
  templateRoot->nameValue = templateFile;

  // A negative count would size the port lists beyond any model.
  const int in_ = templateInt("inports", templateRoot->getAttr("inports"));
  const int out_ = templateInt("outports", templateRoot->getAttr("outports"));
  if (in_ < 0)
    invalidValue("inports", templateRoot->getAttr("inports"));
  if (out_ < 0)
    invalidValue("outports", templateRoot->getAttr("outports"));
  if (in_ != 0)
    inPorts.resize(size_t(in_));
  if (out_ != 0)
    outPorts.resize(size_t(out_));

  for (const SXMLNode::ptr &attr : templateRoot->children) {
    if (attr->tag != "attr")
      continue;
    const std::string name = attr->getAttr("name");
    // The presence test comes first because an empty text is no valid boolean and would end the
    // run; an absent "mandatory" simply means false.
    const bool mandatory =
        hasAttr(attr, "mandatory") && templateBool("mandatory", attr->getAttr("mandatory"));
    // Takes out a handler already registered under this name before the template's own is
    // registered below.
    if (hasAttr(attr, "override") && templateBool("override", attr->getAttr("override")))
      parseAttrInfo.erase(std::make_pair(name, AttrType_Param));
    if (hasAttr(attr, "expectedvalue")) {
      registerParseAttrExpectValue(name, AttrType_Param, mandatory, attr->getAttr("expectedvalue"));
      // The name never enters attrValues this way, so fmtDollarAttr leaves it to the base class.
      continue;
    }
    // The handler for an untyped attribute holds its own copy of name, since it runs after this
    // loop variable is gone. A VectorParams1D attribute sets the flag and stores no text.
    const std::string type = attr->getAttr("type");
    if (type.empty())
      registerParseAttrFunc(name, AttrType_Param, mandatory,
                            [this, name](const SAttrInfo &a) { attrValues[name] = a.value; });
    else if (type == "VectorParams1D")
      registerParseAttrFunc(name, AttrType_Param, mandatory,
                            [this](const SAttrInfo &a) { vectorParams1D = a.getBoolValue(); });
  }
}

// A missing name is not fatal: it gives a warning and an empty text, with which the caller goes
// on.
std::string CBlockFileTemplate::lookupAttr(const std::string &name) const {
  try {
    return attrValues.at(name);
  } catch (const std::out_of_range &e) {
    std::cerr << "WARNING: Attr " << name << " not found at Block: " << this->name << "\n"
              << "Exception: " << e.what() << "\n";
  }
  return std::string();
}

void CBlockFileTemplate::applyCount(const SXMLNode::ptr &element, const char *attr, bool input) {
  if (!hasAttr(element, attr))
    return;
  std::string text = element->getAttr(attr);
  // A text such as "$Inputs" stands for the value the model gave to Inputs. If that is "3" the
  // cast below gives 3 ports; if it is "++-" the cast fails and the length, also 3, is used.
  if (!text.empty() && text[0] == '$')
    text = lookupAttr(text.substr(1));
  int count = 0;
  try {
    count = boost::lexical_cast<int>(text);
  } catch (const boost::bad_lexical_cast &) {
    // A sign list such as "++-" gives one port per character.
    count = int(text.size());
  }
  // Reached by a text such as "-2", which the cast accepts.
  if (count < 0)
    invalidValue(attr, text);
  (input ? inPorts : outPorts).resize(size_t(count));
}

void CBlockFileTemplate::FilterTemplate(const SXMLNode::ptr &element) {
  std::vector<SXMLNode::ptr> &children = element->children;
  // The index moves only past an element that stays. Once a select is replaced, its first inserted
  // child stands at i and is looked at next, so a select directly inside a case is resolved too.
  for (size_t i = 0; i < children.size();) {
    if (children[i]->tag != "select") {
      ++i;
      continue;
    }
    // A reference of its own, as the erase below drops the one in the list while the node is still
    // read.
    const SXMLNode::ptr select = children[i];
    children.erase(children.begin() + long(i));
    const std::string compared = lookupAttr(select->getAttr("attr"));
    SXMLNode::ptr chosen;
    for (const SXMLNode::ptr &option : select->children) {
      if (option->tag == "case") {
        const bool match = option->getAttr("value") == compared;
        // Every case examined sets its counts, so the last one given wins.
        applyCount(option, "inports", true);
        applyCount(option, "outports", false);
        if (match) {
          chosen = option;
          break;
        }
      } else if (option->tag == "default") {
        // The search ends at a default wherever it stands, so cases behind it are not examined.
        chosen = option;
        break;
      } else {
        std::cerr << "WARNING: Unknown children in case " << option->tag << "\n";
      }
    }
    if (!chosen) {
      // The select is already erased, so nothing takes its place.
      std::cerr << "WARNING: not any hit at select-case statement at Block:" << name << "\n";
      continue;
    }
    // The chosen children take the select's place and are walked next.
    children.insert(children.begin() + long(i), chosen->children.begin(), chosen->children.end());
  }
  // No select is left at this level by now; going down also covers the children just inserted.
  for (const SXMLNode::ptr &child : children)
    FilterTemplate(child);
}

void CBlockFileTemplate::PostParse() {
  // Has to come first: the loop below would take a remaining select for an invalid child and end
  // the run.
  FilterTemplate(templateRoot);
  for (const SXMLNode::ptr &child : templateRoot->children) {
    if (child->tag == "step") {
      // Several step elements add up in document order, including those that a select brought in.
      stepCode += removeTapSpaces(child->text);
    } else if (child->tag == "init") {
      initCode += removeTapSpaces(child->text);
    } else if (child->tag == "attr") {
      continue;
    } else if (child->tag == "flag") {
      // One flag element may set several flags, and a later element overwrites an earlier one. An
      // unknown flag name ends the run.
      for (const auto &a : child->attrs) {
        if (a.first == "constant") {
          constant = templateBool(a.first, a.second);
        } else if (a.first == "pure") {
          pure = templateBool(a.first, a.second);
        } else if (a.first == "schedulepriority") {
          schedulePriority = templateInt(a.first, a.second);
        } else {
          std::cerr << "Invalid attribute " << a.first << " (" << child->formatPath() << ")\n";
          MdlError::ErrorExit();
        }
      }
    } else {
      std::cerr << "Invalid child '" << child->tag << "' (" << child->formatPath() << ")\n";
      MdlError::ErrorExit();
    }
  }
}

std::string CBlockFileTemplate::fmtDollarAttr(IOutBlockInterface &out, const std::string &keyword) {
  // The template's attributes are looked up first, so they take precedence over a keyword of the
  // same name in the base class.
  auto it = attrValues.find(keyword);
  if (it == attrValues.end())
    return CBlock::fmtDollarAttr(out, keyword);
  return IOutBlockInterface::fmtVectorParams1D(it->second, vectorParams1D);
}

void CBlockFileTemplate::outBlockDollar(SOutBlockInfo &info) {
  *info.init << initCode << "\n";
  *info.out << stepCode << "\n";
}

bool CBlockFileTemplate::dependsTime() const {
  // Only the step code is searched, so a use of the time in the init code does not count. The text
  // is gathered in PostParse; the answer is meaningful after that.
  return DollarVar::ExtractDollarKeywords(stepCode).count("mdl_time") != 0;
}

} // namespace MdlTree
