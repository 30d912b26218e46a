#pragma once
// Writes the model tree as XML: one element per node, named by its role.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <iosfwd>
#include <memory>

class CXMLWriterStream;

class CPassPrintXML {
public:
  class CVisitor_Print : public MdlTree::CVisitor {
  public:
    explicit CVisitor_Print(std::ostream &out);
    ~CVisitor_Print();
    void visit(MdlTree::CNode *node, const char *role) override;
    CXMLWriterStream &writer() { return *xml; }

  private:
    std::unique_ptr<CXMLWriterStream> xml;
  };

  explicit CPassPrintXML(std::ostream &stream) : stream(stream) {}
  void start(const std::shared_ptr<MdlTree::CNode> &root);

private:
  std::ostream &stream;
};
