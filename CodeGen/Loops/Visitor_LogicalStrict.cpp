/*
 * Replaces strict logical operators throughout a tree by short-circuit or bitwise ones, testing
 * the right operand for side effects to choose between them.
 */
#include "CodeGen/Loops/Visitor_LogicalStrict.h"

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpScalarBinary.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace {

// The bitwise form needs operands of 0 or 1: 2 & 1 is 0 although both are true, while (2 != 0) &
// (1 != 0) is 1.
std::shared_ptr<CExpression> nonZero(const std::shared_ptr<CExpression> &e) {
  return MatrixOperators::makeop_scalar_binary(
      e->Pos, SO::NotEqual, e, make_const(e->Pos, int64_t(0), e->getDT()), Language_Unknown);
}

} // namespace

void CVisitor_LogicalStrict::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node || dyn_cast<CFormat>(node.get()))
    return;
  if (auto op = dyn_pointer_cast<COperator>(node); op && op->Child.size() == 2) {
    SO::CBinaryOp *bin = MatrixOperators::isop_scalar_binary(op.get());
    if (bin == SO::LogicalAndStrict || bin == SO::LogicalOrStrict) {
      const bool isAnd = bin == SO::LogicalAndStrict;
      auto a = op->Child[0].ptr();
      auto b = op->Child[1].ptr();
      if (a && b && a->Format && b->Format) {
        // Only the right operand is tested, because short-circuiting never skips the left one.
        if (getSideEffects(b.get()) == SideEffects_No)
          node = MatrixOperators::makeop_scalar_binary(
              op->Pos, isAnd ? SO::LogicalAndSC : SO::LogicalOrSC, a, b, Language_Unknown);
        else
          node = MatrixOperators::makeop_scalar_binary(op->Pos, isAnd ? SO::BitAnd : SO::BitOr,
                                                       nonZero(a), nonZero(b), Language_Unknown);
      }
    }
  }
  // Walks the replacement, if there is one, so strict operators nested in its operands are
  // rewritten too.
  node->accept(this);
}
