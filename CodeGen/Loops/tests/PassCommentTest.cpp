// Source-reference comments before the statements that start a new source
// range.
#include <gtest/gtest.h>

#include <sstream>

#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/Loops/PassComment.h"

using namespace MatrixAST;

namespace {

std::shared_ptr<std::string> File = std::make_shared<std::string>("main.m");

// All positions made here share the one File string, so they can differ only in their lines and
// columns.
CPos at(uint64_t line, int32_t col, uint64_t endLine, int32_t endCol) {
  return CPos(File, SLineCol(line, col), SLineCol(endLine, endCol));
}

std::shared_ptr<CStatement> stmt(const CPos &pos) {
  return make_node<CReturnStatement>(pos, make_cconst_int(0));
}

// The comment texts and "s" for every other statement, after the pass.
std::string commented(const std::vector<std::shared_ptr<CStatement>> &stmts) {
  auto f = make_node<CFunction>(CPos());
  for (auto &s : stmts)
    f->Body->Statements.push_back(s);
  // The pass inserts its comments into the function's own statement list, so the result is read
  // back from f->Body and not from stmts.
  CPassComment().startFunction(f);
  std::string r;
  for (auto &s : f->Body->Statements) {
    if (auto *c = dyn_cast<CCommentStatement>(s.get())) {
      EXPECT_EQ(c->CommentKind, 1);
      r += c->Comment + " ";
    } else {
      r += "s ";
    }
  }
  return r;
}

TEST(PassComment, OneCommentPerNewSourceRangeInItsThreeForms) {
  // Five statements give four comments, because the second repeats the range of the first. A range
  // within one line prints its columns, a range over several lines prints only the lines, and a
  // position made from the file name alone prints just the name.
  EXPECT_EQ(commented({stmt(at(12, 1, 12, 7)), stmt(at(12, 1, 12, 7)), stmt(at(12, 8, 12, 20)),
                       stmt(at(13, 1, 15, 4)), stmt(CPos::create("main.m"))}),
            "main.m(12:1-7) s s main.m(12:8-20) s main.m(13-15) s main.m s ");
}

TEST(PassComment, PositionlessAndEmptyStatementsNeitherGetNorResetComments) {
  const CPos p = at(3, 1, 3, 9);
  // The statement without a position does not make the pass forget p, so the third statement gets
  // no second comment.
  EXPECT_EQ(commented({stmt(p), stmt(CPos()), stmt(p)}), "main.m(3:1-9) s s s ");
  EXPECT_EQ(commented({stmt(p), make_node<CEmptyStatement>(p, 1), stmt(p)}),
            "main.m(3:1-9) s s s ");
}

} // namespace
