// Performance information, pragma text and counter numbering on hand-built
// trees, and the counter file read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/COutput/PerfInfoContainer.h"
#include "CodeGen/COutput/Visitor_CacheProfile.h"
#include "CodeGen/COutput/Visitor_PerfInfoPragmas.h"
#include "CodeGen/COutput/Visitor_Profile.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"

namespace fs = std::filesystem;
using namespace MatrixAST;

namespace {

const CPos P = CPos::create("t.m");

// Gives loops and branches a constant condition, so nothing in the tree itself bounds how often a
// loop runs.
std::shared_ptr<CExpression> cond() { return make_constdbl(P, 1); }

// main: while (1) { if (1) {A} else {B} }, then a block directly in the body.
struct SProgram {
  std::shared_ptr<CFunction> Main;
  std::shared_ptr<CBlock> A, B, WhileBody, Nested;

  // Builds the tree by hand, with no parser or pass involved. The blocks stay reachable as
  // members, so a test can look up each one's count or statements after a visitor has changed the
  // tree.
  explicit SProgram(const std::shared_ptr<CTranslationUnit> &tu) {
    Main = make_node<CFunction>(P);
    tu->InstFunc->insertFunc(Main);
    A = make_node<CBlock>(P);
    B = make_node<CBlock>(P);
    auto branch = make_node<CIfStatement>(P);
    branch->AddIf(P, cond(), A);
    branch->AddElse(P, B);
    WhileBody = make_node<CBlock>(P, branch);
    // The loop goes in first: a later test reaches it as the front statement of the body to give
    // it a trip count.
    Main->Body->Statements.push_back(make_node<CWhileStatement>(P, cond(), WhileBody));
    Nested = make_node<CBlock>(P);
    Main->Body->Statements.push_back(Nested);
  }
};

// Options is declared before Ctx because the context is built from it, and members are destroyed
// in reverse order, so the options outlive the context.
struct SContext {
  SOptions Options;
  std::unique_ptr<CCompileContext> Ctx;
  explicit SContext(const std::string &annotate = "") {
    Options.In = "t.m";
    // Names the counter file whose counts are read back. The default leaves it empty for the tests
    // that have no such file.
    Options.ProfileAnnotate = annotate;
    Ctx = std::make_unique<CCompileContext>(Options, ZQV_STAGE_DIR);
    Ctx->Init();
  }
};

// Writes the counts as raw 8-byte values in host byte order with no header, so five counts make a
// file of 40 bytes. The stream closes on return, before a test reads the file.
fs::path writeCounts(const std::string &name, const std::vector<uint64_t> &counts) {
  const fs::path p = fs::temp_directory_path() / name;
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char *>(counts.data()), std::streamsize(counts.size() * 8));
  return p;
}

} // namespace

TEST(PerfInfoPragmas, TextOfCounts) {
  struct {
    double Relative, Absolute;
    const char *Text;
  } cases[] = {
      {1, 1, "N 1 1"},
      {0.5, 2.7, "N 2 0.5"}, // the absolute count is truncated
      {2.5e6, 2.5e6, "N 2500000 2.5e+06"},
      {1e6, -1, "N -1 1e+06"},
      {-1, -1, "N -1 -1"},
      {0.7, 7, "N 7 0.7"},
      // Beyond the integer range the count is clamped, not converted.
      {1, 1e30, "N 9223372036854775807 1"},
  };
  for (auto &c : cases)
    EXPECT_EQ(CVisitor_PerfInfoPragmas::formatPragma("N", c.Relative, c.Absolute), c.Text);

  // makePragma works without a tree or any entries, so an empty container is enough here.
  CPerfInfoContainer info;
  CVisitor_PerfInfoPragmas v(info, "ZQV_PERFINFO");
  auto stmt = std::dynamic_pointer_cast<CExpressionStatement>(v.makePragma(0.5, 3));
  ASSERT_TRUE(stmt);
  // The mark tells inserted statements from those of the program; the cache profile visitor passes
  // marked statements by.
  EXPECT_EQ(stmt->ProfileKind, 1);
  EXPECT_TRUE(stmt->isPragma());
  auto *call = dynamic_cast<CFuncCallSpecial *>(stmt->Exp.get());
  ASSERT_TRUE(call && call->ParamIn.size() == 1);
  auto *text = dynamic_cast<CCTerminator *>(call->ParamIn[0]->Exp.get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Name, "ZQV_PERFINFO 3 0.5");
}

// A count of -1 means unknown, while 0 means the block does not run. Relative is the count per run
// of the enclosing block, Absolute the count per run of the program.
TEST(PerfInfo, DerivedCountsOfBlocksAndCalls) {
  SContext c;
  auto tu = c.Ctx->getTranslationUnit();
  SProgram prog(tu);
  // h is called twice, k once, both from main's body.
  auto h = make_node<CFunction>(P);
  h->Name = "h";
  auto k = make_node<CFunction>(P);
  k->Name = "k";
  auto inner = make_node<CBlock>(P);
  k->Body->Statements.push_back(inner);
  // Listing h twice makes two separate call statements for it, which is what sets its derived
  // count apart from that of k.
  for (auto &f : {h, h, k}) {
    auto call = make_node<CFuncCallUser>(P, f->Name);
    call->setFunction(f);
    prog.Main->Body->Statements.push_back(make_node<CExpressionStatement>(P, call, false));
  }
  tu->InstFunc->insertFunc(h);
  tu->InstFunc->insertFunc(k);

  // Both containers are filled from the same tree before CalcInfo derives the remaining counts.
  // Entries are keyed by block address, so the tree has to outlive the lookups.
  CPerfInfoContainer avg, worst;
  avg.FillStaticInfo_Average(tu);
  worst.FillStaticInfo_WorstCase(tu);
  avg.CalcInfo(tu);
  worst.CalcInfo(tu);

  auto at = [](CPerfInfoContainer &c, const std::shared_ptr<CBlock> &b) {
    auto e = c.lookup(b.get());
    return std::make_pair(e.Relative, e.Absolute);
  };
  using R = std::pair<double, double>;
  EXPECT_EQ(at(avg, prog.Main->Body), R(1, 1));
  EXPECT_EQ(at(avg, prog.Nested), R(1, 1)); // as its parent
  EXPECT_EQ(at(avg, prog.WhileBody), R(-1, -1));
  // Asks the map itself, since a lookup returns a value and would not show that the entry is
  // absent.
  EXPECT_FALSE(avg.Info.count(prog.A.get()));
  EXPECT_EQ(at(avg, h->Body), R(1, -1)); // two callers: not entered
  EXPECT_EQ(at(avg, k->Body), R(1, 1));  // one caller: its count
  EXPECT_EQ(at(avg, inner), R(1, 1));
  // Every branch runs in the worst case, but under an unbounded loop no
  // absolute count follows.
  EXPECT_EQ(at(worst, prog.A), R(1, -1));
  EXPECT_EQ(at(worst, prog.B), R(1, -1));

  // A function that nothing calls runs 0 times, and so do its branches.
  auto unused = make_node<CFunction>(P);
  unused->Name = "unused";
  auto unusedBranch = make_node<CBlock>(P);
  auto unusedIf = make_node<CIfStatement>(P);
  unusedIf->AddIf(P, cond(), unusedBranch);
  unused->Body->Statements.push_back(unusedIf);
  tu->InstFunc->insertFunc(unused);
  // A loop whose body always ends by leaving it runs that body at most once.
  auto onceBody = make_node<CBlock>(P);
  auto once = make_node<CWhileStatement>(P, cond(), onceBody);
  auto leave = make_node<CBreakStatement>(P);
  // The break names the loop it leaves. That link has to be set by hand in a tree that no parser
  // built.
  leave->setLoopStmt(once);
  onceBody->Statements.push_back(leave);
  prog.Main->Body->Statements.push_back(once);
  // A fresh container, because the blocks just added are not in the ones calculated above.
  CPerfInfoContainer wc;
  wc.FillStaticInfo_WorstCase(tu);
  wc.CalcInfo(tu);
  // The relative count stays 1 although the function does not run; the 0 shows only in the
  // absolute count, and the branch inherits it as 1 * 0 = 0.
  EXPECT_EQ(at(wc, unused->Body), R(1, 0));
  EXPECT_EQ(at(wc, unusedBranch), R(1, 0));
  EXPECT_EQ(at(wc, onceBody), R(1, 1));

  // A bounded while loop completes the worst case.
  auto loop = std::dynamic_pointer_cast<CWhileStatement>(prog.Main->Body->Statements.front().ptr());
  // With at most 4 trips the body runs 4 times per entry of main, which gives 4 * 1 = 4 absolute.
  // Branch A runs once per trip, so it has 1 relative and 1 * 4 = 4 absolute.
  loop->WorstCaseTripCount = 4;
  CPerfInfoContainer bounded;
  bounded.FillStaticInfo_WorstCase(tu);
  bounded.CalcInfo(tu);
  EXPECT_EQ(at(bounded, prog.WhileBody), R(4, 4));
  EXPECT_EQ(at(bounded, prog.A), R(1, 4));
}

TEST(PerfInfo, PragmaOfBlockInBlockAndOrderOfBothKinds) {
  SContext c;
  auto tu = c.Ctx->getTranslationUnit();
  SProgram prog(tu);
  CPerfInfoContainer avg, worst;
  avg.FillStaticInfo_Average(tu);
  worst.FillStaticInfo_WorstCase(tu);
  avg.CalcInfo(tu);
  worst.CalcInfo(tu);
  for (auto [info, name] : {std::make_pair(&avg, "AVG"), std::make_pair(&worst, "WC")}) {
    CVisitor_PerfInfoPragmas v(*info, name);
    std::shared_ptr<CNode> root = tu;
    v.visit(root, "");
  }
  // Returns an empty string for a statement that is not a special call, so that a misplaced
  // statement fails the comparison instead of being dereferenced.
  auto pragmaText = [](const std::shared_ptr<CStatement> &s) -> std::string {
    auto *e = dynamic_cast<CExpressionStatement *>(s.get());
    auto *call = e ? dynamic_cast<CFuncCallSpecial *>(e->Exp.get()) : nullptr;
    if (!call)
      return "";
    return dynamic_cast<CCTerminator *>(call->ParamIn[0]->Exp.get())->Name;
  };
  // The later (worst-case) pragma comes first, each followed by an empty line.
  std::vector<std::shared_ptr<CStatement>> nested(prog.Nested->Statements.begin(),
                                                  prog.Nested->Statements.end());
  ASSERT_EQ(nested.size(), 4u);
  EXPECT_EQ(pragmaText(nested[0]), "WC 1 1");
  EXPECT_TRUE(dynamic_cast<CEmptyStatement *>(nested[1].get()));
  EXPECT_EQ(pragmaText(nested[2]), "AVG 1 1");
  // A branch has a worst-case entry only.
  EXPECT_EQ(pragmaText(prog.A->Statements.front()), "WC -1 1");
  EXPECT_EQ(prog.A->Statements.size(), 2u);
  // The one statement left is the if that the loop body was built with.
  EXPECT_TRUE(prog.WhileBody->Statements.size() == 1); // no entry, no pragma
}

TEST(ProfileCounters, PostOrderNumbersAndCountsReadBack) {
  // One count for each of the five counters, in the order of their numbers: 5 belongs to branch A,
  // 6 to B and the largest value to the loop body. Their distinct values show a count that lands
  // on the wrong block.
  const fs::path file = writeCounts("zqv_profile_unittest.bin", {0, 5, 6, UINT64_MAX, 0});
  SContext c(file.string());
  auto tu = c.Ctx->getTranslationUnit();
  SProgram prog(tu);
  CPerfInfoContainer avg;
  avg.FillStaticInfo_Average(tu);
  CVisitor_Profile v(*c.Ctx, avg);
  std::shared_ptr<CNode> root = tu;
  v.visit(root, "");

  // Input block, the branches inside the while loop, its body, then the
  // output block; the function body and the nested block get none.
  ASSERT_EQ(v.NumCounters, 5);
  EXPECT_EQ(v.CounterBlocks.at(0), prog.Main->InBlk.ptr());
  EXPECT_EQ(v.CounterBlocks.at(1), prog.A);
  EXPECT_EQ(v.CounterBlocks.at(2), prog.B);
  EXPECT_EQ(v.CounterBlocks.at(3), prog.WhileBody);
  EXPECT_EQ(v.CounterBlocks.at(4), prog.Main->OutBlk.ptr());
  EXPECT_EQ(avg.lookup(prog.A.get()).Absolute, 5);
  // A double cannot hold 2^64 - 1. Both the count read back and this literal round to 2^64, so
  // they compare equal.
  EXPECT_EQ(avg.lookup(prog.WhileBody.get()).Absolute, 18446744073709551615.0);
  // Reading the file replaces the absolute count only; the relative one keeps the unknown value of
  // the static estimate.
  EXPECT_EQ(avg.lookup(prog.WhileBody.get()).Relative, -1);

  // A wrong size or a missing file is not used.
  writeCounts("zqv_profile_unittest_short.bin", {1, 2, 3, 4});
  // Four counts make 32 bytes, but the five counters numbered above need 40.
  EXPECT_FALSE(
      v.LoadProfileData((fs::temp_directory_path() / "zqv_profile_unittest_short.bin").string()));
  EXPECT_FALSE(v.LoadProfileData((fs::temp_directory_path() / "zqv_profile_none.bin").string()));
  // A directory has to be refused too, since opening one as a stream succeeds on some platforms.
  EXPECT_FALSE(v.LoadProfileData(fs::temp_directory_path().string()));
  fs::remove(file);
  fs::remove(fs::temp_directory_path() / "zqv_profile_unittest_short.bin");
}

TEST(ProfileCounters, CounterStatementIncrementsItsElement) {
  SContext c;
  auto tu = c.Ctx->getTranslationUnit();
  CPerfInfoContainer avg;
  CVisitor_Profile v(*c.Ctx, avg);
  // makeCounter is called without a walk over the tree, so the test supplies the counter variable
  // that the statement refers to.
  v.ProfileVar = tu->GlobalVars->insert(CPos(), "__PROFILE");
  v.ProfileVar->getDT() = CDataType().set(CDataType::DataType_Int, 64, true, false, -1);
  v.ProfileVar->Scalar = true;
  auto stmt = std::dynamic_pointer_cast<CAssignStatement>(v.makeCounter(3));
  ASSERT_TRUE(stmt);
  EXPECT_EQ(stmt->ProfileKind, 1);
  auto *left = dynamic_cast<CArrayAccessLValue *>(stmt->Exp->Left.get());
  ASSERT_TRUE(left);
  EXPECT_EQ(left->Type, CArrayAccessBase::Type_CArrayAccess);
  EXPECT_EQ(stmt->Exp->Right->getDT().formatShow(CDataType::ShowOpt_C), "uint64_t");
}

// Builds x[y[0]], a read whose index is itself a read, to show how nested accesses are numbered
// and wrapped.
TEST(CacheProfile, InnerAccessFirstAndSimulatorAroundTheBody) {
  SContext c;
  auto tu = c.Ctx->getTranslationUnit();
  auto main = make_node<CFunction>(P);
  tu->InstFunc->insertFunc(main);
  const CDataType i32 = CDataType().set(CDataType::DataType_Int, 32, false, false, -1);
  // Sets type and size by hand, since no type or size pass runs on this tree.
  auto scalarRef = [&](const std::shared_ptr<CVariable> &v) {
    auto r = make_node<CVariableRef>(P, v, UseDef_Use);
    r->getDT() = i32;
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  };
  auto x = main->Body->Variables->insert(P, "x");
  auto y = main->Body->Variables->insert(P, "y");
  auto inner =
      make_node<CArrayAccess>(P, CArrayAccessBase::Type_CArrayAccess, scalarRef(y),
                              std::vector<std::shared_ptr<CExpression>>{make_cconst_int(P, 0)});
  auto outer = make_node<CArrayAccess>(P, CArrayAccessBase::Type_CArrayAccess, scalarRef(x),
                                       std::vector<std::shared_ptr<CExpression>>{inner});
  for (auto &a : {inner, outer}) {
    a->getDT() = i32;
    a->getSize().setType(CSize::SizeType_Scalar);
  }
  main->Body->Statements.push_back(make_node<CExpressionStatement>(P, outer, false));
  // The marked statement gets a clone because a node has a single parent and cannot stand in two
  // statements.
  auto marked = make_node<CExpressionStatement>(P, clone(outer), false);
  marked->ProfileKind = 1; // left alone
  main->Body->Statements.push_back(marked);
  main->Body->Statements.push_back(make_node<CReturnStatement>(P));

  CVisitor_CacheProfile v(*c.Ctx);
  std::shared_ptr<CNode> root = tu;
  v.visit(root, "");
  // The sites are y[0] and x[y[0]]. Had the marked copy been counted, there would be four.
  EXPECT_EQ(v.NumSites, 2);

  std::vector<std::shared_ptr<CStatement>> body(main->Body->Statements.begin(),
                                                main->Body->Statements.end());
  auto callOf = [](const std::shared_ptr<CStatement> &s) -> CFuncCallLibrary * {
    auto *e = dynamic_cast<CExpressionStatement *>(s.get());
    return e ? dynamic_cast<CFuncCallLibrary *>(e->Exp.get()) : nullptr;
  };
  auto siteOf = [](CFuncCallLibrary *call) {
    return dynamic_cast<CConstantReal *>(call->ParamIn[2]->Exp.get())->getDouble();
  };
  // Init, empty line, the wrapped read, the marked statement, the finish
  // call with its empty line, then the return.
  ASSERT_EQ(body.size(), 7u);
  ASSERT_TRUE(callOf(body[0]));
  EXPECT_EQ(callOf(body[0])->Name, "ZQV_Profile_CacheInit");
  EXPECT_EQ(body[0]->ProfileKind, 1);
  // The init call is told the number of sites, 2, which covers the site numbers 0 and 1 checked
  // below.
  EXPECT_EQ(dynamic_cast<CConstantReal *>(callOf(body[0])->ParamIn[3]->Exp.get())->getDouble(), 2);
  auto *read = callOf(body[2]);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Name, "ZQV_PROF_MEMREAD");
  EXPECT_EQ(siteOf(read), 1);
  EXPECT_TRUE(dynamic_cast<CCType *>(read->ParamIn[1]->Exp.get()));
  auto *access = dynamic_cast<CArrayAccess *>(read->ParamIn[0]->Exp.get());
  ASSERT_TRUE(access);
  // The inner read is wrapped in place, as the index of the outer access, and has the lower number
  // because it is handled first.
  auto *innerCall = dynamic_cast<CFuncCallLibrary *>(access->Access[0].get());
  ASSERT_TRUE(innerCall);
  EXPECT_EQ(siteOf(innerCall), 0);
  // The marked statement still holds the bare access, with no call around it.
  EXPECT_TRUE(
      dynamic_cast<CArrayAccess *>(dynamic_cast<CExpressionStatement *>(body[3].get())->Exp.get()));
  ASSERT_TRUE(callOf(body[4]));
  EXPECT_EQ(callOf(body[4])->Name, "ZQV_Profile_CacheFinish");
  EXPECT_TRUE(dynamic_cast<CEmptyStatement *>(body[5].get()));
  EXPECT_TRUE(dynamic_cast<CReturnStatement *>(body[6].get()));
}
