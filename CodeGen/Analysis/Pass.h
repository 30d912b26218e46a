// Pass bases: a pass runs on the translation unit; a function pass runs on
// every function of it, or on one function.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Function.h"

class CCompileContext;

class CPass {
public:
  virtual ~CPass() = default;
  virtual void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
};

class CPassFunc : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
  virtual void start(std::shared_ptr<MatrixAST::CFunction> func);
};

// Applies a reading visitor to a node, as the phases do with whole units.
template <class V> void apply_visitor(V &v, MatrixAST::CNode *node) { v.visit_any(node, ""); }
