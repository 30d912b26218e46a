// The pragma built-ins that call the run-time library or a library
// function, cast to a special type, make a weak undefined value, or read and
// set facts of the compilation: what each builds from a parsed program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/tests/TestContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Types/DataType.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

struct ZQVLibrary : ::testing::Test {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  fs::path Dir;

  void SetUp() override { Dir = freshTestDir(ZQV_TEST_BINARY_DIR, "zqvlibrary"); }
  // Parses `text` as the main file `file` of a new compilation.
  std::shared_ptr<CFunction> parse(const std::string &file, const std::string &text) {
    Options.In = (Dir / file).string();
    Ctx.reset();
    Ctx = makeTestContext(Options);
    std::ofstream(Dir / file) << text;
    Ctx->getFuncContainer()->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
    const CQTVPath path(EQTVDirectory::in, file);
    const ELanguage lang = file.size() > 4 && file.substr(file.size() - 4) == ".sce"
                               ? Language_Scilab
                               : Language_Matlab;
    Ctx->LoadFile(path, lang);
    auto uf = Ctx->getFuncContainer()->GetUserFunc(lang, "", path);
    return uf && !uf->Func.empty() ? uf->Func.front() : nullptr;
  }
  template <class T, class N> static std::vector<std::shared_ptr<T>> all(const N &n) {
    auto l = CVisitor_List<T>(n.get(), Recursion_All).List;
    return {l.begin(), l.end()};
  }
  template <class T> std::shared_ptr<T> only(const std::string &text, const char *file = "t.m") {
    auto f = parse(file, text);
    EXPECT_TRUE(f);
    if (!f)
      return nullptr;
    auto l = all<T>(f);
    EXPECT_EQ(l.size(), 1u);
    return l.empty() ? nullptr : l.front();
  }
  static CDataType weakU32() {
    return CDataType().set(CDataType::DataType_Weak, 32, true, false, -1);
  }
};

TEST_F(ZQVLibrary, ArgumentCount) {
  for (const char *name : {"zqv_argc", "rdl_argc"}) {
    SCOPED_TRACE(name);
    auto call = only<CFuncCallLibrary>(std::string("n = ") + name + "();\n");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Name, "ZQV_argc");
    EXPECT_EQ(call->CalleeSideEffects, SideEffects_Maybe);
    EXPECT_EQ(call->Files.count(CQTVPath(EQTVDirectory::cglib, "zqv_codegen_arg.h")), 1u);
    ASSERT_EQ(call->ParamIn.size(), 1u);
    auto argc = std::dynamic_pointer_cast<CCTerminator>(call->ParamIn[0]->Exp.ptr());
    ASSERT_TRUE(argc);
    EXPECT_EQ(argc->Name, "argc");
    EXPECT_EQ(argc->getDT(), weakU32());
    EXPECT_EQ(call->ParamIn[0]->ParamFormat, ParamFormat_Default);
    ASSERT_EQ(call->ParamOut.size(), 1u);
    EXPECT_EQ(call->ParamOut[0]->ParamFormat, ParamFormat_Dynamic);
    EXPECT_EQ(call->ParamOut[0]->getDT(), weakU32());
    ASSERT_TRUE(call->ParamOut[0]->getSize().hasConst());
    EXPECT_EQ(call->ParamOut[0]->getSize().getConstDimension(), CSizeConstVec({1, 1}));
  }
}

TEST_F(ZQVLibrary, ArgumentText) {
  auto call = only<CFuncCallLibrary>("a = zqv_argv(2, 32);\n");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->Name, "ZQV_argv");
  EXPECT_EQ(call->CalleeSideEffects, SideEffects_Maybe);
  ASSERT_EQ(call->ParamIn.size(), 3u);
  EXPECT_EQ(call->ParamIn[0]->ParamFormat, ParamFormat_Dynamic);
  EXPECT_TRUE(get_constant(call->ParamIn[0]->Exp.ptr()));
  for (size_t i : {1, 2}) {
    auto t = std::dynamic_pointer_cast<CCTerminator>(call->ParamIn[i]->Exp.ptr());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Name, i == 1 ? "argc" : "argv");
    EXPECT_EQ(call->ParamIn[i]->ParamFormat, ParamFormat_Default);
  }
  ASSERT_EQ(call->ParamOut.size(), 1u);
  auto &out = call->ParamOut[0];
  EXPECT_EQ(out->ParamFormat, ParamFormat_Dynamic);
  EXPECT_EQ(out->getDT().Type, CDataType::DataType_Char);
  // A row whose length is the second argument, checked once it is constant.
  ASSERT_EQ(out->getSize().getConstNDim(), 2);
  auto rows = get_constant(out->getSize().getDim(0));
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->getInt64(), 1);
  EXPECT_TRUE(out->getSize().getDim(1));
}

TEST_F(ZQVLibrary, SaveAndLoad) {
  auto save = only<CFuncCallLibrary>("x = [1 2 3];\nzqv_save('v.zqvdat', x);\n");
  ASSERT_TRUE(save);
  EXPECT_EQ(save->Name, "ZQV_save");
  EXPECT_EQ(save->CalleeSideEffects, SideEffects_Yes);
  EXPECT_EQ(save->Files.count(CQTVPath(EQTVDirectory::cglib, "zqv_codegen_fileio.h")), 1u);
  ASSERT_EQ(save->ParamIn.size(), 2u);
  EXPECT_TRUE(save->ParamOut.empty());
  for (auto &p : save->ParamIn) {
    EXPECT_EQ(p->ParamFormat, ParamFormat_Dynamic);
    EXPECT_TRUE(p->Format->FixedDataType);
  }

  // A class name or a typed value gives the type; every further argument a
  // dimension.
  struct {
    const char *args;
    CDataType type;
    size_t dims;
  } cases[] = {
      {"'double', 3, 4", CDataType::makeDouble(), 2},
      {"'int16', 3, 4", CDataType().set(CDataType::DataType_Int, 16, false, false, -1), 2},
      {"'uint8', 1, 2, 3, 4, 5, 6, 7, 8",
       CDataType().set(CDataType::DataType_Int, 8, true, false, -1), 8},
      {"1 > 0, 2, 2, 2", CDataType().set(CDataType::DataType_Bool, -1, false, false, -1), 3},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.args);
    auto load = only<CFuncCallLibrary>(std::string("y = zqv_load('u.zqvdat', ") + c.args + ");\n");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->Name, "ZQV_load");
    EXPECT_EQ(load->CalleeSideEffects, SideEffects_Yes);
    ASSERT_EQ(load->ParamIn.size(), 1u);
    EXPECT_EQ(load->ParamIn[0]->ParamFormat, ParamFormat_Dynamic);
    ASSERT_EQ(load->ParamOut.size(), 1u);
    EXPECT_EQ(load->ParamOut[0]->ParamFormat, ParamFormat_Dynamic);
    const CDataType &dt = load->ParamOut[0]->getDT();
    EXPECT_EQ(dt.Type, c.type.Type);
    if (dt.Type == CDataType::DataType_Int) {
      EXPECT_EQ(dt.Bits, c.type.Bits);
      EXPECT_EQ(dt.Unsigned, c.type.Unsigned);
    }
    EXPECT_EQ(load->ParamOut[0]->getSize().getConstNDim(), dim_t(c.dims));
  }
}

TEST_F(ZQVLibrary, CompilationFacts) {
  // The target name is the input's stem; a second argument is ignored.
  for (const char *text :
       {"a = zqv_getinfo('targetname');\n", "a = rdl_getinfo('targetname', 'ignored');\n"}) {
    SCOPED_TRACE(text);
    auto f = parse("filter.m", text);
    ASSERT_TRUE(f);
    std::string got;
    for (auto &md : all<CMatrixData>(f))
      if (md->toString(got) && got == "filter")
        break;
    EXPECT_EQ(got, "filter");
  }
  auto f = parse("t.m", "d = zqv_getinfo('dir', 'in');\n");
  ASSERT_TRUE(f);
  std::string in;
  const std::string want = Ctx->getDirectory(EQTVDirectory::in).string();
  for (auto &md : all<CMatrixData>(f))
    if (md->toString(in) && in == want)
      break;
  EXPECT_EQ(in, want);

  // The option applies from the moment the call is resolved, even in a
  // branch that never runs; the call leaves nothing to execute.
  f = parse("t.m", "if false\n  zqv_setoption('unroll-threshold', '40');\nend\n");
  ASSERT_TRUE(f);
  EXPECT_EQ(Ctx->getOptions().UnrollThreshold.get(), 40);
  auto specials = all<CFuncCallSpecial>(f);
  ASSERT_EQ(specials.size(), 1u);
  EXPECT_EQ(int(specials[0]->Kind), 0);
  EXPECT_TRUE(specials[0]->ParamIn.empty());
  EXPECT_EQ(specials[0]->CalleeSideEffects, SideEffects_No);
  auto stmt = specials[0]->Statement.lock();
  ASSERT_TRUE(stmt);
  EXPECT_TRUE(stmt->Ignore);
}

TEST_F(ZQVLibrary, SpecialCastAndWeakUndefined) {
  // The number is the storage size in bytes of the special type.
  auto cast = only<COperator>("y = zqv_func_paramspecial(3, 16, 'struct matrix_rtti_t');\n");
  ASSERT_TRUE(cast);
  auto target = MatrixOperators::isop_typecast(cast.get());
  ASSERT_TRUE(target);
  EXPECT_EQ(target->first.Type, CDataType::DataType_Special);
  EXPECT_EQ(int(target->second), 0);
  auto &special = g_DataTypeDatabase.getSpecialType(uint64_t(target->first.Bits));
  EXPECT_EQ(special.Name, "struct matrix_rtti_t");
  EXPECT_EQ(special.Size, 16);

  auto undef = only<CUndefValue>("y = zqv_undef_weak();\n");
  ASSERT_TRUE(undef);
  EXPECT_EQ(undef->Type, CUndefValue::Type_Weak);
  auto stmt = undef->Statement.lock();
  ASSERT_TRUE(stmt);
  EXPECT_TRUE(stmt->Ignore);
  EXPECT_TRUE(stmt->EvaluateIgnored);
}

TEST_F(ZQVLibrary, ScilabLoadAndSave) {
  // The library functions that the calls become.
  std::ofstream(Dir / "_save.sci") << "function _save(f, n, v)\nendfunction\n";
  std::ofstream(Dir / "_load.sci") << "function v = _load(f, n)\n  v = 1;\nendfunction\n";
  auto f = parse("t.sce", "x = 1;\nsave('f.dat', 'x');\nload('f.dat', 'y');\n");
  ASSERT_TRUE(f);
  std::shared_ptr<CFuncCallUser> save, load;
  for (auto &c : all<CFuncCallUser>(f))
    (c->Name == "_save" ? save : load) = c;
  ASSERT_TRUE(save && load);
  EXPECT_EQ(load->Name, "_load");
  // save: file, name and the variable itself, read.
  ASSERT_EQ(save->ParamIn.size(), 3u);
  auto ref = std::dynamic_pointer_cast<CVariableRef>(save->ParamIn[2]->Exp.ptr());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->getVar()->Name, "x");
  EXPECT_EQ(ref->getUseDef(), UseDef_Use);
  // load: file and name in, the named variable out; it did not exist before.
  ASSERT_EQ(load->ParamIn.size(), 2u);
  ASSERT_EQ(load->ParamOut.size(), 1u);
  auto def = std::dynamic_pointer_cast<CVariableRef>(load->ParamOut[0]->Exp.ptr());
  ASSERT_TRUE(def);
  EXPECT_EQ(def->getVar()->Name, "y");
  EXPECT_EQ(def->getUseDef(), UseDef_Def);
  size_t xs = 0;
  for (auto &v : f->Body->Variables->Variable)
    xs += v->Name == "x";
  EXPECT_EQ(xs, 1u);
  EXPECT_TRUE(f->Body->Variables->find("y"));
}

} // namespace
