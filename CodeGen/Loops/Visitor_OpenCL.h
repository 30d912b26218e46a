// Turns a loop nest marked by "zqv_opencl" into an OpenCL kernel, written to
// a kernel file of its own, and host calls of the OpenCL run-time module.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CBlock;
class CCRangeLoop;
class CFunction;
class CStatement;
class CTranslationUnit;
} // namespace MatrixAST

class CVisitor_OpenCL {
public:
  using loop_list_t = std::vector<std::shared_ptr<MatrixAST::CCRangeLoop>>;

  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);

  // The perfectly nested counted loops from s on, outermost first.
  static void getLoopList(std::shared_ptr<MatrixAST::CStatement> s, loop_list_t &list,
                          size_t maximum);
  // Whether the nest may become a kernel; a nest that may not stays C loops.
  static bool canExtract(std::shared_ptr<MatrixAST::CFunction> func, const loop_list_t &list);

private:
  std::shared_ptr<MatrixAST::CTranslationUnit> TU;
  std::shared_ptr<MatrixAST::CFunction> Function;
  int32_t KernelCount = 0;
  // The nests already replaced, with the marked loops inside them.
  std::set<const MatrixAST::CNode *> Extracted;

  void extract(std::shared_ptr<MatrixAST::CCRangeLoop> loop);
  void insertRegisterKernel(std::shared_ptr<MatrixAST::CFunction> kernel, int32_t n);
  std::shared_ptr<MatrixAST::CBlock>
  insertRunKernel(const loop_list_t &list, std::shared_ptr<MatrixAST::CFunction> kernel, int32_t n);
};
