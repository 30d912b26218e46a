#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

namespace {
CPos span(const std::shared_ptr<std::string> &f, uint64_t l1, int c1, uint64_t l2, int c2) {
  return CPos(f, SLineCol(l1, c1), SLineCol(l2, c2));
}
} // namespace

TEST(Report, FormatInFileCutout) {
  CReport r(nullptr);
  auto file = std::make_shared<std::string>("t.m");
  r.AddInFile("t.m", "t.m", "    x = abc;\n\ty = 2;\nline3\nline4\nline5\n");
  struct {
    CPos pos;
    const char *ms;
    const char *me;
    std::string expect;
  } cases[] = {
      // token at columns 9..11 of a line indented by four blanks
      {span(file, 1, 9, 1, 12), nullptr, nullptr, "  x = abc;\n      ~~~\n"},
      {span(file, 1, 9, 1, 12), ">>>>", "<<<<", "  x = >>>>abc<<<<;\n"},
      {span(file, 2, 2, 2, 2), nullptr, nullptr, "  y = 2;\n  ^\n"},
      {span(file, 2, 1, 3, 3), nullptr, nullptr, "  > y = 2;\n  > line3\n"},
      {span(file, 1, 5, 5, 2), nullptr, nullptr, "  > x = abc;\n  >   ...\n  > line5\n"},
      // begins at the end of line 1: starts at line 2
      {span(file, 1, 12, 3, 2), nullptr, nullptr, "  > y = 2;\n  > line3\n"},
      {CPos::create("t.m"), nullptr, nullptr, ""},
      {span(file, 9, 1, 9, 2), nullptr, nullptr, ""},
      {span(std::make_shared<std::string>("other.m"), 1, 1, 1, 2), nullptr, nullptr, ""},
  };
  for (auto &c : cases)
    EXPECT_EQ(r.FormatInFileCutout(c.pos, "  ", c.ms, c.me), c.expect) << c.pos;
}

TEST(Report, InstanceRecordsAndDuplicates) {
  CReport r(nullptr);
  auto tmpl = make_node<CFunction>(CPos::create("f.m"));
  tmpl->Name = "f";
  r.AddAvailFunc(tmpl);
  auto inst = clone(tmpl);
  inst->Template = tmpl;
  r.AddInstFunc(inst, CPos(), nullptr);
  auto callee = clone(tmpl);
  callee->Template = tmpl;
  callee->Name = "f_2";
  CPos callPos = CPos::create("f.m");
  r.AddInstFunc(callee, callPos, inst);

  auto rec = r.GetInstFunc(callee->Id);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->CName, "f_2");
  EXPECT_EQ(rec->Caller.lock(), r.GetInstFunc(inst->Id));
  EXPECT_EQ(rec->formatCallStack(), "f => f_2");
  EXPECT_FALSE(r.GetInstFunc(-5));

  auto dup = clone(callee);
  r.DuplicateInstFunc(callee, dup);
  auto d = r.GetInstFunc(dup->Id);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Id, callee->Id); // the copy keeps the id it was copied from
  auto unknown = make_node<CFunction>(CPos());
  r.DuplicateInstFunc(unknown, dup); // no record: nothing happens
  EXPECT_EQ(r.GetInstFunc(dup->Id), d);

  r.AddError(callPos, "E00069 Error", "Cannot open file");
  ASSERT_EQ(r.getErrors().size(), 1u);
  EXPECT_EQ(r.getErrors().front().Kind, "E00069 Error");
}
