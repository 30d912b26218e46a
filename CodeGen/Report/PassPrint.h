// Developer dumps of the tree: XML of a whole tree, the control flow as DOT.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "qblib2/Misc/XMLWriter.h"

// One element per node, named by the member that holds it. The assertion
// handler uses it on trees that just failed a check, so it follows no link
// that may be dead.
class CVisitor_PrintXML : public MatrixAST::CNodeVisitor {
public:
  explicit CVisitor_PrintXML(std::ostream &out) : m_Out(out) {}

  // Writes the whole tree below root as one XML document.
  void start(MatrixAST::CNode *root);
  void visit(MatrixAST::CNode *node, const char *name) override;
  // The attributes and inner elements of the node's family.
  void visit2(MatrixAST::CNode *node);

private:
  void addFlag(const char *name, bool set);
  void addStatement(MatrixAST::CStatement *stmt);
  void addFormat(const MatrixAST::CFormat *format);
  void addVar(const MatrixAST::CVariableRef *ref);

  std::ostream &m_Out;
  CXMLWriter m_Writer;
};

// The uses and the definitions of one statement, in the order of a pre-order
// walk; a reference that updates its variable is in both.
class CVisitor_GetVars : public MatrixAST::CNodeVisitor {
public:
  std::vector<MatrixAST::CVariableRef *> Uses;
  std::vector<MatrixAST::CVariableRef *> Defs;
  void visit(MatrixAST::CNode *node, const char *name) override;
};

// One DOT graph of everything below the visited node: clusters for the nodes
// above the statements, a table per terminal statement with its uses and
// definitions, control-flow edges between the block clusters and the SSA
// definition lines. Tolerates trees the checker has not seen yet: an edge
// with a dead end is left out, a reference without variable shows "?".
class CVisitor_PrintDotCFG : public MatrixAST::CNodeVisitor {
public:
  explicit CVisitor_PrintDotCFG(std::ostream &out) : m_Out(out) {}

  void visit(MatrixAST::CNode *node, const char *name) override;
  void printSubgraph(MatrixAST::CNode *node, const char *name, bool open, bool close);
  void printEdge(MatrixAST::CNode *from, MatrixAST::CNode *to,
                 MatrixAST::CCtrlFlowEdge::CTypeSet types, const std::string &label);

  // "n" and the node's number.
  static std::string formatNodeName(const MatrixAST::CNode *node);
  // "member = " when named, the node's info text and " (Id<n>)".
  static std::string formatNodeText(const MatrixAST::CNode *node, const char *name);

private:
  void printTable(MatrixAST::CTermStatement *stmt, const char *name);
  void writeLine(const std::string &text);

  std::ostream &m_Out;
  int m_Level = 0;
  std::vector<std::string> m_Edges;
  std::set<MatrixAST::CTermStatement *> m_Written;
  // Reference -> "n<statement>:n<reference>" of the cell that shows it.
  std::map<const MatrixAST::CVariableRef *, std::string> m_Ports;
  // Use -> its SSA definition; by node number, so that runs repeat.
  std::map<MatrixAST::CVariableRef *, MatrixAST::CVariableRef *, MatrixAST::compare_node_by_id_less>
      m_Defs;
};

// A failed internal check dumps the tree it was given as XML from now on.
void installAssertXML();
