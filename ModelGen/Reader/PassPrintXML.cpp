/*
 * Prints the tree by recursion: a node opens its element, lets accept() visit the children inside
 * it, and then closes it. One writer serves the whole walk, so start and end tags must stay
 * paired.
 */
#include "ModelGen/Reader/PassPrintXML.h"

#include "qblib2/Misc/XMLWriter.h"

#include <ostream>

CPassPrintXML::CVisitor_Print::CVisitor_Print(std::ostream &out)
    : xml(std::make_unique<CXMLWriterStream>(out)) {}

CPassPrintXML::CVisitor_Print::~CVisitor_Print() = default;

void CPassPrintXML::CVisitor_Print::visit(MdlTree::CNode *node, const char *role) {
  // A null or empty role still needs a valid element name.
  const std::string name = role && *role ? role : "element";
  xml->AddStartTag(name, true);
  xml->AddAttribute("class", node->getClassName());
  xml->AddAttribute("id", node->formatId());
  node->accept(this);
  xml->AddEndTag(name, true, true);
}

void CPassPrintXML::start(const std::shared_ptr<MdlTree::CNode> &root) {
  CVisitor_Print print(stream);
  // The root element follows the declaration on the next line.
  print.writer().AddStartTag("root", false);
  print.writer().AddAttribute("class", root->getClassName());
  print.writer().AddAttribute("id", root->formatId());
  // Calls accept() directly, since visit() would wrap the root in a second element.
  root->accept(&print);
  print.writer().AddEndTag("root", true, true);
  stream << "\n";
}
