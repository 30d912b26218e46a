// Functions without an output file leave the program; their calls become
// library calls and their include files move to the callers.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Loops/Visitor_DeleteHiddenFunctions.h"

using namespace MatrixAST;

namespace {

// Builds small programs of functions and calls by hand, runs CVisitor_DeleteHiddenFunctions on
// them from the unnamed main function, and checks which functions remain and what kind of node
// each call has become. A test adds functions, links them with call() and starts the pass. It then
// asks the unit by name which functions are left and searches the remaining bodies for user or
// library calls.
class HiddenFunctions : public ::testing::Test {
protected:
  SOptions Opt;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Opt);
  // Must follow Opt and TU: members are initialised in declaration order, and function() inserts
  // into TU.
  std::shared_ptr<CFunction> Main = function("", "<default>");

  // An empty file makes the function hidden; "<default>" or a name such as "shown.c" gives it an
  // output file.
  std::shared_ptr<CFunction> function(const std::string &name, const std::string &file) {
    auto f = make_node<CFunction>(CPos());
    f->Name = name;
    f->OrigName = name;
    f->OutputFile = file;
    TU->InstFunc->insertFunc(f);
    return f;
  }
  static void call(const std::shared_ptr<CFunction> &from, const std::shared_ptr<CFunction> &to) {
    auto c = make_node<CFuncCallUser>(CPos(), to->Name);
    c->setFunction(to);
    from->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), c, false));
  }
  static int calls(const std::shared_ptr<CFunction> &f, const std::string &name, bool library) {
    int n = 0;
    CVisitor_List<CFuncCall> list(f.get(), Recursion_All);
    for (auto &c : list.List)
      if (c->Name == name && (dyn_cast<CFuncCallLibrary>(c.get()) != nullptr) == library)
        ++n;
    return n;
  }
  bool exists(const std::string &name) const { return TU->InstFunc->findFunc(name) != nullptr; }
  void run() { CVisitor_DeleteHiddenFunctions(TU).checkDelete(TU->InstFunc->findFunc("")); }
};

TEST_F(HiddenFunctions, HiddenLeafCalledTwiceBecomesLibraryCallsWithItsIncludes) {
  auto hid = function("hid", "");
  hid->Files[CQTVPath(EQTVDirectory::cwd, "hid.h")] = ECFileType(0);
  auto g = function("g", "<default>");
  call(Main, hid);
  call(Main, g);
  call(g, hid);
  run();
  EXPECT_FALSE(exists("hid"));
  EXPECT_EQ(calls(Main, "hid", true), 1);
  EXPECT_EQ(calls(g, "hid", true), 1);
  EXPECT_EQ(calls(Main, "g", false), 1);
  EXPECT_EQ(Main->Files.count(CQTVPath(EQTVDirectory::cwd, "hid.h")), 1u);
  EXPECT_EQ(g->Files.count(CQTVPath(EQTVDirectory::cwd, "hid.h")), 1u);
}

TEST_F(HiddenFunctions, OnlyHiddenFunctionsWithoutUserCallsLeave) {
  auto leaf = function("leaf", "");
  auto chain = function("chain", "");
  auto shown = function("shown", "shown.c");
  // Hidden like chain, but it calls shown, which has an output file, so a user call remains in it
  // and it must stay.
  auto keeps = function("keeps", "");
  call(Main, chain);
  call(chain, leaf);
  call(Main, keeps);
  call(keeps, shown);
  call(shown, leaf);
  run();
  // The callees go first: the chain then calls no user function either.
  EXPECT_FALSE(exists("leaf"));
  EXPECT_FALSE(exists("chain"));
  EXPECT_TRUE(exists("keeps"));
  EXPECT_TRUE(exists("shown"));
  EXPECT_EQ(calls(shown, "leaf", true), 1);
}

TEST_F(HiddenFunctions, MainStaysAndAUnitWithoutMainIsLeftAlone) {
  Main->OutputFile = "";
  run();
  EXPECT_TRUE(exists(""));
  auto tu = make_node<CTranslationUnit>(Opt);
  auto f = make_node<CFunction>(CPos());
  f->Name = "lone";
  f->OutputFile = "";
  tu->InstFunc->insertFunc(f);
  // No function here has the empty name, so the lookup gives null and the pass must leave lone in
  // place.
  CVisitor_DeleteHiddenFunctions(tu).checkDelete(tu->InstFunc->findFunc(""));
  EXPECT_TRUE(tu->InstFunc->findFunc("lone"));
}

} // namespace
