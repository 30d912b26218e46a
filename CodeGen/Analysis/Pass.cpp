#include "CodeGen/Analysis/Pass.h"

void CPass::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}

void CPassFunc::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {
  // A pass may add or remove functions: walk a snapshot of the list.
  std::vector<std::shared_ptr<MatrixAST::CFunction>> funcs;
  for (auto &f : tu->InstFunc->Function)
    funcs.push_back(f.ptr());
  for (auto &f : funcs)
    start(f);
}

void CPassFunc::start(std::shared_ptr<MatrixAST::CFunction> func) {}
