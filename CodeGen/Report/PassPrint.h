// Developer dumps of the tree: XML of a whole tree, the control flow as DOT.
#pragma once

#include <ostream>

#include "CodeGen/IR/MatrixAST.h"
#include "qblib2/Misc/XMLWriter.h"

class CVisitor_PrintXML : public MatrixAST::CNodeVisitor {
public:
  explicit CVisitor_PrintXML(std::ostream &out) : m_Out(out) {}

  // Writes the whole tree below root as one XML document.
  void start(MatrixAST::CNode *root);
  void visit(MatrixAST::CNode *node, const char *name) override;
  void visit2(MatrixAST::CNode *node);

private:
  std::ostream &m_Out;
  CXMLWriter m_Writer;
};

// One DOT graph per function below the visited node. Least form: the graphs
// have no blocks yet.
class CVisitor_PrintDotCFG : public MatrixAST::CNodeVisitor {
public:
  explicit CVisitor_PrintDotCFG(std::ostream &out) : m_Out(out) {}
  void visit(MatrixAST::CNode *node, const char *name) override;

private:
  std::ostream &m_Out;
};

// A failed internal check dumps the tree it was given as XML from now on.
void installAssertXML();
