#include "CodeGen/COutput/PassProfile.h"

CPassProfile::CPassProfile(CCompileContext &ctx) {}
