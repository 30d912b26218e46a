#include "CodeGen/Ops/ScalarOperators.h"

namespace ScalarOperators {

static CBinaryOp Inst_Add("Add", "+");
static CBinaryOp Inst_Sub("Sub", "-");
static CBinaryOp Inst_Mul("Mul", "*");

CBinaryOp *Add = &Inst_Add;
CBinaryOp *Sub = &Inst_Sub;
CBinaryOp *Mul = &Inst_Mul;

} // namespace ScalarOperators
