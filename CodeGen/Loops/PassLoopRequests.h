// The loop transformations the program asks for after loop generation:
// unrolling and fission, dimension orders, OpenCL kernels. Most programs ask
// for none; one walk that stops at the first request spares the searches of
// the three passes.
#pragma once

#include <memory>

class CCompileContext;

namespace MatrixAST {
class CTranslationUnit;
} // namespace MatrixAST

class CPassLoopRequests {
public:
  explicit CPassLoopRequests(CCompileContext &ctx) : Ctx(ctx) {}
  void start(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu);

  // Some statement carries an unroll, fission or OpenCL request, or some
  // variable a dimension order.
  static bool anyAsked(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu);

private:
  CCompileContext &Ctx;
};
