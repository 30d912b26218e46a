#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Driver/DebugPrintFile.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

// Every marker line is 79 characters while the text leaves room for fill;
// a side whose fill count would be negative gets none.
TEST(DebugPrintFile, MarkerWidths) {
  const struct {
    size_t TextLength, Left, Right;
  } cases[] = {{9, 33, 33}, {10, 33, 32}, {74, 1, 0}, {75, 0, 0}, {76, 0, 0}, {80, 0, 0}};
  for (const auto &c : cases) {
    const std::string text(c.TextLength, 'x');
    const std::string line = CDebugPrintFile::formatMarker(text, '*');
    EXPECT_EQ(line, "  " + std::string(c.Left, '*') + " " + text + " " + std::string(c.Right, '*'))
        << c.TextLength;
    if (c.TextLength <= 75) {
      EXPECT_EQ(line.size(), 79u) << c.TextLength;
    }
  }
}

// Indices count distinct phase names in order of first appearance; the
// run count of a per-function phase counts its starts.
TEST(DebugPrintFile, DumpNamesAndPhaseTable) {
  SOptions o;
  o.Debug = 0;
  auto tu = make_node<CTranslationUnit>(o);
  CDebugPrintFile printer(".", "debug");
  printer.runStart("postinstance", "foo", tu);
  EXPECT_EQ(printer.getBaseName(""), "debug_00_postinstance_1_foo");
  printer.runStart("cfg", "foo", tu);
  printer.runStart("postinstance", "bar", tu);
  EXPECT_EQ(printer.getBaseName(""), "debug_00_postinstance_2_bar");
  printer.runStart("scc", "", tu);
  EXPECT_EQ(printer.getBaseName(""), "debug_02_scc");
  EXPECT_EQ(printer.getBaseName("_loop"), "debug_02_scc_loop");
  for (int i = 3; i < 101; ++i)
    printer.runStart("p" + std::to_string(i), "", tu);
  EXPECT_EQ(printer.getBaseName(""), "debug_100_p100");
  EXPECT_EQ(printer.Phases["postinstance"], std::make_pair(0, 2));
  EXPECT_EQ(printer.Phases["cfg"], std::make_pair(1, 1));
}

// The timing line appears from 100 ms on, and not below.
TEST(DebugPrintFile, TimingLine) {
  SOptions o;
  o.Debug = 0;
  auto tu = make_node<CTranslationUnit>(o);
  CDebugPrintFile printer(".", "debug");
  printer.runStart("size", "", tu);
  testing::internal::CaptureStderr();
  printer.runFinish(tu, tu.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  printer.runStart("size", "", tu);
  std::this_thread::sleep_for(std::chrono::milliseconds(101));
  testing::internal::CaptureStderr();
  printer.runFinish(tu, tu.get());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.rfind("size time: ", 0) == 0) << err;
  EXPECT_EQ(err.substr(err.size() - 3), "ms\n") << err;
}

// Below level 2 no dump work happens at all: not even the folder is made.
// From level 2 on a missing folder is made before the first file.
TEST(DebugPrintFile, DumpsOnlyFromLevelTwo) {
  char tmpl[] = "/tmp/zqv_debugprint_XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::filesystem::path out = dir / "new" / "dumps";
  SOptions o;
  auto tu = make_node<CTranslationUnit>(o);
  for (int level : {0, 1}) {
    o.Debug = level;
    CDebugPrintFile printer(out, "debug");
    printer.runStart("size", "", tu);
    testing::internal::CaptureStderr();
    printer.runFinish(tu, tu.get());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(dir / "new")) << level;
  }
  o.Debug = 2;
  CDebugPrintFile printer(out, "debug");
  printer.runStart("size", "", tu);
  testing::internal::CaptureStderr();
  printer.runFinish(tu, tu.get());
  testing::internal::GetCapturedStderr();
  for (const char *suffix : {".xml", "_cfg.dot", "_show.bat"})
    EXPECT_TRUE(std::filesystem::exists(out / (std::string("debug_00_size") + suffix))) << suffix;
  std::ifstream xml(out / "debug_00_size.xml");
  std::string first, second;
  std::getline(xml, first);
  std::getline(xml, second);
  std::getline(xml, second);
  EXPECT_EQ(second.rfind("<root class=\"TranslationUnit\"", 0), 0u) << second;
  std::filesystem::remove_all(dir);
}

// A phase that leaves the tree alone passes its check over only after a
// check of that tree without warning, and while no node was made since: a
// node met twice is reported at every phase, a tree grown behind the note
// is walked, and a run that prints the walk's counts always walks.
TEST(DebugPrintFile, UntouchedTreeChecksAgainUnlessTheLastCheckFoundItSound) {
  SOptions o;
  o.Debug = 0;
  auto tu = make_node<CTranslationUnit>(o);
  flowtest::CTree t;
  t.Fn->Name = "g";
  t.Fn->Mode = CFunction::Instantiated;
  tu->InstFunc->insertFunc(t.Fn);
  auto first = make_node<CExpressionStatement>(t.pos(), make_constdbl(t.pos(), 1.0), false);
  t.Fn->Body->Statements.push_back(first);
  CDebugPrintFile printer(".", "debug");
  auto finish = [&](const char *phase, bool untouched) {
    printer.runStart(phase, "", tu);
    if (untouched)
      printer.noteTreeUntouched();
    testing::internal::CaptureStderr();
    printer.runFinish(tu, tu.get());
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(finish("size", false), "");
  // The same sound tree, in a run that prints the walk's counts.
  o.Debug = 1;
  const std::string printed = finish("printed", true);
  EXPECT_NE(printed.find("Pos Coverage: "), std::string::npos) << printed;
  o.Debug = 0;
  // A second owner of the constant, hung behind the note.
  auto shared = first->Exp.ptr();
  t.Fn->Body->Statements.push_back(make_node<CExpressionStatement>(t.pos(), shared, false));
  first->member_assigned(shared);
  for (const char *phase : {"grown", "warned"}) {
    const std::string err = finish(phase, true);
    EXPECT_NE(err.find("has multiple references."), std::string::npos) << phase << ": " << err;
  }
}

} // namespace
