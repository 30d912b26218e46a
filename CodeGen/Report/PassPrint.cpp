/*
 * Writes a tree either as nested XML elements or as a DOT graph of its control flow. Both printers
 * are visitors that handle a node and then pass themselves to its accept to reach the children.
 * The XML printer collects the document in its writer and puts it on the stream only after the
 * walk. The DOT printer writes clusters and statement tables during the walk but gathers
 * control-flow edges and definition links in members, and emits them when the outermost graph
 * closes. A printer therefore carries state from one visit to the next, above all the nesting
 * level.
 */
#include "CodeGen/Report/PassPrint.h"

#include <algorithm>
#include <sstream>
#include <typeinfo>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/OpInterface.h"
#include "Shared/GCDDouble.h"
#include "qblib2/Misc/DumpDOT.h"
#include "qblib2/Types/Charset.h"
#include "qblib2/Types/QBAnyVar.h"

using namespace MatrixAST;

namespace {
// Has the signature the assertion handler expects; a fresh printer per call keeps an earlier dump
// out of the document.
void assertWriteXML(std::ostream &out, CNode *root) {
  CVisitor_PrintXML printer(out);
  printer.start(root);
}

template <class T> std::string streamed(const T &value) {
  std::ostringstream os;
  os << value;
  return os.str();
}
} // namespace

void installAssertXML() { qtv_assert_setxml(&assertWriteXML); }

//------------------------------------------------------------------ XML dump

void CVisitor_PrintXML::start(CNode *root) {
  // The stream gets nothing until the walk has returned, because the document is built up inside
  // the writer.
  visit_any(root, "root");
  TQBString<char> doc = m_Writer.GetDocument();
  m_Out.write(doc.data(), std::streamsize(doc.size()));
}

void CVisitor_PrintXML::visit(CNode *node, const char *name) {
  // A child visited without a member name still needs a valid element name.
  const char *element = (name && *name) ? name : "element";
  m_Writer.AddStartTag(element, true);
  m_Writer.AddAttribute("class", node->getClassName());
  m_Writer.AddAttribute("id", node->formatId());
  // Attributes must be written while the start tag is still open, so the node's own data comes
  // before its children.
  visit2(node);
  node->accept(this);
  m_Writer.AddEndTag(element, true, true);
}

// A cleared flag leaves no trace, so an absent attribute means false.
void CVisitor_PrintXML::addFlag(const char *name, bool set) {
  if (set)
    m_Writer.AddAttribute(name, "1");
}

// The writer cannot add an attribute once an inner element is open, so the
// attributes of empty and comment statements come before the annotations.
void CVisitor_PrintXML::addStatement(CStatement *stmt) {
  // Attributes first, annotations last: the annotations open inner elements.
  m_Writer.AddAttribute("sideeffects", to_string(stmt->SideEffects));
  addFlag("ignore", stmt->Ignore);
  if (auto empty = dynamic_cast<CEmptyStatement *>(stmt))
    m_Writer.AddAttribute("NoLines", std::to_string(empty->NoLines));
  else if (auto comment = dynamic_cast<CCommentStatement *>(stmt))
    m_Writer.AddAttribute("Comment", comment->Comment);
  for (auto &weak : stmt->Annotations) {
    // Annotations are held weakly; one that has expired is left out instead of being followed.
    auto annotation = weak.lock();
    if (!annotation)
      continue;
    m_Writer.AddStartTag("Annotation", true);
    m_Writer.AddAttribute("id", std::to_string(annotation->Id));
    m_Writer.AddEndTag("Annotation", true, true);
  }
}

void CVisitor_PrintXML::addFormat(const CFormat *format) {
  m_Writer.AddAttribute("DataType", format->DataType.formatShow(CDataType::ShowOpt_Debug));
  m_Writer.AddAttribute("DataTypeC", format->DataType.isCLanguage() ? "1" : "0");
  const CSize &size = format->Size;
  m_Writer.AddAttribute("Type", size.getTypeStr());
  // Only these three kinds of size are printed with their extents; for the others the number of
  // dimensions is all that is shown.
  if (size.Type == CSize::SizeType_NDim || size.Type == CSize::SizeType_Const ||
      size.Type == CSize::SizeType_ConstInterval)
    m_Writer.AddAttribute("Size", size.format());
  else
    m_Writer.AddAttribute("NDim", std::to_string(size.NDim));
  m_Writer.AddAttribute("ValRange", format->ValRange.format());
  addFlag("FixedDataType", format->FixedDataType);
}

void CVisitor_PrintXML::addVar(const CVariableRef *ref) {
  m_Writer.AddStartTag("Var", true);
  // The variable may already be gone. The reference's own data below is written in either case, so
  // the element then simply lacks the id and the names.
  if (auto var = ref->getVar()) {
    m_Writer.AddAttribute("VarId", var->formatId());
    m_Writer.AddAttribute("Name", var->Name);
    m_Writer.AddAttribute("MatrixName", var->MatrixName);
  }
  m_Writer.AddAttribute("UseDef", streamed(ref->UseDef));
  m_Writer.AddAttribute("Element", std::to_string(int(ref->Element)));
  addFlag("Ptr", ref->Ptr);
  m_Writer.AddEndTag("Var", true, true);
}

void CVisitor_PrintXML::visit2(CNode *node) {
  if (node->Pos.isKnown())
    m_Writer.AddAttribute("pos", streamed(node->Pos));
  // Expressions only get their side effects here and go on to the chain below, which adds what is
  // particular to their class.
  if (auto e = node_kind_cast<CExpression>(node)) {
    m_Writer.AddAttribute("sideeffects", to_string(e->SideEffects));
  } else if (auto s = node_kind_cast<CStatement>(node)) {
    // Statements are finished here, since none of the classes tested below would add anything that
    // addStatement has not written.
    addStatement(s);
    return;
  }

  if (auto ref = dynamic_cast<CVariableRef *>(node)) {
    addVar(ref);
  } else if (auto v = dynamic_cast<CVariable *>(node)) {
    m_Writer.AddAttribute("Name", v->Name);
    addFlag("Scalar", v->Scalar);
    addFlag("Const", v->Const);
    addFlag("Static", v->Static);
    addFlag("Ptr", v->Ptr);
    addFlag("Global", v->bGlobal);
    addFlag("Fixed", v->Fixed);
    addFlag("Heap", v->Heap);
    // Layout attributes appear only where a layout was set, which keeps ordinary variables short.
    if (!v->Layout.DimOrder.empty())
      m_Writer.AddAttribute("LayoutDimOrder", v->Layout.formatDimOrder());
    if (!v->Layout.Split.empty())
      m_Writer.AddAttribute("LayoutSplit", v->Layout.formatSplit());
  } else if (auto d = dynamic_cast<CConstantDouble *>(node)) {
    m_Writer.AddTagContent("Val", streamed(d->Value));
  } else if (auto i = dynamic_cast<CConstantInt *>(node)) {
    m_Writer.AddTagContent("Val", std::to_string(i->Value));
  } else if (auto op = dynamic_cast<COperator *>(node)) {
    // This test has to precede typeid, which needs an existing object to find the dynamic class.
    if (!op->Op)
      return;
    std::string type = typeid(*op->Op).name();
    // A leading asterisk is not part of the class name and would otherwise end up in the
    // attribute.
    if (!type.empty() && type[0] == '*')
      type.erase(0, 1);
    m_Writer.AddStartTag("Op", true);
    m_Writer.AddAttribute("name", op->Op->Name().str());
    m_Writer.AddAttribute("class", simplifyClassName(type));
    m_Writer.AddEndTag("Op", true, true);
  } else if (auto f = node_kind_cast<CFormat>(node)) {
    addFormat(f);
  } else if (auto call = dynamic_cast<CFuncCall *>(node)) {
    m_Writer.AddTagContent("Name", call->Name);
  } else if (auto fn = dynamic_cast<CFunction *>(node)) {
    m_Writer.AddTagContent("Name", fn->Name);
    m_Writer.AddTagContent("OutputFileName", fn->OutputFile);
    m_Writer.AddTagContent("CName", fn->getCName());
    for (auto &file : fn->Files)
      m_Writer.AddTagContent("IncludeFile", file.first.format());
  } else if (auto p = dynamic_cast<CParameterExpression *>(node)) {
    m_Writer.AddAttribute("IO", streamed(p->IO));
    addFlag("GlobalParameter", p->GlobalParameter);
    addFlag("NoConstPropagation", p->NoPropagation.NoConstPropagation);
    addFlag("NoRangePropagation", p->NoPropagation.NoRangePropagation);
  }
}

//------------------------------------------------------------------ DOT dump

namespace {

// Content of an HTML-like label cell: XML-escaped, non-ASCII as references.
std::string htmlCell(const std::string &utf8) {
  // The escaping works on wide characters, hence the detour through Unicode; the result is plain
  // char text that can be pasted into a table cell.
  const TQBString<wchar_t> wide = UTF8ToUnicode(TPLCSTR<char>(utf8.data(), utf8.size()));
  const TQBString<char> escaped = CXMLWriterBase::EscapeContentString(TPLCSTR<wchar_t>(wide));
  return std::string(escaped.data(), escaped.size());
}

std::string attrList(const CQBAnyVar &attributes) {
  const TQBString<char> text = UnicodeToUTF8(TPLCSTR<wchar_t>(FormatDOTAttrList(attributes)));
  return std::string(text.data(), text.size());
}

// Passes the length explicitly, so the value does not depend on a terminating zero.
void setString(CQBAnyVar &attributes, const char *key, const std::string &value) {
  attributes(key).setString(TPLCSTR<char>(value.data(), value.size()));
}

// A reference whose variable is gone has no info text of its own.
std::string infoText(const CNode *node) {
  // Asking such a reference for its info is avoided; its class name followed by "<?>" stands in,
  // and htmlCell later escapes the angle brackets where the text goes into a table.
  if (auto ref = dynamic_cast<const CVariableRef *>(node))
    if (!ref->getVar())
      return ref->getClassName() + "<?>";
  return node->getInfo();
}

std::string displayName(const CVariableRef *ref) {
  auto var = ref->getVar();
  return var ? var->getDisplayName() : "?";
}

} // namespace

// The number alone would be read by DOT as a numeral; with the letter, node 12 becomes the
// identifier n12, which clusters, tables, ports and edges all build on.
std::string CVisitor_PrintDotCFG::formatNodeName(const CNode *node) {
  return "n" + std::to_string(node->Id);
}

std::string CVisitor_PrintDotCFG::formatNodeText(const CNode *node, const char *name) {
  std::string text;
  if (name && *name)
    text = std::string(name) + " = ";
  return text + infoText(node) + " (" + node->formatId() + ")";
}

void CVisitor_PrintDotCFG::writeLine(const std::string &text) {
  // Two blanks per level: a line written at level 2 starts with four.
  m_Out << std::string(size_t(2 * m_Level), ' ') << text << std::endl;
}

// Collects references without looking below them, so a reference nested inside another one is not
// listed. The two tests are independent, which puts an updating reference into both lists.
void CVisitor_GetVars::visit(CNode *node, const char *) {
  if (auto ref = dynamic_cast<CVariableRef *>(node)) {
    if (ref->isDef())
      Defs.push_back(ref);
    if (ref->isUse())
      Uses.push_back(ref);
    return;
  }
  node->accept(this);
}

// Sorts nodes into four cases: functions and blocks are clusters opened and closed around their
// children, terminal statements become tables, control-flow edges are skipped, and any other node
// becomes a cluster in a single call.
void CVisitor_PrintDotCFG::visit(CNode *node, const char *name) {
  if (dynamic_cast<CFunction *>(node)) {
    printSubgraph(node, name, true, false);
    node->accept(this);
    printSubgraph(node, name, false, true);
    return;
  }
  if (auto stmt = dynamic_cast<CTermStatement *>(node)) {
    // A statement reached a second time is not written again, as its table would define the same
    // DOT node twice.
    if (m_Written.insert(stmt).second)
      printTable(stmt, name);
    return;
  }
  if (auto bb = dynamic_cast<CBasicBlock *>(node)) {
    // The edges are recorded before the cluster closes: a block dumped on its
    // own closes the graph with it.
    printSubgraph(node, name, true, false);
    node->accept(this);
    CStatement *previous = nullptr;
    for (auto &stmt : bb->Statements) {
      if (!stmt)
        continue;
      // Links neighbouring statements: three statements s1, s2, s3 give s1 to s2 and s2 to s3.
      // Empty slots are passed over, so the statements around one are joined directly.
      if (previous)
        printEdge(previous, stmt.get(), CCtrlFlowEdge::CTypeSet(), "");
      previous = stmt.get();
    }
    for (auto &edge : bb->CFGNext) {
      if (!edge)
        continue;
      // Both ends are weak; holding the locked pointers keeps the blocks alive while printEdge
      // reads them.
      auto from = edge->From.lock();
      auto to = edge->To.lock();
      // Written before the checker runs: a dead end leaves the edge out.
      if (from && to)
        printEdge(from.get(), to.get(), edge->Types, edge->formatId());
    }
    printSubgraph(node, name, false, true);
    return;
  }
  // The blocks have already recorded their outgoing edges; without this return an edge node would
  // show up as a cluster of its own.
  if (dynamic_cast<CCtrlFlowEdge *>(node))
    return;
  printSubgraph(node, name, true, true);
}

// Opens, closes or does both for one cluster. With both flags set it also visits the children in
// between; a caller that passes only one flag has to walk them itself and must pair each opening
// with a closing, because m_Level counts them.
void CVisitor_PrintDotCFG::printSubgraph(CNode *node, const char *name, bool open, bool close) {
  if (open) {
    // At level 0 there is no graph yet, so the first node opened becomes the digraph itself and
    // gets no cluster name.
    if (m_Level == 0) {
      writeLine("digraph G {");
      m_Level = 1;
      // Graphviz honours ltail and lhead, which printEdge sets, only in a compound graph.
      writeLine("compound=true;");
    } else {
      // Graphviz draws a subgraph as a box only if its name begins with "cluster".
      writeLine("subgraph cluster" + formatNodeName(node) + " {");
      ++m_Level;
      // DOT edges join nodes, not clusters, so each cluster holds an invisible point under the
      // plain node name for edges to start from or end at.
      writeLine(formatNodeName(node) + " [shape=point style=invis];");
    }
    const std::string text = formatNodeText(node, name);
    const TQBString<wchar_t> wide = UTF8ToUnicode(TPLCSTR<char>(text.data(), text.size()));
    const TQBString<char> quoted = UnicodeToUTF8(TPLCSTR<wchar_t>(FormatDOTString(wide)));
    writeLine("label = " + std::string(quoted.data(), quoted.size()) + ";");
    if (close)
      node->accept(this);
  }
  if (!close)
    return;
  // Level 1 on closing means the outermost graph. Edges wait until here because a node first
  // mentioned inside a cluster would be drawn as part of it, and because the cells of all tables
  // are known by now.
  if (m_Level == 1) {
    for (auto &edge : m_Edges)
      writeLine(edge);
    for (auto &entry : m_Defs) {
      auto def = m_Ports.find(entry.second);
      const std::string defPort = def == m_Ports.end() ? std::string() : def->second;
      CQBAnyVar attributes;
      attributes.setHash();
      attributes("constraint").setBool(false);
      setString(attributes, "color", "blue");
      // m_Ports holds the cell without its suffix: a definition shown in "n5:n7" starts at the
      // port "n5:n7_def", a use ends at the one with "_use".
      writeLine(defPort + "_def -> " + m_Ports[entry.first] + "_use " + attrList(attributes));
    }
  }
  --m_Level;
  writeLine("}");
}

void CVisitor_PrintDotCFG::printEdge(CNode *from, CNode *to, CCtrlFlowEdge::CTypeSet types,
                                     const std::string &label) {
  CQBAnyVar attributes;
  attributes.setHash();
  attributes("constraint").setBool(true);
  // An end that is not a terminal statement is a cluster; the edge still runs to its invisible
  // point but is clipped at the cluster's border.
  if (!dynamic_cast<CTermStatement *>(from))
    setString(attributes, "ltail", "cluster" + formatNodeName(from));
  if (!dynamic_cast<CTermStatement *>(to))
    setString(attributes, "lhead", "cluster" + formatNodeName(to));
  // The false path is tested first, so an edge that carries both types is red.
  if (types.contains(CCtrlFlowEdge::EdgeType_FalsePath))
    setString(attributes, "color", "red");
  else if (types.contains(CCtrlFlowEdge::EdgeType_TruePath))
    setString(attributes, "color", "green");
  // A back edge must not pull its target below its source, so it replaces the constraint set above
  // and takes no part in the ranking.
  if (types.contains(CCtrlFlowEdge::EdgeType_LoopBack)) {
    setString(attributes, "style", "dashed");
    setString(attributes, "constraint", "false");
  }
  if (!label.empty())
    setString(attributes, "xlabel", label);
  m_Edges.push_back(formatNodeName(from) + " -> " + formatNodeName(to) + " " +
                    attrList(attributes));
}

// Writes a statement as a table of three rows: uses on top, the statement's text in the middle,
// definitions below. It also fills m_Ports and m_Defs for the lines drawn when the graph closes.
void CVisitor_PrintDotCFG::printTable(CTermStatement *stmt, const char *name) {
  CVisitor_GetVars vars;
  vars.visit_any(stmt, name);
  // Three uses and one definition give three columns; the lower bound of 1 keeps the span valid
  // for a statement without references.
  const size_t columns = std::max<size_t>({vars.Uses.size(), vars.Defs.size(), 1});
  const std::string span = "COLSPAN='" + std::to_string(columns) + "'";
  const std::string stmtName = formatNodeName(stmt);

  auto row = [&](const std::vector<CVariableRef *> &refs, const char *kind) {
    if (refs.empty())
      return "<TD " + span + "></TD>";
    std::string cells;
    for (CVariableRef *ref : refs) {
      const std::string refName = formatNodeName(ref);
      cells += "<TD PORT=\"" + refName + kind + "\">" + htmlCell(displayName(ref)) + " (" +
               ref->formatId() + ")</TD>";
      // Stored without the row's suffix, so a reference that is both used and defined has a single
      // entry that serves both of its cells.
      m_Ports[ref] = stmtName + ":" + refName;
    }
    return cells;
  };

  // The outer angle brackets are DOT's delimiters for an HTML-like label, the inner ones belong to
  // the table tag.
  std::string label = "<<TABLE BORDER='0' CELLBORDER='1' CELLSPACING='0'>";
  label += "<TR>" + row(vars.Uses, "_use") + "</TR>";
  label += "<TR><TD " + span + ">" + htmlCell(formatNodeText(stmt, name)) + "</TD></TR>";
  label += "<TR>" + row(vars.Defs, "_def") + "</TR>";
  label += "</TABLE>>";
  // Uses without an SSA definition get no line.
  for (CVariableRef *use : vars.Uses)
    if (CVariableRef *def = use->getSSADef())
      m_Defs[use] = def;

  CQBAnyVar attributes;
  attributes.setHash();
  setString(attributes, "label", label);
  setString(attributes, "shape", "plaintext");
  writeLine(stmtName + " " + attrList(attributes));
}
