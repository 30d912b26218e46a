// The constants, bit functions and data-type conversions.
#include "CodeGen/Builtins/MatrixFuncTables.h"

#include <cmath>
#include <limits>

#include "CodeGen/Builtins/FuncConstruct.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;
using SFuncConstruct = CMatrixFuncContainer::SFuncConstruct;
using op_ptr = std::shared_ptr<IOp>;

namespace MatrixFunc {

namespace {

const CDataType Logical = CDataType().set(CDataType::DataType_Bool, 0, false, false, -1);

// ---- Constants ----

CMatrixFuncContainer::builder_t constant(double v) {
  return [v](SFuncConstruct &c) -> exp_ptr { return make_matrix(make_constdbl(c.Pos, v)); };
}

CMatrixFuncContainer::builder_t logical(int v) {
  return [v](SFuncConstruct &c) -> exp_ptr { return make_matrix(make_const(c.Pos, v, Logical)); };
}

exp_ptr imaginaryUnit(SFuncConstruct &c) {
  return make_matrix(make_constcomplex(c.Pos, 0.0, 1.0, CDataType::makeDouble()));
}

// The dimension arguments stay the operands; the value fills every element.
CMatrixFuncContainer::op_builder_t fill(bool isLogical, double v) {
  return [isLogical, v](SFuncConstruct &c) -> op_ptr {
    CPos end = getEndPos(c.Pos);
    c.ExtraOperands.push_back(isLogical ? make_const(end, int(v), Logical) : make_constdbl(end, v));
    return make_op<CFunc_MatrixConstruct>(c.Name, c.Language);
  };
}

// ---- Bit functions ----

CMatrixFuncContainer::builder_t bitwise(SO::CBinaryOp *op) {
  return [op](SFuncConstruct &c) -> exp_ptr {
    return makeop_comp_binary(c.Pos, op, c.Args[0], c.Args[1]);
  };
}

// Bit positions of the languages count from 1, those of the operators from 0.
exp_ptr bitIndex(const CPos &callPos, exp_ptr n) {
  CPos end = getEndPos(callPos);
  return makeop_comp_binary(end, SO::Sub, n, make_matrix(make_constdbl(end, 1)));
}

CMatrixFuncContainer::builder_t bitAt(SO::CBinaryOp *op) {
  return [op](SFuncConstruct &c) -> exp_ptr {
    return makeop_comp_binary(c.Pos, op, c.Args[0], bitIndex(c.Pos, c.Args[1]));
  };
}

exp_ptr buildBitSet3(SFuncConstruct &c) {
  bool set = GetParameterConst(c.Name, c.Pos, 2, c.Args)->getBool();
  return makeop_comp_binary(c.Pos, set ? SO::BitSet : SO::BitClr, c.Args[0],
                            bitIndex(c.Pos, c.Args[1]));
}

// ---- Data types ----

CMatrixFuncContainer::builder_t castTo(CDataType dt) {
  return [dt](SFuncConstruct &c) -> exp_ptr {
    return makeop_typecast(c.Pos, c.Args[0], dt, SO::CastRound_Default);
  };
}

CMatrixFuncContainer::builder_t castToInt(int32_t bits, bool isUnsigned) {
  return castTo(CDataType().set(CDataType::DataType_Int, bits, isUnsigned, false, -1));
}

exp_ptr buildFi(SFuncConstruct &c) {
  bool isSigned = GetParameterConst(c.Name, c.Pos, 1, c.Args)->getBool();
  auto wordConst = GetParameterConst(c.Name, c.Pos, 2, c.Args);
  auto fracConst = GetParameterConst(c.Name, c.Pos, 3, c.Args);
  // A fixed-point word has at least one bit; the fixed-point library would
  // end the compiler with its own report otherwise.
  double word = wordConst->getDouble();
  if (!(word >= 1 && word <= double(std::numeric_limits<int32_t>::max())))
    RaiseError_ParamInvalid(c.Pos, c.Name, 3);
  double frac = fracConst->getDouble();
  if (!(std::fabs(frac) <= double(std::numeric_limits<int32_t>::max())))
    RaiseError_ParamInvalid(c.Pos, c.Name, 4);
  CDataType dt = CDataType().set(CDataType::DataType_Fixed, int32_t(wordConst->getInt64()),
                                 !isSigned, false, int32_t(fracConst->getInt64()));
  return makeop_typecast(c.Pos, c.Args[0], dt, SO::CastRound_Default);
}

exp_ptr buildStruct(SFuncConstruct &c) {
  if (c.Args.size() % 2 != 0)
    RaiseError_InvalidParamCount(c.Pos, c.Name, c.Args.size());
  auto s = make_node<CStructData>(c.Pos);
  for (size_t i = 0; i < c.Args.size(); i += 2) {
    std::string field = GetParameterString(c.Name, i, c.Args[i]);
    // The first value of a repeated field name is kept.
    if (!s->Data.count(field))
      s->Data.set(field, c.Args[i + 1]);
  }
  return s;
}

exp_ptr buildCastClass(SFuncConstruct &c) {
  auto named = make_node<COperator>(c.Args[1]->Pos, nullptr, std::vector<exp_ptr>{c.Args[1]});
  named->SetOp(make_op<CFunc_ClassName>(c.Name + ".classname", 1, c.Name));
  return makeop_typecastlike(c.Pos, c.Args[0], named);
}

exp_ptr buildCastLike(SFuncConstruct &c) {
  if (!IsParameterKey(c.Args[1], "like"))
    RaiseError_ParamInvalid(c.Pos, c.Name, 2);
  return makeop_typecastlike(c.Pos, c.Args[0], c.Args[2]);
}

} // namespace

void InitFunc_Const(CMatrixFuncContainer &r) {
  const ELanguage M = Language_Matlab, S = Language_Scilab;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  r.RegisterFuncExp(M, "i", 0, 0, imaginaryUnit, 1);
  r.RegisterFuncExp(M, "j", 0, 0, imaginaryUnit, 1);
  r.RegisterFuncExp(S, "%i", 0, 0, imaginaryUnit, 1);
  r.RegisterFuncExp(M, "pi", 0, 0, constant(3.141592653589793), 1);
  r.RegisterFuncExp(S, "%pi", 0, 0, constant(3.141592653589793), 1);
  r.RegisterFuncExp(M, "eps", 0, 0, constant(std::ldexp(1.0, -52)), 1);
  r.RegisterFuncExp(S, "%eps", 0, 0, constant(std::ldexp(1.0, -52)), 1);
  r.RegisterFuncExp(S, "%e", 0, 0, constant(2.718281828459045), 1);
  r.RegisterFuncOp(M, "true", 0, MaxArgs, fill(true, 1));
  r.RegisterFuncExp(S, "%t", 0, 0, logical(1), 1);
  r.RegisterFuncExp(S, "%T", 0, 0, logical(1), 1);
  r.RegisterFuncOp(M, "false", 0, MaxArgs, fill(true, 0));
  r.RegisterFuncExp(S, "%f", 0, 0, logical(0), 1);
  r.RegisterFuncExp(S, "%F", 0, 0, logical(0), 1);
  r.RegisterFuncOp(M, "inf", 0, MaxArgs, fill(false, inf));
  r.RegisterFuncOp(M, "Inf", 0, MaxArgs, fill(false, inf));
  r.RegisterFuncExp(S, "%inf", 0, 0, constant(inf), 1);
  r.RegisterFuncOp(M, "nan", 0, MaxArgs, fill(false, nan));
  r.RegisterFuncOp(M, "NaN", 0, MaxArgs, fill(false, nan));
  r.RegisterFuncExp(S, "%nan", 0, 0, constant(nan), 1);
}

void InitFunc_Bit(CMatrixFuncContainer &r) {
  r.RegisterFuncExp(Both, "bitand", 2, 2, bitwise(SO::BitAnd), 1);
  r.RegisterFuncExp(Both, "bitor", 2, 2, bitwise(SO::BitOr), 1);
  r.RegisterFuncExp(Both, "bitxor", 2, 2, bitwise(SO::BitXor), 1);
  r.RegisterFuncExp(Both, "bitshift", 2, 2, bitwise(SO::BitShift), 1);
  r.RegisterFuncExp(Both, "bitget", 2, 2, bitAt(SO::BitGet), 1);
  r.RegisterFuncExp(
      Both, "bitcmp", 1, 1,
      [](SFuncConstruct &c) -> exp_ptr { return makeop_comp_unary(c.Pos, SO::BitNeg, c.Args[0]); },
      1);
  r.RegisterFuncExp(Both, "bitset", 2, 2, bitAt(SO::BitSet), 1);
  r.RegisterFuncExp(Both, "bitset", 3, 3, buildBitSet3, 1);
}

void InitFunc_DataType(CMatrixFuncContainer &r) {
  auto unary = [](SO::CUnaryOp *op) -> CMatrixFuncContainer::builder_t {
    return [op](SFuncConstruct &c) -> exp_ptr { return makeop_comp_unary(c.Pos, op, c.Args[0]); };
  };
  r.RegisterFuncExp(Both, "conj", 1, 1, unary(SO::Conj), 1);
  r.RegisterFuncExp(Both, "real", 1, 1, unary(SO::Real), 1);
  r.RegisterFuncExp(Both, "imag", 1, 1, unary(SO::Imag), 1);
  r.RegisterFuncExp(Both, "complex", 1, 1, unary(SO::ComplexReal), 1);
  r.RegisterFuncExp(Both, "complex", 2, 2, bitwise(SO::Complex), 1);
  r.RegisterFuncExp(Both, "logical", 1, 1, castTo(Logical), 1);
  r.RegisterFuncExp(Both, "double", 1, 1, castTo(CDataType::makeDouble()), 1);
  r.RegisterFuncExp(Both, "single", 1, 1,
                    castTo(CDataType().set(CDataType::DataType_Float, 32, false, false, -1)), 1);
  r.RegisterFuncExp(Language_Matlab, "char", 1, 1,
                    castTo(CDataType().set(CDataType::DataType_Char, -1, false, false, -1)), 1);
  for (int32_t bits = 8; bits <= 64; bits *= 2) {
    r.RegisterFuncExp(Both, "int" + std::to_string(bits), 1, 1, castToInt(bits, false), 1);
    r.RegisterFuncExp(Both, "uint" + std::to_string(bits), 1, 1, castToInt(bits, true), 1);
  }
  r.RegisterFuncExp(Both, "fi", 4, 4, buildFi, 1);
  r.RegisterFuncExp(Both, "struct", 0, MaxArgs, buildStruct, 1);
  r.RegisterFuncExp(Both, "cast", 2, 2, buildCastClass, 1);
  r.RegisterFuncExp(Both, "cast", 3, 3, buildCastLike, 1);
}

} // namespace MatrixFunc
