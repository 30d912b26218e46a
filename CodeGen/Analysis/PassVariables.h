// Whole-program variable analysis. Least form: the interface is final, the
// work comes later.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST_Function.h"

class CReport;

class CPassVariables {
public:
  explicit CPassVariables(std::shared_ptr<CReport> report);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);

private:
  std::shared_ptr<CReport> m_Report;
};
