#include "CodeGen/Report/PassStats.h"

CPassStats::CPassStats(CCompileContext &ctx) {}
