// Builders shared by the operator class tests: typed variables with sizes
// and ranges, constants and literals, constant propagation in a language,
// and a loop generator stand-in that records what the operators ask.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

namespace OpTestUtil {

using namespace MatrixAST;
using MatrixOperators::exp_list;
using MatrixOperators::exp_ptr;

inline CDataType type(uint32_t kind, int bits, bool isUnsigned = false, bool complex = false) {
  return CDataType().set(kind, bits, isUnsigned, complex, -1);
}
inline const CDataType D = type(CDataType::DataType_Float, 64);
inline const CDataType CD = type(CDataType::DataType_Float, 64, false, true);
inline const CDataType I32 = type(CDataType::DataType_Int, 32);
inline const CDataType I16 = type(CDataType::DataType_Int, 16);
inline const CDataType I8 = type(CDataType::DataType_Int, 8);
inline const CDataType U16 = type(CDataType::DataType_Int, 16, true);
inline const CDataType U8 = type(CDataType::DataType_Int, 8, true);
inline const CDataType B = type(CDataType::DataType_Bool, 8, true);

inline std::shared_ptr<CExpression> num(double v, const CDataType &dt = D) {
  return make_const(CPos(), v, dt);
}

// A 1 x n double literal (n x 1 with `column`).
inline std::shared_ptr<CMatrixData> row(const std::vector<double> &v, bool column = false) {
  std::vector<exp_ptr> e;
  for (double x : v)
    e.push_back(num(x));
  return make_node<CMatrixData>(CPos(), e, D, column);
}

// A literal of the shape, elements in storage order (last index fastest).
inline std::shared_ptr<CMatrixData> literal(const CSizeConstVec &shape,
                                            const std::vector<double> &v) {
  auto md = make_node<CMatrixData>(CPos(), shape, D);
  for (size_t k = 0; k < v.size(); ++k)
    md->Data[k] = num(v[k]);
  return md;
}

// 1 x 1 wrapper of a scalar.
inline std::shared_ptr<CExpression> wrap(exp_ptr e) {
  auto m = make_node<CMatrix>(e);
  m->getDT() = e->getDT();
  m->getSize().setConstDimension(1, 1);
  return m;
}

inline double value(const exp_ptr &e) {
  auto c = get_constant(e);
  EXPECT_TRUE(c) << (e ? e->getInfo() : "null");
  return c ? c->getDouble() : NAN;
}

inline std::vector<double> values(const exp_ptr &e) {
  std::vector<double> r;
  auto md = std::dynamic_pointer_cast<CMatrixData>(e);
  EXPECT_TRUE(md) << (e ? e->getInfo() : "null");
  if (md)
    for (auto &d : md->Data)
      r.push_back(value(d.ptr()));
  return r;
}

class OpFixture : public ::testing::Test {
protected:
  std::vector<std::shared_ptr<CVariable>> Vars;

  // A variable read of the type; a size of rows x cols, or scalar when
  // rows < 0; with a range when lo <= hi.
  std::shared_ptr<CVariableRef> var(const CDataType &dt = D, int64_t rows = -1, int64_t cols = 1,
                                    double lo = 1, double hi = 0, bool integral = false) {
    Vars.push_back(make_node<CVariable>(CPos(), "v" + std::to_string(Vars.size())));
    auto r = make_node<CVariableRef>(CPos(), Vars.back(), UseDef_Use);
    r->getDT() = dt;
    if (rows < 0)
      r->getSize().setType(CSize::SizeType_Scalar);
    else
      r->getSize().setConstDimension(rows, cols);
    if (lo <= hi)
      r->getVR().setInterval(lo, hi);
    if (integral)
      r->getVR().setModulo(1);
    return r;
  }
  // A variable read with the extent intervals.
  std::shared_ptr<CVariableRef> varIv(const std::vector<std::pair<int64_t, int64_t>> &dims,
                                      const CDataType &dt = D) {
    auto r = var(dt, 1, 1);
    CSizeIntervalVec iv;
    for (auto &d : dims) {
      CSizeInterval i;
      i.set(d.first, d.second);
      iv.push_back(i);
    }
    r->getSize().setConstRangeDimension(iv);
    return r;
  }

  static exp_ptr propagate(std::shared_ptr<COperator> n, ELanguage lang = Language_Matlab,
                           std::shared_ptr<CFunction> f = nullptr) {
    exp_ptr slot = n;
    SConstPropagationOptions o(lang);
    o.Function = f;
    n->Op->ConstPropagation(slot, n, o);
    return slot;
  }
  // Propagation until nothing changes (a node rewrites once per call).
  static exp_ptr propagateAll(exp_ptr e, ELanguage lang = Language_Matlab) {
    for (int i = 0; i < 10; ++i) {
      auto n = std::dynamic_pointer_cast<COperator>(e);
      if (!n)
        return e;
      exp_ptr slot = n;
      SConstPropagationOptions o(lang);
      if (!n->Op->ConstPropagation(slot, n, o))
        return slot;
      e = slot;
    }
    return e;
  }

  // The size the operator computes for its node, in place.
  static CSize size(std::shared_ptr<COperator> n) {
    CalcFormat::ICalcSize_InPlace calc(nullptr, n, 0, std::cerr);
    n->Op->CalcSize(n.get(), calc);
    return n->getSize();
  }
  static CValRange range(std::shared_ptr<COperator> n, ELanguage lang = Language_Matlab) {
    auto f = make_node<CFunction>(CPos::create("f.m"));
    f->Language = lang;
    CalcFormat::ICalcValRange_InPlace calc(f, n, 0, std::cerr);
    return n->Op->CalcValRange(n.get(), calc);
  }
  static std::string sizeText(const CSize &s) { return s.format(); }
};

// The loop generator as far as the operators see it: every expression's
// element is an access at the given indices, extents are the constant
// extents of the size.
class CFakeLoopify : public MatrixOperators::IOp::ILoopifyCallback {
public:
  std::shared_ptr<CFunction> Func = make_node<CFunction>(CPos::create("f.m"));
  // What Loopify was asked: the expression and the constant indices (-1 for
  // a non-constant index).
  std::vector<std::pair<exp_ptr, std::vector<int64_t>>> Asked;
  // Answers Loopify for an expression when set.
  std::function<exp_ptr(const exp_list &, exp_ptr)> Answer;

  std::shared_ptr<CFunction> getCurFunction() override { return Func; }
  exp_ptr Loopify(const exp_list &indices, exp_ptr e) override {
    std::vector<int64_t> idx;
    for (auto &i : indices) {
      auto c = get_constant(i);
      idx.push_back(c ? c->getInt64() : -1);
    }
    Asked.push_back({e, idx});
    if (Answer)
      if (auto r = Answer(indices, e))
        return r;
    if (e->getSize().isScalar())
      return e;
    auto a = make_node<CArrayAccess>(e->Pos, CArrayAccessBase::Type_CArrayAccess, e, indices);
    a->getDT() = e->getDT();
    a->getSize().setType(CSize::SizeType_Scalar);
    return a;
  }
  exp_ptr LoopifySize(exp_ptr e, dim_t dim) override {
    return make_constsize(CPos(), e->getSize().getConstDim(dim));
  }
  exp_list Subscription2Index(exp_ptr, exp_ptr) override { return {}; }
  exp_ptr Index2Subscription(const exp_list &, exp_ptr) override { return nullptr; }
  bool CanUnroll(int64_t, exp_ptr) override { return false; }
};

} // namespace OpTestUtil
