#include "CodeGen/Analysis/PassDataType.h"

CPassDataType_IntConversion::CPassDataType_IntConversion(CCompileContext &ctx) {}
CPassDataType_CConversion::CPassDataType_CConversion(CCompileContext &ctx) {}
CPassDefaultDataType::CPassDefaultDataType(CDataType dt) {}

void CPassDataType::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
void CPassDataType_RemoveCast::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
void CPassDataType_InsertCast::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {}
void CPassDataType_IntConversion::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
void CPassDataType_CConversion::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
void CPassDefaultDataType::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
