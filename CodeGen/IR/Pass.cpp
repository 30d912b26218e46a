/*
 * Brings every entry point of the pass bases down to startFunction, once for a single function or
 * in turn for each entry of the unit's function list; a null unit or one without InstFunc is
 * passed over silently.
 */
#include "CodeGen/IR/Pass.h"

#include "CodeGen/Basic/Assert.h"

void CPassBase::startFunction(std::shared_ptr<MatrixAST::CFunction> func) {
  QTV_ASSERT_NODE(!"startFunction not implemented by this pass", func);
}

void CPassBase::startAllFunctions(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu) {
  if (!tu || !tu->InstFunc)
    return;
  auto &list = tu->InstFunc->Function;
  // list.end() is read again on each step, so entries that startFunction appends are reached too.
  for (auto it = list.begin(); it != list.end(); ++it) {
    // A reference of our own keeps the function alive for the whole call.
    std::shared_ptr<MatrixAST::CFunction> f = it->ptr();
    startFunction(f);
  }
}

void CPass::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) { startAllFunctions(tu); }

void CPassFunc::start(std::shared_ptr<MatrixAST::CFunction> func) {
  std::shared_ptr<MatrixAST::CFunction> copy = func;
  startFunction(copy);
}

void CPassFunc::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) { startAllFunctions(tu); }
