#include "CodeGen/Builtins/FuncConstruct.h"

#include "CodeGen/IR/MatrixASTExp.h"

std::shared_ptr<MatrixOperators::IOp> CFunc_ReduceDim::cloneOp() const {
  auto copy = MatrixOperators::make_op<CFunc_ReduceDim>(*this);
  if (Init)
    copy->Init = MatrixAST::clone(Init);
  return copy;
}
