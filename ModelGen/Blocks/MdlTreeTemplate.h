#pragma once
// A block whose parameters and code a template file of the Modules folder
// describes.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <map>
#include <string>

namespace MdlTree {

class CBlockFileTemplate : public CBlock {
public:
  explicit CBlockFileTemplate(use_make_node t) : CBlock(t) {}
  ~CBlockFileTemplate() override;

  // Reads the block's own copy of the template and registers its parameters.
  void construct(const std::string &path);
  void PostParse() override;
  // Resolves the "select" elements below the element, at every depth.
  void FilterTemplate(const SXMLNode::ptr &element);

  std::string fmtDollarAttr(IOutBlockInterface &out, const std::string &keyword) override;
  void outBlockDollar(SOutBlockInfo &info) override;
  bool dependsTime() const override;

  SXMLNode::ptr templateRoot;
  std::map<std::string, std::string> attrValues;
  std::string stepCode;
  std::string initCode;
  bool vectorParams1D = false;

  // The template's name in messages: its path relative to the working folder.
  std::string templateFile;

private:
  [[noreturn]] void invalidValue(const std::string &name, const std::string &value) const;
  int templateInt(const std::string &name, const std::string &value) const;
  bool templateBool(const std::string &name, const std::string &value) const;
  std::string lookupAttr(const std::string &name) const;
  void applyCount(const SXMLNode::ptr &element, const char *attr, bool input);
};

} // namespace MdlTree
