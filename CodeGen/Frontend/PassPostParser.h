// Parser pass and the per-instance front-end passes.
// Least form: the parser reads the file through the context and registers
// one main function; the others do nothing yet.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Driver/QTVPath.h"

class CPassParser {
public:
  CPassParser(CCompileContext &ctx, const CQTVPath &file, MatrixAST::ELanguage lang, bool isMain)
      : m_Context(ctx), m_File(file), m_Language(lang), m_IsMain(isMain) {}
  void start();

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
