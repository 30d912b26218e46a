#include "CodeGen/Analysis/PassVariables.h"

CPassVariables::CPassVariables(std::shared_ptr<CReport> report) : m_Report(std::move(report)) {}
void CPassVariables::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
