#include "CodeGen/COutput/PassCOutput.h"

CPassCOutput::CPassCOutput(CCompileContext &ctx, const SLocalOptions &local)
    : m_Context(ctx), m_Local(local) {}
void CPassCOutput::outputStrm(std::shared_ptr<MatrixAST::CTranslationUnit> tu, std::ostream &os) {}
void CPassCOutput::outputFile(std::shared_ptr<MatrixAST::CTranslationUnit> tu,
                              const CQTVPath &file) {}
void CPassCOutput::copyIncludeFiles() {}
void CPassCOutput::executeCopyFileDirectives() {}
void CPassCOutput::executeShellDirectives() {}
void CPassCOutput::genMakefile(SOptions::EMakefile kind) {}
void CPassCOutput::genDFile(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
