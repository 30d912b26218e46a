// Pragma calls taken over by their pass, global parameters given along the
// call graph and from use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CodeGen/Analysis/Visitor_GlobalParam.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Frontend/PassGlobal.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/Frontend/PassSpecialFunc.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// Position given to the variables that a test adds by hand; their names occur nowhere in the
// parsed text.
const CPos P0 = CPos::create("t.m");

// One compilation serves the whole test, so each test loads its main file once. The passes run one
// after another on the same function, and what they set on the function or the context stays
// visible to the later checks.
struct PragmaPass : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  fs::path Dir;

  void SetUp() override {
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "pragmapass");
    Options.In = (Dir / "t.m").string();
    Ctx = makeTestContext(Options);
  }
  // The main function of t.m after the per-instance rewrites and mode 1.
  std::shared_ptr<CFunction> main(const std::string &text, bool mode1 = true) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the directory scan and the load.
    std::ofstream(Dir / "t.m") << text;
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, "t.m");
    Ctx->LoadFile(path, Language_Matlab);
    // The main function is looked up under an empty name. A failed lookup or an empty function
    // list gives null, which the callers catch with ASSERT_TRUE.
    auto uf = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "", path);
    auto f = uf && !uf->Func.empty() ? uf->Func.front() : nullptr;
    // With mode1 false the function comes back as parsing left it, for tests that add nodes by
    // hand or choose the order of the passes themselves.
    if (f && mode1) {
      CPassParserPostInstance(*Ctx).start(f);
      CPassSpecialFunc(*Ctx, 1).start(f);
    }
    return f;
  }
  // Plain pointers for indexed access. They own nothing, so they hold while the function keeps its
  // statements; take the list after the pass under test, since a pass may replace a statement.
  static std::vector<CStatement *> statements(const std::shared_ptr<CFunction> &f) {
    std::vector<CStatement *> list;
    for (auto &s : f->Body->Statements)
      list.push_back(s.get());
    return list;
  }
  static int kindOf(const node_weak_ptr<CExpression> &a) {
    auto c = std::dynamic_pointer_cast<CFuncCallSpecial>(a.lock());
    return c ? int(c->Kind) : -1;
  }
};

TEST_F(PragmaPass, BlockScanAttachesToTheNextOrdinaryStatement) {
  auto f = main("a = 1; b = 2;\n"
                "zqv_stmt_inline(); zqv_stmt_fuse(); y = a + b;\n"
                "zqv_stmt_noassign(); x = a;\n"
                "z = b;\n"
                "zqv_pragma('omp parallel for');\n"
                "for i = 1:3, z = z + i; end\n"
                "zqv_stmt_inline();\n");
  ASSERT_TRUE(f);
  auto s = statements(f);
  ASSERT_EQ(s.size(), 11u);
  // The two pragmas, then the assignment with both annotations in order.
  EXPECT_TRUE(s[2]->Ignore);
  EXPECT_TRUE(s[3]->Ignore);
  ASSERT_EQ(s[4]->Annotations.size(), 2u);
  EXPECT_EQ(kindOf(s[4]->Annotations[0]), SpecialFunc_StmtInline);
  EXPECT_EQ(kindOf(s[4]->Annotations[1]), SpecialFunc_StmtFuse);
  EXPECT_FALSE(s[4]->NoAssign);
  // No-assign holds for the next statement only.
  EXPECT_TRUE(s[5]->Ignore);
  EXPECT_TRUE(s[6]->NoAssign);
  EXPECT_TRUE(s[6]->Annotations.empty());
  EXPECT_FALSE(s[7]->NoAssign);
  // The statement pragma stays a statement and annotates the loop.
  EXPECT_FALSE(s[8]->Ignore);
  ASSERT_EQ(s[9]->Annotations.size(), 1u);
  EXPECT_EQ(kindOf(s[9]->Annotations[0]), SpecialFunc_Pragma);
  // A pragma at the end of the block annotates nothing.
  EXPECT_TRUE(s[10]->Ignore);
  // Every annotation must still lead to a living special call after the pass; a dangling link
  // would show up here as -1.
  for (auto *st : s)
    for (auto &a : st->Annotations)
      EXPECT_NE(kindOf(a), -1);
}

TEST_F(PragmaPass, IfTrueBecomesItsBody) {
  // Parsed without mode 1, so that the if statements built below are in place when that pass runs
  // for the first time.
  auto f = main("x = 1;\n", false);
  ASSERT_TRUE(f);
  const CPos at = f->Body->Statements.front()->Pos;
  // Kept in a variable so that the result can be compared by identity: the block itself has to
  // take the place of the if statement.
  auto taken = make_node<CBlock>(at);
  auto single = make_node<CIfStatement>(at);
  single->AddIf(at, make_constdbl(at, 1.0), taken);
  // Two branches, the first one constant true. The rewrite covers an if with a single branch, so
  // this one stays as it is.
  auto twoWay = make_node<CIfStatement>(at);
  twoWay->AddIf(at, make_constdbl(at, 1.0), make_node<CBlock>(at));
  twoWay->AddIf(at, make_constdbl(at, 1.0), make_node<CBlock>(at));
  // A single branch with a constant zero condition is not removed either.
  auto never = make_node<CIfStatement>(at);
  never->AddIf(at, make_constdbl(at, 0.0), make_node<CBlock>(at));
  for (auto &s : std::vector<std::shared_ptr<CStatement>>{single, twoWay, never})
    f->Body->Statements.push_back(s);
  CPassSpecialFunc(*Ctx, 1).start(f);
  auto s = statements(f);
  // The assignment x = 1 at index 0, then one statement for each of the three ifs.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1], taken.get());
  EXPECT_TRUE(dynamic_cast<CIfStatement *>(s[2]));
  EXPECT_TRUE(dynamic_cast<CIfStatement *>(s[3]));
}

TEST_F(PragmaPass, FilePragmasActInTheirModes) {
  auto f = main("zqv_func_file('out.c');\n"
                "zqv_func_include('extra.h');\n"
                "zqv_func_copyfiles('data.bin');\n"
                "zqv_func_copyfiles('a.txt', 'docs');\n"
                "zqv_func_execshellcommand('touch  done');\n",
                false);
  ASSERT_TRUE(f);
  // Mode 0 ran at parse time: the constant file name is set, the files
  // wait for mode 3.
  EXPECT_EQ(f->OutputFile, "out.c");
  EXPECT_TRUE(f->Files.empty());
  EXPECT_TRUE(f->CopyFiles.empty());
  CPassSpecialFunc(*Ctx, 3).start(f);
  EXPECT_EQ(f->Files.size(), 1u);
  // With one argument the file goes to the output folder itself, written as "."; a second argument
  // names a folder below it. Sources are taken relative to the input folder.
  const std::set<std::pair<CQTVPath, CQTVPath>> copies = {
      {CQTVPath(EQTVDirectory::in, "data.bin"), CQTVPath(EQTVDirectory::out, ".")},
      {CQTVPath(EQTVDirectory::in, "a.txt"), CQTVPath(EQTVDirectory::out, "docs")}};
  EXPECT_EQ(f->CopyFiles, copies);
  // The two blanks inside the command must survive: the text is stored as given, without being
  // split or normalised.
  EXPECT_EQ(f->ShellDirectives, std::set<std::string>{"touch  done"});
  for (auto *s : statements(f)) {
    auto e = dynamic_cast<CExpressionStatement *>(s);
    auto c = e ? dynamic_cast<CFuncCallSpecial *>(e->Exp.get()) : nullptr;
    // Other statements are passed over, so this loop checks those that are still a special call,
    // and names the call on failure.
    if (c) {
      EXPECT_TRUE(s->Ignore) << c->Name;
    }
  }
}

TEST_F(PragmaPass, DefaultDataTypeActsInModeOneOnly) {
  auto f = main("x = 1;\n"
                "zqv_defaultdatatype(single(2));\n"
                "y = x + 1;\n",
                false);
  ASSERT_TRUE(f);
  // Parse time, the variable pragmas and the file pragmas leave it alone.
  CPassParserPostInstance(*Ctx).start(f);
  // These modes have to run before mode 1: once the default type is set on the context, a null
  // check could no longer show that they leave it alone.
  for (int mode : {0, 2, 3})
    CPassSpecialFunc(*Ctx, mode).start(f);
  EXPECT_FALSE(Ctx->getDefaultDataType());
  CPassSpecialFunc(*Ctx, 1).start(f);
  ASSERT_TRUE(Ctx->getDefaultDataType());
  const CDataType &dt = *Ctx->getDefaultDataType();
  // The type comes from the argument expression: single(2) gives a real float of 32 bits.
  EXPECT_EQ(dt.Type, CDataType::DataType_Float);
  EXPECT_EQ(dt.Bits, 32);
  EXPECT_FALSE(dt.Complex);
  auto s = statements(f);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[1]->Ignore);
  EXPECT_FALSE(s[1]->EvaluateIgnored);
  EXPECT_FALSE(s[2]->Ignore);
}

TEST_F(PragmaPass, PreExecutionMarkReachesTheNextLoop) {
  auto f = main("t = 0;\n"
                "zqv_scc_preexecute(5);\n"
                "for i = 1:3, t = t + i; end\n"
                "zqv_scc_loopunroll();\n"
                "zqv_stmt_inline();\n"
                "while t > 1\n"
                "  zqv_scc_preexecute();\n"
                "  t = t / 2;\n"
                "end\n"
                "zqv_scc_loopunroll(8);\n"
                "zqv_stmt_inline();\n"
                "u = t;\n");
  ASSERT_TRUE(f);
  auto s = statements(f);
  // In order: t, preexecute, the for loop, loopunroll, inline, the while loop, loopunroll(8),
  // inline, u. The two statements in the while body belong to its own block and are not counted.
  ASSERT_EQ(s.size(), 9u);
  EXPECT_TRUE(s[1]->Ignore);
  // A statement that is no loop keeps its other annotations only.
  ASSERT_EQ(s[8]->Annotations.size(), 1u);
  EXPECT_EQ(kindOf(s[8]->Annotations[0]), SpecialFunc_StmtInline);
  EXPECT_TRUE(s[6]->Ignore);
  auto *loop = dynamic_cast<CForStatement *>(s[2]);
  ASSERT_TRUE(loop);
  auto mark = loop->getAnnotation(SpecialFunc_PreExecute);
  ASSERT_TRUE(mark);
  // The argument is kept as text under "limit". A plain preexecute leaves "unroll" out altogether,
  // so test for the key and not for a value.
  EXPECT_EQ(mark->Attributes.at("limit"), "5");
  EXPECT_EQ(mark->Attributes.count("unroll"), 0u);
  // Marks pile up in order before the while loop; inside it, the mark is
  // dropped as it precedes no loop.
  auto *w = dynamic_cast<CWhileStatement *>(s[5]);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->Annotations.size(), 2u);
  // This mark comes from zqv_scc_loopunroll, which shares the kind of preexecute; the "unroll"
  // attribute checked below is what tells the two apart.
  EXPECT_EQ(kindOf(w->Annotations[0]), SpecialFunc_PreExecute);
  EXPECT_EQ(kindOf(w->Annotations[1]), SpecialFunc_StmtInline);
  EXPECT_EQ(w->getAnnotation(SpecialFunc_PreExecute)->Attributes.count("unroll"), 1u);
  auto *body = dynamic_cast<CBlock *>(w->Body.get());
  ASSERT_TRUE(body);
  std::vector<CStatement *> inner;
  for (auto &st : body->Statements)
    inner.push_back(st.get());
  ASSERT_EQ(inner.size(), 2u);
  // The mark inside the body stands before t = t / 2, so it is ignored and that assignment gets
  // nothing.
  EXPECT_TRUE(inner[0]->Ignore);
  EXPECT_FALSE(inner[1]->getAnnotation(SpecialFunc_PreExecute));
}

TEST_F(PragmaPass, ParameterFormatGoesToTheParametersOfTheVariable) {
  // A function file other than the main program.
  std::ofstream(Dir / "t.m") << "x = 1;\n";
  std::ofstream(Dir / "f.m") << "function [y, z] = f(x, g, z)\n"
                                "y = x * g; z = z + 1;\n"
                                "zqv_func_paramformat(x, 'ptr');\n"
                                "zqv_func_paramformat(y, 'returnscalar');\n"
                                "zqv_func_paramformat(z, 'ptr');\n"
                                "end\n";
  Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
  const CQTVPath path(EQTVDirectory::in, "f.m");
  Ctx->LoadFile(path, Language_Matlab);
  auto uf = Ctx->getFuncContainer()->GetUserFunc(Language_Matlab, "f", path);
  ASSERT_TRUE(uf && !uf->Func.empty());
  auto f = uf->Func.front();
  CPassParserPostInstance(*Ctx).start(f);
  CPassSpecialFunc(*Ctx, 1).start(f);
  CPassSpecialFunc(*Ctx, 2).start(f);
  // The lists follow the signature: the inputs are x, g, z and the outputs y, z. So z is in[2] and
  // out[1].
  auto in = f->getParam(InOut_In), out = f->getParam(InOut_Out);
  ASSERT_EQ(in.size(), 3u);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(in[0]->ParamFormat, ParamFormat_Pointer);
  EXPECT_EQ(in[1]->ParamFormat, ParamFormat_Default);
  EXPECT_EQ(out[0]->ParamFormat, ParamFormat_Return);
  // A variable that is input and output gets the format on both.
  EXPECT_EQ(in[2]->ParamFormat, ParamFormat_Pointer);
  EXPECT_EQ(out[1]->ParamFormat, ParamFormat_Pointer);
}

// Without a global statement the pass still drops what no reference names,
// in the body and in a nested block, and keeps what is used.
TEST_F(PragmaPass, GlobalPassDropsUnusedVariablesWithoutGlobalStatements) {
  auto f = main("x = 1;\nif x > 0\n  y = x;\n  disp(y);\nend\n");
  ASSERT_TRUE(f && f->Body && f->Body->Variables);
  // The display of y lies inside the if, so the if is the last statement of the body.
  auto *ifs = dynamic_cast<CIfStatement *>(f->Body->Statements.back().get());
  ASSERT_TRUE(ifs && !ifs->CondBodies.empty() && ifs->CondBodies[0].Body);
  // A reference to the pointer held by the branch, so a container assigned below lands in the tree
  // and not in a copy.
  auto &inner = ifs->CondBodies[0].Body;
  // A nested block may come without a container; it needs one before a variable can be inserted.
  if (!inner->Variables)
    inner->Variables = make_node<CVariableContainer>();
  f->Body->Variables->insert(P0, "unusedOuter");
  inner->Variables->insert(P0, "unusedInner");
  CPassGlobal(*Ctx).start(f);
  EXPECT_FALSE(f->Body->Variables->find("unusedOuter"));
  EXPECT_FALSE(inner->Variables->find("unusedInner"));
  // x is read by the condition and by the assignment to y, so it has to survive the clean-up.
  EXPECT_TRUE(f->Body->Variables->find("x"));
}

// ---- Global parameters ----

const CPos P = CPos::create("f.m");

// Builds a bare function without parsing or a compilation context. An empty name makes it the main
// function, which the tests below expect to get no global parameters.
std::shared_ptr<CFunction> makeFunc(const std::string &name) {
  auto f = make_node<CFunction>(P);
  f->Name = name;
  return f;
}

// `host` calls `callee` in a statement of its body.
std::shared_ptr<CFuncCallUser> call(const std::shared_ptr<CFunction> &host,
                                    const std::shared_ptr<CFunction> &callee) {
  // The call starts without arguments, so whatever ParamIn holds later was added by the pass. It
  // is returned so that a test can look at it.
  auto c = make_node<CFuncCallUser>(P, callee->Name);
  host->Body->Statements.push_back(make_node<CExpressionStatement>(P, c, false));
  c->setFunction(callee);
  return c;
}

// Counts the parameters of one direction that carry the global flag; each flagged one adds 1 to
// the sum.
size_t globals(const std::shared_ptr<CFunction> &f, EInOut io) {
  size_t n = 0;
  for (auto &p : f->getParam(io))
    n += p->GlobalParameter;
  return n;
}

TEST(GlobalParams, RecursionReachesCallersAndEndsInCycles) {
  auto main = makeFunc(""), f = makeFunc("f"), g = makeFunc("g");
  call(main, f);
  auto fg = call(f, g);
  auto gf = call(g, f); // f and g call each other
  auto var = make_node<CVariable>(P, "g_x");
  var->bGlobal = true;
  // Starts at g and climbs to its callers: f gets the parameter too, and main, which calls f, gets
  // none. Since f is also called by g, the climb comes back to g and has to stop there. A count of
  // exactly 1 in functions and calls shows that nothing was added twice.
  CPassGlobal::addGlobalParamRecursive(g, var, InOut_In);
  EXPECT_EQ(globals(g, InOut_In), 1u);
  EXPECT_EQ(globals(f, InOut_In), 1u);
  EXPECT_EQ(globals(main, InOut_In), 0u);
  EXPECT_EQ(globals(g, InOut_Out), 0u);
  EXPECT_EQ(fg->ParamIn.size(), 1u);
  EXPECT_EQ(gf->ParamIn.size(), 1u);
}

TEST(GlobalParams, FromUseInOutBothAndNoneForMain) {
  auto tu = make_node<CTranslationUnit>(SOptions());
  auto main = makeFunc(""), r = makeFunc("r"), w = makeFunc("w"), rw = makeFunc("rw");
  for (auto &f : {main, r, w, rw})
    tu->InstFunc->Function.push_back(f);
  // The references built below all name this one variable, held by the unit and not by a function.
  auto g = tu->GlobalVars->insert(P, "g_x");
  g->bGlobal = true;
  // Adds a statement that is nothing but a reference, so the use-def kind alone decides the
  // direction of the parameter.
  auto use = [&](const std::shared_ptr<CFunction> &f, EUseDef ud) {
    auto ref = make_node<CVariableRef>(P, g, ud);
    f->Body->Statements.push_back(make_node<CExpressionStatement>(P, ref, false));
  };
  // Main reads and writes the variable and still gets no parameter in either direction.
  use(main, UseDef_UseDef);
  use(r, UseDef_Use);
  use(w, UseDef_Def);
  // An update reads the old value and writes a new one, so it needs both an input and an output
  // parameter.
  use(rw, UseDef_Update);
  CVisitor_GlobalParam v;
  std::shared_ptr<CNode> root = tu;
  v.visit(root, "");
  EXPECT_EQ(globals(main, InOut_In) + globals(main, InOut_Out), 0u);
  EXPECT_EQ(globals(r, InOut_In), 1u);
  EXPECT_EQ(globals(r, InOut_Out), 0u);
  EXPECT_EQ(globals(w, InOut_In), 0u);
  EXPECT_EQ(globals(w, InOut_Out), 1u);
  EXPECT_EQ(globals(rw, InOut_In), 1u);
  EXPECT_EQ(globals(rw, InOut_Out), 1u);
}

TEST(GlobalParams, ProgramVariableIsNamedOnce) {
  auto globalsC = make_node<CVariableContainer>();
  auto local = make_node<CVariable>(P, "x");
  auto g = CPassGlobal::makeGlobalVar(globalsC, local);
  // The program variable gets the prefix "g_", while its display name stays that of the source, so
  // x is still shown as x.
  EXPECT_EQ(g->Name, "g_x");
  EXPECT_TRUE(g->bGlobal);
  EXPECT_EQ(g->getDisplayBase(), "x");
  // An already global variable keeps its name and finds the same variable.
  EXPECT_EQ(CPassGlobal::makeGlobalVar(globalsC, g), g);
  // A second request for the same local finds the entry already in the container instead of adding
  // another, so functions that share a global end up with one variable.
  EXPECT_EQ(CPassGlobal::makeGlobalVar(globalsC, local), g);
}

} // namespace
