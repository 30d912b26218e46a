#include "CodeGen/Analysis/PassConstPropagation.h"

#include "CodeGen/IR/MatrixAST_Function.h"

CPassConstPropagation::CPassConstPropagation(std::ostream &debug, bool debugFlag) {}

SConstPropagationOptions::SConstPropagationOptions(std::shared_ptr<MatrixAST::CFunction> f)
    : Function(std::move(f)),
      Language(Function ? Function->Language : MatrixAST::Language_Unknown) {}

void CPassConstPropagation::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {}
