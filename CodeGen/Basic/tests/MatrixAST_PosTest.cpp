#include "CodeGen/Basic/MatrixAST_Pos.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace MatrixAST;

namespace {

// A position's file is the string object it was made from: positions of one
// string are one file, two strings of the same text stay two files (the
// report tells its mapping regions apart by that), and the name outlives
// every shared owner of the string.
TEST(CPosFile, SameFileExactlyWhenSameStringObject) {
  auto a = std::make_shared<std::string>("main.m");
  auto twin = std::make_shared<std::string>("main.m");
  CPos p(a, SLineCol(3, 5), SLineCol(3, 9));
  CPos copy = p;
  CPos q(twin, SLineCol(3, 5), SLineCol(3, 9));
  EXPECT_TRUE(copy.File == p.File);
  EXPECT_TRUE(p.File == a);
  EXPECT_TRUE(a == p.File);
  EXPECT_TRUE(p.File != q.File);
  EXPECT_TRUE(q.File != a);
  EXPECT_FALSE(p < q);
  EXPECT_FALSE(q < p);

  // Back through a shared pointer: still the same file.
  std::shared_ptr<std::string> viewed = p.File;
  CPos r(viewed, SLineCol(4, 1), SLineCol());
  EXPECT_TRUE(r.File == p.File);
  EXPECT_EQ(r.End, r.Begin);

  a.reset();
  viewed.reset();
  EXPECT_EQ(p.getFileName(), "main.m");
  EXPECT_EQ(*r.File, "main.m");
  std::ostringstream os;
  os << r;
  EXPECT_EQ(os.str(), "main.m(4:1-1)");
}

// Names are numbered in chunks: positions past the first chunk keep their
// own names, and a name seen again gets its first number back.
TEST(CPosFile, ManyFilesKeepTheirNames) {
  std::vector<std::shared_ptr<std::string>> names;
  std::vector<CPos> pos;
  for (int i = 0; i < 70000; ++i) {
    names.push_back(std::make_shared<std::string>("f" + std::to_string(i) + ".m"));
    pos.emplace_back(names.back(), SLineCol(i + 1, 1), SLineCol());
  }
  CPos again(names[3], SLineCol(1, 1), SLineCol());
  EXPECT_TRUE(again.File == pos[3].File);
  names.clear();
  for (int i : {0, 65534, 65535, 65536, 69999}) {
    EXPECT_EQ(pos[i].getFileName(), "f" + std::to_string(i) + ".m");
    EXPECT_EQ(pos[i].Begin.Line, uint32_t(i + 1));
  }
  EXPECT_TRUE(pos[65535].File != pos[65536].File);
}

TEST(CPosFile, NoFileAndEmptyName) {
  CPos none;
  EXPECT_FALSE(none.File);
  EXPECT_TRUE(none.File == nullptr);
  EXPECT_FALSE(none.isKnown());
  EXPECT_EQ(none.getFileName(), "");
  std::shared_ptr<std::string> asShared = none.File;
  EXPECT_FALSE(asShared);

  CPos empty(std::make_shared<std::string>(), SLineCol(1, 1), SLineCol(1, 2));
  EXPECT_TRUE(empty.File != nullptr);
  EXPECT_FALSE(empty.isKnown());

  // Each named position made from a file name is a file of its own.
  CPos c1 = CPos::create("f.m"), c2 = CPos::create("f.m");
  EXPECT_TRUE(c1.isKnown());
  EXPECT_FALSE(c1.isComplete());
  EXPECT_TRUE(c1.File != c2.File);
  c1.File.reset();
  EXPECT_FALSE(c1.isKnown());
}

// Points keep full 32-bit lines and columns and a 16-bit pseudo line index,
// in ten bytes: a node's position is 28.
TEST(SLineCol, FieldsKeepTheirRangesInTenBytes) {
  static_assert(sizeof(SLineCol) == 10, "a point grew");
  static_assert(sizeof(CPos) <= 28, "a node's position grew");
  const SLineCol far(UINT32_MAX, SLineCol::MaxLineSubIdx, INT32_MAX);
  EXPECT_EQ(far.Line, UINT32_MAX);
  EXPECT_EQ(far.Col, INT32_MAX);
  EXPECT_EQ(far.LineSubIdx, SLineCol::MaxLineSubIdx);
  const SLineCol above(7, -SLineCol::MaxLineSubIdx, 3);
  EXPECT_EQ(above.LineSubIdx, -SLineCol::MaxLineSubIdx);
  EXPECT_TRUE(above < far);
  EXPECT_TRUE(SLineCol(7, -1, 9) < SLineCol(7, 0, 1));
  EXPECT_TRUE(SLineCol::fitsLineSubIdx(-SLineCol::MaxLineSubIdx));
  EXPECT_FALSE(SLineCol::fitsLineSubIdx(SLineCol::MaxLineSubIdx + 1));
  EXPECT_FALSE(SLineCol::fitsLineSubIdx(-SLineCol::MaxLineSubIdx - 1));
  // An index the field cannot hold is a broken caller, never cut short.
  EXPECT_DEATH(SLineCol(1, SLineCol::MaxLineSubIdx + 1, 1), "pseudo line index within 16 bits");
  const CPos pos(nullptr, SLineCol(UINT32_MAX, 2, 5), SLineCol(UINT32_MAX, 2, INT32_MAX), 12);
  EXPECT_EQ(pos.End.Col, INT32_MAX);
  EXPECT_EQ(pos.End.LineSubIdx, 2);
  EXPECT_EQ(pos.Instance, 12);
}

} // namespace
