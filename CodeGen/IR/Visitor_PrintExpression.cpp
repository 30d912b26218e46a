/*
 * Turns a node tree into text by asking for the node's class in one long chain of casts; the first
 * match writes its text, recurses through child() for its parts and returns. A cast also accepts
 * derived classes, so a class that needs its own text must be tested ahead of its base. Level and
 * MultiLine steer the layout: whoever raises Level lowers it again before returning, so that
 * siblings start at the same column. A class that matches nothing ends in the fallback at the
 * bottom.
 */
#include "CodeGen/IR/Visitor_PrintExpression.h"

#include <sstream>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/MatrixAST_SSA.h"

using namespace MatrixAST;

namespace {
// Writes the separator before every item but the first.
class CJoinSep {
public:
  // Keeps the pointer and not a copy, so the separator must outlive the joiner; string literals
  // do.
  explicit CJoinSep(const char *sep) : m_Sep(sep) {}
  const char *next() {
    // With ", " the calls yield "", ", ", ", ", so a list of one item shows no separator and an
    // empty list writes nothing.
    const char *s = m_First ? "" : m_Sep;
    m_First = false;
    return s;
  }

private:
  const char *m_Sep;
  bool m_First = true;
};
} // namespace

// Two spaces per level: level 2 gives four spaces, level 0 an empty string.
std::string CVisitor_PrintExpression::indent(int level) const {
  std::string s;
  for (int i = 0; i < level; ++i)
    s += "  ";
  return s;
}

std::string CVisitor_PrintExpression::indent() const { return indent(Level); }

// Flushing at each line end puts a trace on its target up to the last finished line even when the
// process stops soon after, at the price of slower output.
void CVisitor_PrintExpression::nl() { Out << "\n" << std::flush; }

// Prints into a stream of its own at level 0, so number formatting set on a caller's stream has no
// effect here.
std::string CVisitor_PrintExpression::toString(plain_ptr<CNode> node) {
  std::ostringstream os;
  CVisitor_PrintExpression v(os, 0, false);
  v.visit_any(node.get(), "");
  return os.str();
}

void CVisitor_PrintExpression::visit(CNode *n, const char *) {
  // A null node is a broken tree at this point: parts that may be missing have to be tested by the
  // branch that prints them, as the lambda branch does with Exp.
  QTV_ASSERT_NODE(n && "print of null", static_cast<const CNode *>(n));
  if (auto *op = dyn_cast<COperator>(n)) {
    Out << op->Name << "(";
    // An operator without operands stays on one line as "name()", in multi-line mode too.
    if (MultiLine && !op->Child.empty()) {
      nl();
      // Level is raised just below, so this first operand and the later ones, indented by the
      // raised Level, share one column.
      Out << indent(Level + 1);
    }
    ++Level;
    bool first = true;
    for (auto &c : op->Child) {
      if (!first) {
        Out << ", ";
        if (MultiLine) {
          nl();
          Out << indent(Level);
        }
      }
      first = false;
      child(c.get());
    }
    // Lowered before the closing parenthesis, which then lines up with the line the operator
    // belongs to.
    --Level;
    if (MultiLine && !op->Child.empty()) {
      nl();
      Out << indent(Level);
    }
    Out << ")";
    return;
  }
  if (auto *a = dyn_cast<CAssignExpression>(n)) {
    if (MultiLine) {
      nl();
      Out << indent(Level);
    }
    child(a->Left.get());
    Out << " = ";
    if (MultiLine) {
      nl();
      // The right side is set one step deeper than the left one, without raising Level for its own
      // parts.
      Out << indent(Level + 1);
    }
    child(a->Right.get());
    if (MultiLine) {
      nl();
      Out << indent(Level);
    }
    return;
  }
  // A merge of two definitions reads like "x<7> = phi(x<3>, x<5>)".
  if (auto *p = dyn_cast<CPhiExpression>(n)) {
    child(p->Def.get());
    Out << " = phi(";
    CJoinSep j(", ");
    for (auto &u : p->Use) {
      Out << j.next();
      child(u.get());
    }
    Out << ")";
    return;
  }
  if (auto *s = dyn_cast<CNDimOf>(n)) {
    Out << "NDimOf(";
    child(s->Exp.get());
    Out << ")";
    return;
  }
  if (auto *s = dyn_cast<CDimOf>(n)) {
    Out << "DimOf" << s->Dim << "(";
    child(s->Exp.get());
    Out << ")";
    return;
  }
  if (auto *s = dyn_cast<CSizeOf>(n)) {
    Out << "SizeOf(";
    child(s->Exp.get());
    Out << ")";
    return;
  }
  if (auto *r = dyn_cast<CVariableRef>(n)) {
    auto var = r->getVar();
    // The number in angle brackets is the id of this reference and not of the variable, so two
    // uses of x print as x<4> and x<9>. A reference without variable prints its id alone.
    Out << (var ? var->Name : std::string());
    if (r->Element == CVariableRef::Element_Size || r->Element == CVariableRef::Element_NDim)
      Out << "." << r->getElementStr();
    Out << "<" << r->Id << ">";
    return;
  }
  if (auto *c = dyn_cast<CConstantDouble>(n)) {
    // Formatted with the stream's own precision: by default 0.12345678 prints as 0.123457, and 3.0
    // prints as 3, just like an integer constant.
    Out << c->Value;
    return;
  }
  if (auto *c = dyn_cast<CConstantInt>(n)) {
    Out << c->Value;
    return;
  }
  if (auto *c = dyn_cast<CConstantChar>(n)) {
    // The cast makes the stream write a character and not a number: code 97 prints as 'a'.
    Out << "'" << char(c->Value) << "'";
    return;
  }
  if (auto *c = dyn_cast<CComplexConstant>(n)) {
    child(c->Real.get());
    // The plus sign is fixed, so an imaginary part of -2 prints as "1+-2i".
    Out << "+";
    child(c->Imag.get());
    Out << "i";
    return;
  }
  // The elements come out flat in their stored order; the extents are printed by the CMatrix
  // branch.
  if (auto *m = dyn_cast<CMatrixData>(n)) {
    Out << "[";
    CJoinSep j(", ");
    for (auto &e : m->Data) {
      Out << j.next();
      child(e.get());
    }
    Out << "]";
    return;
  }
  if (auto *a = dyn_cast<CArrayAccess>(n)) {
    Out << "CArrayAccess([";
    // Indices are set apart by spaces and come before the array: x(1,2) prints as "CArrayAccess([
    // 1 2], x<5>)".
    for (auto &i : a->Access) {
      Out << " ";
      child(i.get());
    }
    Out << "], ";
    child(a->Exp.get());
    Out << ")";
    return;
  }
  if (auto *a = dyn_cast<CArrayAccessLValue>(n)) {
    Out << "CArrayAccessLValue([";
    for (auto &i : a->Access) {
      Out << " ";
      child(i.get());
    }
    Out << "], ";
    // Of the two references an indexed assignment holds, the defining one is shown; VarUse does
    // not appear in the text.
    child(a->VarDef.get());
    Out << ")";
    return;
  }
  if (auto *m = dyn_cast<CMatrix>(n)) {
    auto d = m->getSize().getConstDimension();
    // An empty dimension vector means that the extents are not constant.
    Out << "CMatrix<" << (d.empty() ? std::string("*x*") : d.format("x")) << ">(";
    child(m->Data.get());
    Out << ")";
    return;
  }
  if (auto *cv = dyn_cast<CColonVector>(n)) {
    Out << "CColonVector(";
    child(cv->Start.get());
    Out << ", ";
    child(cv->Step.get());
    Out << ", ";
    child(cv->Stop.get());
    Out << ")";
    return;
  }
  if (auto *ai = dyn_cast<CAllInterval>(n)) {
    Out << "CAllInterval(" << (ai->Flag ? "NoScalar " : "");
    child(ai->Start.get());
    Out << ", ";
    child(ai->Stop.get());
    Out << ")";
    return;
  }
  // Shows the size part of the format and nothing else of it.
  if (auto *f = dyn_cast<CFormat>(n)) {
    Out << "CFormat(";
    switch (f->Size.Type) {
    case CSize::SizeType_Scalar:
      Out << "Scalar";
      break;
    case CSize::SizeType_Void:
      Out << "Void";
      break;
    case CSize::SizeType_Exp:
    case CSize::SizeType_Const:
    case CSize::SizeType_ConstInterval: {
      // These three types share one way to the size expression; without an expression the text is
      // "CFormat()".
      auto e = f->Size.getExp();
      if (e)
        child(e.get());
      break;
    }
    case CSize::SizeType_Unknown:
      Out << "Unknown";
      break;
    default:
      // A size type without a case above stops here, so a newly added type needs its own case.
      QTV_ASSERT_NODE(false, static_cast<const CNode *>(n));
    }
    Out << ")";
    return;
  }
  if (auto *t = dyn_cast<CCTerminator>(n)) {
    Out << "CCTerminator('" << t->Name << "')";
    return;
  }
  if (auto *b = dyn_cast<CBlock>(n)) {
    // Statements are indented one level deeper than the braces; the indentation is written here
    // and the line end by the statement itself.
    ++Level;
    Out << "CBlock<" << b->Id << "> {";
    nl();
    for (auto &s : b->Statements) {
      Out << indent(Level);
      child(s.get());
    }
    --Level;
    Out << indent(Level) << "}";
    nl();
    return;
  }
  if (auto *i = dyn_cast<CIfStatement>(n)) {
    bool first = true;
    for (auto &cb : i->CondBodies) {
      // The first entry prints as "if" even when its condition is constant; a later one with a
      // constant true condition is the else part.
      if (first) {
        Out << indent(Level) << "if (";
        child(cb.Cond.get());
        Out << ")";
      } else if (cb.isConst(true)) {
        Out << " else ";
      } else {
        Out << " else if (";
        child(cb.Cond.get());
        Out << ")";
      }
      first = false;
      child(cb.Body.get());
    }
    nl();
    return;
  }
  if (auto *c = dyn_cast<CCondStatement>(n)) {
    // The enclosing block has already written the indentation, so this and the simple statements
    // below add just their expression and the line end.
    child(c->Cond.get());
    nl();
    return;
  }
  if (auto *s = dyn_cast<CAssignStatement>(n)) {
    child(s->Exp.get());
    nl();
    return;
  }
  if (auto *s = dyn_cast<CPhiStatement>(n)) {
    child(s->Exp.get());
    nl();
    return;
  }
  if (auto *s = dyn_cast<CPiStatement>(n)) {
    child(s->Exp.get());
    nl();
    return;
  }
  if (auto *s = dyn_cast<CExpressionStatement>(n)) {
    child(s->Exp.get());
    nl();
    return;
  }
  if (auto *c = dyn_cast<CFuncCall>(n)) {
    Out << c->getClassName() << "<" << c->Name << ">(";
    // One joiner runs through both lists, outputs first, so a call without outputs does not start
    // with a comma and one with both gets a comma between them.
    CJoinSep j(", ");
    for (auto &p : c->ParamOut) {
      Out << j.next();
      child(p.get());
    }
    for (auto &p : c->ParamIn) {
      Out << j.next();
      child(p.get());
    }
    Out << ")";
    return;
  }
  if (auto *f = dyn_cast<CFunction>(n)) {
    Out << "function '" << f->Name << "' ";
    child(f->Body.get());
    Out << "}";
    nl();
    return;
  }
  if (auto *l = dyn_cast<CLambdaExpr>(n)) {
    // The label differs from the class name, which matters when searching a trace for these nodes.
    // Bit 0 of Placement alone picks "out" or "in".
    Out << "CLoopifyStmtExp<" << ((l->Placement & 1) ? "out" : "in") << ">(";
    if (l->Exp)
      child(l->Exp.get());
    else
      Out << "nullptr";
    Out << "): ";
    child(l->Stmts.get());
    return;
  }
  if (auto *p = dyn_cast<CParameterExpression>(n)) {
    static const char *const io[] = {"In", "Out", "InOut"};
    // The range test keeps an unexpected IO value from reading past the table; it prints as "?".
    Out << "CParameterExpression<" << (p->IO >= 0 && p->IO <= 2 ? io[p->IO] : "?") << ">(";
    child(p->Exp.get());
    Out << ") ";
    return;
  }
  if (auto *s = dyn_cast<CSpecialConstant>(n)) {
    Out << "<" << s->formatType() << ">";
    return;
  }
  if (auto *u = dyn_cast<CUndefValue>(n)) {
    // Whatever is not Type_Undef prints as the weak form.
    Out << (u->Type == CUndefValue::Type_Undef ? "<undef>" : "<weak-undef>");
    return;
  }
  if (auto *s = dyn_cast<CString>(n)) {
    // The text goes out as stored: quotes and line breaks inside it are not escaped.
    Out << "\"" << s->Text << "\"";
    return;
  }
  if (dyn_cast<CForReference>(n) || dyn_cast<CEmptyLValue>(n)) {
    Out << n->getInfo();
    return;
  }
  // A class without a branch prints its name and a question mark, and its children are not
  // visited, so a trace goes on past it.
  Out << n->getClassName() << "?";
}
