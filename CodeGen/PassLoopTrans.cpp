/*
 * The constructor leaves its context unread and does no work.
 */
#include "CodeGen/PassLoopTrans.h"

CPassLoopTrans::CPassLoopTrans(CCompileContext& ctx) {}
