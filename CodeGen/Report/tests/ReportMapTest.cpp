#include <gtest/gtest.h>

#include "CodeGen/Report/Report.h"
#include "qblib2/Misc/DumpJSON.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace MatrixAST;

namespace {

std::string text(const CQBAnyVar &v) { return std::string(v.getStringA().c_str()); }

// The C file of leaves "a" to "f" on one line: a, b, d and f from pos1,
// c without a source position, e from pos2.
struct SMapFixture : ::testing::Test {
  CReport R{nullptr};
  std::shared_ptr<std::string> File = std::make_shared<std::string>("t.m");
  CPos Pos1{File, SLineCol(2, 1), SLineCol(2, 4)};
  CPos Pos2{File, SLineCol(4, 1), SLineCol(4, 2)};
  std::shared_ptr<CReport::SOutFile> Out = std::make_shared<CReport::SOutFile>();

  void SetUp() override {
    R.AddInFile("t.m", "t.m", "x\ny = 1;\nz\nw\n");
    auto leaf = [](const char *s, const CPos &p) {
      auto t = makeToken(s, Identifier);
      t->SrcPos = p;
      return t;
    };
    auto root = makeToken(CPos());
    root << leaf("a", Pos1) << leaf("b", Pos1) << makeToken("c", Identifier) << leaf("d", Pos1)
         << leaf("e", Pos2) << leaf("f", Pos1);
    std::string written;
    root->outputUpdatePos(written);
    ASSERT_EQ(written, "abcdef");
    Out->Token = root;
  }

  // The C columns of the entries of one key.
  std::vector<int> columns(const CQBAnyVar &list) {
    std::vector<int> cols;
    for (size_t i = 0; i < list.getCount(); ++i)
      cols.push_back(list[i][1].getInt32());
    return cols;
  }
};

} // namespace

TEST_F(SMapFixture, AnEntryWhereTheSourceChanges) {
  CQBAnyVar m = R.OutputMap(Out);
  const CQBAnyVar &mmap = m("MMap");
  // a; c has no source and d continues a's extent; e; f again after e.
  EXPECT_EQ(columns(mmap), (std::vector<int>{1, 5, 6}));
  ASSERT_EQ(mmap[0].getCount(), 7u);
  EXPECT_EQ(mmap[0][0].getInt64(), 1);
  EXPECT_EQ(text(mmap[0][2]), "t.m");
  EXPECT_EQ(mmap[0][3].getInt64(), 2);
  EXPECT_EQ(mmap[0][4].getInt32(), 1);
  EXPECT_EQ(mmap[0][5].getInt64(), 2);
  EXPECT_EQ(mmap[0][6].getInt32(), 4);
  EXPECT_EQ(mmap[1][3].getInt64(), 4);
  // Outside every mapped region: one two-value entry at the first position.
  const CQBAnyVar &custom = m("CustomMap");
  ASSERT_EQ(custom.getCount(), 1u);
  EXPECT_EQ(custom[0].getCount(), 2u);
  EXPECT_EQ(custom[0][0].getInt64(), 1);
  EXPECT_EQ(custom[0][1].getInt32(), 1);
}

TEST_F(SMapFixture, MappedRegionsOpenAndClose) {
  R.AddCustomMapping(CPos(File, SLineCol(1, 1), SLineCol(3, 1)), "model.slx", "Gain1");
  CQBAnyVar m = R.OutputMap(Out);
  const CQBAnyVar &custom = m("CustomMap");
  // a and f lie in the region, e does not.
  EXPECT_EQ(columns(custom), (std::vector<int>{1, 5, 6}));
  ASSERT_EQ(custom[0].getCount(), 4u);
  EXPECT_EQ(text(custom[0][2]), "model.slx");
  EXPECT_EQ(text(custom[0][3]), "Gain1");
  EXPECT_EQ(custom[1].getCount(), 2u);
  EXPECT_EQ(custom[2].getCount(), 4u);
}

TEST_F(SMapFixture, KeysWithoutEntriesStayEmptyObjects) {
  auto plain = std::make_shared<CReport::SOutFile>();
  plain->Token = makeToken(CPos()) << makeToken("int", Keyword);
  std::string written;
  plain->Token->outputUpdatePos(written);
  CQBAnyVar m = R.OutputMap(plain);
  EXPECT_EQ(m("MMap").getType(), CQBAnyVar::eHash);
  EXPECT_EQ(m("CustomMap").getType(), CQBAnyVar::eHash);
  EXPECT_EQ(std::string(DumpJSONA(m).c_str()),
            "{\n\t\"MMap\":\t{\n\n\t},\n\t\"CustomMap\":\t{\n\n\t}\n}");
}

TEST_F(SMapFixture, APositionOfAnUnregisteredFileIsFatal) {
  auto root = makeToken(CPos()) << makeToken("a", Identifier);
  root->Child[0]->SrcPos = CPos(std::make_shared<std::string>("gone.m"), {1, 1}, {1, 2});
  Out->Token = root;
  EXPECT_DEATH(R.OutputMap(Out), "infile");
}

TEST(ReportMap, CustomMappingLooksAtTheLastRegionOnly) {
  CReport r(nullptr);
  r.AddInFile("t.m", "t.m", "");
  auto file = std::make_shared<std::string>("t.m");
  r.AddCustomMapping(CPos(file, SLineCol(1, 1), SLineCol(9, 1)), "f", "outer");
  r.AddCustomMapping(CPos(file, SLineCol(2, 1), SLineCol(2, 5)), "f", "inner");
  auto in = r.GetInFile("t.m");
  auto at = [&](uint64_t l1, int c1, uint64_t l2, int c2) -> std::string {
    const CReport::SMappingInfo *m = in->getCustomMapping(CPos(file, {l1, c1}, {l2, c2}));
    return m ? m->Map : "none";
  };
  EXPECT_EQ(at(1, 2, 1, 3), "outer");
  EXPECT_EQ(at(2, 2, 2, 3), "inner");
  EXPECT_EQ(at(2, 1, 2, 5), "inner");
  // Inside the outer region, after the inner one ended: none.
  EXPECT_EQ(at(3, 1, 3, 2), "none");
  EXPECT_EQ(at(2, 4, 2, 6), "none"); // reaches past the inner region's end
  // The file is compared by its string object, not by its text.
  auto same = std::make_shared<std::string>("t.m");
  EXPECT_EQ(in->getCustomMapping(CPos(same, {1, 2}, {1, 3})), nullptr);
  // Before every region: the sentinel, which names no file.
  EXPECT_EQ(in->CustomMapping.begin()->first, SLineCol(0, 0, 0));
  EXPECT_EQ(in->getCustomMapping(CPos(file, {0, 0}, {0, 0})), nullptr);
}

TEST(ReportMap, FilesListInputsOverOutputs) {
  CReport r(nullptr);
  r.AddOutFile(CQTVPath(EQTVDirectory::out, "t.c"), "o/t.c", "", makeToken(CPos()));
  r.AddOutFile(CQTVPath(EQTVDirectory::out, "t.m"), "o/t.m", "", makeToken(CPos()));
  r.AddInFile(CQTVPath(EQTVDirectory::out, "t.m").format(), "/src/t.m", "");
  r.AddInFile("a.m", "a.m", "");
  CQBAnyVar doc = r.BuildMap();
  EXPECT_EQ(text(doc.getFirstKey()), "Version");
  EXPECT_EQ(doc("Version").getInt32(), 2);
  const CQBAnyVar &files = doc("Files");
  std::vector<std::string> keys;
  for (CQBAnyVar k = files.getFirstKey(); k.getType() != CQBAnyVar::eUndef; k = files.getNextKey(k))
    keys.push_back(text(k));
  const std::string tm = CQTVPath(EQTVDirectory::out, "t.m").format();
  EXPECT_EQ(keys,
            (std::vector<std::string>{CQTVPath(EQTVDirectory::out, "t.c").format(), tm, "a.m"}));
  EXPECT_EQ(text(files(TPLCSTR<char>(tm.c_str()))), "/src/t.m");
  EXPECT_EQ(text(files("a.m")), (std::filesystem::current_path() / "a.m").string());
  EXPECT_EQ(doc("Mapping").getCount(), 2u);
}

TEST(ReportMap, WideSourceGapsKeepTheirMostBlanks) {
  CReport r(nullptr);
  auto file = std::make_shared<std::string>("t.m");
  const std::string line = "a" + std::string(200, ' ') + "b";
  r.AddInFile("t.m", "t.m", line + "\n",
              {SMatrixParserToken{Variable, {1, 1}, {1, 2}},
               SMatrixParserToken{Variable, {1, 202}, {1, 203}}});
  auto g = r.GetInputTokenOut(CPos(file, {1, 1}, {1, 203}));
  ASSERT_EQ(g->Child.size(), 2u);
  EXPECT_EQ(g->Child[0]->SpaceAfter, 127);
}

// The map file is written without its tree: the text is the tree's JSON,
// with mapped regions, an output without entries, an input named as an
// output, names that need escapes, and no files at all.
TEST(ReportMap, WrittenTextIsTheDocumentsJSON) {
  auto json = [](const CQBAnyVar &v) { return std::string(DumpJSONA(v).c_str()); };
  CReport empty(nullptr);
  EXPECT_EQ(empty.FormatMap(), json(empty.BuildMap()));

  CReport r(nullptr);
  auto file = std::make_shared<std::string>("t\"q.m");
  r.AddInFile(*file, "src/t.m", "x\ny = 1;\nz\nw\n");
  r.AddCustomMapping(CPos(file, SLineCol(1, 1), SLineCol(3, 1)), "model\\a.slx", "Gain\t1");
  auto root = makeToken(CPos());
  int col = 1;
  for (const CPos &p :
       {CPos(file, SLineCol(2, 1), SLineCol(2, 4)), CPos(),
        CPos(file, SLineCol(4, 1), SLineCol(4, 2)), CPos(file, SLineCol(2, 1), SLineCol(2, 4))}) {
    auto t = makeToken(std::string(1, char('a' + col++)), Identifier);
    t->SrcPos = p;
    root << t;
  }
  std::string written;
  root->outputUpdatePos(written);
  r.AddOutFile(CQTVPath(EQTVDirectory::out, "t.c"), "o/t.c", written, root);
  r.AddOutFile(CQTVPath(EQTVDirectory::out, "t.h"), "o/t.h", "", makeToken(CPos()));
  r.AddInFile(CQTVPath(EQTVDirectory::out, "t.h").format(), "/src/t.h", "");
  EXPECT_EQ(r.FormatMap(), json(r.BuildMap()));
}
