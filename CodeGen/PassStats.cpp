/*
 * Creating the pass neither reads nor changes the context.
 */
#include "CodeGen/PassStats.h"

CPassStats::CPassStats(CCompileContext& ctx) {}
