#include "CodeGen/Basic/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {
std::weak_ptr<MatrixAST::CNode> s_AssertRoot;
const int MaxTraceNodes = 25;
assert_trace_fn s_TraceLine = nullptr;
assert_xml_fn s_WriteXML = nullptr;
// Set while the tree is written: a check failing inside the dump must not
// start another dump of the same tree.
bool s_Dumping = false;
} // namespace

void qtv_assert_settrace(assert_trace_fn traceLine) { s_TraceLine = traceLine; }

void qtv_assert_setxml(assert_xml_fn writeXML) { s_WriteXML = writeXML; }

void qtv_assert_setroot(std::shared_ptr<MatrixAST::CNode> root) { s_AssertRoot = root; }

void qtv_assert_impl(const char *condition, const char *file, int line,
                     const MatrixAST::CNode *node) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
  std::fflush(stderr);

  if (node && s_TraceLine) {
    std::fputs("\nNode trace:\n", stderr);
    std::shared_ptr<const MatrixAST::CNode> keep; // holds each ancestor while it is printed
    const MatrixAST::CNode *n = node;
    for (int i = 0; n && i < MaxTraceNodes; ++i) {
      std::shared_ptr<const MatrixAST::CNode> parent;
      const std::string text = s_TraceLine(n, parent);
      std::fprintf(stderr, "\t%s\n", text.c_str());
      keep = std::move(parent);
      n = keep.get();
    }
    std::fflush(stderr);
  }

  if (s_Dumping) {
    std::remove("assert.xml"); // incomplete
    std::abort();
  }
  auto root = s_AssertRoot.lock();
  if (root && s_WriteXML) {
    s_Dumping = true;
    std::fputs("Writing AST to assert.xml file\n", stderr);
    std::fflush(stderr);
    std::ofstream out("assert.xml", std::ios::out | std::ios::trunc | std::ios::binary);
    if (out)
      s_WriteXML(out, root.get());
  }
  std::abort();
}

void qtv_assert_impl(const char *condition, const char *file, int line,
                     std::shared_ptr<MatrixAST::CNode> node) {
  qtv_assert_impl(condition, file, line, (const MatrixAST::CNode *)node.get());
}
