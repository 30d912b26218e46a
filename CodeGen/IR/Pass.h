// Pass bases. A pass is a stack object made for one phase step and started
// once: a whole-program pass on the translation unit, a per-function pass on
// one function or on every function of the unit in turn.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Function.h"

class CCompileContext;

// The root: running on one function instance. A pass that is started on a
// function must override `startFunction`; the root's own version fails.
class CPassBase {
public:
  virtual void startFunction(std::shared_ptr<MatrixAST::CFunction> func);

protected:
  // Every function instance of the unit in list order. The next element is
  // taken only after the call, so functions appended meanwhile are visited.
  void startAllFunctions(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu);
};

// The whole-program shape; by default every function instance in turn.
class CPass : public CPassBase {
public:
  virtual void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
};

// The per-function shape; both entry points end in `startFunction`.
class CPassFunc : public CPassBase {
public:
  void start(std::shared_ptr<MatrixAST::CFunction> func);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
};

// Applies a reading visitor to a node, as the phases do with whole units.
template <class V> void apply_visitor(V &v, MatrixAST::CNode *node) { v.visit_any(node, ""); }
