#include "CodeGen/Analysis/PassCalcFormat.h"

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/Calc.h"

void CPassCalcFormat::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {
  // Not recursive: complete expressions still hide incomplete operands.
  CalcFormat::CVisitor_CalcFormat v(nullptr, false);
  v.visit_any(tu, "");
}
