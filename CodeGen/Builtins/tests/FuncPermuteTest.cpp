// The dimension orders of "permute" and "squeeze".
#include <gtest/gtest.h>

#include <sstream>

#include "CodeGen/Builtins/FuncPermute.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Ops/Calc.h"

using namespace MatrixAST;

namespace {

// Calls the order calculations behind "permute" and "squeeze" directly, without the built-in
// registry, and compares the zero-based dimension orders they return. Each case builds its operand
// by hand, hands it to a size calculation and reads an empty result as "no order can be given".
// The first test varies a constant order vector, the second the operand's extents.
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

std::shared_ptr<CExpression> row(std::vector<double> v) {
  std::vector<std::shared_ptr<CExpression>> e;
  for (double d : v)
    e.push_back(make_constdbl(CPos(), d));
  return make_node<CMatrixData>(CPos(), e, D);
}

// Each entry is lowered by one, so {3, 1, 2} gives {2, 0, 1}. An entry of 0 would fall below the
// first dimension, which makes the whole order invalid.
TEST(FuncPermute, OrderIsAZeroBasedPermutation) {
  std::ostringstream out;
  struct {
    std::vector<double> order;
    std::vector<dim_t> want;
  } cases[] = {
      {{2, 1}, {1, 0}},       {{1, 2, 3}, {0, 1, 2}},
      {{3, 1, 2}, {2, 0, 1}}, {{1, 3}, {}}, // entry 2 is not below the two entries
      {{0, 1}, {}},           {{1, 1}, {}}, // a repeated dimension
  };
  for (auto &c : cases) {
    // The operand stays 2 x 2 even for orders of three entries, so an order may name more
    // dimensions than the operand has.
    auto x = make_node<CMatrixData>(CPos(), CSizeConstVec{2, 2}, D);
    auto n =
        make_node<COperator>(CPos(), MatrixOperators::make_op<CFuncPermute>(), x, row(c.order));
    CalcFormat::ICalcSize_InPlace calc(nullptr, n, 0, out);
    EXPECT_EQ(CFuncPermute::getPermute(calc, n.get()), c.want) << c.order.size();
  }
}

// Trailing singletons go first: 1 x 3 x 1 x 1 is already the matrix 1 x 3 and keeps {0, 1}. In 1 x
// 1 x 5 only dimension 2 is left, and a singleton fills the order up to two entries, hence {2, 0}.
TEST(Squeeze, KeepsTheNonSingletonDimensions) {
  std::ostringstream out;
  auto iv = [](int64_t lo, int64_t up) {
    CSizeInterval i;
    i.set(lo, up);
    return i;
  };
  struct {
    CSizeIntervalVec size;
    std::vector<dim_t> want;
  } cases[] = {
      {{iv(1, 1), iv(1, 1), iv(5, 5)}, {2, 0}},
      {{iv(2, 2), iv(3, 3)}, {0, 1}},
      {{iv(2, 2), iv(1, 1), iv(3, 3)}, {0, 2}},
      {{iv(1, 1), iv(3, 3), iv(1, 1), iv(1, 1)}, {0, 1}},
      {{iv(2, 2), iv(3, 3), iv(4, 4)}, {0, 1, 2}},
      // An undecided trailing or middle dimension: no answer.
      {{iv(2, 2), iv(3, 3), iv(1, CSizeInterval::Unbounded)}, {}},
      {{iv(1, 1), iv(0, CSizeInterval::Unbounded), iv(3, 3)}, {}},
  };
  std::vector<std::shared_ptr<CVariable>> vars;
  for (auto &c : cases) {
    vars.push_back(make_node<CVariable>(CPos(), "x"));
    auto x = make_node<CVariableRef>(CPos(), vars.back(), UseDef_Use);
    x->getSize().setConstRangeDimension(c.size);
    CalcFormat::ICalcSize_InPlace calc(nullptr, x, 0, out);
    EXPECT_EQ(CFuncSqueeze::getPermute(calc, x.get(), false), c.want) << c.size.size();
  }
  // This reference reuses the last variable but gets no size of its own, so nothing is known about
  // its extents.
  auto unknown = make_node<CVariableRef>(CPos(), vars.back(), UseDef_Use);
  CalcFormat::ICalcSize_InPlace calc(nullptr, unknown, 0, out);
  EXPECT_TRUE(CFuncSqueeze::getPermute(calc, unknown.get(), false).empty());
}

} // namespace
