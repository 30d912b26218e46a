// Internal consistency checks: a failed check prints the condition and a
// trace of the node at hand, dumps the tree to "assert.xml" and aborts.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace MatrixAST {
class CNode;
}

// The tree dumped on a failed check; kept weakly, so it never keeps it alive.
void qtv_assert_setroot(std::shared_ptr<MatrixAST::CNode> root);

// What a failed check prints of nodes comes from the layers that know them:
// the IR gives a node's trace line and its parent, the report writes the tree
// as XML. Until they are installed, a check prints its condition only.
using assert_trace_fn = std::string (*)(const MatrixAST::CNode *node,
                                        std::shared_ptr<const MatrixAST::CNode> &parent);
using assert_xml_fn = void (*)(std::ostream &out, MatrixAST::CNode *root);
void qtv_assert_settrace(assert_trace_fn traceLine);
void qtv_assert_setxml(assert_xml_fn writeXML);

[[noreturn]] void qtv_assert_impl(const char *condition, const char *file, int line,
                                  const MatrixAST::CNode *node);
[[noreturn]] void qtv_assert_impl(const char *condition, const char *file, int line,
                                  std::shared_ptr<MatrixAST::CNode> node);

#define QTV_ASSERT(cond)                                                                           \
  ((cond) ? (void)0 : qtv_assert_impl(#cond, __FILE__, __LINE__, (const MatrixAST::CNode *)nullptr))
#define QTV_ASSERT_NODE(cond, node)                                                                \
  ((cond) ? (void)0 : qtv_assert_impl(#cond, __FILE__, __LINE__, (node)))
