// The last phase "stats": brings the report's records of instances and
// variables up to date, prints the memory statistics and writes the
// statistics file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "CodeGen/IR/Pass.h"

class CCompileContext;
class CQBAnyVar;

// The memory of f plus that of the most demanding single chain of user calls
// below it. Each instance is computed once; an instance already on the call
// path counts 0, so a recursive program ends.
int64_t CalcFuncMemoryRecursive(std::shared_ptr<MatrixAST::CFunction> f, bool heap);

class CPassStats : public CPass {
public:
  explicit CPassStats(CCompileContext &ctx) : m_Context(ctx) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

  // A table of the operator classes below node, most frequent first.
  static void showOperatorStats(std::shared_ptr<MatrixAST::CNode> node, std::ostream &out);
  // The bytes of the statistics file: UTF-32LE with its byte-order mark,
  // CR LF line ends.
  static std::string encodeStatsFile(const CQBAnyVar &doc);

private:
  CCompileContext &m_Context;
};
