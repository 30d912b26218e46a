#include "CodeGen/IR/OperatorFactory.h"

#include "CodeGen/Basic/Assert.h"

namespace MatrixAST {
namespace {
// Constant-initialised, so installing it from another library's static
// initialiser is safe.
IOperatorFactory *s_Factory = nullptr;
} // namespace

IOperatorFactory &operatorFactory() {
  QTV_ASSERT(s_Factory && "no operator library linked");
  return *s_Factory;
}

void setOperatorFactory(IOperatorFactory *factory) { s_Factory = factory; }
} // namespace MatrixAST
