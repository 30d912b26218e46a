/*
 * Takes the language from the function, or Language_Unknown when the pointer is empty.
 */
#include "CodeGen/IR/ConstPropagationOptions.h"

#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

SConstPropagationOptions::SConstPropagationOptions(std::shared_ptr<CFunction> f)
    : Function(std::move(f)), Language(Function ? Function->Language : Language_Unknown) {}
