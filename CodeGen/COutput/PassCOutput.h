// C output. Least form: the interface is final; nothing is written yet.
#pragma once

#include <list>
#include <ostream>
#include <set>
#include <string>

#include "CodeGen/Driver/Options.h"
#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Driver/QTVPath.h"

class CPassCOutput {
public:
  // Per-file settings of one written file.
  struct SLocalOptions {
    std::string FileName;
    std::string OutputKey;
    bool IncludeCFiles = false;
    bool WriteImpl = true;
    bool WriteHeader = true;
    bool WriteHelpers = true;
    std::list<std::string> Includes;
    std::set<CQTVPath> *GeneratedFiles = nullptr;
  };

  CPassCOutput(CCompileContext &ctx, const SLocalOptions &local);

  void outputStrm(std::shared_ptr<MatrixAST::CTranslationUnit> tu, std::ostream &os);
  void outputFile(std::shared_ptr<MatrixAST::CTranslationUnit> tu, const CQTVPath &file);
  void copyIncludeFiles();
  void executeCopyFileDirectives();
  void executeShellDirectives();
  void genMakefile(SOptions::EMakefile kind);
  void genDFile(std::shared_ptr<MatrixAST::CTranslationUnit> tu);

  const SLocalOptions &getLocalOptions() const { return m_Local; }

private:
  CCompileContext &m_Context;
  SLocalOptions m_Local;
};

class CPassCOutput_SortVars : public CPass {
public:
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override {}
};
