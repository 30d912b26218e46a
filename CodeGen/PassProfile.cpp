/*
 * The constructor body is empty and keeps no context.
 */
#include "CodeGen/PassProfile.h"

CPassProfile::CPassProfile(CCompileContext& ctx) {}
