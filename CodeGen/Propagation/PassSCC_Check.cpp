#include "CodeGen/Propagation/PassSCC.h"

#include <vector>

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Propagation/Visitor_SCCApply.h"

using namespace MatrixAST;

void CPassSCC::CheckBottom() {}

void CPassSCC::CheckTop() {}

void CPassSCC::ApplyFunctions(std::shared_ptr<CTranslationUnit> tu) {
  // A copy: rewriting a function may change the unit's list.
  std::vector<std::shared_ptr<CFunction>> functions(tu->InstFunc->Function.begin(),
                                                    tu->InstFunc->Function.end());
  for (auto &f : functions) {
    CVisitor_SCCApply apply(&m_Context, f, m_Root.get());
    std::shared_ptr<CNode> node = f;
    apply.visit_any(node, "");
  }
}
