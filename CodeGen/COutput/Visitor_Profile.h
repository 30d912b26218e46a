// Numbers the blocks whose frequency is not known statically; instruments
// them with counters or attaches the counts of an earlier run.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "CodeGen/IR/MatrixAST.h"

class CCompileContext;
class CPerfInfoContainer;
namespace MatrixAST {
class CBlock;
class CStatement;
class CTranslationUnit;
class CVariable;
} // namespace MatrixAST

class CVisitor_Profile : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_Profile(CCompileContext &ctx, CPerfInfoContainer &info)
      : Context(ctx), PerfInfo(&info) {}

  int NumCounters = 0;
  // Set while instrumenting.
  std::shared_ptr<MatrixAST::CVariable> ProfileVar;
  CCompileContext &Context;
  CPerfInfoContainer *PerfInfo;
  // Filled while annotating.
  std::map<int, std::shared_ptr<MatrixAST::CBlock>> CounterBlocks;

  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
  std::shared_ptr<MatrixAST::CStatement> makeCounter(int n);
  void makeProfileStatement(std::shared_ptr<MatrixAST::CBlock> block, int n);
  // Attaches the counts of a counter file as absolute counts; false when
  // the file is missing or its size does not match.
  bool LoadProfileData(const std::string &path);

private:
  void instrument(std::shared_ptr<MatrixAST::CTranslationUnit> tu, const std::string &file);
  void numberBlock(std::shared_ptr<MatrixAST::CBlock> block);
};
