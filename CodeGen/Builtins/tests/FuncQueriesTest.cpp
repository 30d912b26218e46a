// The size queries "size", "length" and "numel": type and shape of the
// answer, folding from the operand's extents without evaluating it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/BuiltinAdapters.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

struct SizeQuery : BuiltinTest {
  std::ostringstream Out;
  std::shared_ptr<CExpression> var(CSizeIntervalVec size) {
    Vars.push_back(make_node<CVariable>(CPos(), "x"));
    auto r = make_node<CVariableRef>(pos(), Vars.back(), UseDef_Use);
    r->getDT() = D;
    r->getSize().setConstRangeDimension(size);
    r->SideEffects = SideEffects_No;
    return r;
  }
  std::shared_ptr<CExpression> var(CSizeConstVec size) {
    CSizeIntervalVec v;
    for (int64_t n : size) {
      CSizeInterval i;
      i.set(n, n);
      v.push_back(i);
    }
    return var(v);
  }
  static std::shared_ptr<CExpression> num(double v) {
    return make_node<CMatrix>(make_constdbl(pos(), v));
  }
  std::shared_ptr<COperator> call(ELanguage lang, const std::string &name,
                                  std::vector<std::shared_ptr<CExpression>> args) {
    std::vector<std::shared_ptr<CParameterExpression>> params;
    for (auto &a : args)
      params.push_back(make_node<CParameterExpression>(a->Pos, a, InOut_In));
    auto n = std::dynamic_pointer_cast<COperator>(
        Reg->GetBuiltinFunc(lang, make_constdbl(pos(), 0.0), name, params, 1));
    EXPECT_TRUE(n) << name;
    return n;
  }
  // The folded value as its elements; empty when the node stays.
  std::vector<int64_t> folded(const std::shared_ptr<COperator> &n, ELanguage lang) {
    MatrixOperators::exp_ptr slot = n;
    if (!n->Op->ConstPropagation(slot, n, SConstPropagationOptions(lang)))
      return {};
    // The extents joined by the scalar operator fold in the next step.
    MatrixFunc::runConstPropagation(nullptr, slot, Out);
    auto c = exp_to_constvector(slot.get());
    return std::vector<int64_t>(c.begin(), c.end());
  }
  std::vector<int64_t> sizeOf(const std::shared_ptr<COperator> &n) {
    CalcFormat::ICalcSize_InPlace calc(nullptr, n, 0, Out);
    n->Op->CalcSize(n.get(), calc);
    auto c = n->getSize().getConstDimension();
    return std::vector<int64_t>(c.begin(), c.end());
  }
};

TEST_F(SizeQuery, FoldsFromTheOperandsExtents) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  struct {
    ELanguage lang;
    const char *name;
    CSizeConstVec operand;
    double dim; // 0: none
    std::vector<int64_t> value, size;
  } cases[] = {
      {M, "size", {3, 4}, 0, {3, 4}, {1, 2}},
      {M, "size", {3, 4, 2}, 0, {3, 4, 2}, {1, 3}},
      {M, "size", {3, 4}, 2, {4}, {1, 1}},
      {M, "size", {3, 4}, 1, {3}, {1, 1}},
      {M, "numel", {3, 4}, 0, {12}, {1, 1}},
      // length is the largest extent in MATLAB, the element count in Scilab.
      {M, "length", {3, 4}, 0, {4}, {1, 1}},
      {S, "length", {3, 4}, 0, {12}, {1, 1}},
      {M, "numel", {0, 4}, 0, {0}, {1, 1}},
  };
  for (auto &c : cases) {
    std::vector<std::shared_ptr<CExpression>> args = {var(c.operand)};
    if (c.dim)
      args.push_back(num(c.dim));
    auto n = call(c.lang, c.name, args);
    EXPECT_EQ(n->Op->CalcDataType(n.get(), c.lang).Type, uint32_t(CDataType::DataType_Float));
    EXPECT_EQ(sizeOf(n), c.size) << c.name << " " << c.dim;
    EXPECT_EQ(folded(n, c.lang), c.value) << c.name << " " << c.dim;
    // The operand is not evaluated.
    EXPECT_TRUE(n->Op->ConstPropagation_IgnoreChild(0));
  }
}

TEST_F(SizeQuery, StaysWhileTheExtentsAreOpen) {
  CSizeInterval open, three;
  open.set(1, 5);
  three.set(3, 3);
  auto x = var(CSizeIntervalVec{open, three});
  EXPECT_EQ(folded(call(Language_Matlab, "size", {x}), Language_Matlab), std::vector<int64_t>{});
  EXPECT_EQ(folded(call(Language_Matlab, "numel", {x}), Language_Matlab), std::vector<int64_t>{});
  // The known extent folds on its own.
  EXPECT_EQ(folded(call(Language_Matlab, "size", {x, num(2)}), Language_Matlab),
            std::vector<int64_t>{3});
}

TEST_F(SizeQuery, AnOperandWithSideEffectsStillRuns) {
  auto x = var(CSizeConstVec{3, 4});
  x->SideEffects = SideEffects_Yes;
  EXPECT_EQ(folded(call(Language_Matlab, "size", {x}), Language_Matlab), std::vector<int64_t>{});
  EXPECT_EQ(folded(call(Language_Matlab, "numel", {x}), Language_Matlab), std::vector<int64_t>{});
}

TEST_F(SizeQuery, DimensionArgumentMustBeConstant) {
  auto n = call(Language_Matlab, "size", {var(CSizeConstVec{3, 4}), var(CSizeConstVec{1, 1})});
  MatrixOperators::exp_ptr slot = n;
  EXPECT_EXIT(n->Op->PostCalcSize(nullptr, slot, n.get()), ::testing::ExitedWithCode(27),
              "func_size function: Expecting parameter 2 to be constant");
  // A constant one is kept for loop generation.
  auto k = call(Language_Matlab, "size", {var(CSizeConstVec{3, 4}), num(2)});
  slot = k;
  k->Op->PostCalcSize(nullptr, slot, k.get());
  EXPECT_EQ(std::static_pointer_cast<CFunc_Size>(k->Op)->Dim, 1);
}

} // namespace
