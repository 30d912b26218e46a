#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/Func_Disp.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

struct Registry : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  std::shared_ptr<CMatrixFuncContainer> Reg;
  fs::path Dir;

  void SetUp() override {
    Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "registry");
    Options.In = (Dir / "t.m").string();
    Ctx = makeTestContext(Options);
    Reg = Ctx->getFuncContainer();
  }

  void touch(const fs::path &rel) {
    fs::create_directories((Dir / rel).parent_path());
    std::ofstream(Dir / rel) << "\n";
  }

  // A builder giving the constant tag, so the test sees which one ran.
  static CMatrixFuncContainer::builder_t tagged(double tag) {
    return [tag](CMatrixFuncContainer::SFuncConstruct &c) { return make_constdbl(c.Pos, tag); };
  }

  std::shared_ptr<CExpression> call(ELanguage lang, const std::string &name, size_t nArgs,
                                    unsigned nOut) {
    const CPos pos(std::make_shared<std::string>("t.m"), SLineCol(2, 3), SLineCol(2, 9));
    auto exp = make_constdbl(pos, 0.0);
    std::vector<std::shared_ptr<CParameterExpression>> params;
    for (size_t i = 0; i < nArgs; ++i)
      params.push_back(make_node<CParameterExpression>(pos, make_constdbl(pos, 1.0), InOut_In));
    return Reg->GetBuiltinFunc(lang, exp, name, params, nOut);
  }

  static double value(const std::shared_ptr<CExpression> &e) {
    auto c = std::dynamic_pointer_cast<CConstantReal>(e);
    return c ? c->getDouble() : -1;
  }

  std::shared_ptr<CFunction> func(const std::string &name, const std::string &file, size_t nIn,
                                  size_t nOut, bool local = false) {
    auto f = make_node<CFunction>(CPos::create(file));
    f->Name = name;
    f->Language = Language_Matlab;
    f->Local = local;
    for (size_t i = 0; i < nIn; ++i)
      f->addParam(CPos(), "i" + std::to_string(i), InOut_In);
    for (size_t i = 0; i < nOut; ++i)
      f->addParam(CPos(), "o" + std::to_string(i), InOut_Out);
    return f;
  }
};

TEST_F(Registry, ArgumentAndOutputCounts) {
  Reg->RegisterFuncExp(Language_Matlab, "b3", 1, 3, tagged(7), 1);
  struct {
    size_t args;
    unsigned out;
    bool found;
  } cases[] = {{1, 1, true}, {2, 1, true}, {3, 1, true}, {3, 0, true}};
  for (auto &c : cases)
    EXPECT_EQ(value(call(Language_Matlab, "b3", c.args, c.out)), 7) << c.args << " " << c.out;
  EXPECT_EXIT(call(Language_Matlab, "b3", 0, 1), ::testing::ExitedWithCode(6),
              "E00006 Error: function b3: Function with 0 parameters not supported");
  EXPECT_EXIT(call(Language_Matlab, "b3", 4, 1), ::testing::ExitedWithCode(6),
              "Function with 4 parameters");
  // Two results were never registered.
  EXPECT_EXIT(call(Language_Matlab, "b3", 1, 2), ::testing::ExitedWithCode(6), "E00006");
  // Only the language asked for.
  EXPECT_EQ(call(Language_Scilab, "b3", 1, 1), nullptr);
}

TEST_F(Registry, PrefixTwinLaterWinsAndLanguages) {
  Reg->RegisterFuncExp(Language_Matlab, "zqv_tick", 0, 1, tagged(1), 1);
  Reg->RegisterFuncExp(ELanguage(5), "both", 1, 1, tagged(2), 1);
  Reg->RegisterFuncExp(ELanguage(5), "both", 1, 1, tagged(3), 1);
  EXPECT_EQ(value(call(Language_Matlab, "rdl_tick", 0, 1)), 1);
  EXPECT_EQ(value(call(Language_Matlab, "rdl_tick", 1, 1)), 1);
  EXPECT_EQ(value(call(Language_Matlab, "zqv_tick", 1, 1)), 1);
  EXPECT_EQ(value(call(Language_Matlab, "both", 1, 1)), 3);
  EXPECT_EQ(value(call(Language_Scilab, "both", 1, 1)), 3);
  EXPECT_TRUE(Reg->ExistFunc(Language_Scilab, "both", CQTVPath()));
  EXPECT_FALSE(Reg->ExistFunc(Language_Scilab, "rdl_tick", CQTVPath()));
  // An empty range registers nothing.
  Reg->RegisterFuncExp(Language_Matlab, "none", 2, 1, tagged(4), 1);
  EXPECT_FALSE(Reg->ExistFunc(Language_Matlab, "none", CQTVPath()));
}

TEST_F(Registry, MultiOutAndOperatorForms) {
  Reg->RegisterFuncMultiOut(Language_Matlab, "sz", 1, 1, 1, 3, "_sz");
  for (unsigned k : {0u, 1u, 2u, 3u}) {
    auto e = std::dynamic_pointer_cast<CFuncCallUser>(call(Language_Matlab, "sz", 1, k));
    ASSERT_TRUE(e) << k;
    EXPECT_EQ(e->Name, "_sz");
    EXPECT_EQ(e->ParamIn.size(), 1u);
  }
  EXPECT_EXIT(call(Language_Matlab, "sz", 1, 4), ::testing::ExitedWithCode(6), "E00006");
  Reg->RegisterFuncOp(Language_Matlab, "op2", 2, 2, [](CMatrixFuncContainer::SFuncConstruct &c) {
    c.ExtraOperands.push_back(make_constdbl(c.Pos, 9.0));
    return std::shared_ptr<MatrixOperators::IOp>();
  });
  auto op = std::dynamic_pointer_cast<COperator>(call(Language_Matlab, "op2", 2, 1));
  ASSERT_TRUE(op);
  EXPECT_EQ(op->Child.size(), 2u);
  ASSERT_EQ(op->OpParam.size(), 1u);
  EXPECT_EQ(value(op->OpParam[0]), 9);
}

TEST_F(Registry, FolderOrderAndKeys) {
  touch("lib1/foo.m");
  touch("lib2/foo.m");
  touch("lib2/bar_m.m");
  touch("lib2/bar_s.sci");
  touch("lib2/bar.m");
  touch("lib2/notes.txt");
  fs::create_directories(Dir / "lib2" / "sub.m");
  Reg->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, "lib1"), false);
  Reg->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, "lib2"), false);
  const CQTVPath from(EQTVDirectory::in, "t.m");
  EXPECT_EQ(Reg->GetUserFunc(Language_Matlab, "foo", from)->File.Path, fs::path("lib2/foo.m"));
  EXPECT_EQ(Reg->GetUserFunc(Language_Matlab, "bar", from)->File.Path, fs::path("lib2/bar_m.m"));
  EXPECT_EQ(Reg->GetUserFunc(Language_Scilab, "bar", from)->File.Path, fs::path("lib2/bar_s.sci"));
  EXPECT_EQ(Reg->GetUserFunc(Language_Unknown, "bar", from)->File.Path, fs::path("lib2/bar.m"));
  EXPECT_EQ(Reg->GetUserFunc(Language_Scilab, "bar", from)->Language, Language_Scilab);
  EXPECT_FALSE(Reg->GetUserFunc(Language_Matlab, "notes", from));
  EXPECT_FALSE(Reg->GetUserFunc(Language_Matlab, "sub", from));
  // A missing folder is skipped unless asked to report it.
  Reg->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, "nowhere"), false);
  EXPECT_EXIT(Reg->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, "nowhere"), true),
              ::testing::ExitedWithCode(109), "nowhere: E00109 Error: Cannot find directory");
}

TEST_F(Registry, LocalFunctionsAndDuplicates) {
  EXPECT_EQ(CMatrixFuncContainer::getPrivateKey("bar", CQTVPath(EQTVDirectory::in, "d/util.m")),
            "util.m>bar");
  EXPECT_EQ(CMatrixFuncContainer::getPrivateKey("util.m", CQTVPath(EQTVDirectory::in, "util.m")),
            "util.m");
  EXPECT_EQ(CMatrixFuncContainer::getPrivateKey("bar", CQTVPath()), "bar");
  auto local = func("bar", "util.m", 0, 1, true);
  Reg->AddUserFunc(local);
  const CQTVPath util(EQTVDirectory::in, "util.m"), other(EQTVDirectory::in, "other.m");
  EXPECT_EQ(Reg->GetUserFunc(Language_Matlab, "bar", util)->Func.front(), local);
  EXPECT_FALSE(Reg->GetUserFunc(Language_Matlab, "bar", other));
  EXPECT_TRUE(Reg->ExistFunc(Language_Matlab, "bar", util));
  EXPECT_FALSE(Reg->ExistFunc(Language_Matlab, "bar", other));
  auto global = func("bar", "g.m", 0, 1);
  Reg->AddUserFunc(global);
  EXPECT_EQ(Reg->GetUserFunc(Language_Matlab, "bar", other)->Func.front(), global);
  EXPECT_EQ(Reg->GetUserFunc(Language_Matlab, "bar", util)->Func.front(), local);
  EXPECT_EXIT(Reg->AddUserFunc(func("bar", "h.m", 0, 0)), ::testing::ExitedWithCode(55),
              "E00055 Error: Function bar already declared");
}

TEST_F(Registry, FindFuncPicksFewestOutputs) {
  CMatrixFuncContainer::SUserFunc uf;
  const CPos pos = CPos::create("t.m");
  EXPECT_EXIT(uf.findFunc(pos, 1, 0, true), ::testing::ExitedWithCode(44), "E00044");
  EXPECT_EQ(uf.findFunc(pos, 1, 0, false), nullptr);
  auto two = func("f", "f.m", 2, 2);
  auto one = func("f", "f.m", 2, 1);
  auto oneLater = func("f", "f.m", 3, 1);
  uf.Func = {two, one, oneLater};
  EXPECT_EQ(uf.findFunc(pos, 1, 2, true), one);
  EXPECT_EQ(uf.findFunc(pos, 0, 1, true), one);
  EXPECT_EQ(uf.findFunc(pos, 2, 2, true), two);
  EXPECT_EQ(uf.findFunc(pos, 1, 3, true), oneLater);
  EXPECT_EXIT(uf.findFunc(pos, 3, 2, true), ::testing::ExitedWithCode(43),
              "E00043 Error: Number of output parameters does not match");
  EXPECT_EXIT(uf.findFunc(pos, 1, 4, true), ::testing::ExitedWithCode(44),
              "E00044 Error: Number of input parameters does not match");
  auto va = func("f", "f.m", 2, 1);
  va->VarArgIn = true;
  uf.Func = {va};
  EXPECT_EQ(uf.findFunc(pos, 1, 5, true), va);
  // Varargout does not widen the outputs.
  va->VarArgOut = true;
  EXPECT_EQ(uf.findFunc(pos, 2, 5, false), nullptr);
}

TEST_F(Registry, LoadOfFileWithoutTheFunction) {
  // A script file registers under the file's name; a folder entry whose file
  // defines nothing of that key is reported.
  std::ofstream(Dir / "g.m") << "x = 1;\n";
  Reg->LoadFuncFile(CQTVPath(EQTVDirectory::in, "g.m"));
  auto uf = Reg->GetUserFunc(Language_Matlab, "g", CQTVPath(EQTVDirectory::in, "t.m"));
  ASSERT_TRUE(uf);
  EXPECT_TRUE(uf->Func.empty());
  // Registered by hand under another key: loading g.m fills the key "g".
  auto &entries =
      const_cast<std::map<std::string, std::shared_ptr<CMatrixFuncContainer::SUserFunc>> &>(
          Reg->getUserFuncs());
  entries["h"] = std::make_shared<CMatrixFuncContainer::SUserFunc>(*uf);
  EXPECT_EXIT(Reg->GetUserFuncLoad(*Ctx, Language_Matlab, "h", CQTVPath()),
              ::testing::ExitedWithCode(92), "E00092 Error: Function h missing in file");
}

TEST_F(Registry, IncludeClosure) {
  EXPECT_EQ(CMatrixFuncContainer::BuildIncludeFile("FileIO"),
            CQTVPath(EQTVDirectory::cglib, "zqv_codegen_fileio.h"));
  EXPECT_EQ(CMatrixFuncContainer::BuildIncludeFile("hdf5").Path, "zqv_codegen_hdf5.h");
  EXPECT_EQ(CMatrixFuncContainer::BuildIncludeFile("").Path, "zqv_codegen.h");

  auto deps = Reg->GetIncludeDependencies(CMatrixFuncContainer::BuildIncludeFile("hdf5"));
  std::map<std::string, int> got;
  for (auto &d : deps) {
    EXPECT_EQ(d.first.Directory, EQTVDirectory::cglib);
    got[d.first.Path.generic_string()] = int(d.second);
  }
  const std::map<std::string, int> want = {{"zqv_codegen_hdf5.c", 1},   {"zqv_codegen_fileio.c", 1},
                                           {"zqv_codegen.c", 1},        {"zqv_codegen_hdf5.h", 0},
                                           {"zqv_codegen_fileio.h", 0}, {"zqv_codegen.h", 0}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(
      Reg->GetIncludeDependencies(CMatrixFuncContainer::BuildIncludeFile("Assert")).empty());

  // A further header; a file already present keeps its kind.
  const CQTVPath own(EQTVDirectory::cglib, "own.h");
  Reg->AddIncludeDependency(own, "zqv_codegen.c", ECFileType(1));
  Reg->AddIncludeDependency(own, "zqv_codegen.c", ECFileType(0));
  auto ownDeps = Reg->GetIncludeDependencies(own);
  EXPECT_EQ(int(ownDeps.at(CQTVPath(EQTVDirectory::cglib, "zqv_codegen.c"))), 1);
  EXPECT_EQ(ownDeps.size(), 2u);

  EXPECT_DEATH(Reg->GetIncludeDependencies(CQTVPath(EQTVDirectory::cglib, "nope.h")),
               "<cglib>/nope.h(.|\n)*Include file not registered");
}

// The display of a shown value: a statement-level operator without a value
// that keeps the shown name and, after the propagation, the operand's type.
TEST_F(Registry, DisplayOperation) {
  const CPos pos(std::make_shared<std::string>("t.m"), SLineCol(3, 1), SLineCol(3, 6));
  auto operand = make_constdbl(pos, 2.0);
  auto e = Reg->GetDispFunc(Language_Scilab, pos, "x", operand);
  auto node = std::dynamic_pointer_cast<COperator>(e);
  ASSERT_TRUE(node);
  auto op = std::dynamic_pointer_cast<MatrixFunc::CFunc_Disp>(node->Op);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->Name(), "func_disp");
  EXPECT_EQ(op->DisplayName, "x");
  ASSERT_EQ(node->Child.size(), 1u);
  EXPECT_EQ(node->Child[0].get(), operand.get());
  EXPECT_TRUE(node->getDT().isVoid());
  EXPECT_TRUE(node->getSize().isVoid());
  EXPECT_EQ(op->GetSideEffects(), SideEffects_Yes);
  EXPECT_FALSE(op->PrintType.isValid());
  op->PostSCC(nullptr, node.get());
  EXPECT_EQ(op->PrintType, operand->getDT());
  // A copy is a display of its own with the same name.
  auto copy = clone(node);
  auto copyOp = std::dynamic_pointer_cast<MatrixFunc::CFunc_Disp>(copy->Op);
  ASSERT_TRUE(copyOp);
  EXPECT_NE(copyOp.get(), op.get());
  EXPECT_EQ(copyOp->DisplayName, "x");
}

} // namespace
