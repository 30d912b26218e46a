#include "CodeGen/IR/MatrixASTC_Adapters.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Types/Calc.h"

namespace MatrixAST {

void constPropagateLoopExp(std::shared_ptr<CFunction> func, std::shared_ptr<CExpression> &slot) {
  if (!slot)
    return;
  ELanguage lang = func ? func->Language : Language_Unknown;
  std::shared_ptr<CNode> root = slot;
  std::function<void(std::shared_ptr<CNode> &)> fold = [&](std::shared_ptr<CNode> &node) {
    if (!node)
      return;
    CNodeModVisitor_Func children(
        [&](std::shared_ptr<CNode> &child, const char *) { fold(child); });
    node->accept(&children);
    // An interval of one value is that value.
    if (auto ai = std::dynamic_pointer_cast<CAllInterval>(node)) {
      auto a = get_constant(ai->Start.ptr()), b = get_constant(ai->Stop.ptr());
      if (a && b && a->getDouble() == b->getDouble())
        node = a;
      return;
    }
    auto op = std::dynamic_pointer_cast<COperator>(node);
    if (!op)
      return;
    // Element-wise over two literal rows of one length: element by element.
    if (auto *sop = MatrixOperators::getCompBinaryOp(op.get())) {
      auto a = std::dynamic_pointer_cast<CMatrixData>(op->Child[0].ptr());
      auto b = std::dynamic_pointer_cast<CMatrixData>(op->Child[1].ptr());
      if (!a || !b || a->Data.size() != b->Data.size() ||
          a->getSize().getConstDimension() != b->getSize().getConstDimension())
        return;
      std::vector<std::shared_ptr<CExpression>> out;
      for (size_t k = 0; k < a->Data.size(); ++k)
        out.push_back(
            MatrixOperators::makeop_scalar_binary(op->Pos, sop, MatrixAST::clone(a->Data[k].ptr()),
                                                  MatrixAST::clone(b->Data[k].ptr()), lang));
      auto m = make_node<CMatrixData>(op->Pos, out, op->getDT());
      m->getSize() = MatrixAST::clone(a->getSize());
      node = m;
      return;
    }
    if (!dynamic_cast<MatrixOperators::COpScalar *>(op->Op.get()))
      return;
    if (auto r = op->ConstPropagation(lang))
      node = r;
  };
  fold(root);
  slot = std::static_pointer_cast<CExpression>(root);
}

void replaceVarUses(std::shared_ptr<CNode> &slot, std::shared_ptr<CVariable> var,
                    std::shared_ptr<CExpression> exp) {
  CVisitor_ModCallback<CVariableRef>(
      slot.get(),
      [&](std::shared_ptr<CNode> &node, std::shared_ptr<CVariableRef> ref) {
        if (ref->getVar() == var && ref->isUse() && ref->UseDef == UseDef_Use)
          node = MatrixAST::clone(exp);
        return true;
      },
      Recursion_All);
}

std::shared_ptr<CExpression> scalarCompareFormula(CalcFormat::ICalcFormat &calc, CExpression *e) {
  const CSize &s = calc.getSize(e);
  if (s.isScalar())
    return make_constdbl(CPos(), 1);
  dim_t n = calc.getNDim(e);
  std::shared_ptr<CExpression> all;
  for (dim_t d = 0; d < n; ++d) {
    auto extent = calc.getDimFormula(e, d);
    if (!extent->getSize().isValid())
      extent->getSize().setType(CSize::SizeType_Scalar);
    auto one = MatrixOperators::makeop_scalar_binary(CPos(), ScalarOperators::Equal, extent,
                                                     make_constsize(CPos(), 1), Language_Unknown);
    all = all ? MatrixOperators::makeop_scalar_binary(CPos(), ScalarOperators::LogicalAndStrict,
                                                      all, one, Language_Unknown)
              : one;
  }
  return all ? all : make_constdbl(CPos(), 1);
}

} // namespace MatrixAST
