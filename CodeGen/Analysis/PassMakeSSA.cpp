#include "CodeGen/Analysis/PassMakeSSA.h"

CPassMakeSSA::CPassMakeSSA(CCompileContext &ctx, bool report, bool pseudo) {}
CPassMakeSSA_PiNodes::CPassMakeSSA_PiNodes(CCompileContext &ctx) {}
void CVisitor_RemoveSSA::visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) {}
