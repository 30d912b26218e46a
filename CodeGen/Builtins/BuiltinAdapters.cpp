/*
 * Folds one expression in place through its slot, leaving a null slot alone, while the data-type
 * entry point returns without touching its argument.
 */
#include "CodeGen/Builtins/BuiltinAdapters.h"

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/MatrixASTExp.h"

using namespace MatrixAST;

namespace MatrixFunc {

void runConstPropagation(std::shared_ptr<CFunction> func, std::shared_ptr<CExpression> &slot,
                         std::ostream &debug) {
  if (!slot)
    return;
  CVisitor_ConstPropagation fold(std::move(func), debug);
  fold.start(slot);
}

void runDataTypePass(std::shared_ptr<CExpression>) {}

} // namespace MatrixFunc
