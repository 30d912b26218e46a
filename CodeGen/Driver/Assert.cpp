/*
 * Reports a failed check in steps of rising risk: first the condition, then the chain of parents
 * from the given node, then the whole tree as XML if its root is still alive, and last the abort.
 * The text is flushed after each step, so a crash while reading a damaged tree does not lose what
 * came before.
 */
#include "CodeGen/Driver/Assert.h"

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Report/PassPrint.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
std::weak_ptr<MatrixAST::CNode> s_AssertRoot;
// Bounds the trace, so that it also ends when damaged parent links form a cycle.
const int MaxTraceNodes = 25;
} // namespace

void qtv_assert_setroot(std::shared_ptr<MatrixAST::CNode> root) { s_AssertRoot = root; }

void qtv_assert_impl(const char *condition, const char *file, int line,
                     const MatrixAST::CNode *node) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
  std::fflush(stderr);

  if (node) {
    std::fputs("\nNode trace:\n", stderr);
    std::shared_ptr<const MatrixAST::CNode> keep; // holds each ancestor while it is printed
    const MatrixAST::CNode *n = node;
    for (int i = 0; n && i < MaxTraceNodes; ++i) {
      std::ostringstream pos;
      pos << n->Pos;
      const std::string text = n->formatId() + "\t" + pos.str() + "\t" + n->getInfo();
      std::fprintf(stderr, "\t%s\n", text.c_str());
      // The parent is locked before keep releases the current node, so n stays valid throughout.
      keep = n->Parent.lock();
      n = keep.get();
    }
    std::fflush(stderr);
  }

  if (auto root = s_AssertRoot.lock()) {
    std::fputs("Writing AST to assert.xml file\n", stderr);
    std::fflush(stderr);
    // The stream closes at the end of this block; abort runs no destructors and would lose
    // buffered output.
    std::ofstream out("assert.xml", std::ios::out | std::ios::trunc | std::ios::binary);
    if (out) {
      CVisitor_PrintXML printer(out);
      printer.start(root.get());
    }
  }
  std::abort();
}

void qtv_assert_impl(const char *condition, const char *file, int line,
                     std::shared_ptr<MatrixAST::CNode> node) {
  qtv_assert_impl(condition, file, line, (const MatrixAST::CNode *)node.get());
}
