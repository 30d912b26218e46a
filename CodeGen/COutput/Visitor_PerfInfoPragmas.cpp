#include "CodeGen/COutput/Visitor_PerfInfoPragmas.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixASTStmt.h"

using namespace MatrixAST;

// With the counts 0.5 and 12.9 the text is the name followed by "12 0.5"; an unknown count shows
// as -1.
std::string CVisitor_PerfInfoPragmas::formatPragma(const std::string &name, double relative,
                                                   double absolute) {
  // Truncated toward zero; counts beyond the int64 range (or not a number)
  // have no integer form and are clamped rather than converted undefined.
  int64_t abs = 0;
  if (std::isnan(absolute))
    abs = -1;
  else if (absolute >= 9223372036854775807.0)
    abs = INT64_MAX;
  else if (absolute <= -9223372036854775808.0)
    abs = INT64_MIN;
  else
    abs = int64_t(absolute);
  std::ostringstream s;
  s << name << " " << abs << " " << relative;
  return s.str();
}

std::shared_ptr<CStatement> CVisitor_PerfInfoPragmas::makePragma(double relative, double absolute) {
  auto call = make_node<CFuncCallSpecial>(CPos(), "pragma", SpecialFunc_PragmaInfo, SideEffects_No);
  CDataType str;
  str.set(CDataType::DataType_String, 0, false, false, -1);
  call->addParamIn(
      make_node<CCTerminator>(formatPragma(PragmaName, relative, absolute), str, CQTVPath()));
  auto stmt = make_node<CExpressionStatement>(CPos(), call, false);
  // CVisitor_CacheProfile passes over statements of this kind.
  stmt->ProfileKind = 1;
  return stmt;
}

void CVisitor_PerfInfoPragmas::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto *b = dyn_cast<CBlock>(node.get())) {
    auto it = PerfInfo->Info.find(b);
    if (it != PerfInfo->Info.end())
      b->InsertStmts(Begin, 1, makePragma(it->second.Relative, it->second.Absolute));
  }
  node->accept(this);
}
