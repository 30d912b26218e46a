/*
 * Loads a model archive into the node tree and keeps the model's sections of default parameters.
 * CSLXFile creates its top nodes when it is constructed; its Parse then feeds them the XML roots
 * that LoadXMLFile reads from the archive. Below it, CModelInformation and CModel register
 * handlers that create child nodes as matching elements turn up. modelFile has to be set before
 * Parse, because error messages and warnings quote it. The accept methods hand over direct
 * children only, so going deeper is up to the visitor.
 */
#include "ModelGen/Reader/MdlTreeModel.h"

#include "ModelGen/Reader/MdlTreeConfigSet.h"
#include "ModelGen/Reader/MdlTreeStateflow.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "qblib2/Misc/ZipFile.h"

#include <iostream>

namespace MdlTree {

namespace {
const char *const StateflowMember = "simulink/stateflow.xml";
}

// The values are compared as text, so a ScopeRefreshTime of 0.035 draws a warning although it
// equals 0.035000 as a number. A mismatch does not stop the parsing.
const char *const ModelExpectedParams[10][2] = {{"DataTypeOverride", "UseLocalSettings"},
                                                {"DataTypeOverrideAppliesTo", "AllNumericTypes"},
                                                {"DisableAllScopes", "off"},
                                                {"FPTRunName", "Run 1"},
                                                {"MaxMDLFileLineLength", "120"},
                                                {"MinMaxOverflowArchiveMode", "Overwrite"},
                                                {"MinMaxOverflowLogging", "UseLocalSettings"},
                                                {"OverrideScopeRefreshTime", "on"},
                                                {"SavedCharacterEncoding", "windows-1252"},
                                                {"ScopeRefreshTime", "0.035000"}};

// With a section holding A=1 and B=2 and a node holding A=5, the node ends up with A=5 and B=2,
// since emplace leaves an existing entry alone. Defaults in place when CNode::Parse reaches its
// parameter loop go through the handlers like the node's own.
void inheritDefaults(CNode &node, const std::shared_ptr<CDefaultAttr> &defaults) {
  if (!defaults)
    return;
  for (const auto &p : defaults->parameters)
    node.parameters.emplace(p.first, p.second);
}

CSLXFile::~CSLXFile() = default;

// Called by make_node once this object has a shared owner, which the child nodes need to take it
// as their parent. They exist from here on, even if the archive has no member for them.
void CSLXFile::construct(std::shared_ptr<CZipFile> archive) {
  CNode::construct();
  zipFile = std::move(archive);
  modelInformation = make_node<CModelInformation>(this);
  stateflow = make_node<CStateflow>(this);
  configSetInfo = make_node<CConfigSetInfo>(this);
}

bool CSLXFile::hasMember(const std::string &member) const {
  // A memberSource replaces the archive completely. The null text asks for existence only, so the
  // function must accept it.
  if (memberSource)
    return memberSource(member, nullptr);
  return zipFile && zipFile->hasFile(member);
}

SXMLNode::ptr CSLXFile::LoadXMLFile(const std::string &member) {
  std::string text;
  bool ok = hasMember(member);
  if (ok && memberSource) {
    // Second call for the same member, now with a buffer to fill; it may still fail.
    ok = memberSource(member, &text);
  } else if (ok) {
    try {
      text = zipFile->extractFile(member);
    } catch (const CZipFileError &) {
      // A listed member that cannot be extracted ends the run with the same message as an absent
      // one.
      ok = false;
    }
  }
  if (!ok) {
    std::cerr << "Cannot open file " << modelFile << "/" << member << "\n";
    MdlError::ErrorExit();
  }
  SXMLNode::ptr root = CXMLParse::ParseText(modelFile + "/" + member, text);
  root->nameValue = member;
  return root;
}

// The argument is not used, as the XML comes from the archive. The first two members are required,
// because LoadXMLFile ends the run without them; only the Stateflow member is tested for first.
void CSLXFile::Parse(const SXMLNode::ptr &) {
  modelInformation->Parse(LoadXMLFile("simulink/blockdiagram.xml"));
  configSetInfo->Parse(LoadXMLFile("simulink/configSetInfo.xml"));
  if (hasMember(StateflowMember))
    stateflow->Parse(LoadXMLFile(StateflowMember));
  MdlError::CheckError();
}

void CSLXFile::accept(CVisitor *visitor) {
  if (modelInformation)
    visitor->visit(modelInformation.get(), "ModelInformation");
  if (stateflow)
    visitor->visit(stateflow.get(), "Stateflow");
}

void CModelInformation::construct() {
  CNode::construct();
  registerParseAttrFunc("Version", AttrType_XMLAttr, true,
                        [this](const SAttrInfo &a) { version = a.getStringValue(); });
  registerParseElementFunc("Model", true, [this](const SXMLNode::ptr &x) {
    model = make_node<CModel>(this);
    model->Parse(x);
  });
}

void CModelInformation::accept(CVisitor *visitor) {
  if (model)
    visitor->visit(model.get(), "Model");
}

// Keeps parameters away from the handler lookup, which would report each as unsupported because
// this class registers no attribute handlers. They stay in the parameters map, where
// inheritDefaults reads them. XML attributes still take the normal path.
void CDefaultAttr::ParseAttr(const SXMLNode::ptr &xml, EAttrType kind, const std::string &name,
                             const std::string &value) {
  if (kind == AttrType_Param)
    return;
  CNode::ParseAttr(xml, kind, name, value);
}

void CModel::construct() {
  CNode::construct();
  // An empty handler makes an element known: its content is dropped without an unsupported
  // warning.
  auto ignore = [](const SXMLNode::ptr &) {};
  registerParseObject("HDLParams", "slprops.hdlmdlprops", true, ignore);
  registerParseObject("BdWindowsInfo", "Simulink.BDWindowsInfo", true, ignore);
  for (const char *name : {"SimulationSettings", "ConcurrentExecutionSettings", "ExternalMode",
                           "ModelReferenceSettings", "ConfigManagerSettings", "EditorSettings"})
    registerParseElementFunc(name, true, ignore);

  auto defaults = [this](const char *name, std::shared_ptr<CDefaultAttr> CModel::*field) {
    // The member pointer is captured by value because the handler runs during Parse, after
    // construct has returned.
    registerParseElementFunc(name, true, [this, field](const SXMLNode::ptr &x) {
      this->*field = make_node<CDefaultAttr>(this);
      (this->*field)->Parse(x);
    });
  };
  defaults("SystemDefaults", &CModel::systemDefaults);
  defaults("BlockDefaults", &CModel::blockDefaults);
  defaults("AnnotationDefaults", &CModel::annotationDefaults);
  defaults("LineDefaults", &CModel::lineDefaults);
  defaults("MaskDefaults", &CModel::maskDefaults);
  defaults("MaskParameterDefaults", &CModel::maskParameterDefaults);
  registerParseElementFunc("BlockParameterDefaults", true,
                           [this](const SXMLNode::ptr &x) { parseBlockParameterDefaults(x); });
  registerParseElementFunc("System", true, [this](const SXMLNode::ptr &x) {
    system = make_node<CSystem>(this);
    system->Parse(x);
  });

  for (const auto &e : ModelExpectedParams)
    registerParseAttrExpectValue(e[0], AttrType_Param, true, e[1]);
  registerParseAttrIgnore("LastSavedArchitecture", AttrType_Param, false);
  registerParseAttrIgnore("MdlSubVersion", AttrType_Param, false);
}

// Files one node per Block child under its BlockType; of two children with the same type, the
// later replaces the earlier.
void CModel::parseBlockParameterDefaults(const SXMLNode::ptr &xml) {
  RaiseUnsupportedAttributes(xml);
  const std::vector<SXMLNode::ptr> children = xml->children;
  for (const SXMLNode::ptr &child : children) {
    if (child->tag != "Block") {
      RaiseUnsupportedElement(child);
      continue;
    }
    const std::string type = child->getAttr("BlockType");
    // Removed before the child is parsed, or Parse would report it as an unsupported attribute.
    child->attrs.erase("BlockType");
    auto node = make_node<CDefaultAttr>(this);
    blockParameterDefaults[type] = node;
    node->Parse(child);
  }
}

// Block parameter defaults come in the map's key order; the other defaults sections are not
// visited.
void CModel::accept(CVisitor *visitor) {
  if (system)
    visitor->visit(system.get(), "System");
  for (const auto &d : blockParameterDefaults)
    visitor->visit(d.second.get(), "BlockParameterDefaults");
}

} // namespace MdlTree
