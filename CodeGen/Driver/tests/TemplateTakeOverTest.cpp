// A script's instance that takes its template's blocks over must look like
// a copy of the template: the same ids in the same order, the same links
// by id, positions and marks.
#include "CodeGen/Driver/TemplateTakeOver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

struct TakeOver : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  fs::path Dir;

  void SetUp() override {
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "takeover");
    Options.In = (Dir / "t.m").string();
    Options.OutDir = Dir.string();
    Ctx = makeTestContext(Options);
  }

  // The parsed template of script `text`.
  std::shared_ptr<CFunction> parse(const std::string &text) {
    std::ofstream(Dir / "t.m") << text;
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, "t.m");
    Ctx->LoadFile(path, Language_Matlab);
    auto entry = Ctx->getFuncContainer()->GetUserFunc(Language_Unknown, "", path);
    return entry ? entry->Func.front() : nullptr;
  }
};

template <class T> std::string keys(const std::map<int32_t, T> &m, int32_t base) {
  std::string s;
  for (auto &e : m)
    s += " " + std::to_string(e.first - base);
  return s;
}

// One line per node of f in walk order, every id relative to f's.
std::vector<std::string> describe(CFunction &f) {
  const int32_t base = f.Id;
  auto rel = [&](int32_t id) { return std::to_string(id - base); };
  std::vector<std::string> out;
  for (auto &n : CVisitor_List<CNode>(&f, Recursion_All).List) {
    // The root's parent is whatever holds the function.
    const std::string parent = n.get() == &f ? "" : " parent " + rel(n->ParentId);
    std::string s = n->getClassName() + " " + rel(n->Id) + parent + " at " +
                    std::to_string(n->Pos.Begin.Line) + ":" + std::to_string(n->Pos.Begin.Col) +
                    (n->Pos.isKnown() ? "" : " unknown") +
                    (n->Pos.Instance == base ? "" : " other instance");
    if (auto *e = node_kind_cast<CExpression>(n.get()))
      s += e->FormatBare ? " bare" : "";
    if (auto *v = dyn_cast<CVariable>(n.get())) {
      s += " uses";
      for (auto *r : v->Uses)
        s += " " + rel(r->Id);
      s += " defs";
      for (auto *r : v->Defs)
        s += " " + rel(r->Id);
    }
    if (auto *loop = dyn_cast<CLoopStatement>(n.get()))
      s += " breaks" + keys(loop->Breaks, base) + " continues" + keys(loop->Continues, base);
    if (auto *fs = dyn_cast<CForStatement>(n.get()))
      s += " refs" + keys(fs->ForReferences, base);
    if (auto *b = dyn_cast<CBreakStatement>(n.get()))
      s += " loop " + rel(b->LoopStmtId);
    if (auto *c = dyn_cast<CContinueStatement>(n.get()))
      s += " loop " + rel(c->LoopStmtId);
    if (auto *r = dyn_cast<CForReference>(n.get()))
      s += " for " + rel(r->ForStmtId);
    if (auto *end = dyn_cast<CArrayAccessEndKeyword>(n.get()))
      s += " access " + rel(end->AccessId);
    out.push_back(std::move(s));
  }
  return out;
}

// Loops with jumps, "end" in an index, operators that hold expressions of
// their own (a reduction's dimension), nested calls and literals.
TEST_F(TakeOver, InstanceMatchesACopyOfTheTemplate) {
  auto tmpl = parse("x = [3 1 2];\n"
                    "s = 0;\n"
                    "for k = 1:numel(x)\n"
                    "  if x(k) > 2\n"
                    "    continue;\n"
                    "  end\n"
                    "  s = s + x(end) * max(x);\n"
                    "  if s > 10, break; end\n"
                    "end\n"
                    "while s > 0\n"
                    "  s = s - sum(abs(x), 2);\n"
                    "  if s < 1\n"
                    "    break;\n"
                    "  end\n"
                    "end\n"
                    "disp(all(x > 0) + s);\n");
  ASSERT_TRUE(tmpl);
  ASSERT_TRUE(tmpl->Body);
  // A format held by two expressions: a copy gives each its own.
  auto refs = CVisitor_List<CVariableRef>(tmpl.get(), Recursion_All).List;
  ASSERT_GE(refs.size(), 2u);
  refs.back()->Format = refs.front()->Format;
  ASSERT_TRUE(refs.back()->Format->Shared);

  int32_t before = CNode::NextId;
  auto copy = clone(tmpl);
  const int32_t copyIds = CNode::NextId - before;
  const auto expected = describe(*copy);

  before = CNode::NextId;
  auto inst = takeOverTemplate(tmpl);
  EXPECT_EQ(CNode::NextId - before, copyIds);
  EXPECT_EQ(describe(*inst), expected);
  auto instRefs = CVisitor_List<CVariableRef>(inst.get(), Recursion_All).List;
  ASSERT_EQ(instRefs.size(), refs.size());
  EXPECT_NE(instRefs.front()->Format.get(), instRefs.back()->Format.get());
  EXPECT_EQ(instRefs.front()->Format->getParent<CVariableRef>(), instRefs.front());
  EXPECT_EQ(instRefs.back()->Format->getParent<CVariableRef>(), instRefs.back());

  // The template keeps its head only; the blocks are the instance's.
  EXPECT_FALSE(tmpl->Body);
  EXPECT_FALSE(tmpl->InBlk);
  EXPECT_FALSE(tmpl->OutBlk);
  ASSERT_TRUE(inst->Body);
  EXPECT_EQ(inst->Body->getParent<CFunction>(), inst);
  EXPECT_EQ(inst->OriginId, tmpl->Id);
  EXPECT_EQ(inst->ParamInStmt.lock(), inst->getParamStmtIntern(InOut_In));
  EXPECT_EQ(inst->ParamOutStmt.lock(), inst->getParamStmtIntern(InOut_Out));
}

} // namespace
