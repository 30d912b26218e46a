#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Frontend/Visitor_Vars.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/PassMisc.h"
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
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "parserpass");
    Options.In = (Dir / "t.m").string();
    Ctx = makeTestContext(Options);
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
  template <class T, class N>
  static std::list<std::shared_ptr<T>> all(const std::shared_ptr<N> &n) {
    return CVisitor_List<T>(n.get(), Recursion_All).List;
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
    lines.emplace_back(uint64_t(p.Begin.Line), uint64_t(p.End.Line));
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

// The parse-only expressions share one format: building the tree around
// them (operators, transposes, ranges, lists, calls, accesses, fields) and
// converting it must leave it as made, or every later name would carry what
// one operator set.
TEST_F(ParserPass, SharedParseFormatStaysBare) {
  write("u.m", "function r = u(v)\n  r = v';\nend\n");
  write("t.m", "a = 1; b = [a -a; 2 a'];\nc = (a + b) * b' - a ./ 3;\nd = a:2:4;\n"
               "e = u(a) + b(end, :);\ns.f = c(1) == 2 && ~(a <= 3) || d(2) > 1;\n"
               "t = 'text';\nfor k = 1:3\n  a = a ^ 2 + k;\nend\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  EXPECT_TRUE(all<CExpressionIdentifier>(main).empty());
  auto probe = make_node<CExpressionIdentifier>(CPos::create("t.m"), "p", false);
  auto fresh = make_node<CFormat>(0);
  EXPECT_TRUE(is_equal(probe->Format.get(), fresh.get(), true));
  EXPECT_FALSE(probe->Format->DataType.isValid());
  EXPECT_FALSE(probe->Format->Size.Exp);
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
  // Assignments inside nested bodies and inputs count; field names do not.
  write("t.m",
        "y = u(2);\nu = 1;\nfunction g\n  z = sin(1);\nend\n"
        "function h\n  z = sin(1);\n  sin = 2;\nend\n"
        "function k\n  z = sin(1);\n  if z\n    for i = 1:2\n      sin = 3;\n    end\n  end\nend\n"
        "function m\n  s.sin = 1;\n  z = sin(1);\nend\n"
        "function n(sin)\n  z = sin(1);\nend\n"
        "function p\n  s.sin = 1;\n  z = s.sin + sin(1) + s.sin;\nend\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  EXPECT_TRUE(all<CFuncCallUser>(main).empty());
  EXPECT_EQ(all<CArrayAccess>(main).size(), 1u);
  const CQTVPath file(EQTVDirectory::in, "t.m");
  auto g = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "g", file)->Func.front();
  auto h = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "h", file)->Func.front();
  EXPECT_TRUE(all<CArrayAccess>(g).empty());
  EXPECT_EQ(all<CArrayAccess>(h).size(), 1u);
  auto func = [&](const char *name) {
    return Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, name, file)->Func.front();
  };
  EXPECT_EQ(all<CArrayAccess>(func("k")).size(), 1u);
  EXPECT_TRUE(all<CArrayAccess>(func("m")).empty());
  EXPECT_EQ(all<CArrayAccess>(func("n")).size(), 1u);
  // A field read ahead of the call neither makes the name a variable nor
  // keeps the call from being one.
  EXPECT_TRUE(all<CArrayAccess>(func("p")).empty());
  EXPECT_FALSE(func("p")->Body->Variables->find("sin"));
  size_t sevens = 0;
  for (auto &c : all<CConstantDouble>(func("p")))
    sevens += c->Value == 7.0;
  EXPECT_EQ(sevens, 1u);
}

// Name resolution marks the statements below which it made no call and met
// no "end" or ":" index; the later walks pass those by and still convert
// every call and bind every index keyword of the others, nested ones too.
TEST_F(ParserPass, WalksAfterResolutionSkipOnlyPlainStatements) {
  write("u.m", "function r = u(v)\n  r = v;\nend\n");
  write("t.m", "x = [1 2 3];\ny = x(2);\nif y\n  z = u(x(end));\nend\n"
               "w = x(end) + x(:)';\nq = y + 4;\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  std::vector<bool> plain;
  for (auto &st : main->Body->Statements)
    plain.push_back(st->NoCallsOrKeywords);
  EXPECT_EQ(plain, (std::vector<bool>{true, true, false, false, true}));
  ASSERT_EQ(all<CFuncCallUser>(main).size(), 1u);
  EXPECT_TRUE(all<CFuncCallUser>(main).front()->getFunction());
  auto ends = all<CArrayAccessEndKeyword>(main);
  // Two written ends and the one of the bare colon's 1:end.
  ASSERT_EQ(ends.size(), 3u);
  for (auto &e : ends)
    EXPECT_NE(e->Dim, CArrayAccessEndKeyword::Unresolved) << e->getInfo();
  EXPECT_TRUE(all<CRangeExpressionInfinite>(main).empty());
}

TEST_F(ParserPass, EachNameHasOneVariable) {
  // Inputs, outputs and "global" names have their variables before the
  // references are resolved; every reference must join those, and a field
  // of the same name stays a field.
  write("f.m", "function r = f(v)\n  global g\n  r = v + g;\n  g = r + v;\n  w.v = r;\n"
               "  r = w.v + v;\nend\n");
  auto f = load("f.m", "f");
  ASSERT_TRUE(f);
  std::map<std::string, int> count;
  for (auto &v : f->Body->Variables->Variable)
    ++count[v->Name];
  for (const char *name : {"r", "v", "g", "w"})
    EXPECT_EQ(count[name], 1) << name;
  auto v = f->Body->Variables->find("v");
  auto w = f->Body->Variables->find("w");
  ASSERT_TRUE(v && w);
  auto field = w->getSubElement("v");
  ASSERT_TRUE(field);
  EXPECT_NE(field, v);
  auto in = std::static_pointer_cast<CVariableRef>(f->getParam(InOut_In).front()->Exp.ptr());
  EXPECT_EQ(in->getVar(), v);
  size_t uses = 0;
  for (auto &ref : all<CVariableRef>(f)) {
    auto var = ref->getVar();
    if (var->Name == "v" && var != v && var != field)
      ADD_FAILURE() << "a reference of v has a variable of its own";
    if (var == v && ref->getUseDef() == UseDef_Use)
      ++uses;
  }
  EXPECT_EQ(uses, 3u);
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

// A multi-output form whose internal function has no file is a clear error
// at the call, not a failed internal check.
TEST_F(ParserPass, MultiOutputWithoutLibraryFunction) {
  auto reg = Ctx->getFuncContainer();
  reg->RegisterFuncMultiOut(Language_Matlab, "b", 0, 1, 2, 2, "bmissing");
  write("t.m", "x = 1;\n[p, q] = b(x);\n");
  EXPECT_EXIT(load("t.m", ""), ::testing::ExitedWithCode(107),
              "t.m\\(2:10-14\\): E00107 Error: Function 'bmissing' is not defined.");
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

// After the pass every function of every parsed file holds final nodes only.
TEST_F(ParserPass, NoParseOnlyNodeIsLeft) {
  write("q.m", "function [r, r2] = q(v)\n  r = v;\n  r2 = v;\n  function z = inner()\n"
               "    z = 'in';\n  end\nend\n");
  write("t.m", "a = 1, b = 2; c = 3\nx = 1;\nif x y = 1; end\nif x\n y = 2;\nelseif x > 1\n"
               " y = 3;\nelse\n y = 4;\nend\nwhile x\n if x, break; end\n continue\nend\n"
               "for i = 1:3\n y = i;\nend\nfor (k = 1:2:9)\n y = k;\nend\n"
               "switch q(x)\n case 1\n  y = 1;\n case {2, 'two'}\n  y = 2;\n otherwise\n"
               "  y = 0;\nend\nglobal g h\nclear g\n[m, n] = q(y);\ny(end, :) = 0;\n"
               "s.a.b = [1 2; 3 4];\nz = s.a(1).b;\nw = {1, 'x'; [], {}};\nv = ['ab' 'c'];\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  size_t functions = 0;
  for (auto &[key, uf] : Ctx->getFuncContainer()->getUserFuncs())
    for (auto &f : uf->Func) {
      ++functions;
      for (auto &n : all<CNode>(f))
        EXPECT_FALSE(isParseNode(n.get())) << key << ": " << n->getInfo();
    }
  // main, q and the function defined inside q's body.
  EXPECT_EQ(functions, 3u);
  EXPECT_TRUE(Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "inner",
                                                   CQTVPath(EQTVDirectory::in, "q.m")));
}

// Bracket lists are concatenations (rows along dimension 1, the rows along
// dimension 0), brace lists cell data, texts character rows.
TEST_F(ParserPass, ListsAndTexts) {
  write("t.m", "x = 1;\na = [1 2; 3 4];\nb = [x];\nc = [];\nd = {1, 2; 3, 4};\ne = {};\n"
               "f = 'abc';\ng = '';\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  std::map<std::string, std::shared_ptr<CExpression>> rhs;
  for (auto &s : main->Body->Statements) {
    auto a = std::static_pointer_cast<CAssignStatement>(s.ptr())->Exp;
    rhs[std::static_pointer_cast<CVariableRef>(a->Left.ptr())->getVar()->Name] = a->Right.ptr();
  }
  auto cat = std::dynamic_pointer_cast<COperator>(rhs["a"]);
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->Name, "Cat(0)");
  ASSERT_EQ(cat->Child.size(), 2u);
  // Constant entries of a row merge into one literal as the row is built.
  for (auto &row : cat->Child) {
    auto r = std::dynamic_pointer_cast<CMatrixData>(row.ptr());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getShape(), (CSizeConstVec{1, 2}));
  }
  // One entry is the entry itself.
  EXPECT_TRUE(std::dynamic_pointer_cast<CVariableRef>(rhs["b"]));
  auto empty = std::dynamic_pointer_cast<CMatrixData>(rhs["c"]);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Data.empty());
  auto cell = std::dynamic_pointer_cast<CCellData>(rhs["d"]);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->getShape(), (CSizeConstVec{2, 2}));
  auto three = get_constant(cell->Data[size_t(cell->getLinearIndex({1, 0}))].ptr());
  ASSERT_TRUE(three);
  EXPECT_EQ(three->getDouble(), 3.0);
  auto none = std::dynamic_pointer_cast<CCellData>(rhs["e"]);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Data.empty());
  std::string text;
  auto f = std::dynamic_pointer_cast<CMatrixData>(rhs["f"]);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->toString(text));
  EXPECT_EQ(text, "abc");
  auto g = std::dynamic_pointer_cast<CMatrixData>(rhs["g"]);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->Data.empty());
}

// A switch value that may call a function is computed once, into a local
// that every case compares; a cell case compares each of its values.
TEST_F(ParserPass, SwitchValueWithACallIsComputedOnce) {
  write("f.m", "function y = f(x)\n  y = x;\nend\n");
  write("t.m", "switch f(1)\n  case 1\n    y = 1;\n  case {2, 3, 4}\n    y = 2;\nend\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  EXPECT_EQ(all<CFuncCallUser>(main).size(), 1u);
  auto local = main->Body->Variables->find("switchvalue1");
  ASSERT_TRUE(local);
  auto block = std::dynamic_pointer_cast<CBlock>(main->Body->Statements.front().ptr());
  ASSERT_TRUE(block);
  ASSERT_EQ(block->Statements.size(), 2u);
  auto init = std::dynamic_pointer_cast<CAssignStatement>(block->Statements.front().ptr());
  ASSERT_TRUE(init);
  EXPECT_TRUE(std::dynamic_pointer_cast<CFuncCallUser>(init->Exp->Right.ptr()));
  auto chain = std::dynamic_pointer_cast<CIfStatement>(block->Statements.back().ptr());
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->CondBodies.size(), 2u);
  std::vector<size_t> compared;
  for (auto &cb : chain->CondBodies) {
    size_t n = 0;
    for (auto &e : all<COperator>(cb.Cond.ptr()))
      if (e->Name == "Equal") {
        ++n;
        auto r = std::dynamic_pointer_cast<CVariableRef>(e->Child[0].ptr());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->getVar(), local);
      }
    compared.push_back(n);
  }
  EXPECT_EQ(compared, (std::vector<size_t>{1, 3}));
}

// Field names become sub-elements of the structure; the structure of a
// field assignment is updated, not redefined.
TEST_F(ParserPass, StructFieldsAreSubElements) {
  write("t.m", "s.a.b = 1;\ny = s.a;\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  auto s = main->Body->Variables->find("s");
  ASSERT_TRUE(s);
  auto a = s->getSubElement("a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->getSubElement("b"));
  EXPECT_FALSE(main->Body->Variables->find("a"));
  auto accesses = all<CStructAccess>(main);
  ASSERT_EQ(accesses.size(), 3u);
  EXPECT_EQ(accesses.front()->FieldName, "a");
  EXPECT_EQ(accesses.front()->getStructInnerVref()->getUseDef(), UseDef_Update);
  EXPECT_EQ(accesses.back()->getStructInnerVref()->getUseDef(), UseDef_Use);
}

// break and continue know their loop, also through a switch.
TEST_F(ParserPass, JumpsKnowTheirLoop) {
  write("t.m", "for i = 1:3\n  switch i\n    case 1\n      break;\n  end\n  while i\n"
               "    continue\n  end\nend\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  auto fors = all<CForStatement>(main);
  auto whiles = all<CWhileStatement>(main);
  ASSERT_EQ(fors.size(), 1u);
  ASSERT_EQ(whiles.size(), 1u);
  EXPECT_EQ(fors.front()->Breaks.size(), 1u);
  EXPECT_EQ(whiles.front()->Continues.size(), 1u);
  auto br = all<CBreakStatement>(main).front();
  EXPECT_EQ(br->LoopStmt.lock(), fors.front());
}

// A script call stands for the script's statements; the script's variables
// are the caller's, merged by name and, for structures, field by field.
TEST_F(ParserPass, ScriptCallsAreInlined) {
  write("s.m", "z = 2;\np.q = 1;\ns2\n");
  write("s2.m", "u = z;\n");
  write("t.m", "z = 1;\np.r = 2;\ns\ny = z + u;\ns;\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  EXPECT_TRUE(all<CFuncCallUser>(main).empty());
  // One variable per name, every reference to it.
  size_t zs = 0;
  for (auto &v : main->Body->Variables->Variable)
    zs += v->Name == "z";
  EXPECT_EQ(zs, 1u);
  auto z = main->Body->Variables->find("z");
  for (auto &r : all<CVariableRef>(main)) {
    if (r->getVar()->Name == "z") {
      EXPECT_EQ(r->getVar(), z);
    }
  }
  // z = 2 from each of the two calls, u = z from the nested script twice.
  EXPECT_EQ(z->Defs.size(), 3u);
  EXPECT_EQ(main->Body->Variables->find("u")->Defs.size(), 2u);
  auto p = main->Body->Variables->find("p");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->getSubElement("q"));
  EXPECT_TRUE(p->getSubElement("r"));
  EXPECT_TRUE(Ctx->getDependentFiles().count(CQTVPath(EQTVDirectory::in, "s.m")));
  EXPECT_TRUE(Ctx->getDependentFiles().count(CQTVPath(EQTVDirectory::in, "s2.m")));
}

// "end" stands for the extent of the dimension it indexes in the innermost
// access of a variable around it; a bare ":" is 1:end over the whole
// dimension, a column for a linear index.
TEST_F(ParserPass, EndAndColonBindToTheirAccess) {
  write("t.m", "a = [1 2; 3 4];\nc = {1, 2};\nx = a(end);\nx = a(2, end);\n"
               "x = a(a(end), end);\nx = c{end};\nx = c{1, end};\nx = a(:);\nx = a(:, 2);\n"
               "a(end, :) = 0;\nx = a(numel(a(:, end)));\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  const std::vector<std::vector<int32_t>> dims = {{-1}, {1}, {-1, 1}, {-1},  {1},
                                                  {-1}, {0}, {0, 1},  {0, 1}};
  std::vector<std::shared_ptr<CStatement>> stmts;
  for (auto &st : main->Body->Statements)
    stmts.push_back(st.ptr());
  ASSERT_EQ(stmts.size(), 2 + dims.size());
  for (size_t k = 0; k < dims.size(); ++k) {
    std::shared_ptr<CStatement> stmt = stmts[2 + k];
    std::vector<int32_t> got;
    for (auto &end : all<CArrayAccessEndKeyword>(stmt)) {
      got.push_back(end->Dim);
      // Bound to the nearest access around it.
      std::shared_ptr<CNode> up = end->getParentNode();
      while (up && !std::dynamic_pointer_cast<CArrayAccessBase>(up))
        up = up->getParentNode();
      EXPECT_EQ(end->Access.lock(), up) << "statement " << 3 + k;
      EXPECT_EQ(end->AccessId, up ? up->Id : -1);
    }
    EXPECT_EQ(got, dims[k]) << "statement " << 3 + k;
  }
  EXPECT_TRUE(all<CRangeExpressionInfinite>(main).empty());
  // The full-width marks, per index of each access with a colon.
  auto marks = [&](size_t k) {
    std::vector<std::vector<bool>> m;
    std::shared_ptr<CStatement> stmt = stmts[k];
    for (auto &acc : all<CArrayAccessBase>(stmt))
      m.push_back(acc->FullWidthAccess);
    return m;
  };
  using marks_t = std::vector<std::vector<bool>>;
  EXPECT_EQ(marks(7), (marks_t{{true}}));
  EXPECT_EQ(marks(8), (marks_t{{true, false}}));
  EXPECT_EQ(marks(9), (marks_t{{false, true}}));
  // Only the linear a(:) turns its range into a column.
  auto index0 = [&](size_t k) {
    std::shared_ptr<CStatement> stmt = stmts[k];
    return all<CArrayAccessBase>(stmt).front()->Access[0].ptr();
  };
  EXPECT_TRUE(std::dynamic_pointer_cast<COperator>(index0(7)));
  EXPECT_TRUE(std::dynamic_pointer_cast<CColonVector>(index0(8)));
}

// Declarations, includes and globals are found in the bodies of nested
// control statements, whose conditions and expressions the walks that look
// for statements pass by.
TEST_F(ParserPass, StatementsInNestedBodiesAreFound) {
  write("s.m", "u = 7;\n");
  write("t.m", "x = 1;\nif x > 0\n  for k = 1:2\n    while x < 0\n      run('s.m');\n    end\n"
               "  end\nend\nswitch x\n  case 1\n    global g\nend\ny = u + g;\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  // The script's statement stands where it was named, inside the loops.
  EXPECT_TRUE(all<CFuncCallUser>(main).empty());
  auto u = main->Body->Variables->find("u");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Defs.size(), 1u);
  auto whiles = all<CWhileStatement>(main);
  ASSERT_EQ(whiles.size(), 1u);
  EXPECT_FALSE(all<CVariableRef>(whiles.front()).empty());
  // The global inside the switch made its program-wide variable.
  auto &globals = *Ctx->getFuncContainer()->getVariables();
  EXPECT_TRUE(globals.find("g_g"));
}

// A function without any call is spared the walks that bind calls; its
// "end" and ":" indices are bound all the same.
TEST_F(ParserPass, EndAndColonBindWithoutCalls) {
  write("t.m", "a = [1 2; 3 4];\nx = a(2, end);\ny = a(:);\n");
  auto main = load("t.m", "");
  ASSERT_TRUE(main);
  auto ends = all<CArrayAccessEndKeyword>(main);
  ASSERT_EQ(ends.size(), 2u); // a(2, end) and the one that a(:) is made of
  for (auto &end : ends)
    EXPECT_NE(end->AccessId, -1);
  EXPECT_TRUE(all<CRangeExpressionInfinite>(main).empty());
}

// "end" outside any index of a variable has nothing to stand for, in a
// function with calls or without.
TEST_F(ParserPass, EndOutsideAnAccessIsRejected) {
  write("t.m", "x = 1;\ny = sin(end);\n");
  EXPECT_EXIT(load("t.m", ""), ::testing::ExitedWithCode(39),
              "t.m\\(2:9-12\\): E00039 Error: Syntax: Unexpected end or \\$");
  write("u.m", "x = 1;\ny = x + end;\n");
  EXPECT_EXIT(load("u.m", ""), ::testing::ExitedWithCode(39),
              "u.m\\(2:9-12\\): E00039 Error: Syntax: Unexpected end or \\$");
}

} // namespace
