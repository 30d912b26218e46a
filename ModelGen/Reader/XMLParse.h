#pragma once
// XML documents of the model archive and of block templates, read into a tree
// of shared elements that keeps comments as children.

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SXMLNode {
  typedef std::shared_ptr<SXMLNode> ptr;

  // Names the element in location texts (member name, block name, class).
  std::string nameValue;
  std::string tag;
  std::string text;
  std::map<std::string, std::string> attrs;
  std::vector<ptr> children;
  std::weak_ptr<SXMLNode> parent;

  std::vector<ptr> findChildren(const std::string &name) const;
  bool hasChildren(const std::string &name) const;
  ptr getOneChild(const std::string &name) const;
  // Ends the run when there is not exactly one such child.
  ptr getOneChildAssert(const std::string &name) const;
  std::string getAttr(const std::string &name) const;
  void eraseChildren(const std::string &name);
  std::string formatPath() const;
  void dump(std::ostream &out, int level) const;
};

class CXMLParse {
public:
  // Deeper nesting is refused before the reader, which recurses per level.
  static const int MaxNesting = 1000;

  // Reports malformed input as E00009 at fileName and ends the run.
  static SXMLNode::ptr Parse(const std::string &fileName, std::istream &in);
  static SXMLNode::ptr ParseText(const std::string &fileName, const std::string &text);
};
