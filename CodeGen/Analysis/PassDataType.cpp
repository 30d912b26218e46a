#include "CodeGen/Analysis/PassDataType.h"

CPassDataType_IntConversion::CPassDataType_IntConversion(CCompileContext &ctx) {}
CPassDataType_CConversion::CPassDataType_CConversion(CCompileContext &ctx) {}
CPassDefaultDataType::CPassDefaultDataType(CDataType dt) {}
