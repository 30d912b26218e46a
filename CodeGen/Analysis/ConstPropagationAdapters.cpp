#include "CodeGen/Analysis/ConstPropagationAdapters.h"

#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/IR/MatrixAST_Format.h"

namespace CalcFormat {

// The value rules come with the inference rules; until then nothing is found.
void CalcVal(exp_ptr e, ICalcVal_InPlace &calc) {}

void CalcSize(exp_ptr &slot, ICalcSize_InPlace &calc) {}

void CalcFormatInPlace_Recursive(exp_ptr e, std::shared_ptr<MatrixAST::CFunction> function) {
  CVisitor_CalcFormat v(std::move(function), true);
  v.visit_any(e, "");
}

bool applyCalcVal(ICalcVal_InPlace &calc, exp_ptr &slot) {
  if (!calc.Result || MatrixAST::is_structural_equal(calc.Result.get(), slot.get()))
    return false;
  slot = MatrixAST::clone(calc.Result);
  return true;
}

} // namespace CalcFormat
