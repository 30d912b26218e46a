/*
 * Folds the operator nodes of a size formula bottom-up and hands the formula back only when it
 * ends up constant. ResolveFormula sets up the options, runs the visitor over its own pointer to
 * the formula and then tests the outcome. Operand slots are rewritten in place, so a tree shared
 * with other code changes there too, even when the result is null.
 */
#include "CodeGen/Ops/CalcFormulaAdapter.h"

#include <ostream>

#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/Driver/Error.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Types/Calc.h"

using namespace MatrixAST;

namespace CalcFormat {

namespace {

// Bottom-up folding of operator nodes: operands first, then the node's own
// rewrites until none applies.
class CVisitor_FoldFormula : public CNodeModVisitor {
public:
  explicit CVisitor_FoldFormula(const SConstPropagationOptions &options) : Options(options) {}

  void visit(std::shared_ptr<CNode> &node, const char *) override {
    if (!node)
      return;
    auto *op = dynamic_cast<COperator *>(node.get());
    if (!op || !op->Op) {
      node->accept(this);
      return;
    }
    for (size_t i = 0; i < op->Child.size(); ++i)
      if (!op->Op->ConstPropagation_IgnoreChild(i))
        visit_any(op->Child[i], "Child");
    for (size_t i = 0; i < op->OpParam.size(); ++i)
      visit_any(op->OpParam[i], "OpParam");
    // Each call applies at most one rewrite; a formula needs only a few.
    std::shared_ptr<CExpression> slot = std::static_pointer_cast<CExpression>(node);
    // A rewrite may replace slot, so the operator is read from it afresh on each turn. The loop
    // ends early once slot holds no operator, as when a sum has become a number.
    for (int step = 0; step < 64; ++step) {
      auto cur = std::dynamic_pointer_cast<COperator>(slot);
      if (!cur || !cur->Op || !cur->Op->ConstPropagation(slot, cur, Options))
        break;
    }
    // slot is a separate pointer; without this assignment the parent would keep the unfolded node.
    node = slot;
  }

private:
  // Held by reference, so the options must outlive the visitor.
  const SConstPropagationOptions &Options;
};

} // namespace

std::shared_ptr<CExpression> ResolveFormula(ICalcSize &calc, const CPos &pos,
                                            std::shared_ptr<CExpression> formula,
                                            const QTVError::CStaticInfo &info,
                                            const QTVError::SAttr &attr) {
  if (!formula)
    return nullptr;
  const int level = calc.getDebugLevel();
  if (level > 0)
    calc.getDebugOut() << "ResolveFormula: " << formula->getInfo();
  SConstPropagationOptions options(calc.getLang());
  options.Function = calc.getFunction();
  // Level 1 prints just the formula before and after; the folding itself reports from level 2 on.
  options.DebugLevel = level > 1 ? level : 0;
  CVisitor_FoldFormula v(options);
  v.visit_any(formula, "Formula");
  if (level > 0)
    calc.getDebugOut() << " -> " << formula->getInfo() << std::endl;
  if (is_constant(formula.get(), true))
    return formula;
  if (info.Type != QTVError::EType_None)
    QTVError::Error.Raise(pos, info, attr, false);
  return nullptr;
}

} // namespace CalcFormat
