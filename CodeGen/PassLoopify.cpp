/*
 * Construction has no effect on the context it is given.
 */
#include "CodeGen/PassLoopify.h"

CPassLoopify::CPassLoopify(CCompileContext& ctx) {}
