// Parser pass and the per-instance front-end passes.
#pragma once

#include <memory>

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Driver/QTVPath.h"

namespace MatrixAST {
class CFunctionContainer;
}

class CPassParser {
public:
  CPassParser(CCompileContext &ctx, const CQTVPath &file, MatrixAST::ELanguage lang, bool isMain)
      : m_Context(ctx), m_File(file), m_Language(lang), m_IsMain(isMain) {}
  void start();
  // Reads the file into a new container whose default function holds the
  // file's top-level statements.
  std::shared_ptr<MatrixAST::CFunctionContainer> Parse(const CQTVPath &file,
                                                       MatrixAST::ELanguage language);

private:
  CCompileContext &m_Context;
  CQTVPath m_File;
  MatrixAST::ELanguage m_Language;
  bool m_IsMain;
};

class CPassParserPostInstance : public CPassFunc {
public:
  explicit CPassParserPostInstance(CCompileContext &ctx) {}
  using CPassFunc::start;
};

class CVisitor_HandleMapSpecialFunc : public MatrixAST::CNodeVisitor {
public:
  explicit CVisitor_HandleMapSpecialFunc(CCompileContext &ctx) {}
  void visit(MatrixAST::CNode *node, const char *member) override {}
};
