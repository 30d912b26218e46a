// The operators called as functions build the nodes of the operator syntax.
#include <gtest/gtest.h>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpMatrixProduct.h"
#include "CodeGen/Ops/OpPermute.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace {

struct OperatorCalls : BuiltinTest {
  std::shared_ptr<CExpression> var(const std::string &name, size_t rows, size_t cols) {
    Vars.push_back(make_node<CVariable>(CPos(), name));
    auto r = make_node<CVariableRef>(pos(), Vars.back(), UseDef_Use);
    r->getDT() = CDataType::makeDouble();
    r->getSize().setConstDimension(rows, cols);
    return r;
  }
  std::shared_ptr<CExpression> handle(const std::string &name) {
    return make_node<CFunctionHandle>(pos(), name);
  }
};

TEST_F(OperatorCalls, ElementWiseNamesAndOperandOrder) {
  struct {
    const char *name;
    SO::CBinaryOp *op;
    bool swapped;
  } binary[] = {
      {"plus", SO::Add, false},
      {"minus", SO::Sub, false},
      {"times", SO::Mul, false},
      {"power", SO::Pow, false},
      {"rdivide", SO::DivRound, false},
      {"ldivide", SO::DivRound, true},
      {"gt", SO::Greater, false},
      {"lt", SO::Less, false},
      {"ge", SO::GreaterEqual, false},
      {"le", SO::LessEqual, false},
      {"eq", SO::Equal, false},
      {"ne", SO::NotEqual, false},
      {"and", SO::LogicalAndStrict, false},
      {"or", SO::LogicalOrStrict, false},
  };
  for (auto &b : binary) {
    auto a = var("a", 2, 2), c = var("c", 2, 2);
    auto n = op(call(Language_Matlab, b.name, {a, c}));
    ASSERT_TRUE(n) << b.name;
    EXPECT_EQ(MatrixOperators::isop_comp_binary(n.get()), b.op) << b.name;
    EXPECT_EQ(n->Child[0].get(), (b.swapped ? c : a).get()) << b.name;
    EXPECT_EQ(n->Child[1].get(), (b.swapped ? a : c).get()) << b.name;
    EXPECT_EQ(n->Pos.Begin.Col, pos().Begin.Col);
  }
  struct {
    const char *name;
    SO::CUnaryOp *op;
  } unary[] = {{"uplus", SO::Identical}, {"uminus", SO::Negate}, {"not", SO::LogicalNot}};
  for (auto &u : unary)
    EXPECT_EQ(MatrixOperators::isop_comp_unary(call(Language_Matlab, u.name, {var("a", 2, 2)})),
              u.op)
        << u.name;
  // Scilab has none of them: the name is not a built-in there.
  EXPECT_EQ(call(Language_Scilab, "plus", {var("a", 1, 1), var("b", 1, 1)}), nullptr);
  EXPECT_EQ(call(Language_Scilab, "ctranspose", {var("a", 1, 1)}), nullptr);
}

TEST_F(OperatorCalls, MatrixProductsAndTransposes) {
  auto a = var("a", 2, 2), b = var("b", 2, 2);
  auto mul = op(call(Language_Matlab, "mtimes", {a, b}));
  EXPECT_TRUE(std::dynamic_pointer_cast<MatrixOperators::COp_MatrixMul>(mul->Op));
  EXPECT_EQ(mul->Child[0].get(), a.get());
  // a \ b is stored as b divided by a, as the operator syntax does.
  auto ldiv = op(call(Language_Matlab, "mldivide", {a, b}));
  EXPECT_TRUE(std::dynamic_pointer_cast<MatrixOperators::COp_MatrixDiv>(ldiv->Op));
  EXPECT_EQ(ldiv->Child[0].get(), b.get());
  auto rdiv = op(call(Language_Matlab, "mrdivide", {a, b}));
  EXPECT_EQ(rdiv->Child[0].get(), a.get());
  EXPECT_TRUE(std::dynamic_pointer_cast<MatrixOperators::COp_MatrixPow>(
      op(call(Language_Matlab, "mpower", {a, b}))->Op));

  // ctranspose conjugates first; transpose does not.
  auto t = op(call(Language_Matlab, "transpose", {a}));
  EXPECT_TRUE(std::dynamic_pointer_cast<MatrixOperators::COp_Permute>(t->Op));
  EXPECT_EQ(t->Child[0].get(), a.get());
  auto ct = op(call(Language_Matlab, "ctranspose", {b}));
  EXPECT_TRUE(std::dynamic_pointer_cast<MatrixOperators::COp_Permute>(ct->Op));
  EXPECT_EQ(MatrixOperators::isop_comp_unary(ct->Child[0].get()), SO::Conj);
}

TEST_F(OperatorCalls, XorComparesWithZeroFirst) {
  auto n = op(call(Language_Matlab, "xor", {var("a", 1, 3), var("b", 1, 3)}));
  EXPECT_EQ(MatrixOperators::isop_comp_binary(n.get()), SO::BitXor);
  for (size_t k = 0; k < 2; ++k) {
    auto side = n->Child[k].get();
    EXPECT_EQ(MatrixOperators::isop_comp_binary(side), SO::NotEqual) << k;
    auto zero = get_constant(static_cast<COperator *>(side)->Child[1].ptr());
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->getDouble(), 0);
  }
}

TEST_F(OperatorCalls, BsxfunExpandsElementWiseHandles) {
  for (const char *f : {"plus", "max", "times", "and", "ldivide"}) {
    auto a = var("a", 3, 1), b = var("b", 1, 4);
    auto n = op(call(Language_Matlab, "bsxfun", {handle(f), a, b}));
    ASSERT_TRUE(n) << f;
    auto *x = dynamic_cast<MatrixOperators::COpComponentBinary_DimExpansion *>(n->Op.get());
    ASSERT_TRUE(x) << f << ": " << n->Name;
    // The operands come in the order the handle's function put them.
    bool swapped = std::string(f) == "ldivide";
    EXPECT_EQ(n->Child[0].get(), (swapped ? b : a).get()) << f;
    EXPECT_EQ(n->Child[1].get(), (swapped ? a : b).get()) << f;
  }
  EXPECT_EQ(dynamic_cast<MatrixOperators::COpComponentBinaryBase *>(
                op(call(Language_Matlab, "bsxfun", {handle("max"), var("a", 2, 1), var("b", 1, 3)}))
                    ->Op.get())
                ->ScalarOp,
            SO::Max);
}

TEST_F(OperatorCalls, BsxfunRefusesWhatCannotBroadcast) {
  // A matrix product, a unary function, an unknown name and a non-handle
  // are all parameter 1.
  const char *message = "bsxfun function: Invalid parameter 1";
  EXPECT_EXIT(call(Language_Matlab, "bsxfun", {handle("mtimes"), var("a", 2, 2), var("b", 2, 2)}),
              ::testing::ExitedWithCode(28), message);
  EXPECT_EXIT(
      call(Language_Matlab, "bsxfun", {handle("nosuchfunc"), var("a", 2, 2), var("b", 2, 2)}),
      ::testing::ExitedWithCode(28), message);
  EXPECT_EXIT(call(Language_Matlab, "bsxfun", {var("f", 1, 1), var("a", 2, 2), var("b", 2, 2)}),
              ::testing::ExitedWithCode(28), message);
  // A handle to a one-argument function fails the way its call would.
  EXPECT_EXIT(call(Language_Matlab, "bsxfun", {handle("sin"), var("a", 2, 2), var("b", 2, 2)}),
              ::testing::ExitedWithCode(6),
              "function sin: Function with 2 parameters not supported");
  // A user function of the program builds a call, which cannot broadcast.
  auto f = make_node<CFunction>(pos());
  f->Name = "myadd";
  f->Language = Language_Matlab;
  Reg->AddUserFunc(f);
  EXPECT_EXIT(call(Language_Matlab, "bsxfun", {handle("myadd"), var("a", 2, 2), var("b", 2, 2)}),
              ::testing::ExitedWithCode(28), message);
}

} // namespace
