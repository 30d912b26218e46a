#include "CodeGen/Propagation/Visitor_SCCReport.h"

CPassSCC::CVisitor_SCCReport::CVisitor_SCCReport(CPassSCC &pass, CExpInfoContainer *root,
                                                 CCompileContext &ctx)
    : Pass(pass), Root(root), Context(ctx) {}

// The report's lattice entries come with the report's mouse-over data.
void CPassSCC::CVisitor_SCCReport::visit(MatrixAST::CNode *, const char *) {}
