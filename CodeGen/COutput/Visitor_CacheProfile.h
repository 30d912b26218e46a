// Wraps every array element access in a call of the run-time cache
// simulator, with a site number per access.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/IR/MatrixAST.h"

class CCompileContext;
namespace MatrixAST {
class CBlock;
class CExpression;
class CStructAccess;
class CFuncCallLibrary;
} // namespace MatrixAST

class CVisitor_CacheProfile : public MatrixAST::CNodeModVisitor {
public:
  explicit CVisitor_CacheProfile(CCompileContext &ctx) : Context(ctx) {}

  CCompileContext &Context;
  int NumSites = 0;

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  std::shared_ptr<MatrixAST::CFuncCallLibrary>
  addProfileCall(std::shared_ptr<MatrixAST::CExpression> access, const std::string &name);

private:
  // The simulator's start at the front of the script body, its end before
  // the body's trailing returns.
  void addInitAndFinish(MatrixAST::CBlock &body);
  // Wraps the accesses inside the indices of a structure chain; true when
  // the chain has an index. write is set by a written index access.
  bool visitChainIndices(MatrixAST::CStructAccess &field, bool &write);
};
