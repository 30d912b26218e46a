#include "CodeGen/Loops/PassOptimize.h"

#include "CodeGen/Analysis/Visitor_GlobalParam.h"
#include "CodeGen/IR/MatrixAST_Function.h"

void CPassOptimize::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {
  if (m_Mode == 1) {
    // Step 5: the global parameters follow what each function now reads
    // and writes.
    CVisitor_GlobalParam params;
    std::shared_ptr<MatrixAST::CNode> root = tu;
    params.visit(root, "");
  }
}
