#include "CodeGen/Loops/PassLoopTrans.h"

CPassLoopTrans::CPassLoopTrans(CCompileContext &ctx) {}
