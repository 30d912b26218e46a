// OpenCL kernel extraction on hand-built loop nests: kernel functions, their
// parameters and the host calls that replace the nests.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Loops/tests/OpenCLTestMarks.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Loops/PassOpenCL.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

// Fixture holding one translation unit and its host function, with matrices A and B of 4 x 6 and a
// scalar s. A test adds nests and host statements, calls run once, then inspects the kernels
// through kernel and what is left of the host function through T.
struct SUnit {
  SOptions Options;
  // Members initialise in declaration order, so Options must stay declared above TU, which is
  // built from it.
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  CTree T;
  std::shared_ptr<CVariable> A, B, S;
  SUnit() {
    T.Fn->Name = "";
    TU->InstFunc->insertFunc(T.Fn);
    A = matrix("A");
    B = matrix("B");
    S = T.var("s");
  }
  std::shared_ptr<CVariable> matrix(const std::string &name) {
    return fixedMatrix(T, name, CSizeConstVec{4, 6});
  }
  std::shared_ptr<CVariable> index(const std::string &name) { return sizeIndex(T, name); }
  std::shared_ptr<CExpression> size(int64_t n) { return make_constsize(T.pos(), n); }
  // for (j = 0; j < 6; j++) for (i = 0; i < 4; i++) body; marked for OpenCL
  // and, with tiles, tiled. The pragma calls stand before the nest.
  std::shared_ptr<CCRangeLoop> nest(std::initializer_list<std::shared_ptr<CStatement>> body,
                                    const std::vector<int> &tiles = {}) {
    auto i = index("i"), j = index("j");
    auto inner = T.rangeLoop("I", i, size(0), size(4), body);
    auto outer = T.rangeLoop("J", j, size(0), size(6), {inner});
    // Only the outer loop carries the mark. The pass still takes both loops as work dimensions, so
    // the expected run sizes are 6 for j and then 4 for i.
    mark(outer, SpecialFunc_OpenCL, {});
    if (!tiles.empty())
      mark(outer, SpecialFunc_OpenCLRegisterTiling, tiles);
    // The nest is appended at once, so host statements a test adds later with T.body stand after
    // it and count as reads or writes that follow the kernel.
    T.Fn->Body->Statements.push_back(outer);
    return outer;
  }
  void mark(const std::shared_ptr<CStatement> &s, ESpecialFuncType kind,
            const std::vector<int> &args) {
    markStatement(T, s, kind, args);
  }
  std::shared_ptr<CExpression> add(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b) {
    return MatrixOperators::COpScalarBinary::makeop_scalar_binary(T.pos(), ScalarOperators::Add, a,
                                                                  b, Language_Unknown);
  }
  void run() { CPassOpenCL().start(TU); }

  // Finds a function by exact name after run. Null means that no such kernel was made, and some
  // tests expect just that.
  std::shared_ptr<CFunction> kernel(const std::string &name) {
    for (auto &f : TU->InstFunc->Function)
      if (f->Name == name)
        return f.ptr();
    return nullptr;
  }
};

// The library calls of a block, as name(arguments) with variables by name.
std::string hostCalls(const CNode *n) {
  std::string out;
  // The cast only satisfies the visitor's parameter type, as the tree is just read here. Calls are
  // collected at all depths, one output line each, and a tree without library calls gives an empty
  // string.
  CVisitor_List<CFuncCallLibrary> calls(const_cast<CNode *>(n), Recursion_All);
  for (auto &c : calls.List) {
    // Work item index reads are left out, so the text holds only calls that set up, bind or run
    // kernels.
    if (c->Name == "get_global_id")
      continue;
    out += (out.empty() ? "" : "\n") + c->Name + "(";
    for (size_t k = 0; k < c->ParamIn.size(); ++k) {
      auto e = c->ParamIn[k]->Exp.ptr();
      // The question mark survives only for an argument without an expression. A bare sizeof
      // prints as that word, while a sizeof inside a product falls through to the expression
      // printer, hence texts such as mul(CSizeOf?, 24).
      std::string arg = "?";
      if (auto r = dyn_pointer_cast<CVariableRef>(e))
        arg = std::string(r->Ptr ? "&" : "") + r->getVar()->Name;
      else if (auto s = dyn_pointer_cast<CString>(e))
        arg = "\"" + s->Text + "\"";
      else if (auto c = dyn_pointer_cast<CConstantReal>(e))
        arg = std::to_string(c->getInt64());
      else if (dyn_pointer_cast<CCSizeOf>(e))
        arg = "sizeof";
      else if (e)
        arg = CVisitor_PrintExpression::toString(e.get());
      out += (k ? ", " : "") + arg;
    }
    out += ")";
  }
  return out;
}

// Lists the parameters of one direction in order, separated by spaces, each with its first type
// modifier after a colon. A matrix shows as B:__global, a plain scalar as s.
std::string params(const std::shared_ptr<CFunction> &f, EInOut io) {
  std::string out;
  for (auto &p : f->getParam(io)) {
    auto r = p->getExpInnerVref();
    out += (out.empty() ? "" : " ") + (r ? r->getVar()->Name : "?");
    if (r && !r->getVar()->TypeModifiers.empty())
      out += ":" + r->getVar()->TypeModifiers.front();
  }
  return out;
}

} // namespace

// The first nest computes A from B and s, the second B from B and A. This covers a matrix that
// passes from one kernel to the next and one that is both read and written in the same nest.
TEST(PassOpenCL, TwoNestsBecomeKernelsWithHostCalls) {
  SUnit u;
  auto &t = u.T;
  auto first = u.nest({t.assign("a", u.A, u.add(t.use(u.B), t.use(u.S)))});
  auto second = u.nest({t.assign("b", u.B, u.add(t.use(u.B), t.use(u.A)))});
  t.body({t.assign("show", u.S, u.add(t.use(u.A), t.use(u.B)))});
  u.run();

  auto k0 = u.kernel("main_cl0"), k1 = u.kernel("main_cl1");
  ASSERT_TRUE(k0 && k1);
  EXPECT_EQ(k0->Kernel, 1);
  EXPECT_EQ(k0->OutputFile, "t_main_cl0.gen.cl");
  EXPECT_EQ(k0->Qualifiers, std::vector<std::string>{"__kernel"});
  // Outputs first; a matrix is global, a scalar a value; the loop
  // variables are the work items' own.
  EXPECT_EQ(params(k0, InOut_Out), "A:__global");
  EXPECT_EQ(params(k0, InOut_In), "B:__global s");
  // B is read and written by this nest but becomes a single parameter, listed with the outputs and
  // not repeated among the inputs.
  EXPECT_EQ(params(k1, InOut_Out), "B:__global");
  EXPECT_EQ(params(k1, InOut_In), "A:__global");
  EXPECT_TRUE(k0->Body->Variables->find("i") && k0->Body->Variables->find("j"));

  // The main function starts with the set-up, the last kernel first.
  auto &body = t.Fn->Body->Statements;
  // The checks below step through five statements without testing for the end, so the length has
  // to be asserted first.
  ASSERT_GE(body.size(), 6u);
  auto it = body.begin();
  // Gives the called function's name for a call statement and the class name for anything else,
  // which is how a blank line shows up as EmptyStatement.
  auto callName = [](const std::shared_ptr<CStatement> &s) -> std::string {
    auto e = dyn_pointer_cast<CExpressionStatement>(s);
    auto c = e ? dyn_pointer_cast<CFuncCall>(e->Exp.ptr()) : nullptr;
    return c ? c->Name : s->getClassName();
  };
  EXPECT_EQ(hostCalls(it->get()), "ZQV_OpenCL_Init(2)");
  EXPECT_EQ(callName((++it)->ptr()), "EmptyStatement");
  EXPECT_EQ(hostCalls((++it)->get()),
            "ZQV_OpenCL_RegisterKernel(1, \"main_cl1\", \"t_main_cl1.gen.cl\", 2)");
  EXPECT_EQ(callName((++it)->ptr()), "EmptyStatement");
  // The last argument matches the kernel's parameter count: three here for A, B and s, against two
  // for main_cl1 with B and A.
  EXPECT_EQ(hostCalls((++it)->get()),
            "ZQV_OpenCL_RegisterKernel(0, \"main_cl0\", \"t_main_cl0.gen.cl\", 3)");

  // Each nest became argument bindings (a matrix's bytes are those of its
  // elements, also when it later moves to the heap), one run over 6 x 4
  // work items and the ignored kernel call.
  for (auto &s : body)
    EXPECT_NE(s.get(), first.get()) << "the nest left the main function";
  for (auto &s : body)
    EXPECT_NE(s.get(), second.get());
  std::vector<std::shared_ptr<CBlock>> hosts;
  for (auto &s : body)
    if (auto b = dyn_pointer_cast<CBlock>(s.ptr()))
      hosts.push_back(b);
  // Indexing hosts below needs both blocks to exist. They keep the order of the nests they
  // replace.
  ASSERT_EQ(hosts.size(), 2u);
  // Argument positions run through the outputs and then the inputs: A is 0, B is 1, s is 2. A
  // matrix is sized as 4 x 6 = 24 elements times the element size, a scalar by its sizeof alone.
  EXPECT_EQ(hostCalls(hosts[0].get()),
            "ZQV_OpenCL_SetKernelArg(0, 0, &A, mul(CSizeOf?, 24), 0, 1)\n"
            "ZQV_OpenCL_SetKernelArg(0, 1, &B, mul(CSizeOf?, 24), 1, 0)\n"
            "ZQV_OpenCL_SetKernelArg(0, 2, &s, sizeof, 1, 0)\n"
            "ZQV_OpenCL_RunKernel(0, 6, 4, 0)");
  EXPECT_EQ(hostCalls(hosts[1].get()),
            "ZQV_OpenCL_SetKernelArg(1, 0, &B, mul(CSizeOf?, 24), 0, 1)\n"
            "ZQV_OpenCL_SetKernelArg(1, 1, &A, mul(CSizeOf?, 24), 1, 0)\n"
            "ZQV_OpenCL_RunKernel(1, 6, 4, 0)");
  // The kernel call closes the host block. It is a user function call, so hostCalls does not list
  // it and it is checked separately.
  auto last = dyn_pointer_cast<CExpressionStatement>(hosts[0]->Statements.back().ptr());
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->Ignore);
  auto call = dyn_pointer_cast<CFuncCallUser>(last->Exp.ptr());
  ASSERT_TRUE(call);
  EXPECT_EQ(call->getFunction(), k0);
  // The call mirrors the kernel's signature: B and s go in, A comes out.
  EXPECT_EQ(call->ParamIn.size(), 2u);
  EXPECT_EQ(call->ParamOut.size(), 1u);
}

TEST(PassOpenCL, WorkItemIndicesOpenTheKernel) {
  SUnit u;
  auto &t = u.T;
  u.nest({t.assign("a", u.A, u.add(t.use(u.B), t.use(u.S)))});
  u.run();
  auto k = u.kernel("main_cl0");
  ASSERT_TRUE(k);
  // j = id(0) (outermost first), i = id(1), then the body.
  auto &stmts = k->Body->Statements;
  // Two index assignments plus the one statement of the nest's body. The loops themselves are
  // gone.
  ASSERT_EQ(stmts.size(), 3u);
  std::vector<std::string> order;
  for (auto &s : stmts) {
    auto a = dyn_pointer_cast<CAssignStatement>(s.ptr());
    ASSERT_TRUE(a);
    auto left = a->Exp->getLeftVar();
    std::string dim;
    CVisitor_List<CFuncCallLibrary> ids(a.get(), Recursion_All);
    for (auto &c : ids.List)
      if (c->Name == "get_global_id")
        dim = std::to_string(dyn_pointer_cast<CConstantReal>(c->ParamIn[0]->Exp.ptr())->getInt64());
    // Joins the assigned variable with the dimension it reads, giving j0 and i1. The body's
    // assignment reads no index, so it stays a bare A.
    order.push_back(left->getVar()->Name + dim);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"j0", "i1", "A"}));
}

// Covers both ways of not qualifying: a loop without the mark, and a mark on a statement that is
// no loop.
TEST(PassOpenCL, UnmarkedOrNoLoopStaysAsItIs) {
  SUnit u;
  auto &t = u.T;
  auto i = u.index("i");
  auto loop = t.rangeLoop("L", i, u.size(0), u.size(4), {t.assign("a", u.A, t.use(u.B))});
  auto plain = t.assign("p", u.S, 1);
  u.mark(plain, SpecialFunc_OpenCL, {});
  t.body({loop, plain});
  u.run();
  // Still having a function as ancestor shows that the statement was not taken out of the tree.
  EXPECT_TRUE(loop->findParent<CFunction>());
  EXPECT_TRUE(plain->findParent<CFunction>());
  // The mark on the plain assignment is left in place, not consumed by the pass.
  EXPECT_TRUE(plain->getAnnotation(SpecialFunc_OpenCL));
  EXPECT_EQ(hostCalls(t.Fn.get()), "");
  EXPECT_EQ(u.TU->InstFunc->Function.size(), 1u);
}

TEST(PassOpenCL, WrittenScalars) {
  // acc = acc + s in the nest: private to each work item, starting from the
  // host's value. Read by the host afterwards, the nest stays C loops.
  for (bool readAfter : {false, true}) {
    // The pass rewrites the tree, so each case builds its own unit.
    SUnit u;
    auto &t = u.T;
    auto acc = t.var("acc");
    auto tmp = t.var("tmp");
    // tmp is written before it is read, so no host value is needed. acc is read first, so its
    // starting value has to come in from the host.
    u.nest({t.assign("t", tmp, t.use(u.S)), t.assign("acc", acc, u.add(t.use(acc), t.use(tmp))),
            t.assign("a", u.A, t.use(acc))});
    if (readAfter)
      t.body({t.assign("r", u.S, u.add(t.use(acc), t.use(u.A)))});
    else
      t.body({t.assign("r", acc, 0), t.assign("r2", u.S, u.add(t.use(acc), t.use(u.A)))});
    u.run();
    auto k = u.kernel("main_cl0");
    // In the case that gives a kernel, the host sets acc to 0 before reading it, so the value left
    // by the nest is never seen. In the other case the host reads acc directly, and a private copy
    // would lose the result.
    EXPECT_EQ(bool(k), !readAfter);
    if (!k)
      continue;
    EXPECT_EQ(params(k, InOut_Out), "A:__global");
    // tmp is missing here because it is just a local of the kernel, as the next check confirms.
    EXPECT_EQ(params(k, InOut_In), "s acc");
    EXPECT_TRUE(k->Body->Variables->find("tmp"));
    // acc arrives by value, not through a pointer, so each work item changes its own copy.
    EXPECT_FALSE(k->Body->Variables->find("acc")->Ptr);
  }
}

TEST(PassOpenCL, TileSizesOfOneOrPastTheNestChangeNothing) {
  // The nest has two loops: a size for a third is never read.
  for (auto tiles : {std::vector<int>{1}, std::vector<int>{0, 1}, std::vector<int>{1, 1, 4}}) {
    SUnit u;
    auto &t = u.T;
    u.nest({t.assign("a", u.A, t.use(u.B))}, tiles);
    t.body({t.assign("show", u.S, t.use(u.A))});
    u.run();
    auto k = u.kernel("main_cl0");
    ASSERT_TRUE(k);
    EXPECT_NE(hostCalls(t.Fn.get()).find("ZQV_OpenCL_RunKernel(0, 6, 4, 0)"), std::string::npos);
    // Tiling would leave loops inside the kernel, so an empty list shows that none took place.
    CVisitor_List<CCRangeLoop> loops(k->Body.get(), Recursion_All);
    EXPECT_TRUE(loops.List.empty());
    EXPECT_EQ(k->Body->Statements.size(), 3u);
  }
}

// The outer mark moves the whole nest into one kernel, and the mark on the inner loop must not
// produce a second one.
TEST(PassOpenCL, AMarkedLoopInsideAKernelGoesWithIt) {
  SUnit u;
  auto &t = u.T;
  auto outer = u.nest({t.assign("a", u.A, t.use(u.B))});
  // nest makes the inner loop the only statement of the outer body, so the first statement is the
  // one wanted.
  auto inner = dyn_pointer_cast<CCRangeLoop>(outer->getBody()->Statements.front().ptr());
  ASSERT_TRUE(inner);
  u.mark(inner, SpecialFunc_OpenCL, {});
  t.body({t.assign("show", u.S, t.use(u.A))});
  u.run();
  EXPECT_TRUE(u.kernel("main_cl0"));
  EXPECT_FALSE(u.kernel("main_cl1"));
  // The count passed to the set-up call is 1, so the inner mark is not counted as a kernel either.
  EXPECT_EQ(hostCalls(t.Fn->Body->Statements.front().get()), "ZQV_OpenCL_Init(1)");
}

TEST(PassOpenCL, AMatrixOnlyWrittenIsPrivateUnlessTheHostReadsIt) {
  // M = B in the nest: each work item would write the same elements of a
  // shared M, so M is the work item's own unless the host reads it after.
  for (bool readAfter : {false, true}) {
    SUnit u;
    auto &t = u.T;
    auto m = u.matrix("M");
    u.nest({t.assign("m", m, t.use(u.B)), t.assign("a", u.A, t.use(u.B))});
    // This read keeps A an output in both cases, so only M differs between them.
    t.body({t.assign("show", u.S, t.use(u.A))});
    if (readAfter)
      t.body({t.assign("r", u.S, t.use(m))});
    u.run();
    auto k = u.kernel("main_cl0");
    ASSERT_TRUE(k);
    EXPECT_EQ(params(k, InOut_Out), readAfter ? "A:__global M:__global" : "A:__global");
    // M is found among the kernel's variables either way, as a local or as a parameter. The
    // parameter list above is what tells the two apart.
    EXPECT_TRUE(k->Body->Variables->find("M"));
  }
}
