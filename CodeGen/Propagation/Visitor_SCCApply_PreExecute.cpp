#include "CodeGen/Propagation/Visitor_SCCApply_PreExecute.h"

CPassSCC::CVisitor_SCCApply_PreExecute::CVisitor_SCCApply_PreExecute(
    CCompileContext &ctx, std::shared_ptr<MatrixAST::CFunction> main, CExpInfoContainer *root)
    : Context(ctx), Function(std::move(main)), Root(root) {}

// No loop is pre-executed yet, so there is nothing to unroll.
void CPassSCC::CVisitor_SCCApply_PreExecute::visit(std::shared_ptr<MatrixAST::CNode> &,
                                                   const char *) {}
