// Internal consistency checks: a failed check prints the condition and a
// trace of the node at hand, dumps the tree to "assert.xml" and aborts.
#pragma once

#include <memory>

namespace MatrixAST {
class CNode;
}

// The tree dumped on a failed check; kept weakly, so it never keeps it alive.
void qtv_assert_setroot(std::shared_ptr<MatrixAST::CNode> root);

[[noreturn]] void qtv_assert_impl(const char *condition, const char *file, int line,
                                  const MatrixAST::CNode *node);
[[noreturn]] void qtv_assert_impl(const char *condition, const char *file, int line,
                                  std::shared_ptr<MatrixAST::CNode> node);

#define QTV_ASSERT(cond)                                                                           \
  ((cond) ? (void)0 : qtv_assert_impl(#cond, __FILE__, __LINE__, (const MatrixAST::CNode *)nullptr))
#define QTV_ASSERT_NODE(cond, node)                                                                \
  ((cond) ? (void)0 : qtv_assert_impl(#cond, __FILE__, __LINE__, (node)))
