#include "CodeGen/Report/PassPrint.h"

#include <sstream>

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Basic/Assert.h"

using namespace MatrixAST;

namespace {
void assertWriteXML(std::ostream &out, CNode *root) {
  CVisitor_PrintXML printer(out);
  printer.start(root);
}
} // namespace

void installAssertXML() { qtv_assert_setxml(&assertWriteXML); }

void CVisitor_PrintXML::start(CNode *root) {
  visit_any(root, "root");
  TQBString<char> doc = m_Writer.GetDocument();
  m_Out.write(doc.data(), std::streamsize(doc.size()));
}

void CVisitor_PrintXML::visit(CNode *node, const char *name) {
  const char *element = (name && *name) ? name : "element";
  m_Writer.AddStartTag(element, true);
  m_Writer.AddAttribute("class", node->getClassName());
  m_Writer.AddAttribute("id", node->formatId());
  visit2(node);
  node->accept(this);
  m_Writer.AddEndTag(element, true, true);
}

void CVisitor_PrintXML::visit2(CNode *node) {
  if (node->Pos.File) {
    std::ostringstream os;
    os << node->Pos;
    m_Writer.AddAttribute("pos", os.str());
  }
  if (auto e = dynamic_cast<CExpression *>(node)) {
    m_Writer.AddAttribute("sideeffects", to_string(e->SideEffects));
  } else if (auto s = dynamic_cast<CStatement *>(node)) {
    m_Writer.AddAttribute("sideeffects", to_string(s->SideEffects));
    if (s->Ignore)
      m_Writer.AddAttribute("ignore", "1");
  }
  if (auto f = dynamic_cast<CFunction *>(node)) {
    m_Writer.AddAttribute("name", f->Name);
    m_Writer.AddAttribute("cname", f->getCName());
  } else if (auto v = dynamic_cast<CVariable *>(node)) {
    m_Writer.AddAttribute("name", v->Name);
  } else if (auto c = dynamic_cast<CFuncCall *>(node)) {
    m_Writer.AddAttribute("name", c->Name);
  } else if (auto fm = dynamic_cast<CFormat *>(node)) {
    m_Writer.AddAttribute("size", fm->Size.format());
  }
}

void CVisitor_PrintDotCFG::visit(CNode *node, const char *) {
  if (auto f = dynamic_cast<CFunction *>(node)) {
    m_Out << "digraph G {\n";
    m_Out << "  label=\"" << f->getCName() << "\";\n";
    m_Out << "}\n";
    return;
  }
  node->accept(this);
}
