#include "CodeGen/Analysis/SideEffectsReport.h"

#include "CodeGen/IR/Visitor_UpdateSideEffects.h"
#include "CodeGen/Report/Report.h"

void reportSideEffects(CReport &report, MatrixAST::CNode *node, MatrixAST::ESideEffects cls) {
  report.UpdateSideEffects(node, cls);
}

namespace MatrixAST {
void updateSideEffects(plain_ptr<CNode> node, std::shared_ptr<CReport> report) {
  CVisitor_UpdateSideEffects::sink_t sink;
  if (report)
    sink = [report](CNode *n, ESideEffects cls) { reportSideEffects(*report, n, cls); };
  CVisitor_UpdateSideEffects v(std::move(sink));
  v.visit_any(node.get(), "");
}
} // namespace MatrixAST
