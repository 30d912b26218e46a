// The look-ahead of long statement walks only asks for memory: it must cope
// with every list shape a walk meets (empty lists, null entries, nested
// blocks, more steps than statements) without touching anything it should
// not, which the sanitizer build checks.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/NodeLookAhead.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace {

std::shared_ptr<CStatement> deepStatement(int depth) {
  std::shared_ptr<CExpression> e = make_node<CConstantDouble>(CPos(), 1.0);
  for (int i = 0; i < depth; ++i)
    e = MatrixOperators::makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, e,
                                                    make_node<CConstantDouble>(CPos(), 2.0));
  return make_node<CExpressionStatement>(CPos(), e, false);
}

TEST(NodeLookAhead, CopesWithEveryListShape) {
  auto inner = make_node<CBlock>(CPos());
  for (int i = 0; i < 3; ++i)
    inner->Statements.push_back(deepStatement(20));
  auto outer = make_node<CBlock>(CPos());
  outer->Statements.push_back(deepStatement(2));
  outer->Statements.push_back(nullptr);
  outer->Statements.push_back(inner);
  // Wider than a level may grow.
  auto wide = make_node<CBlock>(CPos());
  for (int i = 0; i < 200; ++i)
    wide->Statements.push_back(deepStatement(1));
  outer->Statements.push_back(
      make_node<CWhileStatement>(CPos(), make_node<CConstantDouble>(CPos(), 1.0), wide));
  for (int i = 0; i < 10; ++i)
    outer->Statements.push_back(deepStatement(i));

  auto empty = make_node<CBlock>(CPos());
  for (const CBlockBase *b :
       {static_cast<CBlockBase *>(outer.get()), static_cast<CBlockBase *>(inner.get()),
        static_cast<CBlockBase *>(empty.get())}) {
    CNodeLookAhead ahead;
    // Stepping before any start does nothing.
    ahead.step();
    ahead.start(b->Statements);
    for (size_t i = 0; i < b->Statements.size() + 2 * CNodeLookAhead::Distance; ++i)
      ahead.step();
    // A copy and a restart carry on from their own list.
    CNodeLookAhead copy = ahead;
    copy.start(outer->Statements);
    copy.step();
  }
  SUCCEED();
}

} // namespace
