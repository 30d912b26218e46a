#include "CodeGen/Types/Calc.h"

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Format.h"

using namespace MatrixAST;

namespace CalcFormat {

exp_ptr ICalcFormat::getVal(plain_ptr<CExpression> e, bool allowBottom) {
  auto ref = getValRef(e, allowBottom);
  return ref ? MatrixAST::clone(ref) : nullptr;
}

ELanguage ICalcFormat::getLang() {
  auto f = getFunction();
  return f ? f->Language : Language_Unknown;
}

} // namespace CalcFormat
