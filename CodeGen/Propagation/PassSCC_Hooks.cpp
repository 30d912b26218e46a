// Loop pre-execution, back-propagation and the debug writers keep their
// final interfaces; their work comes later.
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Propagation/PassSCC.h"

void CPassSCC::PreExecution_ChangeStatus(CStmtInfo &, EPreExecutionStatus) {}

void CPassSCC::PreExecution_StartNewIteration(CExpInfoContainer *,
                                              std::shared_ptr<MatrixAST::CCtrlFlowEdge>) {}

void CPassSCC::PreExecution_CheckStatus(CStmtInfo &) {}

void CPassSCC::PreExecution_BottomVal(CExpInfo &) {}

void CPassSCC::RunBack() {}

void CPassSCC::CalcBack(CExpInfo &, CExpInfo &) {}

void CPassSCC::CalcBack(MatrixAST::plain_ptr<MatrixAST::CExpression>, CExpInfo &) {}

void CPassSCC::OnLatticeChange(int, CNodeInfo &, ELatticeType, const std::string &, bool, bool) {}

void CPassSCC::PrintLatticeChange(CNodeInfo &, ELatticeType, const std::string &, bool, bool) {}

void CPassSCC::ProtocolLatticeChange(CNodeInfo &, ELatticeType, const std::string &, bool, bool) {}

void CPassSCC::OutputNodeList(std::ostream &) {}

void CPassSCC::OutputNodeDot(std::ostream &) {}

void CPassSCC::OutputNodeDot(std::ostream &, std::shared_ptr<CNodeInfo>) {}

void CPassSCC::SetBreakpoint(const std::string &) {}

void CPassSCC::CheckBreakpoint(ELatticeType) {}

std::ostream &operator<<(std::ostream &os, CPassSCC::EPreExecutionStatus s) {
  static const char *const names[] = {"Unused", "Top", "Failed", "Success"};
  QTV_ASSERT(int(s) >= 0 && int(s) <= 3);
  return os << names[int(s)];
}

CPassSCC::ELatticeType &operator++(CPassSCC::ELatticeType &t) {
  t = CPassSCC::ELatticeType(int(t) + 1);
  return t;
}
