// The general built-ins: construction, size and class queries, elementary
// functions, rounding and remainders, reductions, minimum and maximum,
// triangular parts, concatenation, Toeplitz and Kronecker products.
#include <cmath>
#include <map>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/BuiltinAdapters.h"
#include "CodeGen/Builtins/FuncConstruct.h"
#include "CodeGen/Builtins/FuncQueries.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/Builtins/MatrixFuncTables.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpCat.h"
#include "CodeGen/Ops/OpFilter.h"
#include "CodeGen/Ops/OpMatrixProduct.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;
using SFuncConstruct = CMatrixFuncContainer::SFuncConstruct;
using op_ptr = std::shared_ptr<IOp>;

namespace MatrixFunc {

namespace {

// Wraps an element-wise operator as a builder. The pointer is kept as it is, so the operator must
// live as long as the registry, and the registration must demand at least one argument because
// Args[0] is read unchecked.
CMatrixFuncContainer::builder_t unary(SO::CUnaryOp *op) {
  return [op](SFuncConstruct &c) -> exp_ptr { return makeop_comp_unary(c.Pos, op, c.Args[0]); };
}

// The counterpart for two operands, to be registered with exactly two arguments.
CMatrixFuncContainer::builder_t binary(SO::CBinaryOp *op) {
  return [op](SFuncConstruct &c) -> exp_ptr {
    return makeop_comp_binary(c.Pos, op, c.Args[0], c.Args[1]);
  };
}

// ---- Matrix construction: the fill value becomes operator parameter 0 ----

op_ptr construct(SFuncConstruct &c, exp_ptr fill) {
  // ConstructFuncOp2Exp copies this list into the node after the builder returns. For zeros(2, 3)
  // the node gets the arguments 2 and 3 and the constant 0 as parameter. Args must hold nothing
  // but dimensions by then.
  c.ExtraOperands.push_back(fill);
  return make_op<CFunc_MatrixConstruct>(c.Name, c.Language);
}

// The two elements of a bracket pair [imin imax] as scalars; false for
// anything else.
bool splitIntRange(const exp_ptr &e, exp_ptr &lo, exp_ptr &hi) {
  // A bracket pair can arrive as matrix data or as a concatenation operator, so both forms are
  // tried. lo and hi are written only on success.
  if (auto md = dyn_pointer_cast<CMatrixData>(e)) {
    if (md->Data.size() != 2 || !md->Data[0] || !md->Data[1])
      return false;
    lo = md->Data[0].ptr();
    hi = md->Data[1].ptr();
    return true;
  }
  // This test also justifies the static cast below, since a concatenation is held in a COperator.
  if (!isop_cat(e.get()))
    return false;
  auto n = std::static_pointer_cast<COperator>(e);
  if (n->Child.size() != 2)
    return false;
  // The elements of a concatenation may be matrices themselves, so each is passed through the
  // scalar check.
  lo = makeop_scalarize_check(n->Child[0].ptr());
  hi = makeop_scalarize_check(n->Child[1].ptr());
  return true;
}

// Serves both rand and randi. It builds one library call for a random number, takes a randi bound
// out of the arguments, and leaves the dimensions to the matrix construction.
op_ptr buildRand(SFuncConstruct &c) {
  CPos end = getEndPos(c.Pos);
  bool randi = c.Name == "randi";
  std::string func = c.Language == Language_Scilab ? "ZQV_rand_urand"
                     : randi                       ? "ZQV_randi_mt"
                                                   : "ZQV_rand_mt";
  // Marked as having side effects because each call advances the generator: two draws must not be
  // merged into one.
  auto call = make_node<CFuncCallLibrary>(end, func, CMatrixFuncContainer::BuildIncludeFile("Rand"),
                                          SideEffects_Yes);
  exp_ptr lo, hi;
  // Args[0] exists for randi, which is registered with at least one argument; for rand the test
  // stops before reading it.
  bool range = randi && splitIntRange(c.Args[0], lo, hi);
  if (range) {
    // randi([imin imax]) draws from 1:imax-imin+1 and shifts by imin-1.
    CDataType dbl = CDataType::makeDouble();
    // Both limits become double before the subtraction, so that it does not run in a narrow
    // integer type of the arguments. As lo is needed again for the shift, the span uses a clone
    // and the two trees share no node.
    lo = makeop_typecast(end, lo, dbl, SO::CastRound_Default);
    hi = makeop_typecast(end, hi, dbl, SO::CastRound_Default);
    exp_ptr span = makeop_scalar_binary(
        end, SO::Add,
        makeop_scalar_binary(end, SO::Sub, hi, MatrixAST::clone(lo), Language_Unknown),
        make_constdbl(end, 1), Language_Unknown);
    call->addParamIn(make_matrix(span), true, EParamFormat(4));
    // With the bound gone, the remaining arguments are the dimensions only.
    c.Args.erase(c.Args.begin());
  } else if (randi) {
    // The upper bound goes to the call; the rest are dimensions. A range
    // held in a variable is refused at the argument once its size is known;
    // a constant bound needs no such check.
    exp_ptr bound = c.Args[0];
    // A constant may stand alone or inside a CMatrix; both count as constant here.
    auto *m = dyn_cast<CMatrix>(bound.get());
    if (!COp::is_const(bound) && !(m && m->Data && COp::is_const(m->Data)))
      bound = make_matrix(makeop_scalarize_check(bound));
    call->addParamIn(bound, true, EParamFormat(4));
    c.Args.erase(c.Args.begin());
  }
  CSize scalar;
  scalar.setType(CSize::SizeType_Scalar);
  auto out = call->addParamOut(CDataType::makeDouble(), scalar, ParamFormat_Return);
  // Records what is known of the result for range analysis: randi gives whole numbers, rand stays
  // between 0 and 1.
  if (randi)
    out->getVR().setModulo(1);
  else
    out->getVR().setInterval(0, 1);
  // For randi([5 10]) the span is 10-5+1 = 6, the call draws from 1 to 6, and adding 5-1 = 4 gives
  // 5 to 10.
  if (range)
    return construct(
        c, make_matrix(makeop_scalar_binary(
               end, SO::Add,
               makeop_scalar_binary(end, SO::Sub, lo, make_constdbl(end, 1), Language_Unknown),
               call, Language_Unknown)));
  return construct(c, make_matrix(call));
}

op_ptr buildEye(SFuncConstruct &c) {
  // The fill value is a comparison of the element's row and column index, turned into a double. In
  // eye(2, 3) the elements with zero-based indices (0,0) and (1,1) compare equal and become 1, the
  // other four 0.
  CPos end = getEndPos(c.Pos);
  auto diagonal = makeop_scalar_binary(end, SO::Equal, make_node<CDimensionRef>(0),
                                       make_node<CDimensionRef>(1), Language_Unknown);
  return construct(c,
                   makeop_typecast(end, diagonal, CDataType::makeDouble(), SO::CastRound_Default));
}

// ---- Reductions ----

// Scilab names the dimension of a reduction by a letter: "r" rows (1), "c"
// columns (2) and "*" all elements, the default. The letter becomes the
// dimension number or goes; any other word is left to the caller. Returns
// whether the second argument was such a letter.
bool takeScilabDimLetter(SFuncConstruct &c) {
  // Nothing is changed unless there are exactly two arguments and the second is a word. Only Args
  // is edited, so a builder that passes Params on must bring them into line itself.
  if (c.Language != Language_Scilab || c.Args.size() != 2 || !IsParameterString(c.Args[1]))
    return false;
  std::string letter = GetParameterString(c.Name, 1, c.Args[1]);
  if (letter == "*") {
    // Without the second argument the call has the same form as sum(x), which is Scilab's
    // reduction over all elements.
    c.Args.pop_back();
    return true;
  }
  if (letter != "r" && letter != "c")
    return false;
  // sum(x, "c") continues as sum(x, 2), so the later code sees an ordinary dimension.
  c.Args[1] = make_matrix(make_constdbl(c.Args[1]->Pos, letter == "r" ? 1 : 2));
  return true;
}

op_ptr buildSumProd(SFuncConstruct &c) {
  // Must come before the option words are read, where "r" or "c" would be refused as unknown.
  takeScilabDimLetter(c);
  // An unknown option word is named by its parameter number.
  std::map<std::string, size_t> paramNo;
  // Running from the last argument to the first lets the earliest place win if a word occurs
  // twice. Index 0 is the data and is left out, and i + 1 is the number as the user counts it. The
  // places are noted before the option words are extracted.
  for (size_t i = c.Args.size(); i-- > 1;)
    if (IsParameterString(c.Args[i]))
      paramNo[GetParameterString(c.Name, i, c.Args[i])] = i + 1;
  auto keys = ExtractParameterKeys(c.Name, c.Pos, 1, c.Args);
  auto out = CFunc_ReduceDim::OutType_Double;
  // If several options are given, the last one in the list decides; with none the result is
  // double.
  for (auto &k : keys) {
    if (k.first == "default" || k.first == "double")
      out = CFunc_ReduceDim::OutType_Double;
    else if (k.first == "native")
      out = CFunc_ReduceDim::OutType_Native;
    else
      RaiseError_ParamInvalid(k.second, c.Name, paramNo[k.first]);
  }
  // After the options only the data and one dimension may remain. The registration allows up to
  // MaxArgs arguments, so the limit has to be enforced here.
  if (c.Args.size() >= 3)
    RaiseError_InvalidParamCount(c.Pos, c.Name, size_t(-1));
  // The start values 0 and 1 are neutral for adding and multiplying, so they do not alter the
  // result.
  if (c.Name == "sum")
    return make_op<CFunc_ReduceDim>(c.Name, SO::Add, make_constdbl(c.Pos, 0), c.Language, out);
  return make_op<CFunc_ReduceDim>(c.Name, SO::Mul, make_constdbl(c.Pos, 1), c.Language, out);
}

// Builds the and/or reductions. The start value must be neutral for the operator: 1 for "and", 0
// for "or".
CMatrixFuncContainer::op_builder_t logical(SO::CBinaryOp *op, double init) {
  return [op, init](SFuncConstruct &c) -> op_ptr {
    // A letter is converted first; a word still standing as second argument is an error. When "*"
    // was taken, Args has only one element left, and the short circuit avoids reading the second.
    if (!takeScilabDimLetter(c) && c.Args.size() == 2 && IsParameterString(c.Args[1]))
      RaiseError_ParamInvalid(c.Args[1]->Pos, c.Name, 2);
    return make_op<CFunc_ReduceDim>(c.Name, op, make_constdbl(c.Pos, init), c.Language,
                                    CFunc_ReduceDim::OutType_Native);
  };
}

// A constant dimension argument is a whole number from 1 to 128; it is
// named by its place in the call as written.
void checkDimension(const SFuncConstruct &c, size_t index) {
  // A word ('all', 'omitnan') names no dimension: the argument is wrong,
  // not merely unknown.
  if (IsParameterString(c.Args[index]))
    RaiseError_ParamInvalid(c.Args[index]->Pos, c.Name, index + 1);
  // A dimension that is not constant passes without a check at this point.
  if (auto d = get_constant(c.Args[index])) {
    double v = d->getDouble();
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(v >= 1 && v <= 128) || v != std::floor(v))
      RaiseError_ParamInvalid(c.Args[index]->Pos, c.Name, index + 1);
  }
}

// Registers one name under several counts: one argument reduces, two compare element by element,
// two outputs also give the index, and three arguments with one output are MATLAB's form with a
// dimension. The exact count keys keep these forms apart.
void registerMinMax(CMatrixFuncContainer &r, const std::string &name, SO::CBinaryOp *op,
                    int32_t special) {
  auto reduce = [op, special](SFuncConstruct &c) -> op_ptr {
    // The start value is the opposite extreme of the type: min starts from the largest value and
    // max from the smallest, so the elements decide the result.
    return make_op<CFunc_ReduceDim>(c.Name, op, make_node<CSpecialConstant>(special, CDataType()),
                                    c.Language, CFunc_ReduceDim::OutType_Native);
  };
  r.RegisterFuncOp(Both, name, 1, 1, reduce);
  r.RegisterFuncExp(
      Both, name, 2, 2,
      [op, reduce](SFuncConstruct &c) -> exp_ptr {
        // In Scilab a word as second operand is a dimension, never characters
        // to compare with.
        if (c.Language != Language_Scilab || !IsParameterString(c.Args[1]))
          return makeop_comp_binary(c.Pos, op, c.Args[0], c.Args[1]);
        // The letter must be replaced in Args before the reduction is built from them: max(x, "r")
        // is reduced as max(x, 1).
        if (!takeScilabDimLetter(c))
          RaiseError_ParamInvalid(c.Args[1]->Pos, c.Name, 2);
        return CMatrixFuncContainer::ConstructFuncOp2Exp(c, reduce);
      },
      1);
  // [m, i] = max(x) and max(x, [], d) call the library's "_max" with x
  // and d; two operands have no index to give, but Scilab's "r" and "c"
  // name the dimension.
  r.RegisterFuncExp(
      Both, name, 1, 3,
      [](SFuncConstruct &c) -> exp_ptr {
        // takeScilabDimLetter edits only Args, while the call made below passes Params, so the
        // same change is repeated there.
        if (c.Params.size() == 2 && takeScilabDimLetter(c)) {
          // "*" takes the matrix whole, as with no letter.
          if (c.Args.size() == 1)
            c.Params.pop_back();
          else
            c.Params[1] = make_node<CParameterExpression>(c.Params[1]->Pos, c.Args[1], InOut_In);
        } else if (c.Params.size() == 2) {
          RaiseError_InvalidParamCount(c.Pos, c.Name, 2);
        }
        if (c.Params.size() == 3) {
          // Only a literal empty matrix is accepted in the middle; a variable that happens to be
          // empty is not.
          auto *empty = dynamic_cast<const CMatrixData *>(c.Args[1].get());
          if (!empty || !empty->Data.empty())
            RaiseError_ParamInvalid(c.Args[1]->Pos, c.Name, 2);
          // Checked before the middle parameter is removed, so that a wrong dimension is still
          // reported as parameter 3.
          checkDimension(c, 2);
          c.Params.erase(c.Params.begin() + 1);
        }
        // Scilab takes a matrix whole, with the row and column of the
        // element found.
        const bool whole = c.Language == Language_Scilab && c.Params.size() == 1;
        // For max the name is "_max", or "_scimax" when Scilab passes the matrix alone. The
        // parameter count is read after the edits above, so max(x, "*") also takes the second
        // name.
        auto call = make_node<CFuncCallUser>(c.Pos, (whole ? "_sci" : "_") + c.Name);
        for (auto &p : c.Params)
          call->ParamIn.push_back(p);
        return call;
      },
      2);
  r.RegisterFuncOp(Language_Matlab, name, 3, 3, [reduce](SFuncConstruct &c) -> op_ptr {
    // min(x, [], dim): the middle argument only marks the form.
    auto *empty = dynamic_cast<const CMatrixData *>(c.Args[1].get());
    if (!empty || !empty->Data.empty())
      RaiseError_ParamInvalid(c.Args[1]->Pos, c.Name, 2);
    // The check precedes the removal for the sake of the parameter number, and the removal
    // precedes the reduction, which expects the data and the dimension side by side.
    checkDimension(c, 2);
    c.Args.erase(c.Args.begin() + 1);
    return reduce(c);
  });
}

// ---- Triangular parts: the elements where the condition holds become 0 ----

CMatrixFuncContainer::builder_t triangle(SO::CBinaryOp *cmp) {
  // Returns a filter whose condition marks the elements to clear. For triu(x, 1) the test is row >
  // col - 1: the zero-based element (0,0) gives 0 > -1 and is cleared, while (0,1) gives 0 > 0 and
  // is kept.
  return [cmp](SFuncConstruct &c) -> exp_ptr {
    exp_ptr row = make_node<CDimensionRef>(0), col = make_node<CDimensionRef>(1);
    if (c.Args.size() > 1) {
      // col - k goes below 0: the test runs in double, exact for any extent.
      CDataType dbl = CDataType::makeDouble();
      auto toDouble = [&](exp_ptr e) {
        return makeop_typecast(c.Pos, e, dbl, SO::CastRound_Default);
      };
      // Row and column are both converted, so the comparison does not mix an index type with a
      // double.
      row = toDouble(row);
      col =
          makeop_scalar_binary(c.Pos, SO::Sub, toDouble(col),
                               toDouble(makeop_scalarize_1st(c.Pos, c.Args[1])), Language_Unknown);
    }
    return makeop_filter(c.Pos, c.Args[0],
                         makeop_scalar_binary(c.Pos, cmp, row, col, Language_Unknown));
  };
}

exp_ptr buildCat(SFuncConstruct &c) {
  // The dimension must be a constant because it determines the shape of the operator. The negated
  // range also refuses NaN.
  double d = GetParameterConst(c.Name, c.Pos, 0, c.Args)->getDouble();
  if (!(d >= 1 && d <= 10) || d != std::floor(d))
    RaiseError_ParamInvalid(c.Pos, c.Name, 1);
  // The dimension is removed so that only the matrices are joined. The operator counts from zero:
  // cat(1, a, b) uses dimension 0, the same as vertcat.
  c.Args.erase(c.Args.begin());
  return makeop_cat(c.Pos, dim_t(d - 1), c.Args);
}

exp_ptr buildRound2(SFuncConstruct &c) {
  // Rounds to n decimals by scaling: for round(3.14159, 2) the factor is 100, 314.159 becomes 314,
  // and the division gives 3.14. A negative n rounds to tens or hundreds in the same way.
  CPos p = getEndPos(c.Pos);
  exp_ptr s = makeop_scalarize_check(c.Args[1]);
  exp_ptr f = make_node<CMatrix>(std::static_pointer_cast<CExpression>(
      makeop_scalar_binary_noopt(p, SO::Pow, make_constdbl(p, 10), s)));
  exp_ptr r = makeop_comp_unary(p, SO::Round, makeop_comp_binary(p, SO::Mul, c.Args[0], f));
  // The factor occurs in the product and in the division, so the second use is a clone and the
  // tree has no shared node.
  return makeop_comp_binary(c.Pos, SO::DivRound, r, MatrixAST::clone(f));
}

} // namespace

// Fills the registry with one entry per language, argument count and output count. A name may
// therefore appear several times, like round or log2, as long as these counts differ; an equal key
// would replace the entry made before.
void InitFunc_General(CMatrixFuncContainer &r) {
  // Construction.
  r.RegisterFuncOp(Both, "zeros", 0, MaxArgs, [](SFuncConstruct &c) {
    return construct(c, make_constdbl(getEndPos(c.Pos), 0));
  });
  r.RegisterFuncOp(Both, "ones", 0, MaxArgs, [](SFuncConstruct &c) {
    return construct(c, make_constdbl(getEndPos(c.Pos), 1));
  });
  // The same builder handles both names and tells them apart by c.Name.
  r.RegisterFuncOp(Both, "rand", 0, MaxArgs, buildRand);
  r.RegisterFuncOp(Both, "randi", 1, MaxArgs, buildRand);
  r.RegisterFuncOp(Language_Matlab, "eye", 0, MaxArgs, buildEye);
  r.RegisterFuncOp(Language_Scilab, "eye", 1, MaxArgs, buildEye);
  r.RegisterFuncOp(Both, "linspace", 3, 3,
                   [](SFuncConstruct &c) -> op_ptr { return make_op<CFunc_LinSpace>(c.Name); });
  r.RegisterFuncExp(
      Both, "logspace", 3, 3,
      [](SFuncConstruct &c) -> exp_ptr {
        // The exponents are spaced evenly and then raised as powers of ten: logspace(0, 2, 3) has
        // the exponents 0, 1, 2 and yields 1, 10, 100.
        auto points = make_node<COperator>(c.Pos, make_op<CFunc_LinSpace>(c.Name), c.Args);
        return makeop_comp_binary(c.Pos, SO::Pow, make_matrix(make_constdbl(c.Pos, 10)), points);
      },
      1);

  // Size queries.
  r.RegisterFuncOp(Both, "size", 1, 2, [](SFuncConstruct &c) -> op_ptr {
    auto op = make_op<CFunc_Size>(c.Name, false, -1);
    // The operator serves both languages, so the language of the call is stored in it.
    op->Scilab = c.Language == Language_Scilab;
    return op;
  });
  // With two or more outputs the call goes to the library function "_size" and accepts the matrix
  // alone. The one-output entry above has other keys and stays in force.
  r.RegisterFuncMultiOut(Both, "size", 1, 1, 2, MaxArgs, "_size");
  r.RegisterFuncOp(Both, "length", 1, 1, [](SFuncConstruct &c) -> op_ptr {
    // For a 2x5 matrix MATLAB takes the larger extent, 5, while Scilab counts the elements, 2*5 =
    // 10.
    return make_op<CFunc_ReduceSize>(c.Name, c.Language == Language_Scilab ? SO::Mul : SO::Max);
  });
  r.RegisterFuncOp(Language_Matlab, "numel", 1, 1, [](SFuncConstruct &c) -> op_ptr {
    return make_op<CFunc_ReduceSize>(c.Name, SO::Mul);
  });
  r.RegisterFuncOp(Both, "ndims", 1, 1,
                   [](SFuncConstruct &c) -> op_ptr { return make_op<CFunc_NDim>(c.Name); });
  // Names with this prefix are also registered with "rdl_" in its place, here as
  // rdl_getfirstnonsingletondim.
  r.RegisterFuncOp(Both, "zqv_getfirstnonsingletondim", 1, 1, [](SFuncConstruct &c) -> op_ptr {
    return make_op<CFunc_FirstNonSingletonDim>(c.Name);
  });
  r.RegisterFuncOp(Both, "zqv_submatrixdim", 3, 3,
                   [](SFuncConstruct &c) -> op_ptr { return make_op<CFunc_SubMatrixDim>(c.Name); });
  r.RegisterFuncExp(
      Both, "zqv_iff", 3, 3,
      [](SFuncConstruct &c) -> exp_ptr {
        return makeop_comp_inlineif(c.Pos, c.Args[0], c.Args[1], c.Args[2]);
      },
      1);
  // Shape tests; some differ by language.
  auto isSize = [](int32_t matlab, int32_t scilab) {
    // The codes are captured by value, since the inner function is stored in the registry and
    // outlives this one. Tests that are alike in both languages pass the same code twice.
    return [matlab, scilab](SFuncConstruct &c) -> op_ptr {
      return make_op<CFunc_IsSize>(c.Name, c.Language == Language_Scilab ? scilab : matlab);
    };
  };
  r.RegisterFuncOp(Both, "isrow", 1, 1, isSize(0, 1));
  r.RegisterFuncOp(Both, "iscolumn", 1, 1, isSize(2, 2));
  r.RegisterFuncOp(Both, "isvector", 1, 1, isSize(5, 6));
  r.RegisterFuncOp(Both, "ismatrix", 1, 1, isSize(3, 4));
  r.RegisterFuncOp(Both, "isscalar", 1, 1, isSize(7, 7));
  r.RegisterFuncOp(Both, "isempty", 1, 1, isSize(8, 8));

  // Class queries.
  auto isType = [](int32_t kind, int32_t complex) {
    return [kind, complex](SFuncConstruct &c) -> op_ptr {
      return make_op<CFunc_IsDataType>(c.Name, kind, -1, -1, complex);
    };
  };
  r.RegisterFuncOp(Language_Matlab, "ischar", 1, 1, isType(CDataType::DataType_Char, -1));
  r.RegisterFuncOp(Language_Matlab, "isinteger", 1, 1, isType(CDataType::DataType_Int, -1));
  r.RegisterFuncOp(Language_Matlab, "isfloat", 1, 1, isType(CDataType::DataType_Float, -1));
  r.RegisterFuncOp(Language_Matlab, "islogical", 1, 1, isType(CDataType::DataType_Bool, -1));
  r.RegisterFuncOp(Language_Matlab, "isreal", 1, 1, isType(0, 0));
  // These three test each element and so use the element-wise wrapper, unlike the class queries
  // above, which concern the whole argument.
  r.RegisterFuncExp(Both, "isinf", 1, 1, unary(SO::IsInf), 1);
  r.RegisterFuncExp(Both, "isnan", 1, 1, unary(SO::IsNan), 1);
  r.RegisterFuncExp(Both, "isfinite", 1, 1, unary(SO::IsFinite), 1);
  auto typeName = [](SFuncConstruct &c) -> op_ptr { return make_op<CFunc_DataTypeName>(c.Name); };
  r.RegisterFuncOp(Language_Matlab, "class", 1, 1, typeName);
  r.RegisterFuncOp(Language_Scilab, "typeof", 1, 1, typeName);
  auto isa = [](SFuncConstruct &c) -> op_ptr {
    // The type name is read while the node is built, so the operator compares with a fixed type.
    return make_op<CFunc_DataTypeCheck>(c.Name,
                                        GetParameterDataTypeStr(c.Name, c.Pos, 1, c.Args[1], true));
  };
  r.RegisterFuncOp(Language_Matlab, "isa", 2, 2, isa);
  r.RegisterFuncOp(Language_Scilab, "mtlb_isa", 2, 2, isa);
  r.RegisterFuncOp(Both, "zqv_datatypeinfo", 2, 2, [](SFuncConstruct &c) -> op_ptr {
    std::string which = GetParameterString(c.Name, 1, c.Args[1]);
    // The word is checked here, so the operator only ever receives "min" or "max".
    if (which != "min" && which != "max")
      RaiseError_ParamInvalid(c.Args[1]->Pos, c.Name, 2);
    return make_op<CFunc_DataTypeInfo>(c.Name, which);
  });
  r.RegisterFuncExp(
      Language_Matlab, "exist", 2, 2,
      [&r](SFuncConstruct &c) -> exp_ptr {
        // Holding the registry by reference is sound because this function is stored in that same
        // registry. Both arguments must be strings known at compile time.
        std::string name = GetParameterString(c.Name, 0, c.Args[0]);
        if (GetParameterString(c.Name, 1, c.Args[1]) != "builtin")
          RaiseError_ParamInvalid(c.Args[1]->Pos, c.Name, 2);
        // The empty path reduces the private key to the plain name, so local functions of a file
        // are not found under their file key. The answer is settled now and becomes a constant, 5
        // or 0.
        bool found = r.ExistFunc(c.Language, name, CQTVPath());
        return make_matrix(make_constdbl(c.Pos, found ? 5 : 0));
      },
      1);

  // Elementary functions.
  for (auto [name, op] :
       std::initializer_list<std::pair<const char *, SO::CUnaryOp *>>{{"sqrt", SO::Sqrt},
                                                                      {"abs", SO::Abs},
                                                                      {"log", SO::Log},
                                                                      {"log10", SO::Log10},
                                                                      {"log2", SO::Log2},
                                                                      {"exp", SO::Exp},
                                                                      {"sin", SO::Sin},
                                                                      {"cos", SO::Cos},
                                                                      {"tan", SO::Tan},
                                                                      {"asin", SO::ASin},
                                                                      {"acos", SO::ACos},
                                                                      {"atan", SO::ATan}})
    r.RegisterFuncExp(Both, name, 1, 1, unary(op), 1);
  // Scilab gives the two-argument arc tangent the name atan, so there the argument count separates
  // it from the unary entry above.
  r.RegisterFuncExp(Language_Scilab, "atan", 2, 2, binary(SO::ATan2), 1);
  r.RegisterFuncExp(Language_Matlab, "atan2", 2, 2, binary(SO::ATan2), 1);
  for (auto [name, op] :
       std::initializer_list<std::pair<const char *, SO::CUnaryOp *>>{{"sinh", SO::SinH},
                                                                      {"cosh", SO::CosH},
                                                                      {"tanh", SO::TanH},
                                                                      {"asinh", SO::ASinH},
                                                                      {"acosh", SO::ACosH},
                                                                      {"atanh", SO::ATanH},
                                                                      {"erf", SO::ErF},
                                                                      {"erfc", SO::ErFC}})
    r.RegisterFuncExp(Both, name, 1, 1, unary(op), 1);
  // [f, e] = log2(x) has the key {1,2} and does not touch the one-output logarithm. Scilab has the
  // same function under its own name.
  r.RegisterFuncMultiOut(Language_Matlab, "log2", 1, 1, 2, 2, "_frexp");
  r.RegisterFuncMultiOut(Language_Scilab, "frexp", 1, 1, 2, 2, "_frexp");

  // Rounding and remainders.
  for (auto [name, op] : std::initializer_list<std::pair<const char *, SO::CUnaryOp *>>{
           {"fix", SO::Trunc}, {"ceil", SO::Ceil}, {"floor", SO::Floor}, {"round", SO::Round}})
    r.RegisterFuncExp(Both, name, 1, 1, unary(op), 1);
  r.RegisterFuncExp(Both, "round", 2, 2, buildRound2, 1);
  r.RegisterFuncExp(Both, "sign", 1, 1, unary(SO::Signum), 1);
  // The remainder takes the sign of the dividend, the modulus that of the divisor: rem(-7, 3) is
  // -1 and mod(-7, 3) is 2.
  r.RegisterFuncExp(Language_Matlab, "rem", 2, 2, binary(SO::Rem), 1);
  r.RegisterFuncExp(Language_Scilab, "modulo", 2, 2, binary(SO::Rem), 1);
  r.RegisterFuncExp(Language_Matlab, "mod", 2, 2, binary(SO::Mod), 1);
  r.RegisterFuncExp(
      Language_Scilab, "pmodulo", 2, 2,
      [](SFuncConstruct &c) -> exp_ptr {
        // Taking the divisor's absolute value keeps the result from being negative: pmodulo(-7,
        // -3) is computed as the modulus of -7 and 3, which is 2.
        return makeop_comp_binary(c.Pos, SO::Mod, c.Args[0],
                                  makeop_comp_unary(c.Pos, SO::Abs, c.Args[1]));
      },
      1);
  r.RegisterFuncExp(Language_Matlab, "idivide", 2, 2, binary(SO::DivTrunc), 1);

  // Reductions.
  r.RegisterFuncOp(Both, "sum", 1, MaxArgs, buildSumProd);
  r.RegisterFuncOp(Both, "prod", 1, MaxArgs, buildSumProd);
  r.RegisterFuncOp(Language_Matlab, "all", 1, 2, logical(SO::LogicalAndStrict, 1));
  r.RegisterFuncOp(Language_Scilab, "and", 1, 2, logical(SO::LogicalAndStrict, 1));
  r.RegisterFuncOp(Language_Matlab, "any", 1, 2, logical(SO::LogicalOrStrict, 0));
  r.RegisterFuncOp(Language_Scilab, "or", 1, 2, logical(SO::LogicalOrStrict, 0));
  // The constants look swapped on purpose: the minimum has to start from the largest value and the
  // maximum from the smallest.
  registerMinMax(r, "min", SO::Min, CSpecialConstant::Type_MaxVal);
  registerMinMax(r, "max", SO::Max, CSpecialConstant::Type_MinVal);

  // Triangular parts, concatenation, Toeplitz and Kronecker products.
  r.RegisterFuncExp(Both, "triu", 1, 2, triangle(SO::Greater), 1);
  r.RegisterFuncExp(Both, "tril", 1, 2, triangle(SO::Less), 1);
  r.RegisterFuncExp(Both, "cat", 1, MaxArgs, buildCat, 1);
  // Dimensions count from zero here, so 1 joins along the columns and the 0 of vertcat along the
  // rows.
  r.RegisterFuncExp(
      Language_Matlab, "horzcat", 1, MaxArgs,
      [](SFuncConstruct &c) { return makeop_cat(c.Pos, 1, c.Args); }, 1);
  r.RegisterFuncExp(
      Language_Matlab, "vertcat", 1, MaxArgs,
      [](SFuncConstruct &c) { return makeop_cat(c.Pos, 0, c.Args); }, 1);
  r.RegisterFuncOp(Both, "toeplitz", 1, 2,
                   [](SFuncConstruct &c) -> op_ptr { return make_op<CFunc_Toeplitz>(c.Name); });
  r.RegisterFuncExp(
      Both, "kron", 2, 2,
      [](SFuncConstruct &c) -> exp_ptr { return makeop_kronecker(c.Pos, c.Args[0], c.Args[1]); },
      1);
}

} // namespace MatrixFunc
