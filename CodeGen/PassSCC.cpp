/*
 * Ignores the context; the inherited start leaves the unit as it is.
 */
#include "CodeGen/PassSCC.h"

CPassSCC::CPassSCC(CCompileContext& ctx) {}
