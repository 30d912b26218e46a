// Natural name order of variables: digit runs by value, digits after other
// characters, bytes compared as signed values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodeGen/COutput/PassCOutputSortVars.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

int cmp(const std::string &a, const std::string &b) {
  return sign(CompareNum(a.data(), a.size(), b.data(), b.size()));
}

struct Case {
  const char *a, *b;
  int expected;
};

TEST(CompareNum, OrdersNamesNaturally) {
  const Case cases[] = {
      {"a2", "a10", -1},
      {"x9", "x10", -1},
      {"a", "a0", -1},
      {"a_b", "a1", -1},
      {"tmpA", "tmp1", -1},
      {"B", "a", -1},
      {"tmp01", "tmp1", 0},
      {"", "", 0},
      {"", "a", -1},
      {"a10b", "a10a", 1},
      {"a10", "a10", 0},
      {"k2x", "k10", -1},
      // A digit run wraps modulo 2^32.
      {"v4294967296", "v0", 0},
      {"v4294967297", "v1", 0},
      // Bytes from 128 on are negative and order before ASCII.
      {"\xc3\xa4", "A", -1},
      {"a\x80", "a!", -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(cmp(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(CompareNum, StopsAtTheGivenLength) {
  // Only the given range counts: what follows is never read.
  EXPECT_EQ(CompareNum("a10", 2, "a1", 2), 0);
  EXPECT_LT(CompareNum("a2zz", 2, "a10", 3), 0);
}

} // namespace

// A variable whose initialiser names others goes after them, whatever its
// name: C reads the initialiser where the variable is declared.
TEST(SortVars, InitialisersFollowTheVariablesTheyName) {
  using namespace MatrixAST;
  auto f = make_node<CFunction>(CPos());
  f->Name = "f";
  auto &vars = *f->Body->Variables;
  auto rtti = vars.insert(CPos(), "A_rtti");
  auto size = vars.insert(CPos(), "A_size");
  auto data = vars.insert(CPos(), "A_data");
  auto other = vars.insert(CPos(), "B_data");
  rtti->Init = make_node<CCVarInit>(
      CPos(),
      std::vector<std::shared_ptr<CExpression>>{
          make_node<CVariableRef>(CPos(), size, UseDef_Use, CVariableRef::Element_Data),
          make_node<CVariableRef>(CPos(), data, UseDef_Use, CVariableRef::Element_Data)},
      CDataType());
  CPassCOutput_SortVars().startFunction(f);
  std::vector<std::string> order;
  for (auto &v : vars.Variable)
    order.push_back(v->Name);
  EXPECT_EQ(order, (std::vector<std::string>{"A_data", "A_size", "A_rtti", "B_data"}));
}
