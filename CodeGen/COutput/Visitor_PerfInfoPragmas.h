// Writes one performance pragma at the top of every block that has
// information in a container.
#pragma once

#include <string>

#include "CodeGen/COutput/PerfInfoContainer.h"
#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CStatement;
}

class CVisitor_PerfInfoPragmas : public MatrixAST::CNodeModVisitor {
public:
  CVisitor_PerfInfoPragmas(CPerfInfoContainer &info, std::string name)
      : PerfInfo(&info), PragmaName(std::move(name)) {}

  CPerfInfoContainer *PerfInfo;
  std::string PragmaName;

  // The text after "#pragma": name, absolute count, relative count.
  static std::string formatPragma(const std::string &name, double relative, double absolute);
  std::shared_ptr<MatrixAST::CStatement> makePragma(double relative, double absolute);
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};
