/*
 * Reads one diagram level from XML and offers its blocks and lines to visitors. The construct()
 * methods register one handler per attribute or child element, then Parse() applies the model's
 * defaults and lets CNode::Parse run. Names are found by climbing: a system asks the block that
 * owns it, and falls back to a root answer when there is none. Lines form a tree of their own, in
 * which a branch is again a CLine.
 */
#include "ModelGen/Reader/MdlTreeSystem.h"

#include "ModelGen/Reader/MdlTreeBlock.h"
#include "ModelGen/Reader/MdlTreeModel.h"

namespace MdlTree {

CSystem::~CSystem() = default;

void CSystem::construct() {
  CNode::construct();
  // The handlers capture this, so they are tied to the object at its present address; a copied
  // node would carry handlers that write into the old one.
  registerParseAttrFunc("Location", AttrType_Param, true,
                        [this](const SAttrInfo &a) { location = a.getStringValue(); });
  registerParseAttrFunc("Open", AttrType_Param, true,
                        [this](const SAttrInfo &a) { open = a.getBoolValue(); });
  registerParseAttrFunc("ZoomFactor", AttrType_Param, true,
                        [this](const SAttrInfo &a) { zoomFactor = a.getIntValue(); });
  registerParseAttrFunc("ReportName", AttrType_Param, false,
                        [this](const SAttrInfo &a) { reportName = a.getStringValue(); });
  registerParseAttrIgnore("SIDHighWatermark", AttrType_Param, false);
  // These names are registered only so that they count as known; their values are not kept in any
  // field.
  for (const char *name : {"TiledPaperMargins", "TiledPageScale", "ModelBrowserVisibility",
                           "ModelBrowserWidth", "PaperOrientation", "PaperPositionMode",
                           "PaperType", "PaperUnits", "ScreenColor", "ShowPageBoundaries"})
    registerParseAttrIgnore(name, AttrType_Param, true);
  // The result is stored as it comes, and accept() skips null entries.
  registerParseElementFunc("Block", false, [this](const SXMLNode::ptr &x) {
    blocks.push_back(CBlock::ParseBlock(this, x));
  });
  registerParseElementFunc("Line", false, [this](const SXMLNode::ptr &x) {
    // The line is created under this system before it is parsed, because CLine::Parse climbs the
    // parents to find the model's line defaults.
    auto line = make_node<CLine>(this);
    line->Parse(x);
    lines.push_back(line);
  });
  // Annotations are accepted but leave nothing in the tree.
  registerParseElementFunc("Annotation", false, [](const SXMLNode::ptr &) {});
}

void CSystem::Parse(const SXMLNode::ptr &xml) {
  // Defaults must come before the element's own values; in the other order they would land on top
  // of what the XML says. Without a CModel above, the member initialisers stand in for them.
  if (auto model = findParent<CModel>())
    inheritDefaults(*this, model->systemDefaults);
  CNode::Parse(xml);
}

// The path is computed once here and stored, so a later change of the owning block's name or place
// does not reach namePath.
void CSystem::PostParse() { namePath = calcNamePath(); }

void CSystem::accept(CVisitor *visitor) {
  for (const auto &b : blocks)
    if (b)
      visitor->visit(b.get(), "Blocks");
  for (const auto &l : lines)
    if (l)
      visitor->visit(l.get(), "Lines");
}

std::string CSystem::calcNamePath() const {
  if (auto block = std::dynamic_pointer_cast<CBlock>(parent.lock()))
    return block->calcNamePath();
  return "model";
}

// Tries the owning block first, then the model name of the enclosing CSLXFile, and gives an empty
// string when neither is found.
std::string CSystem::getUniqueOutputName() const {
  if (auto block = std::dynamic_pointer_cast<CBlock>(parent.lock()))
    return block->getUniqueOutputName();
  if (auto root = findParent<CSLXFile>())
    return root->modelName;
  return std::string();
}

void CLine::construct() {
  CNode::construct();
  registerParseAttrFunc("Points", AttrType_Param, false,
                        [this](const SAttrInfo &a) { points = a.getStringValue(); });
  registerParseAttrFunc("ZOrder", AttrType_Param, true,
                        [this](const SAttrInfo &a) { zOrder = a.getIntValue(); });
  registerParseAttrFunc("Src", AttrType_Param, false,
                        [this](const SAttrInfo &a) { src = a.getStringValue(); });
  registerParseAttrFunc("Dst", AttrType_Param, false,
                        [this](const SAttrInfo &a) { dst = a.getStringValue(); });
  registerParseAttrFunc("Labels", AttrType_Param, false,
                        [this](const SAttrInfo &a) { labels = a.getStringValue(); });
  registerParseAttrFunc("Name", AttrType_Param, false,
                        [this](const SAttrInfo &a) { name = a.getStringValue(); });
  for (const char *n : {"FontAngle", "FontName", "FontSize", "FontWeight"})
    registerParseAttrIgnore(n, AttrType_Param, true);
  // Recurses through CLine::Parse, so branches may nest. parentLine is set only after the branch
  // has been parsed and is still null while its attributes are read. It is a raw pointer that does
  // not own; the parent line owns the branch.
  registerParseElementFunc("Branch", false, [this](const SXMLNode::ptr &x) {
    auto branch = make_node<CLine>(this);
    branch->Parse(x);
    branch->parentLine = this;
    branches.push_back(branch);
  });
}

void CLine::Parse(const SXMLNode::ptr &xml) {
  if (auto model = findParent<CModel>())
    inheritDefaults(*this, model->lineDefaults);
  CNode::Parse(xml);
}

void CLine::accept(CVisitor *visitor) {
  for (const auto &b : branches)
    if (b)
      visitor->visit(b.get(), "Branch");
}

// A line with its own dst answers with that alone and does not look at its branches. Example: dst
// is empty, the first branch holds "a", the second splits into "b" and "c"; the result is a, b, c.
// An end without dst and branches adds nothing.
std::vector<std::string> CLine::getDst() const {
  if (!dst.empty())
    return {dst};
  std::vector<std::string> out;
  for (const auto &b : branches) {
    const std::vector<std::string> sub = b->getDst();
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

} // namespace MdlTree
