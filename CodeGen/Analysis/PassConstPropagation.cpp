/*
 * Runs the constant propagation visitor over a single function, handing it the pass's debug stream
 * and level before the walk starts.
 */
#include "CodeGen/Analysis/PassConstPropagation.h"

#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

void CPassConstPropagation::startFunction(std::shared_ptr<CFunction> func) {
  CVisitor_ConstPropagation v(func, DebugStream);
  v.Options.DebugLevel = DebugLevel;
  v.Root = func;
  // The function node itself is never replaced.
  std::shared_ptr<CNode> slot = func;
  v.visit_any(slot, "");
}
