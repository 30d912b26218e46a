#pragma once
// The top of the model tree: the archive root, the model information, the
// model with its inherited parameter defaults.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

class CZipFile;

namespace MdlTree {

class CModelInformation;
class CModel;
class CSystem;
class CStateflow;
class CConfigSetInfo;

// Model parameters every model carries, each with the only value the converter
// accepts.
extern const char *const ModelExpectedParams[10][2];

class CSLXFile : public CNode {
public:
  explicit CSLXFile(use_make_node t) : CNode(t) {}
  ~CSLXFile() override;

  void construct(std::shared_ptr<CZipFile> archive);
  void Parse(const SXMLNode::ptr &xml) override;
  void accept(CVisitor *visitor) override;

  // Reads and parses one member; a member the archive does not list ends the run.
  SXMLNode::ptr LoadXMLFile(const std::string &member);
  bool hasMember(const std::string &member) const;

  std::shared_ptr<CZipFile> zipFile;
  std::shared_ptr<CModelInformation> modelInformation;
  std::shared_ptr<CStateflow> stateflow;
  std::shared_ptr<CConfigSetInfo> configSetInfo;
  std::string modelName;
  std::string modelFile;
  std::string workspaceFile;
  std::string workspaceScript;
  std::list<std::string> workspaceVars;
  std::weak_ptr<CSystem> mainSystem;

  // Member texts from elsewhere than the archive (unit tests, fuzzing): when
  // set, it answers both the member test (text null) and the reading.
  std::function<bool(const std::string &member, std::string *text)> memberSource;
};

class CModelInformation : public CNode {
public:
  explicit CModelInformation(use_make_node t) : CNode(t) {}
  void construct();
  void accept(CVisitor *visitor) override;

  std::string version;
  std::shared_ptr<CModel> model;
  bool hasContinuousStates = false;
};

// A defaults section: its named parameters are kept, not handled one by one.
class CDefaultAttr : public CNode {
public:
  explicit CDefaultAttr(use_make_node t) : CNode(t) {}
  void construct() { CNode::construct(); }
  void ParseAttr(const SXMLNode::ptr &xml, EAttrType kind, const std::string &name,
                 const std::string &value) override;
};

// Copies the defaults section's parameters into `node`, keeping names already
// present; no section copies nothing.
void inheritDefaults(CNode &node, const std::shared_ptr<CDefaultAttr> &defaults);

class CModel : public CNode {
public:
  explicit CModel(use_make_node t) : CNode(t) {}
  void construct();
  void accept(CVisitor *visitor) override;

  std::shared_ptr<CSystem> system;
  std::map<std::string, std::shared_ptr<CDefaultAttr>> blockParameterDefaults;
  std::shared_ptr<CDefaultAttr> systemDefaults;
  std::shared_ptr<CDefaultAttr> blockDefaults;
  std::shared_ptr<CDefaultAttr> annotationDefaults;
  std::shared_ptr<CDefaultAttr> lineDefaults;
  std::shared_ptr<CDefaultAttr> maskDefaults;
  std::shared_ptr<CDefaultAttr> maskParameterDefaults;

private:
  void parseBlockParameterDefaults(const SXMLNode::ptr &xml);
};

} // namespace MdlTree
