#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Driver/CompileContext.h"
#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/Options.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/Frontend/Visitor_Vars.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// Parses files of a fresh folder through the parser pass and looks at the
// registered functions.
struct ParserPass : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  fs::path Dir;

  void SetUp() override {
    Dir = fs::path(ZQV_TEST_BINARY_DIR) / "parserpass" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Options.In = (Dir / "t.m").string();
    Ctx = std::make_unique<CCompileContext>(Options, ZQV_STAGE_DIR);
    QTVError::Error.Init(*Ctx);
    Ctx->Init();
  }

  void write(const std::string &name, const std::string &text) {
    std::ofstream(Dir / name) << text;
  }
  std::shared_ptr<CFunction> load(const std::string &file, const std::string &name) {
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, file);
    Ctx->LoadFile(path, Language_Matlab);
    auto uf = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, name, path);
    return uf && !uf->Func.empty() ? uf->Func.front() : nullptr;
  }
  template <class T> static std::list<std::shared_ptr<T>> all(const std::shared_ptr<CFunction> &f) {
    return CVisitor_List<T>(f.get(), Recursion_All).List;
  }
};

TEST_F(ParserPass, FunctionFileAndIgnoredInputs) {
  write("f.m", "function [a, b] = g(~, ~)\n  a = 1;\n  b = 2;\nend\nfunction h\nend\n");
  // The file's first function takes the file's name; the next is local.
  auto f = load("f.m", "f");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Name, "f");
  EXPECT_FALSE(f->Local);
  std::vector<std::string> in;
  for (auto &p : f->getParam(InOut_In))
    in.push_back(std::static_pointer_cast<CVariableRef>(p->Exp.ptr())->getVar()->Name);
  EXPECT_EQ(in, (std::vector<std::string>{"tilde1", "tilde2"}));
  EXPECT_EQ(f->getRealParamCount(InOut_Out), 2u);
  auto h = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "h",
                                                CQTVPath(EQTVDirectory::in, "f.m"));
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->Func.front()->Local);
  EXPECT_FALSE(Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "h",
                                                    CQTVPath(EQTVDirectory::in, "other.m")));
}

TEST_F(ParserPass, DeclarationsLeaveTheirLines) {
  write("s.m", "x = 1;\nfunction a(varargin)\nend\ny = 2;\nfunction b\nend\nz = 3;\n");
  write("t.m", "q = 1;\n");
  auto s = load("s.m", "s");
  // A function file's statements outside its functions are dropped.
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->VarArgIn);
  EXPECT_EQ(s->getRealParamCount(InOut_In), 0u);
  // The main file keeps its script and its lines.
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->Body->Statements.size(), 1u);
}

// The main function keeps the lines around the definitions; each function
// owns its own.
TEST_F(ParserPass, LineRanges) {
  write("t.m", "x = 1;\n\nfunction a\nend\ny = 2;\n\nfunction b\nend\nz = 3;\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  std::vector<std::pair<uint64_t, uint64_t>> lines;
  for (auto &p : main->DeclPos)
    lines.emplace_back(p.Begin.Line, p.End.Line);
  EXPECT_EQ(lines, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 2}, {5, 6}, {9, 9}}));
  auto b = Ctx->getFuncContainer()
               ->GetUserFunc(Language_Matlab, "b", CQTVPath(EQTVDirectory::in, "t.m"))
               ->Func.front();
  ASSERT_EQ(b->DeclPos.size(), 1u);
  EXPECT_EQ(b->DeclPos[0].Begin.Line, 7u);
  EXPECT_EQ(b->DeclPos[0].End.Line, 8u);
}

// A switch is a chain of if branches; a cell case matches any of its values.
TEST_F(ParserPass, SwitchBecomesIfChain) {
  write("t.m", "x = 1;\nswitch x\n  case 1\n    y = 1;\n  case {2, 3}\n    y = 2;\n"
               "  otherwise\n    y = 0;\nend\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  EXPECT_TRUE(all<CSwitchStatement>(main).empty());
  auto ifs = all<CIfStatement>(main);
  ASSERT_EQ(ifs.size(), 1u);
  auto chain = ifs.front();
  // Two cases and the otherwise branch, whose condition is true.
  ASSERT_EQ(chain->CondBodies.size(), 3u);
  EXPECT_TRUE(chain->CondBodies[2].isConst(true));
  // Each comparison holds its own copy of the value: 1 + 2 references to x.
  size_t refsOfX = 0;
  for (size_t i = 0; i < 2; ++i)
    for (auto &r : CVisitor_List<CVariableRef>(chain->CondBodies[i].Cond.get(), Recursion_All).List)
      refsOfX += r->getVar()->Name == "x";
  EXPECT_EQ(refsOfX, 3u);
  // x is no call: no local holds the value.
  EXPECT_FALSE(main->Body->Variables->find("switchvalue1"));
}

TEST_F(ParserPass, NamesBecomeVariablesAccessesAndCalls) {
  write("u.m", "function [r, s] = u(v)\n  r = v;\n  s = v;\nend\n");
  write("t.m", "y = u(2);\nc{2} = 1;\nd = c{1, 2};\nx = 1;\ne = x(2);\nfor k = 1:3\n  "
               "e = k;\nend\n[m, n] = u(y);\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  auto calls = all<CFuncCallUser>(main);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls.front()->Name, "u");
  EXPECT_EQ(calls.front()->ParamIn.size(), 1u);
  std::vector<int> kinds;
  for (auto &a : all<CArrayAccessBase>(main))
    kinds.push_back(int(a->Type));
  // c{2} as a target, c{1, 2}, x(2).
  EXPECT_EQ(kinds, (std::vector<int>{3, 3, 2}));
  EXPECT_EQ(all<CArrayAccessLValue>(main).size(), 1u);
  // No name is left unresolved.
  EXPECT_TRUE(all<CExpressionIdentifier>(main).empty());
  EXPECT_TRUE(all<CArrayFuncExpression>(main).empty());
}

// "," shows the result as a line end does; only ";" silences it.
TEST_F(ParserPass, TerminatorsDecideTheDisplay) {
  write("t.m", "a = 1, b = 2; c = 3\nd = 4");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  std::vector<bool> shown;
  for (auto &s : main->Body->Statements)
    shown.push_back(std::static_pointer_cast<CPrintTermStatement>(s.ptr())->Print);
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, true}));
}

TEST_F(ParserPass, AssignedNameIsAVariableEverywhere) {
  write("u.m", "function r = u(v)\n  r = v;\nend\n");
  Ctx->getFuncContainer()->RegisterFuncExp(
      Language_Matlab, "sin", 1, 1,
      [](CMatrixFuncContainer::SFuncConstruct &c) { return make_constdbl(c.Pos, 7.0); }, 1);
  write("t.m", "y = u(2);\nu = 1;\nfunction g\n  z = sin(1);\nend\n"
               "function h\n  z = sin(1);\n  sin = 2;\nend\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  EXPECT_TRUE(all<CFuncCallUser>(main).empty());
  EXPECT_EQ(all<CArrayAccess>(main).size(), 1u);
  const CQTVPath file(EQTVDirectory::in, "t.m");
  auto g = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "g", file)->Func.front();
  auto h = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "h", file)->Func.front();
  EXPECT_TRUE(all<CArrayAccess>(g).empty());
  EXPECT_EQ(all<CArrayAccess>(h).size(), 1u);
}

TEST_F(ParserPass, OutputCountOfBuiltinCalls) {
  // Statement 0, assignment its targets, inside an expression 1.
  auto reg = Ctx->getFuncContainer();
  std::vector<unsigned> seen;
  reg->RegisterFuncExp(
      Language_Matlab, "b", 0, 1,
      [&](CMatrixFuncContainer::SFuncConstruct &c) {
        seen.push_back(CPassParser::GetNumOutParam(*c.Exp));
        return make_constdbl(c.Pos, 1.0);
      },
      1);
  reg->RegisterFuncMultiOut(Language_Matlab, "b", 0, 1, 2, 3, "bmulti");
  write("bmulti.m", "function [p, q, r] = bmulti(x)\n  p = x;\n  q = x;\n  r = x;\nend\n");
  write("t.m", "b(1);\nx = b(1);\n[p, q, r] = b(1);\ny = 1 + b;\nfor i = b\nend\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  // The two- and three-result forms build calls of the internal function.
  EXPECT_EQ(seen, (std::vector<unsigned>{0, 1, 1, 0}));
  ASSERT_EQ(all<CFuncCallUser>(main).size(), 1u);
  EXPECT_EQ(all<CFuncCallUser>(main).front()->Name, "bmulti");
}

// Scilab calls a function only with parentheses; percent names are
// constants that must be known.
TEST_F(ParserPass, ScilabNamesAndConstants) {
  auto reg = Ctx->getFuncContainer();
  auto one = [](CMatrixFuncContainer::SFuncConstruct &c) { return make_constdbl(c.Pos, 1.0); };
  reg->RegisterFuncExp(Language_Scilab, "foo", 0, 1, one, 1);
  reg->RegisterFuncExp(Language_Scilab, "nargin", 0, 0, one, 1);
  reg->RegisterFuncExp(Language_Scilab, "%inf", 0, 0, one, 1);
  auto resolve = [&](const std::string &name, bool constant) {
    auto f = make_node<CFunction>(CPos::create("s.sci"));
    f->Language = Language_Scilab;
    const CPos pos(std::make_shared<std::string>("s.sci"), SLineCol(1, 1), SLineCol(1, 4));
    f->Body->Statements.push_back(make_node<CExpressionStatement>(
        pos, make_node<CExpressionIdentifier>(pos, name, constant), false));
    std::set<std::string> names;
    CVisitor_Vars(f, *reg, names).start(f);
    return all<CFuncCall>(f).size();
  };
  EXPECT_EQ(resolve("nargin", false), 1u);
  EXPECT_EQ(resolve("inf", true), 1u);
  EXPECT_EQ(resolve("bar", false), 0u);
  EXPECT_EXIT(resolve("foo", false), ::testing::ExitedWithCode(78),
              "E00078 Error: Invalid function call");
  EXPECT_EXIT(resolve("nope", true), ::testing::ExitedWithCode(15),
              "E00015 Error: Unknown constant '%nope'");
}

} // namespace
