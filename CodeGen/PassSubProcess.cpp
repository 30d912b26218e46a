/*
 * An empty constructor: the context passed in goes unused.
 */
#include "CodeGen/PassSubProcess.h"

CPassSubProcess::CPassSubProcess(CCompileContext& ctx) {}
