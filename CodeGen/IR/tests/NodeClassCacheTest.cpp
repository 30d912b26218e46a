// The cached class tests answer as dynamic_cast does, whichever class and
// which target type come first; each target type has answers of its own.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/NodeClassCache.h"

using namespace MatrixAST;

TEST(NodeClassCache, CachedCastsAnswerAsDynamicCast) {
  // The mix gives both hits and misses: the two constants differ in class, and the range is no
  // constant at all, so a null answer has to be cached correctly too.
  std::shared_ptr<CNode> nodes[] = {
      make_node<CConstantChar>('a'), make_node<CConstantDouble>(CPos(), 2.0),
      make_node<CColonVector>(CPos(), make_node<CConstantDouble>(CPos(), 1.0),
                              make_node<CConstantDouble>(CPos(), 3.0))};
  // The second round repeats the same questions once the classes have been met, so that kept
  // answers are compared as well.
  for (int round = 0; round < 2; ++round) {
    for (auto &p : nodes) {
      CNode *n = p.get();
      const CNode *c = n;
      EXPECT_EQ(cast_cached<CConstantChar>(n), dynamic_cast<CConstantChar *>(n));
      EXPECT_EQ(cast_cached<CConstantReal>(n), dynamic_cast<CConstantReal *>(n));
      EXPECT_EQ(cast_cached<CConstantReal>(c), dynamic_cast<const CConstantReal *>(c));
      EXPECT_EQ(cast_cached<CColonVector>(n), dynamic_cast<CColonVector *>(n));
      auto *e = dynamic_cast<CExpression *>(n);
      ASSERT_TRUE(e);
      // The same node is asked again through a pointer to its expression base, a different static
      // type to start from.
      EXPECT_EQ(cast_cached<CConstantReal>(e), dynamic_cast<CConstantReal *>(e));
      EXPECT_EQ(isa_cached<CConstantDouble>(e), dynamic_cast<CConstantDouble *>(e) != nullptr);
    }
  }
  // A null pointer has no class to look up and must simply give null.
  EXPECT_EQ(cast_cached<CConstantReal>(static_cast<CNode *>(nullptr)), nullptr);
}
