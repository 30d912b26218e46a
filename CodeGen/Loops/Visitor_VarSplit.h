// Splitting of matrix variables into parts along one dimension, as the
// split pragmas ask: every element access becomes a test on the index that
// picks the part.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"

namespace MatrixAST {
class CArrayAccessBase;
} // namespace MatrixAST

class CVisitor_VarSplit : public MatrixAST::CNodeModVisitor {
public:
  // No rule of this walk applies to a format without a size expression.
  CVisitor_VarSplit() { SkipBareFormats = true; }
  using SSplit = MatrixAST::CVariable::SLayout::SSplit;
  // The index range of one part in the split dimension (zero-based indices
  // of the whole variable).
  struct SRange {
    std::shared_ptr<MatrixAST::CVariable> Part;
    int64_t BeginMin = 0, BeginMax = 0, EndMin = 0, EndMax = 0;
  };

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;

  // The ranges of a dimension of size n cut into split.Parts pieces.
  static std::vector<SRange> makeRanges(int64_t n, const SSplit &split);
  // The parts, or only the variable when its accesses do not allow a split.
  std::vector<std::shared_ptr<MatrixAST::CVariable>>
  splitVariable(const MatrixAST::CPos &position, std::shared_ptr<MatrixAST::CVariable> variable,
                const SSplit &split);
  void splitVariableAccess(const std::shared_ptr<MatrixAST::CArrayAccessBase> &access,
                           const std::vector<SRange> &ranges, const SSplit &split);

private:
  void splitVariableAccessStmt(const std::shared_ptr<MatrixAST::CArrayAccessBase> &access,
                               const std::vector<SRange> &ranges, const SSplit &split,
                               size_t indexSlot);
  void splitVariableAccessExp(const std::shared_ptr<MatrixAST::CArrayAccessBase> &access,
                              const std::vector<SRange> &ranges, const SSplit &split,
                              size_t indexSlot);
};
