#include "CodeGen/Analysis/PassCalcFormat.h"

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/Calc.h"

namespace {

// The declarations are C data by now: their initialisers come with their
// types and sizes, and only their value ranges would be left to compute,
// which no later pass reads. The variable lists are passed over.
class CVisitor_CalcFormatCode : public CalcFormat::CVisitor_CalcFormat {
public:
  CVisitor_CalcFormatCode() : CVisitor_CalcFormat(nullptr, false) {}
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override {
    if (MatrixAST::dyn_cast<MatrixAST::CVariableContainer>(node.get()))
      return;
    CVisitor_CalcFormat::visit(node, member);
  }
};

} // namespace

void CPassCalcFormat::start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) {
  // Not recursive: complete expressions still hide incomplete operands.
  CVisitor_CalcFormatCode v;
  v.visit_any(tu, "");
}
