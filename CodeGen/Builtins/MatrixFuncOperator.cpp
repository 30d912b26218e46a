// The operators called as functions: plus(a, b), ctranspose(a), bsxfun.
// Each builds exactly the node of the operator syntax, so that both forms
// give the same code.
#include "CodeGen/Builtins/MatrixFuncTables.h"

#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpMatrixProduct.h"
#include "CodeGen/Ops/OpPermute.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;
using SFuncConstruct = CMatrixFuncContainer::SFuncConstruct;

namespace MatrixFunc {

namespace {

CMatrixFuncContainer::builder_t unary(SO::CUnaryOp *op) {
  return [op](SFuncConstruct &c) -> exp_ptr { return makeop_comp_unary(c.Pos, op, c.Args[0]); };
}

CMatrixFuncContainer::builder_t binary(SO::CBinaryOp *op) {
  return [op](SFuncConstruct &c) -> exp_ptr {
    return makeop_comp_binary(c.Pos, op, c.Args[0], c.Args[1]);
  };
}

using product_t = std::shared_ptr<COperator> (*)(const CPos &, exp_ptr, exp_ptr);

CMatrixFuncContainer::builder_t product(product_t make) {
  return [make](SFuncConstruct &c) -> exp_ptr { return make(c.Pos, c.Args[0], c.Args[1]); };
}

// The truth value of `a` as 0 or 1, so that xor(2, 1) is false.
exp_ptr truth(const CPos &pos, exp_ptr a) {
  return makeop_comp_binary(pos, SO::NotEqual, a, make_matrix(make_constdbl(pos, 0)));
}

exp_ptr buildBsxfun(CMatrixFuncContainer &r, SFuncConstruct &c) {
  auto handle = std::dynamic_pointer_cast<CFunctionHandle>(c.Args[0]);
  if (!handle)
    RaiseError_ParamInvalid(c.Args[0]->Pos, c.Name, 1);
  // The handle's function resolves like a call written with the two
  // operands; only an element-wise binary operation can broadcast.
  std::vector<std::shared_ptr<CParameterExpression>> params(c.Params.begin() + 1, c.Params.end());
  exp_ptr applied = r.GetBuiltinFunc(c.Language, c.Exp, handle->Name, params, 1);
  SO::CBinaryOp *op = applied ? isop_comp_binary(applied.get()) : nullptr;
  if (!op)
    RaiseError_ParamInvalid(c.Args[0]->Pos, c.Name, 1);
  auto node = std::static_pointer_cast<COperator>(applied);
  return makeop_comp_binary_autoexpand(node->Pos, op, node->Child[0].ptr(), node->Child[1].ptr());
}

} // namespace

void InitFunc_Operator(CMatrixFuncContainer &r) {
  const ELanguage M = Language_Matlab;
  r.RegisterFuncExp(
      M, "uplus", 1, 1,
      [](SFuncConstruct &c) -> exp_ptr { return makeop_comp_uplus(c.Pos, c.Args[0]); }, 1);
  r.RegisterFuncExp(M, "uminus", 1, 1, unary(SO::Negate), 1);
  r.RegisterFuncExp(
      M, "transpose", 1, 1,
      [](SFuncConstruct &c) -> exp_ptr { return makeop_transpose(c.Pos, c.Args[0]); }, 1);
  r.RegisterFuncExp(
      M, "ctranspose", 1, 1,
      [](SFuncConstruct &c) -> exp_ptr {
        return makeop_transpose(c.Pos, makeop_comp_unary(c.Pos, SO::Conj, c.Args[0]));
      },
      1);
  r.RegisterFuncExp(M, "plus", 2, 2, binary(SO::Add), 1);
  r.RegisterFuncExp(M, "minus", 2, 2, binary(SO::Sub), 1);
  r.RegisterFuncExp(M, "times", 2, 2, binary(SO::Mul), 1);
  r.RegisterFuncExp(M, "power", 2, 2, binary(SO::Pow), 1);
  r.RegisterFuncExp(M, "rdivide", 2, 2, binary(SO::DivRound), 1);
  // ldivide(a, b) is b ./ a.
  r.RegisterFuncExp(
      M, "ldivide", 2, 2,
      [](SFuncConstruct &c) -> exp_ptr {
        return makeop_comp_binary(c.Pos, SO::DivRound, c.Args[1], c.Args[0]);
      },
      1);
  r.RegisterFuncExp(M, "gt", 2, 2, binary(SO::Greater), 1);
  r.RegisterFuncExp(M, "lt", 2, 2, binary(SO::Less), 1);
  r.RegisterFuncExp(M, "ge", 2, 2, binary(SO::GreaterEqual), 1);
  r.RegisterFuncExp(M, "le", 2, 2, binary(SO::LessEqual), 1);
  r.RegisterFuncExp(M, "eq", 2, 2, binary(SO::Equal), 1);
  r.RegisterFuncExp(M, "ne", 2, 2, binary(SO::NotEqual), 1);
  r.RegisterFuncExp(M, "mtimes", 2, 2, product(makeop_matrixmul), 1);
  r.RegisterFuncExp(M, "mrdivide", 2, 2, product(makeop_matrixrdiv), 1);
  r.RegisterFuncExp(M, "mldivide", 2, 2, product(makeop_matrixldiv), 1);
  r.RegisterFuncExp(M, "mpower", 2, 2, product(makeop_matrixpow), 1);
  r.RegisterFuncExp(M, "not", 1, 1, unary(SO::LogicalNot), 1);
  // Both operands are evaluated, as with & and |.
  r.RegisterFuncExp(M, "and", 2, 2, binary(SO::LogicalAndStrict), 1);
  r.RegisterFuncExp(M, "or", 2, 2, binary(SO::LogicalOrStrict), 1);
  r.RegisterFuncExp(
      M, "xor", 2, 2,
      [](SFuncConstruct &c) -> exp_ptr {
        return makeop_comp_binary(c.Pos, SO::BitXor, truth(c.Pos, c.Args[0]),
                                  truth(c.Pos, c.Args[1]));
      },
      1);
  r.RegisterFuncExp(
      M, "bsxfun", 3, 3, [&r](SFuncConstruct &c) { return buildBsxfun(r, c); }, 1);
}

} // namespace MatrixFunc
