/*
 * Writes a call expression as source-like text by recursing through outputs, name and inputs, with
 * "..." for whatever has no plain spelling. Each expression's position is set from the builder's
 * point before and after its text, so appending order decides the spans.
 */
#include "CodeGen/Propagation/FormatSpecialLine_FuncCallHandle.h"

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"

using namespace MatrixAST;

namespace {
template <class List> void formatList(CMatrixParserTokenBuilder &b, const List &list) {
  bool first = true;
  for (auto &e : list) {
    if (!first)
      b.addStr(", ", TokenType_Separator);
    first = false;
    FormatSpecialLine_FuncCallHandle(b, e.get());
  }
}
} // namespace

void FormatSpecialLine_FuncCallHandle(CMatrixParserTokenBuilder &b, plain_ptr<CExpression> exp) {
  if (!exp) {
    b.addStr("...", TokenType_Operator);
    return;
  }
  exp->Pos.Begin = b.getPoint();
  if (auto *call = dyn_cast<CFuncCallUser>(exp.get())) {
    if (!call->ParamOut.empty()) {
      // One output gives "a = f(x)", several give "[a, b] = f(x)"; without outputs the " = " goes
      // too.
      const bool several = call->ParamOut.size() > 1;
      if (several)
        b.addStr("[", TokenType_Operator);
      formatList(b, call->ParamOut);
      if (several)
        b.addStr("]", TokenType_Operator);
      b.addStr(" = ", TokenType_Operator);
      // The call itself spans only what follows its outputs.
      exp->Pos.Begin = b.getPoint();
    }
    b.addStr(call->Name.empty() ? std::string("...") : call->Name, TokenType_Function);
    b.addStr("(", TokenType_Operator);
    formatList(b, call->ParamIn);
    b.addStr(")", TokenType_Operator);
  } else if (auto *param = dyn_cast<CParameterExpression>(exp.get())) {
    // The wrapper and its inner expression get the same span; an empty wrapper prints "...".
    FormatSpecialLine_FuncCallHandle(b, param->Exp.get());
  } else if (auto *ref = dyn_cast<CVariableRef>(exp.get()); ref && ref->getVar()) {
    b.addStr(ref->getVar()->getDisplayBase(), TokenType_Variable);
  } else {
    // Constants, operators and references without a variable end here.
    b.addStr("...", TokenType_Operator);
  }
  exp->Pos.End = b.getPoint();
}
