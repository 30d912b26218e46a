/*
 * Ignores the context; the inherited start gives each function an empty step.
 */
#include "CodeGen/PassGlobal.h"

CPassGlobal::CPassGlobal(CCompileContext& ctx) {}
