/*
 * Implements the parsing engine that the tree's nodes share, together with object numbering, value
 * conversion and warnings. Parse walks an element's attributes and children, looks each up in the
 * node's registries and calls the handler found there; P children are collected first and handled
 * as parameters afterwards. A handler that ran clears its entry's mandatory flag, so ParseMissing
 * can report the elements and attributes still flagged at the end. Unknown names and unexpected
 * values give warnings and parsing continues, while values that cannot be converted end the run.
 */
#include "ModelGen/Reader/MdlTreeNode.h"

#include "ModelGen/Reader/Misc.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "Shared/GCDDouble.h"

#include <boost/lexical_cast.hpp>

#include <iostream>
#include <typeinfo>

namespace MdlTree {

namespace {
const MdlError::CStaticInfo ErrorInfo_XML_L1(MdlError::Type_Warning, 1, 7, "XML Warning: $msg");
const MdlError::CStaticInfo ErrorInfo_XML_L2(MdlError::Type_Warning, 2, 6, "XML Warning: $msg");
} // namespace

int32_t CObject::NextId = 0;
// Ids start at 1, so 0 matches no object. Set to 42, it breaks both when the object Id42 is
// numbered and when it is destroyed.
int32_t CObject::BreakNextId = 0;

CObject::CObject() { initObjectId(); }

CObject::~CObject() {
  if (id == BreakNextId)
    MdlError::BreakOnDebug();
}

void CObject::initObjectId() {
  id = ++NextId;
  if (id == BreakNextId)
    MdlError::BreakOnDebug();
}

std::string CObject::formatId() const { return "Id" + std::to_string(id); }

// typeid sees the dynamic type, so a node reports its most derived class, but inside a base class
// constructor it would report that base.
std::string CObject::getClassName() const { return simplifyClassName(typeid(*this).name()); }

// ---- values

void CNode::SAttrInfo::raiseInvalid() const {
  std::cerr << "Invalid value '" << value << "' for attribute " << name << " ("
            << (xml ? xml->formatPath() : std::string()) << ")\n";
  MdlError::ErrorExit();
}

int CNode::SAttrInfo::getIntValue() const {
  int v = 0;
  if (!parse_intvalue(value, v))
    raiseInvalid();
  return v;
}

bool CNode::SAttrInfo::isIntValue() const { return is_intvalue(value); }

// Only the exact words pass; "On" or "1" ends the run.
bool CNode::SAttrInfo::getBoolValue() const {
  if (value == "on")
    return true;
  if (value == "off")
    return false;
  raiseInvalid();
}

// Turns the conversion's exception into the usual invalid value exit. The message quotes the whole
// attribute value, not just the element given as text.
double CNode::SAttrInfo::toDouble(const std::string &text) const {
  try {
    return SimulinkStr2Dbl(text);
  } catch (const boost::bad_lexical_cast &) {
    raiseInvalid();
  }
}

double CNode::SAttrInfo::getDoubleValue() const { return toDouble(value); }

// Strips the outer brackets, splits at commas and trims each piece: ['a', 'b'] gives a and b. The
// result has at least one entry, so both an empty value and [] give a single empty string.
std::vector<std::string> CNode::SAttrInfo::getStringVectorValue() const {
  size_t b = value.find_first_not_of('[');
  if (b == std::string::npos)
    b = value.size();
  size_t e = value.find_last_not_of(']');
  // For [] the first non-'[' is at 1 and the last non-']' at 0, so both ends become 1 and the rest
  // is empty. The max keeps the length from going negative.
  e = e == std::string::npos ? b : std::max(b, e + 1);
  const std::string rest = value.substr(b, e - b);

  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = rest.find(',', start);
    std::string piece =
        rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    auto trim = [&piece](char c) {
      const size_t f = piece.find_first_not_of(c);
      if (f == std::string::npos) {
        // A piece made up only of the trimmed character has no first other character to cut from.
        piece.clear();
        return;
      }
      piece = piece.substr(f, piece.find_last_not_of(c) - f + 1);
    };
    // Spaces go first because they hide the quotes; spaces inside the quotes are kept.
    trim(' ');
    trim('\'');
    out.push_back(piece);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return out;
}

void CNode::SAttrInfo::expectValue(const std::string &expected) const {
  if (value == expected)
    return;
  const std::string msg =
      "Expecting value '" + expected + "' for attribute '" + name + "' ('" + value + "')";
  node->RaiseXMLWarning(ErrorInfo_XML_L1, xml, msg);
}

// ---- nodes

CNode::~CNode() = default;

// Without these two registrations a node would report its P and Object children as unsupported,
// and its parameters would stay empty.
void CNode::construct() {
  registerParseElementFunc("P", false, [this](const SXMLNode::ptr &x) { ParseP(x, ""); });
  registerParseElementFunc("Object", false, [this](const SXMLNode::ptr &x) { ParseObject(x); });
}

// The kind is part of the key, so an XML attribute and a parameter of the same name have separate
// handlers. Registering the same pair again prints the ASSERT line, and the new handler then
// replaces the old one.
void CNode::registerParseAttrFunc(const std::string &name, EAttrType kind, bool mandatory,
                                  std::function<void(const SAttrInfo &)> handler) {
  auto inserted = parseAttrInfo.try_emplace(std::make_pair(name, kind));
  if (!inserted.second)
    std::cerr << "ASSERT: ParseAttrInfo[" << name << "]: Already set\n";
  SParseAttr &a = inserted.first->second;
  a.kind = kind;
  a.mandatory = mandatory;
  a.handler = std::move(handler);
}

void CNode::registerParseAttrExpectValue(const std::string &name, EAttrType kind, bool mandatory,
                                         const std::string &expected) {
  registerParseAttrFunc(name, kind, mandatory,
                        [expected](const SAttrInfo &a) { a.expectValue(expected); });
}

void CNode::registerParseAttrIgnore(const std::string &name, EAttrType kind, bool mandatory,
                                    const std::string &) {
  registerParseAttrFunc(name, kind, mandatory, [](const SAttrInfo &) {});
}

// Registering a name again silently replaces the handler, so a derived class can override the ones
// for P and Object.
void CNode::registerParseElementFunc(const std::string &name, bool mandatory,
                                     std::function<void(const SXMLNode::ptr &)> handler) {
  SParseElement &e = parseElementInfo[name];
  e.mandatory = mandatory;
  e.handler = std::move(handler);
}

void CNode::registerParseObject(const std::string &propName, const std::string &className,
                                bool mandatory,
                                std::function<void(const SXMLNode::ptr &)> handler) {
  SParseElement &e = parseObjectInfo[std::make_pair(propName, className)];
  e.mandatory = mandatory;
  e.handler = std::move(handler);
}

// Parameters are handled only after all children, and in name order rather than document order. A
// parameter handler can therefore rely on the child elements having been parsed, but not on the
// order of the P elements. Handlers must not erase from the parameters map during this loop.
void CNode::Parse(const SXMLNode::ptr &xml) {
  xmlNode = xml;
  SubParse(xml, "");
  for (const auto &p : parameters)
    ParseAttr(xml, AttrType_Param, p.first, p.second);
  ParseMissing(xml);
}

// The prefix goes in front of attribute names and tags: with prefix "A." an attribute B is stored
// and looked up as A.B. A null element is skipped.
void CNode::SubParse(const SXMLNode::ptr &xml, const std::string &prefix) {
  if (!xml)
    return;
  for (const auto &a : xml->attrs) {
    const std::string name = prefix + a.first;
    attributes[name] = a.second;
    ParseAttr(xml, AttrType_XMLAttr, name, a.second);
  }
  // Handlers change the elements they are given, never their parent's list.
  for (size_t i = 0; i < xml->children.size(); ++i) {
    const SXMLNode::ptr child = xml->children[i];
    ParseElement(child, prefix);
  }
}

// An entry without a handler counts as unknown and keeps its mandatory flag.
void CNode::ParseElement(const SXMLNode::ptr &xml, const std::string &prefix) {
  auto it = parseElementInfo.find(prefix + xml->tag);
  if (it == parseElementInfo.end() || !it->second.handler) {
    RaiseUnsupportedElement(xml);
    return;
  }
  // A handler may register others; entries of an ordered map stay valid.
  auto handler = it->second.handler;
  // Runs on a copy, so the function stays alive even if the handler registers a replacement under
  // the same name.
  handler(xml);
  it->second.mandatory = false;
}

// Only stores the text; the handler for the parameter runs later, from Parse. Of two P elements
// with the same name the last wins. A P without a Name ends the run.
void CNode::ParseP(const SXMLNode::ptr &xml, const std::string &prefix) {
  auto name = xml->attrs.find("Name");
  if (name == xml->attrs.end()) {
    std::cerr << "Invalid P element\n";
    MdlError::ErrorExit();
  }
  // The element is dumped only if raising the warning returned true.
  if (xml->attrs.size() > 1 &&
      RaiseXMLWarning(ErrorInfo_XML_L2, xml, "Unknown attribute in P element"))
    xml->dump(std::cerr, 1);
  parameters[prefix + name->second] = xml->text;
}

// Objects are told apart by PropName and ClassName together, so the same property with another
// class is unsupported unless registered as well.
void CNode::ParseObject(const SXMLNode::ptr &xml) {
  const std::string propName = xml->getAttr("PropName");
  const std::string className = xml->getAttr("ClassName");
  xml->nameValue = className;
  const auto key = std::make_pair(propName, className);
  auto it = parseObjectInfo.find(key);
  if (it == parseObjectInfo.end() || !it->second.handler) {
    RaiseUnsupportedElement(xml);
    return;
  }
  auto handler = it->second.handler;
  handler(xml);
  parseObjectInfo[key].mandatory = false;
}

void CNode::ParseAttr(const SXMLNode::ptr &xml, EAttrType kind, const std::string &name,
                      const std::string &value) {
  const auto key = std::make_pair(name, kind);
  auto it = parseAttrInfo.find(key);
  if (it == parseAttrInfo.end() || !it->second.handler) {
    RaiseUnsupportedAttr(xml, kind, name, value);
    return;
  }
  SAttrInfo info{this, xml, kind, name, value};
  // Handlers never register or remove handlers, so the entry stays valid.
  it->second.handler(info);
  // Once cleared the flag stays cleared, so parsing the same node a second time would not report
  // this attribute as missing.
  it->second.mandatory = false;
}

void CNode::ParseMissing(const SXMLNode::ptr &xml) {
  const std::string path = xml ? xml->formatPath() : std::string();
  for (const auto &e : parseElementInfo)
    if (e.second.mandatory)
      std::cerr << path << " - Warning: Missing element " << e.first << "\n";
  for (const auto &a : parseAttrInfo)
    if (a.second.mandatory)
      std::cerr << path << " - Warning: Missing attribute " << a.first.first << "\n";
}

void CNode::RaiseUnsupportedElement(const SXMLNode::ptr &xml) const {
  std::cerr << xml->formatPath() << " - Warning: Unsupported XML element \n";
}

void CNode::RaiseUnsupportedAttr(const SXMLNode::ptr &xml, EAttrType, const std::string &name,
                                 const std::string &) const {
  std::cerr << (xml ? xml->formatPath() : std::string()) << " - Warning: Unsupported attribute "
            << name << "\n";
}

void CNode::RaiseUnsupportedAttributes(const SXMLNode::ptr &xml) const {
  for (const auto &a : xml->attrs)
    RaiseUnsupportedAttr(xml, AttrType_XMLAttr, a.first, a.second);
}

// The file name comes from the nearest CSLXFile above this node. A node with no such ancestor, the
// archive root included, reports an empty one.
bool CNode::RaiseXMLWarning(const MdlError::CStaticInfo &info, const SXMLNode::ptr &xml,
                            const std::string &msg) const {
  std::string file;
  if (auto root = findParent<CSLXFile>())
    file = root->modelFile;
  return MdlError::Error.Raise(CMdlPos(file, xml ? xml->formatPath() : std::string()), info,
                               {{"msg", msg}});
}

std::string CNode::formatNode() const { return "<" + getClassName() + ">"; }

// Recurses up to the root, so the outermost ancestor comes first and this node last.
std::string CNode::formatNodePath() const {
  if (auto p = parent.lock())
    return p->formatNodePath() + "/" + formatNode();
  return formatNode();
}

// Gives the position by tree path, whereas RaiseXMLWarning gives it by the path of the XML
// element.
CMdlPos CNode::getMdlPos() const {
  std::string file;
  if (auto root = findParent<CSLXFile>())
    file = root->modelFile;
  return CMdlPos(file, formatNodePath());
}

} // namespace MdlTree
