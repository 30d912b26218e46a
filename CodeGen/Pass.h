// Pass bases: a pass runs on the translation unit; a function pass runs on
// every function of it, or on one function.
#pragma once

#include <memory>

#include "CodeGen/MatrixAST_Function.h"

class CCompileContext;

class CPass {
public:
  virtual ~CPass() = default;
  virtual void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {}
};

class CPassFunc : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override {
    std::vector<std::shared_ptr<MatrixAST::CFunction>> funcs;
    for (auto& f : tu->InstFunc->Function) funcs.push_back(f.ptr());
    for (auto& f : funcs) start(f);
  }
  virtual void start(std::shared_ptr<MatrixAST::CFunction> func) {}
};

// Applies a reading visitor to a node, as the phases do with whole units.
template <class V>
void apply_visitor(V& v, MatrixAST::CNode* node) {
  v.visit_any(node, "");
}
