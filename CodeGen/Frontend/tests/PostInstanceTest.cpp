#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/Func_Disp.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/Frontend/Visitor_PostParser.h"
#include "CodeGen/Frontend/Visitor_PostInstance.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// Parses a main file of a fresh folder and runs the per-instance rewrites on
// its main function.
struct PostInstance : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  fs::path Dir;

  void SetUp() override {
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "postinstance");
    Options.In = (Dir / "t.m").string();
    reset();
  }
  // A new compilation: each main file is registered once per compilation.
  void reset() {
    Ctx.reset();
    Ctx = makeTestContext(Options);
  }
  void write(const std::string &name, const std::string &text) {
    std::ofstream(Dir / name) << text;
  }
  std::shared_ptr<CFunction> parse(const std::string &file, const std::string &name) {
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, file);
    Ctx->LoadFile(path, Language_Matlab);
    auto uf = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, name, path);
    return uf && !uf->Func.empty() ? uf->Func.front() : nullptr;
  }
  std::shared_ptr<CFunction> rewrite(const std::string &file, const std::string &name) {
    auto f = parse(file, name);
    if (f)
      CPassParserPostInstance(*Ctx).start(f);
    return f;
  }
  std::shared_ptr<CFunction> main(const std::string &text) {
    reset();
    write("t.m", text);
    return rewrite("t.m", "");
  }
  template <class T, class N>
  static std::list<std::shared_ptr<T>> all(const std::shared_ptr<N> &n) {
    return CVisitor_List<T>(n.get(), Recursion_All).List;
  }
  // The names of the displays, in statement order.
  static std::vector<std::string> shown(const std::shared_ptr<CFunction> &f) {
    std::vector<std::string> names;
    for (auto &op : all<COperator>(f))
      if (auto d = std::dynamic_pointer_cast<MatrixFunc::CFunc_Disp>(op->Op))
        names.push_back(d->DisplayName);
    return names;
  }
};

TEST_F(PostInstance, DisplayedTargets) {
  write("f.m", "function [a, b] = f(x)\na = x;\nb = x;\nend\n");
  struct {
    const char *text;
    std::vector<std::string> names;
  } cases[] = {
      {"x = 3\n", {"x"}},         {"x = 3;\n", {}},
      {"x = 3,\n", {"x"}},        {"[p, q] = f(1)\n", {"p", "q"}},
      {"[~, q] = f(1)\n", {"q"}}, {"s.a = 1\n", {"s"}},
      {"v(2) = 5\n", {"v"}},      {"3 + 4\n", {"ans"}},
      {"y = 1;\ny\n", {"y"}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto f = main(c.text);
    ASSERT_TRUE(f);
    EXPECT_EQ(shown(f), c.names);
  }
}

// Scilab shows the targets in order, as scilab-cli does.
TEST_F(PostInstance, ScilabShowsTargetsInOrder) {
  write("f.m", "function [a, b] = f(x)\na = x;\nb = x;\nend\n");
  write("t.m", "[p, q] = f(1)\n");
  auto f = parse("t.m", "");
  ASSERT_TRUE(f);
  f->Language = Language_Scilab;
  CPassParserPostInstance(*Ctx).start(f);
  EXPECT_EQ(shown(f), (std::vector<std::string>{"p", "q"}));
}

// The outputs of a library call exist as placeholders; the targets take
// their place and their declared format.
TEST_F(PostInstance, LibraryCallOutputsBecomeTheTargets) {
  write("t.m", "x = 1;\n");
  auto f = parse("t.m", "");
  ASSERT_TRUE(f);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(f->Body->Statements.front().ptr());
  ASSERT_TRUE(as);
  auto lib = make_node<CFuncCallLibrary>(as->Pos, "ext", CQTVPath(), SideEffects_No);
  CSize scalar;
  scalar.setType(CSize::SizeType_Scalar);
  const CDataType i16 = CDataType().set(CDataType::DataType_Int, 16, false, false, -1);
  lib->addParamOut(i16, scalar);
  auto target = as->Exp->Left.ptr();
  as->Exp->Right = lib;
  CPassParserPostInstance(*Ctx).start(f);
  auto es = std::dynamic_pointer_cast<CExpressionStatement>(f->Body->Statements.front().ptr());
  ASSERT_TRUE(es);
  EXPECT_EQ(es->Exp.ptr(), lib);
  EXPECT_TRUE(lib->getSize().isVoid());
  ASSERT_EQ(lib->ParamOut.size(), 1u);
  EXPECT_EQ(lib->ParamOut[0]->Exp.ptr(), target);
  EXPECT_TRUE(target->getDT().equalNoCLang(i16));
}

TEST_F(PostInstance, DisplayStatementFollowsItsAssignment) {
  auto f = main("x = 3\n");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->Body->Statements.size(), 2u);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(f->Body->Statements.front().ptr());
  auto es = std::dynamic_pointer_cast<CExpressionStatement>(f->Body->Statements.back().ptr());
  ASSERT_TRUE(as && es);
  EXPECT_FALSE(es->Print);
  // The display stands at the end of the line, the assignment loses its
  // terminator.
  EXPECT_EQ(es->Pos.Begin.Col, 6u);
  EXPECT_EQ(es->Pos.End.Col, 7u);
  EXPECT_EQ(as->Pos.End.Col, as->Exp->Pos.End.Col);
}

TEST_F(PostInstance, CallsRecordTheResultsTheyDeliver) {
  write("f.m", "function [a, b] = f(x)\na = x;\nb = x;\nend\n");
  struct {
    const char *text;
    int32_t numOut;
    size_t outputs;
  } cases[] = {
      {"y = f(2);\n", 1, 1},
      {"[p, q] = f(1);\n", 2, 2},
      {"f(1);\n", 0, 0},
      // One result inside an expression.
      {"z = 1 + f(2);\n", 1, 1},
      {"if f(2)\nend\n", 1, 1},
      {"for i = f(2)\nend\n", 1, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto f = main(c.text);
    ASSERT_TRUE(f);
    auto calls = all<CFuncCallUser>(f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front()->NumOut, c.numOut);
    EXPECT_EQ(calls.front()->getRealParamCount(InOut_Out), c.outputs);
  }
  // No assignment from a user call is left; inside an expression the call
  // gets a placeholder output.
  auto f = main("y = f(2);\n");
  EXPECT_TRUE(all<CAssignStatement>(f).empty());
  EXPECT_TRUE(all<CFuncCallUser>(f).front()->getSize().isVoid());
  f = main("z = 1 + f(2);\n");
  EXPECT_EQ(all<CAssignStatement>(f).size(), 1u);
  EXPECT_EQ(all<CEmptyLValue>(f).size(), 1u);
}

TEST_F(PostInstance, VarArgElementsAreVariables) {
  write("g.m", "function y = g(varargin)\ny = varargin{2} + varargin(3);\nend\n");
  auto g = rewrite("g.m", "g");
  ASSERT_TRUE(g);
  auto &vars = *g->Body->Variables;
  EXPECT_TRUE(vars.find("varargin2"));
  EXPECT_TRUE(vars.find("varargin3"));
  EXPECT_FALSE(vars.find("varargin"));
  EXPECT_TRUE(all<CArrayAccess>(g).empty());
}

TEST_F(PostInstance, VarArgIndexMustBeAWholeConstantFromOne) {
  write("g0.m", "function y = g0(varargin)\ny = varargin{0};\nend\n");
  write("g1.m", "function y = g1(varargin)\ny = varargin{1.5};\nend\n");
  write("gk.m", "function y = gk(varargin)\nk = 1;\ny = varargin{k};\nend\n");
  EXPECT_EXIT(rewrite("g0.m", "g0"), ::testing::ExitedWithCode(28),
              "varargin function: Invalid parameter 1");
  EXPECT_EXIT(rewrite("g1.m", "g1"), ::testing::ExitedWithCode(28),
              "varargin function: Invalid parameter 1");
  EXPECT_EXIT(rewrite("gk.m", "gk"), ::testing::ExitedWithCode(27),
              "varargin function: Expecting parameter 1 to be constant");
}

// The main function has no caller: its queries answer as for a call
// without arguments.
TEST_F(PostInstance, CallerQueriesInTheMainFunction) {
  struct {
    ESpecialFuncType kind;
    double value;
  } cases[] = {
      {SpecialFunc_NArgIn, 0.0},
      {SpecialFunc_NArgOut, 0.0},
      {SpecialFunc_HasInputParam, 0.0},
      {SpecialFunc_ParseInputParam, 7.0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(int(c.kind));
    reset();
    write("t.m", "x = 1;\n");
    auto f = parse("t.m", "");
    ASSERT_TRUE(f);
    auto as = std::dynamic_pointer_cast<CAssignStatement>(f->Body->Statements.front().ptr());
    ASSERT_TRUE(as);
    auto q = make_node<CFuncCallSpecial>(as->Pos, "query", c.kind, SideEffects_No);
    q->Attributes["paramname"] = "Gain";
    q->addParamIn(make_matrix(make_constdbl(as->Pos, 7.0)));
    as->Exp->Right = q;
    CPassParserPostInstance(*Ctx).start(f);
    auto value = get_constant(as->Exp->Right.ptr());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getDouble(), c.value);
  }
}

// An instance of g made for the call of the main file, with the query of
// the given kind as the value of its first statement.
TEST_F(PostInstance, CallerQueriesTakeTheCallersAnswer) {
  struct {
    const char *call;
    ESpecialFuncType kind;
    const char *paramName;
    // A constant, or the name of the parameter variable read.
    double value;
    const char *variable;
    bool scilab = false;
  } cases[] = {
      {"y = g(1, 'Gain', 7);\n", SpecialFunc_NArgIn, "", 3.0, nullptr},
      {"y = g(1);\n", SpecialFunc_NArgIn, "", 1.0, nullptr},
      {"y = g(1);\n", SpecialFunc_NArgOut, "", 1.0, nullptr},
      {"z = 1 + g(1);\n", SpecialFunc_NArgOut, "", 1.0, nullptr},
      {"[y, w] = g(1);\n", SpecialFunc_NArgOut, "", 2.0, nullptr},
      {"y = g(1, 'Gain', 7);\n", SpecialFunc_HasInputParam, "GAIN", 1.0, nullptr},
      {"y = g(1, 'Gain', 7);\n", SpecialFunc_ParseInputParam, "gain", 0.0, "c"},
      {"y = g(1);\n", SpecialFunc_HasInputParam, "gain", 0.0, nullptr},
      // Without a match the default given in the source.
      {"y = g(1);\n", SpecialFunc_ParseInputParam, "gain", -4.0, nullptr},
      {"y = g(1, 'Gains', 7);\n", SpecialFunc_ParseInputParam, "gain", -4.0, nullptr},
      // A name in the last position has no value: the default stays, but
      // the name is there.
      {"y = g(1, 2, 'Gain');\n", SpecialFunc_ParseInputParam, "gain", -4.0, nullptr},
      {"y = g(1, 2, 'Gain');\n", SpecialFunc_HasInputParam, "gain", 1.0, nullptr},
      {"g(1);\n", SpecialFunc_NArgOut, "", 0.0, nullptr},
      // Scilab counts at least one result.
      {"g(1);\n", SpecialFunc_NArgOut, "", 1.0, nullptr, true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.call) + " kind " + std::to_string(int(c.kind)));
    reset();
    write("g.m", "function [r, s] = g(a, b, c)\nr = a;\ns = a;\nend\n");
    write("t.m", c.call);
    auto f = parse("t.m", "");
    ASSERT_TRUE(f);
    CPassParserPostInstance(*Ctx).start(f);
    auto calls = all<CFuncCallUser>(f);
    ASSERT_EQ(calls.size(), 1u);
    auto tmpl = calls.front()->getFunction();
    auto as = std::dynamic_pointer_cast<CAssignStatement>(tmpl->Body->Statements.front().ptr());
    ASSERT_TRUE(as);
    auto q = make_node<CFuncCallSpecial>(as->Pos, "query", c.kind, SideEffects_No);
    q->Attributes["paramname"] = c.paramName;
    q->addParamIn(make_matrix(make_constdbl(as->Pos, -4.0)));
    as->Exp->Right = q;
    if (c.scilab)
      tmpl->Language = Language_Scilab;
    auto inst = Ctx->InstantiateFunc(tmpl, calls.front());
    ASSERT_TRUE(inst);
    // The instance may already hold basic blocks: take its first assignment.
    auto assigns = all<CAssignStatement>(inst);
    ASSERT_FALSE(assigns.empty());
    auto first = assigns.front();
    ASSERT_TRUE(first);
    auto right = first->Exp->Right.ptr();
    if (c.variable) {
      auto ref = std::dynamic_pointer_cast<CVariableRef>(right);
      ASSERT_TRUE(ref);
      EXPECT_EQ(ref->getVar()->Name, c.variable);
      continue;
    }
    auto value = get_constant(right);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getDouble(), c.value);
  }
}

TEST_F(PostInstance, StructValuesGetTypesOfTheirOwn) {
  auto f = main("s.a = 1;\nt = s.a;\n");
  ASSERT_TRUE(f);
  size_t typed = 0;
  for (auto &r : all<CVariableRef>(f)) {
    if (r->getVar()->Name != "s")
      continue;
    EXPECT_TRUE(r->getDT().isStruct());
    ++typed;
  }
  EXPECT_GE(typed, 2u);
}

} // namespace

namespace {

// Include statements as the grammar leaves them, in a function of the given
// language.
struct Includes : PostInstance {
  std::shared_ptr<CFunction> F;
  std::shared_ptr<CExpressionStatement> Stmt;

  void make(ELanguage lang, const std::string &name,
            std::vector<std::shared_ptr<CExpression>> args) {
    const CPos p(std::make_shared<std::string>((Dir / "t.sce").string()), SLineCol(1, 1),
                 SLineCol(1, 20));
    auto container = make_node<CFunctionContainer>();
    F = make_node<CFunction>(p);
    F->Language = lang;
    container->insertFunc(F);
    auto call = make_node<CArrayFuncExpression>(p);
    call->Exp = make_node<CExpressionIdentifier>(p, name, false);
    for (auto &a : args)
      call->Parameter.push_back(a);
    Stmt = make_node<CExpressionStatement>(p, call, false);
    F->Body->Statements.push_back(Stmt);
  }
  std::shared_ptr<CExpression> text(const std::string &t) {
    return make_node<CExpressionString>(Stmt ? Stmt->Pos : CPos(), t);
  }
  std::shared_ptr<CExpression> number(double v) { return make_matrix(make_constdbl(CPos(), v)); }
  // The run list after the include visitor went over the function.
  CVisitor_PostParser_Include::run_list_t include() {
    CPassParser pass(*Ctx, CQTVPath(EQTVDirectory::in, "t.sce"), F->Language, true);
    CVisitor_PostParser_Include v(pass);
    std::shared_ptr<CNode> n = F;
    v.visit(n, "");
    return v.RunList;
  }
};

TEST_F(Includes, ExecInScilab) {
  make(Language_Scilab, "exec", {text("lib.sci"), number(0)});
  auto runs = include();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs.begin()->first, "lib.sci");
  EXPECT_EQ(runs.begin()->second, F);
  EXPECT_TRUE(std::dynamic_pointer_cast<CEmptyStatement>(F->Body->Statements.front().ptr()));

  make(Language_Scilab, "exec", {text("lib.sci")});
  EXPECT_EQ(include().size(), 1u);
  make(Language_Scilab, "exec", {text("lib.sci"), number(1)});
  EXPECT_EXIT(include(), ::testing::ExitedWithCode(28), "exec function: Invalid parameter 2");
  make(Language_Scilab, "exec", {text("lib.sci"), text("x")});
  EXPECT_EXIT(include(), ::testing::ExitedWithCode(28), "exec function: Invalid parameter 2");
  make(Language_Scilab, "exec", {text("a"), number(0), number(0)});
  EXPECT_EXIT(include(), ::testing::ExitedWithCode(6),
              "function exec: Function with 3 parameters not supported");
}

// Each name is an include only in its own language.
TEST_F(Includes, OtherLanguageIsAnOrdinaryCall) {
  make(Language_Scilab, "run", {text("s.m")});
  EXPECT_TRUE(include().empty());
  EXPECT_EQ(F->Body->Statements.front().ptr(), Stmt);
  make(Language_Matlab, "exec", {text("lib.sci")});
  EXPECT_TRUE(include().empty());
  EXPECT_EQ(F->Body->Statements.front().ptr(), Stmt);
}

} // namespace

// What the later walks of an instance may meet: a special call, which the
// walks that act on special calls alone look for, and a lambda, which holds
// statements inside an expression. A struct, an element of varargin and a
// special call met before the one asked for do not end the search.
TEST_F(PostInstance, TellsWhatTheLaterWalksMayMeet) {
  struct {
    const char *text;
    bool special;
    // The last assignment's value becomes a lambda.
    bool lambda;
  } cases[] = {
      {"function r = g(varargin)\nr = 1;\nend\n", false, false},
      {"function r = g(varargin)\nr = 1;\nzqv_fixedsize(r);\nend\n", true, false},
      {"function r = g(varargin)\ns.a = varargin{1};\nr = s.a;\nend\n", false, false},
      {"function r = g(varargin)\ns.a = varargin{1};\nr = s.a;\nzqv_fixedsize(r);\nend\n", true,
       false},
      {"function r = g()\nr = 1;\nend\n", false, true},
      {"function r = g()\ns.a = 1;\nr = s.a;\nzqv_fixedsize(r);\nr = 1;\nend\n", true, true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    reset();
    write("g.m", c.text);
    auto f = parse("g.m", "g");
    ASSERT_TRUE(f);
    if (c.lambda) {
      auto assigns = all<CAssignStatement>(f);
      ASSERT_FALSE(assigns.empty());
      auto as = assigns.back();
      as->Exp->Right = make_node<CLambdaExpr>(as->Pos, make_matrix(make_constdbl(as->Pos, 2.0)));
    }
    CPassParserPostInstance post(*Ctx);
    post.start(f);
    EXPECT_EQ(post.hasSpecialCalls(), c.special);
    EXPECT_EQ(post.hasLambdas(), c.lambda);
  }
}
