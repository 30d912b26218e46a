#include "CodeGen/Builtins/FuncPermute.h"

#include <set>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/Calc.h"

using namespace MatrixAST;

namespace {
constexpr int64_t MaxDims = 128;
} // namespace

std::vector<dim_t> CFuncPermute::getPermute(CalcFormat::ICalcSize &calc, plain_ptr<COperator> op) {
  CSizeConstVec order = exp_to_constvector(calc.getVal(op->Child[1].get(), false).get());
  std::vector<dim_t> r;
  std::set<int64_t> seen;
  for (int64_t e : order) {
    int64_t d = e - 1;
    // A repeated dimension is no permutation either.
    if (d < 0 || d >= int64_t(order.size()) || !seen.insert(d).second)
      return {};
    QTV_ASSERT_NODE(d < MaxDims, op.get());
    r.push_back(dim_t(d));
  }
  return r;
}

std::vector<dim_t> CFuncSqueeze::getPermute(CalcFormat::ICalcSize &calc,
                                            plain_ptr<CExpression> operand, bool warn) {
  if (!calc.hasSize(operand))
    return {};
  CSizeIntervalVec iv = calc.getSize(operand).getConstInterval(false);
  QTV_ASSERT_NODE(int64_t(iv.size()) < MaxDims, operand.get());
  std::vector<tristate_t> singleton;
  for (size_t d = 0; d < iv.size(); ++d)
    singleton.push_back(iv.issingletondim_warn(warn, dim_t(d), operand, nullptr));
  // Trailing singleton dimensions go first.
  size_t n = iv.size();
  while (n > 2) {
    const tristate_t &last = singleton[n - 1];
    if (!last)
      return {};
    if (!*last)
      break;
    --n;
  }
  std::vector<dim_t> r;
  if (n > 2) {
    for (size_t d = 0; d < n; ++d) {
      if (!singleton[d])
        return {};
      if (!*singleton[d])
        r.push_back(dim_t(d));
    }
  }
  if (r.empty())
    return {0, 1};
  if (r.size() == 1)
    return {r[0], dim_t(r[0] == 0 ? 1 : 0)};
  return r;
}
