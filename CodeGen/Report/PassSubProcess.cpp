#include "CodeGen/Report/PassSubProcess.h"

CPassSubProcess::CPassSubProcess(CCompileContext &ctx) {}
