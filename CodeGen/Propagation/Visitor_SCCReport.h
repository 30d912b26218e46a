// Records the settled lattices of every expression in the report.
#pragma once

#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Report/Report.h"

class CPassSCC::CVisitor_SCCReport : public MatrixAST::CNodeVisitor {
public:
  CVisitor_SCCReport(CPassSCC &pass, CExpInfoContainer *root, CCompileContext &ctx);
  void visit(MatrixAST::CNode *node, const char *member) override;

  // The report's state numbers of a constant value range: the number of
  // finite bounds (none for an empty range or a bound that is not a
  // number) and how the modulo is known.
  static int getRangeKind(const CValRange &range);
  static int getModuloKind(const CValRange &range);
  // The record of one expression's settled lattices.
  static CReport::SSCCInfo makeInfo(MatrixAST::CExpression &exp, const CExpInfo &info);

  CPassSCC &Pass;
  CExpInfoContainer *Root;
  CCompileContext &Context;
  MatrixAST::CFunction *CurrentFunction = nullptr;
};
