#include "CodeGen/Propagation/PassSCC.h"

// Placeholder until expression evaluation lands: every lattice stays as it is.
void CPassSCC::CalcExp(CExpInfo &) {}

bool CPassSCC::CalcLattice(CExpInfo &, ELatticeType, bool *, bool, bool &,
                           std::vector<unsigned long> &) {
  return false;
}
