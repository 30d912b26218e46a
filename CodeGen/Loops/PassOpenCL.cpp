#include "CodeGen/Loops/PassOpenCL.h"

#include "CodeGen/Loops/Visitor_OpenCL.h"

void CPassOpenCL::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {
  CVisitor_OpenCL visitor;
  visitor.start(tu);
}
