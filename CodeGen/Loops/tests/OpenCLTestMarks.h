// Pieces of the OpenCL tests' trees. markStatement marks a statement with a
// pragma call as the front end leaves it: an ignored call statement in the
// body and an annotation on the statement it names.
#pragma once

#include <vector>

#include "CodeGen/Analysis/tests/FlowTestTree.h"

namespace flowtest {

inline void markStatement(CTree &T, const std::shared_ptr<CStatement> &s, ESpecialFuncType kind,
                          const std::vector<int> &args) {
  auto call = make_node<CFuncCallSpecial>(T.pos(), std::string("zqv_opencl"), kind, SideEffects_No);
  for (int a : args)
    call->addParamIn(make_constdbl(T.pos(), a));
  call->Stmt = s;
  auto e = make_node<CExpressionStatement>(T.pos(), call, false);
  e->Ignore = true;
  T.Fn->Body->Statements.push_back(e);
  s->Annotations.push_back(std::static_pointer_cast<CExpression>(call));
}

// A matrix of fixed constant size, as the kernels' arguments are.
inline std::shared_ptr<CVariable> fixedMatrix(CTree &T, const std::string &name,
                                              const CSizeConstVec &dims) {
  auto v = T.var(name, false);
  v->getSize().setConstDimension(dims);
  v->Fixed = true;
  return v;
}

// A loop counter in the size type.
inline std::shared_ptr<CVariable> sizeIndex(CTree &T, const std::string &name) {
  auto v = T.var(name);
  v->getDT() = CDataType().setSizeType();
  return v;
}

} // namespace flowtest
