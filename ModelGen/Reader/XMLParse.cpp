/*
 * Turns XML text into a tree of SXMLNode. ParseText first scans the raw text for nesting that is
 * too deep, then lets boost read it into a property tree, and finally fill() moves that tree into
 * nodes. Failures go through raiseParse(), which does not return, so callers need not test for
 * null. The SXMLNode methods below search, edit and print the finished tree.
 */
#include "ModelGen/Reader/XMLParse.h"

#include "ModelGen/Reader/MdlError.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <iostream>
#include <iterator>
#include <sstream>

namespace {

const MdlError::CStaticInfo ErrorInfo_XMLParse(MdlError::Type_Error, 0, 9, "XML Parsing: $msg");

using boost::property_tree::ptree;

[[noreturn]] void raiseParse(const std::string &fileName, unsigned long line,
                             const std::string &msg) {
  MdlError::Error.Raise(CMdlPos(fileName, std::to_string(line)), ErrorInfo_XMLParse,
                        {{"msg", msg}});
  MdlError::Exit(9); // Raise of an error does not return
}

// Linear scan for the element depth; line of the first element too deep, or 0.
unsigned long findTooDeep(const std::string &s, int limit) {
  unsigned long line = 1;
  int depth = 0;
  const size_t n = s.size();
  // Moves i past the end mark and counts the lines on the way. If the mark is missing it runs to
  // the end of the text, which ends the scan.
  auto skipTo = [&](size_t &i, const char *end) {
    const size_t e = s.find(end, i);
    const size_t stop = e == std::string::npos ? n : e + std::char_traits<char>::length(end);
    for (; i < stop; ++i)
      if (s[i] == '\n')
        ++line;
  };
  for (size_t i = 0; i < n;) {
    if (s[i] == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (s[i] != '<') {
      ++i;
      continue;
    }
    // The order of these tests matters: "<!" also matches comments and CDATA, and would end them
    // at their first '>'. Tags inside either must not change the depth.
    if (s.compare(i, 4, "<!--") == 0) {
      skipTo(i, "-->");
    } else if (s.compare(i, 9, "<![CDATA[") == 0) {
      skipTo(i, "]]>");
    } else if (s.compare(i, 2, "<?") == 0) {
      skipTo(i, "?>");
    } else if (s.compare(i, 2, "<!") == 0) {
      skipTo(i, ">");
    } else if (s.compare(i, 2, "</") == 0) {
      --depth;
      skipTo(i, ">");
    } else {
      // A start tag: up to its '>' outside quoted attribute values.
      const unsigned long tagLine = line;
      // Holds the quote character that opened the current value, or 0 outside. In <a b="x>y"> the
      // first '>' is thus skipped, and a ' inside double quotes does not close them.
      char quote = 0;
      size_t j = i + 1;
      for (; j < n; ++j) {
        const char c = s[j];
        if (c == '\n')
          ++line;
        if (quote) {
          if (c == quote)
            quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // An element such as <a/> opens and closes at once and leaves the depth alone.
      const bool empty = j < n && s[j - 1] == '/';
      i = j < n ? j + 1 : n;
      // With a limit of 2, <a><b><c> brings depth to 3 at <c>, and the line where that tag starts
      // is returned, even if the tag spans several lines.
      if (!empty && ++depth > limit)
        return tagLine;
    }
  }
  return 0;
}

// Reads a text in place, without a copy.
class CTextBuf : public std::streambuf {
public:
  explicit CTextBuf(const std::string &text) {
    // setg() wants non-const pointers, but the buffer is only read. The text must outlive the
    // buffer and stay unchanged meanwhile.
    char *begin = const_cast<char *>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

// The property tree is taken apart as it goes: its texts move into the nodes.
SXMLNode::ptr fill(ptree &item, const std::string &tag, const SXMLNode::ptr &parent) {
  auto node = std::make_shared<SXMLNode>();
  node->tag = tag;
  node->text = std::move(item.data());
  // Held as a weak_ptr, since the parent already owns the child; a strong link back would keep
  // both alive forever.
  node->parent = parent;
  for (auto &sub : item) {
    // Text pieces arrive one by one; a piece of white space alone between two
    // pieces of markup is indentation, not content.
    if (sub.first == "<xmltext>") {
      // Pieces with content are joined as they are, including their outer white space: "a ", a
      // comment and "b" give the text "a b".
      const std::string &piece = sub.second.data();
      if (piece.find_first_not_of(" \t\r\n") != std::string::npos)
        node->text += piece;
      continue;
    }
    if (sub.first == "<xmlattr>") {
      for (auto &a : sub.second)
        node->attrs[a.first] = std::move(a.second.data());
      continue;
    }
    // Recurses once per level; the depth scan in ParseText keeps this within bounds.
    node->children.push_back(fill(sub.second, sub.first, node));
  }
  return node;
}

} // namespace

SXMLNode::ptr CXMLParse::ParseText(const std::string &fileName, const std::string &text) {
  if (const unsigned long line = findTooDeep(text, MaxNesting))
    raiseParse(fileName, line,
               "element nesting deeper than " + std::to_string(MaxNesting) + " levels");
  CTextBuf buf(text);
  std::istream in(&buf);
  ptree tree;
  try {
    // no_concat_text delivers text as separate "<xmltext>" entries, which is the form fill()
    // expects.
    boost::property_tree::read_xml(in, tree, boost::property_tree::xml_parser::no_concat_text);
  } catch (const boost::property_tree::xml_parser_error &e) {
    raiseParse(fileName, e.line(), e.message());
  }
  for (auto &first : tree)
    if (first.first != "<xmltext>")
      return fill(first.second, first.first, nullptr);
  raiseParse(fileName, 1, "no element in document");
}

SXMLNode::ptr CXMLParse::Parse(const std::string &fileName, std::istream &in) {
  // The whole stream is read first because the depth scan needs the full text. The extra
  // parentheses keep the line from being read as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseText(fileName, text);
}

std::vector<SXMLNode::ptr> SXMLNode::findChildren(const std::string &name) const {
  std::vector<ptr> out;
  for (const ptr &c : children)
    if (c->tag == name)
      out.push_back(c);
  return out;
}

bool SXMLNode::hasChildren(const std::string &name) const {
  for (const ptr &c : children)
    if (c->tag == name)
      return true;
  return false;
}

// Null means either no such child or more than one; use hasChildren() to tell them apart.
SXMLNode::ptr SXMLNode::getOneChild(const std::string &name) const {
  ptr found;
  for (const ptr &c : children) {
    if (c->tag != name)
      continue;
    if (found)
      return nullptr;
    found = c;
  }
  return found;
}

SXMLNode::ptr SXMLNode::getOneChildAssert(const std::string &name) const {
  ptr found = getOneChild(name);
  if (found)
    return found;
  std::cerr << formatPath() << " - Expecting exact one attribute '" << name << "'\n";
  MdlError::ErrorExit();
}

// A missing attribute and an empty one both give an empty string.
std::string SXMLNode::getAttr(const std::string &name) const {
  auto it = attrs.find(name);
  return it == attrs.end() ? std::string() : it->second;
}

// The remaining children keep their order. Removed ones are freed unless someone else still holds
// them.
void SXMLNode::eraseChildren(const std::string &name) {
  std::vector<ptr> kept;
  for (ptr &c : children)
    if (c->tag != name)
      kept.push_back(std::move(c));
  children.swap(kept);
}

// Builds the path from the topmost element down. A root "Model" with nameValue "f" and a child
// "Block" with nameValue "Gain" give f/Model/Block[@Name='Gain']. A node whose parent has been
// freed counts as a root, so keep the tree alive while reporting locations.
std::string SXMLNode::formatPath() const {
  std::string s;
  if (ptr p = parent.lock())
    s = p->formatPath();
  else
    s = nameValue;
  s += "/";
  s += tag;
  if (!parent.expired() && !nameValue.empty())
    s += "[@Name='" + nameValue + "']";
  return s;
}

void SXMLNode::dump(std::ostream &out, int level) const {
  const std::string indent(2 * level, ' ');
  out << indent << "<" << tag;
  for (const auto &a : attrs)
    out << " " << a.first << "=\"" << a.second << "\"";
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank && children.empty()) {
    out << "/>\n";
    return;
  }
  out << ">\n";
  if (!blank)
    out << indent << " => " << text << "\n";
  for (const ptr &c : children)
    c->dump(out, level + 1);
  out << "</" << tag << ">";
}
