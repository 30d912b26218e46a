// What the diagnostics need of the compilation's report: the chain of
// instantiations behind a position, the source cut-out under a message, a
// record of each message and the written report when a run ends. The report
// itself lives above this layer and implements it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"

class IDiagnosticReport {
public:
  // The calls that instantiated function instance `instance`, innermost
  // first: the position of each call and the C name of the called instance.
  virtual std::vector<std::pair<MatrixAST::CPos, std::string>>
  GetInstantiationChain(int instance) const = 0;
  virtual void AddError(const MatrixAST::CPos &pos, std::string kind, std::string message) = 0;
  virtual std::string FormatInFileCutout(const MatrixAST::CPos &pos, std::string prefix,
                                         const char *markStart, const char *markEnd) const = 0;
  // Writes the report files.
  virtual void Output() = 0;

protected:
  ~IDiagnosticReport() = default;
};
