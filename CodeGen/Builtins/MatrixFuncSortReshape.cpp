// Reshaping, flipping, repetition and permutation.
#include "CodeGen/Builtins/FuncFlip.h"
#include "CodeGen/Builtins/FuncPermute.h"
#include "CodeGen/Builtins/FuncRepeat.h"
#include "CodeGen/Builtins/FuncReshape.h"
#include "CodeGen/Builtins/FuncRot90.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/OpFlip.h"

using namespace MatrixAST;
using namespace MatrixOperators;
using SFuncConstruct = CMatrixFuncContainer::SFuncConstruct;
using op_ptr = std::shared_ptr<IOp>;

namespace MatrixFunc {

namespace {

op_ptr reshape(SFuncConstruct &c) { return make_op<CFunc_Reshape>(c.Name); }
op_ptr flip(SFuncConstruct &c) { return make_op<CFunc_Flip>(c.Name); }

CMatrixFuncContainer::builder_t flipAlong(dim_t dim) {
  return [dim](SFuncConstruct &c) -> exp_ptr { return makeop_flip(c.Pos, c.Args[0], dim); };
}

CMatrixFuncContainer::op_builder_t repeat(bool elementMode) {
  return [elementMode](SFuncConstruct &c) -> op_ptr {
    return make_op<CFunc_Repeat>(c.Name, elementMode);
  };
}

} // namespace

void InitFunc_SortReshape(CMatrixFuncContainer &r) {
  r.RegisterFuncOp(Language_Matlab, "reshape", 2, MaxArgs, reshape);
  r.RegisterFuncOp(Language_Scilab, "matrix", 2, MaxArgs, reshape);
  r.RegisterFuncOp(Language_Matlab, "rot90", 1, 2,
                   [](SFuncConstruct &c) -> op_ptr { return make_op<CFunc_Rot90>(c.Name); });
  r.RegisterFuncOp(Language_Matlab, "flip", 2, 2, flip);
  r.RegisterFuncOp(Language_Scilab, "flipdim", 2, 2, flip);
  r.RegisterFuncExp(Language_Matlab, "flipud", 1, 1, flipAlong(0), 1);
  r.RegisterFuncExp(Language_Matlab, "fliplr", 1, 1, flipAlong(1), 1);
  r.RegisterFuncOp(Both, "repelem", 3, MaxArgs, repeat(true));
  r.RegisterFuncOp(Both, "repmat", 3, MaxArgs, repeat(false));
  r.RegisterFuncOp(Both, "squeeze", 1, 1,
                   [](SFuncConstruct &) -> op_ptr { return make_op<CFuncSqueeze>(); });
  r.RegisterFuncOp(Both, "permute", 2, 2,
                   [](SFuncConstruct &) -> op_ptr { return make_op<CFuncPermute>(); });
}

} // namespace MatrixFunc
