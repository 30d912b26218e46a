#include "CodeGen/Ops/ExpComplexity.h"

#include <algorithm>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpAdapters.h"

using namespace MatrixAST;

namespace {
constexpr int Unknown = 10000;
}

int getExpComplexity(plain_ptr<CExpression> e) {
  if (!e)
    return Unknown;
  CExpression *x = e.get();
  if (dyn_cast<CVariableRef>(x))
    return 1;
  if (dyn_cast<CConstantReal>(x))
    return 0;
  // The real and the imaginary part of a complex constant are constants.
  if (MatrixOperators::isComplexConstant(x))
    return 0;
  if (auto *op = dyn_cast<COperator>(x))
    return int(op->Op->LoopifyExpComplexity(op));
  if (auto *m = dyn_cast<CMatrix>(x))
    return getExpComplexity(m->Data.get());
  if (auto *a = dyn_cast<CArrayAccess>(x)) {
    int cost = getExpComplexity(a->Exp.get());
    // A plain variable as index costs nothing beyond the access itself.
    for (auto &i : a->Access)
      cost += std::max(0, getExpComplexity(i.get()) - 1);
    return cost;
  }
  if (auto *c = dyn_cast<CColonVector>(x)) {
    // Element i is Start + i * Step; the end does not count.
    int step = c->Step ? getExpComplexity(c->Step.get()) : 0;
    return getExpComplexity(c->Start.get()) + step + 1;
  }
  return Unknown;
}
