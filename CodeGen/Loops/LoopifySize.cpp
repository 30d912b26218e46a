/*
 * Builds the extent of an expression in one dimension as a new scalar size_t tree, and converts
 * between subscripts and linear positions. LoopifySize sets the InSize flag, lets the recursive
 * rules of LoopifySizeIntern put the raw tree together, has it typed and lowered, and then looks
 * for a size variable holding an equal expression. A query made while the flag is set gets the raw
 * tree, so the outermost query lowers the whole at once. The position conversions ask LoopifySize
 * for the extents and do their arithmetic in static overloads that take the extents as a list.
 */
#include "CodeGen/Loops/LoopifySize.h"

#include <iostream>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Size.h"

using namespace MatrixAST;
using namespace MatrixOperators;
using exp_ptr = CLoopifySize::exp_ptr;
using exp_list = CLoopifySize::exp_list;

std::shared_ptr<CExpression> MatrixAST::make_constsize(int64_t n) {
  return make_constsize(CPos(), n);
}

std::vector<std::shared_ptr<CExpression>>
MatrixAST::make_expvector(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b,
                          std::shared_ptr<CExpression> c, std::shared_ptr<CExpression> d) {
  return CSize::make_expvector(std::move(a), std::move(b), std::move(c), std::move(d));
}

// Both pointers must be non-null. Comparing ids instead of addresses keeps the order of the table
// independent of where the nodes were allocated.
bool SLoopifyVarLess::operator()(const std::shared_ptr<CVariable> &a,
                                 const std::shared_ptr<CVariable> &b) const {
  return a->Id < b->Id;
}

namespace {

CDataType sizeType() { return CDataType().setSizeType(); }

exp_ptr binop(const CPos &pos, ScalarOperators::CBinaryOp *op, exp_ptr a, exp_ptr b) {
  return makeop_scalar_binary(pos, op, std::move(a), std::move(b), Language_Unknown);
}

// True only for a literal 1. An extent that merely works out to 1 at run time gives false and is
// handled like any other extent.
bool isSingleton(const exp_ptr &e) {
  auto c = dyn_pointer_cast<CConstantReal>(e);
  return c && c->getInt64() == 1 && c->getDouble() == 1.0;
}

// The number of elements of an expression: the product of its extents.
exp_ptr numElements(CLoopifySize &self, const exp_ptr &e) {
  // The extents come from the raw rules, so they are lowered together with the product. A 2-by-3
  // index matrix gives 2 * 3 = 6.
  dim_t n = e->getSize().getConstNDim();
  exp_list dims;
  for (dim_t k = 0; k < n; ++k)
    dims.push_back(self.LoopifySizeIntern(e, k));
  return makeop_scalar_reducevec(e->Pos, ScalarOperators::Mul, dims, 1, sizeType());
}

bool isIntegerLike(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

} // namespace

exp_ptr CLoopifySize::LoopifySize(exp_ptr e, dim_t dim) {
  // A size is already being built further up; the caller there lowers this part along with the
  // rest.
  if (getInSize())
    return LoopifySizeIntern(e, dim);
  exp_ptr s;
  // The flag is set inside preserveContext, so the caller's value is back once the lambda has run.
  preserveContext([&] {
    getInSize() = true;
    s = LoopifySizeNoSizeVar(e, dim);
  });
  // The comparison is made on the lowered form, so a table entry matches only if its expression
  // was lowered the same way. Entries without an expression are skipped, and the first match in id
  // order wins.
  for (auto &entry : getSizeVars())
    if (entry.second && is_structural_equal(entry.second, s))
      return make_node<CVariableRef>(entry.first->Pos, entry.first, UseDef_Use);
  return s;
}

exp_ptr CLoopifySize::LoopifySizeNoSizeVar(exp_ptr e, dim_t dim) {
  exp_ptr r = LoopifySizeIntern(e, dim);
  // The raw rules may leave nodes without a data type; these become size_t before the lowering
  // sees them.
  CalcFormat::CalcDataTypeRecursive_Unknown2Size(r.get());
  preserveContext([&] {
    // With the flag off, size queries made during the lowering can use the size variables again.
    // The lowering may replace r, which is why it is captured by reference.
    getInSize() = false;
    loopifyScalar(r);
  });
  return r;
}

// The rules are tried in order and the first that fits the node decides. Nodes taken over from the
// input are cloned, because the result becomes a tree of its own.
exp_ptr CLoopifySize::LoopifySizeIntern(exp_ptr e, dim_t dim) {
  QTV_ASSERT(e);
  // A constant extent settles the question for every kind of node. For a 3-by-n matrix, dimension
  // 0 gives 3 here, while dimension 1 goes on to the rules below.
  if (e->Format) {
    if (auto d = e->getSize().getDim(dim))
      if (is_constant(d))
        return MatrixAST::clone(d);
  }

  if (auto ref = dyn_pointer_cast<CVariableRef>(e)) {
    // A variable being assigned takes its extent from the access or assignment around it, since
    // its stored size may be the one before the write.
    if (isLValue(ref)) {
      // The struct variable at the base of a field access counts as a single element; climbing on
      // would ask for the size of the field access instead.
      if (ref->getDT().isStruct())
        if (auto sa = ref->getParent<CStructAccess>())
          if (sa->StructVar.get() == ref.get())
            return make_constsize(1);
      auto parent = dyn_pointer_cast<CExpression>(ref->getParentNode());
      QTV_ASSERT_NODE(parent && "false", ref);
      return LoopifySizeIntern(parent, dim);
    }
    QTV_ASSERT_NODE(ref->getElement() == CVariableRef::Element_Data && "false", ref);
    // The reference may be a field inside structs, so the size entry has to be wrapped in the same
    // field accesses.
    return createSizeVref2(ref, UseDef_Use, int(dim));
  }

  // The extent of an indexed target is that of the whole array after the write, not that of the
  // elements written.
  if (auto lv = dyn_pointer_cast<CArrayAccessLValue>(e)) {
    if (lv->FixedSize)
      return LoopifySizeIntern(lv->VarUse.ptr(), dim);
    if (lv->Type == CArrayAccessBase::Type_SubscriptAccess) {
      // The array grows to the largest subscript if that lies beyond its present extent: with 3
      // rows, A(5,j) = v gives max(3, 5) = 5, and A(2,j) = v leaves 3. The 0 in the reduction
      // covers an empty subscript, which leaves the old extent. Dimensions without a subscript
      // keep theirs.
      exp_ptr old = LoopifySizeIntern(lv->VarUse.ptr(), dim);
      if (size_t(dim) >= lv->Access.size())
        return old;
      exp_ptr top = makeop_reduce(lv->Pos, ScalarOperators::Max, make_constsize(0),
                                  make_sizecast(MatrixAST::clone(lv->Access[dim].ptr())), nullptr);
      return binop(lv->Pos, ScalarOperators::Max, old, top);
    }
    if (lv->Type == CArrayAccessBase::Type_LinearAccess)
      return LoopifySizeIntern(lv->VarUse.ptr(), dim);
    QTV_ASSERT_NODE(false && "false", lv);
  }

  if (auto acc = dyn_pointer_cast<CArrayAccess>(e)) {
    // Each subscript contributes its number of elements, whatever its own shape.
    if (acc->Type == CArrayAccessBase::Type_SubscriptAccess) {
      QTV_ASSERT_NODE(size_t(dim) < acc->Access.size() && "false", acc);
      return numElements(*this, acc->Access[dim].ptr());
    }
    if (acc->Type == CArrayAccessBase::Type_LinearAccess) {
      // The rule for linear reads depends on the source language; without a current function, the
      // one enclosing the access is asked.
      auto f = getCurFunction();
      if (!f)
        f = acc->findParent<CFunction>();
      exp_ptr sub = acc->Access.empty() ? nullptr : acc->Access[0].ptr();
      QTV_ASSERT_NODE(sub && "false", acc);
      if (!f || f->Language != Language_Scilab) {
        // Negative vector dimensions mean that the result takes the shape of the index. Otherwise
        // it keeps the orientation of the array: with ExpVectorDim 1 and IndexVectorDim 0, a
        // column of 4 indices gives extents 1 and 4.
        if (acc->ExpVectorDim < 0 || acc->IndexVectorDim < 0)
          return LoopifySizeIntern(sub, dim);
        if (dim != acc->ExpVectorDim)
          return make_constsize(1);
        return LoopifySizeIntern(sub, acc->IndexVectorDim);
      }
      // Scilab reads a column, or a row where the array read is a row: the
      // size rules' orientation, of which a row shows as the constant first
      // extent 1 (a constant extent was returned above).
      const bool row = acc->Format && isSingleton(acc->getSize().getDim(0));
      if (dim == (row ? 1 : 0))
        return numElements(*this, sub);
      QTV_ASSERT_NODE(dim <= 1 && "false", acc);
      return make_constsize(1);
    }
    QTV_ASSERT_NODE(false && "false", acc);
  }

  if (auto as = dyn_pointer_cast<CAssignExpression>(e)) {
    // LeftDims translates a dimension of the assignment into one of its target: with LeftDims {1,
    // 2}, dimension 0 asks for the target's dimension 1. Dimensions past its end are used
    // unchanged.
    dim_t mapped = dim;
    if (size_t(dim) < as->LeftDims.size())
      mapped = dim_t(as->LeftDims[dim]);
    // An indexed field (s.M(:) = v, s.a.M(2:end) = v) writes the elements
    // its index selects, as an indexed variable does.
    exp_ptr target = as->Left.ptr();
    while (auto sa = dyn_pointer_cast<CStructAccess>(target))
      target = sa->Exp.ptr();
    if (auto lv = dyn_pointer_cast<CArrayAccessLValue>(target)) {
      if (lv->Type == CArrayAccessBase::Type_SubscriptAccess) {
        QTV_ASSERT_NODE(size_t(mapped) < lv->Access.size() && "false", lv);
        return numElements(*this, lv->Access[mapped].ptr());
      }
      if (lv->Type == CArrayAccessBase::Type_LinearAccess) {
        QTV_ASSERT_NODE(!lv->Access.empty() && "false", lv);
        return LoopifySizeIntern(lv->Access[0].ptr(), mapped);
      }
      QTV_ASSERT_NODE(false && "false", lv);
    }
    return LoopifySizeIntern(as->Right.ptr(), mapped);
  }

  // The operator supplies its own rule and can query its operands through this object. Its result
  // must be size_t or still untyped; an untyped one is typed in LoopifySizeNoSizeVar.
  if (auto op = dyn_pointer_cast<COperator>(e)) {
    exp_ptr slot = op;
    exp_ptr s = op->Op->LoopifySize(slot, op, dim, *this);
    QTV_ASSERT_NODE(
        (s->Format->DataType == CDataType().setSizeType() || !s->Format->DataType.isValid()) &&
            "s->Format->DataType == CDataType().setSizeType() || "
            "!s->Format->DataType.isValid()",
        op);
    return s;
  }

  if (auto l = dyn_pointer_cast<CLambdaExpr>(e))
    return LoopifySizeIntern(l->Exp.ptr(), dim);

  if (auto sa = dyn_pointer_cast<CStructAccess>(e)) {
    if (isLValue(sa)) {
      auto parent = dyn_pointer_cast<CExpression>(sa->getParentNode());
      QTV_ASSERT_NODE(parent && "false", sa);
      return LoopifySizeIntern(parent, dim);
    }
    // A part of a field (s.M(:), s.a.M(2:end)) has the extents of its read,
    // not those of the field.
    CStructAccess *last = sa.get();
    while (auto *inner = dyn_cast<CStructAccess>(last->Exp.get()))
      last = inner;
    if (dyn_pointer_cast<CArrayAccess>(last->Exp.ptr()))
      return LoopifySizeIntern(last->Exp.ptr(), dim);
    return createSizeVref(sa, UseDef_Use, int(dim));
  }

  if (auto cv = dyn_pointer_cast<CColonVector>(e)) {
    // A row, except a Scilab range that may be empty: that one has no row
    // when it has no element.
    auto rows = cv->getSize().getConstInterval(false);
    // Unless the size rules leave another row count possible, the range is one row.
    if (dim == 0 && (rows.empty() || rows[0].isequal(1) == true))
      return make_constsize(1);
    exp_ptr count = CColonVector::getIterationCount(MatrixAST::clone(cv->Start.ptr()),
                                                    MatrixAST::clone(cv->Stop.ptr()),
                                                    MatrixAST::clone(cv->Step.ptr()));
    if (dim != 0)
      return count;
    // Five elements give min(5, 1) = 1 row, and an empty range gives min(0, 1) = 0.
    return binop(cv->Pos, ScalarOperators::Min, count, make_constsize(1));
  }

  QTV_ASSERT_NODE(e->Format && "false", e);
  // No rule above fits, so the size calculation is run again on a clone, which leaves the size
  // stored in e as it was.
  auto copy = MatrixAST::clone(e);
  CalcFormat::ICalcSize_InPlace calc(getCurFunction(), copy, 0, std::cerr);
  CalcFormat::CalcSize(copy, calc);
  exp_ptr d = copy->getSize().getDim(dim);
  QTV_ASSERT_NODE(d && "false", e);
  // An all-range interval stands for an unknown extent and has no value to compute, so it must not
  // get into the result.
  CVisitor_HasAllInterval all;
  all.visit(d.get(), "");
  if (all.Found) {
    std::cerr << e->Pos << ": " << e->getInfo() << std::endl;
    QTV_ASSERT_NODE(false && "false", e);
  }
  return MatrixAST::clone(d);
}

exp_ptr CLoopifySize::createSizeVref(exp_ptr e, EUseDef useDef, int dim) {
  if (auto ref = dyn_pointer_cast<CVariableRef>(e)) {
    auto copy = MatrixAST::clone(ref);
    copy->changeElement(CVariableRef::Element_Size);
    copy->getSize().setType(CSize::SizeType_Scalar);
    copy->setUseDef(useDef);
    if (dim < 0)
      return copy;
    // Assigning one entry leaves the others as they are, so the target holds a use of the old size
    // vector beside its definition.
    if (useDef == UseDef_Def) {
      auto use = MatrixAST::clone(copy);
      use->setUseDef(UseDef_Use);
      auto lv = make_node<CArrayAccessLValue>(ref->Pos, CArrayAccessBase::Type_CArrayAccess, use,
                                              copy, exp_list{make_constsize(dim)});
      lv->getDT().setSizeType();
      lv->getSize().setType(CSize::SizeType_Scalar);
      return lv;
    }
    QTV_ASSERT_NODE(useDef == UseDef_Use && "false", ref);
    auto acc = make_node<CArrayAccess>(ref->Pos, CArrayAccessBase::Type_CArrayAccess, copy,
                                       exp_list{make_constsize(dim)});
    acc->getDT().setSizeType();
    acc->getSize().setType(CSize::SizeType_Scalar);
    // The entry lies between 0 and the largest extent the variable can have, or infinity when that
    // is unbounded or unknown. Later passes can read bounds on indices from this range.
    double upper = std::numeric_limits<double>::infinity();
    if (auto var = ref->getVar()) {
      CSizeIntervalVec iv = var->getSize().getConstInterval(false);
      if (size_t(dim) < iv.size() && iv[dim].Max != CSizeInterval::Unbounded)
        upper = double(iv[dim].Max);
    }
    acc->getVR().setInterval(0, upper);
    acc->getVR().setModulo(1);
    return acc;
  }
  if (auto lv = dyn_pointer_cast<CArrayAccessLValue>(e))
    return createSizeVref(lv->VarDef.ptr(), useDef, dim);
  if (auto sa = dyn_pointer_cast<CStructAccess>(e)) {
    // The recursion goes down to the variable, and each field access is rebuilt around the size
    // entry on the way back.
    exp_ptr inner = createSizeVref(sa->Exp.ptr(), useDef, dim);
    auto r = make_node<CStructAccess>(sa->Pos, MatrixAST::clone(sa->StructVar.ptr()), inner,
                                      sa->FieldName);
    r->getDT() = inner->getDT();
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  QTV_ASSERT_NODE(false && "false", e);
}

exp_ptr CLoopifySize::createSizeVref2(std::shared_ptr<CVariableRef> ref, EUseDef useDef, int dim) {
  exp_ptr r = createSizeVref(ref, useDef, dim);
  auto chain = ref->getVrefStructAccess();
  // Walking backwards puts the last access of the chain directly around the size entry and the
  // first one outermost.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto &sa = *it;
    auto n =
        make_node<CStructAccess>(sa->Pos, MatrixAST::clone(sa->StructVar.ptr()), r, sa->FieldName);
    n->getDT() = r->getDT();
    n->getSize().setType(CSize::SizeType_Scalar);
    r = n;
  }
  return r;
}

exp_ptr CLoopifySize::Index2Subscription(const exp_list &idx, const exp_list &size) {
  QTV_ASSERT(idx.size() == size.size() && "Idx.size() == Size.size()");
  QTV_ASSERT(!idx.empty());
  size_t n = idx.size();
  // Works from the last subscript down, multiplying by each extent before adding its subscript.
  // With idx {1, 2, 3} and size {4, 5, 6}: 3, then 3 * 5 + 2 = 17, then 17 * 4 + 1 = 69. The last
  // extent does not enter the result.
  exp_ptr r = MatrixAST::clone(idx[n - 1]);
  for (size_t k = n - 1; k-- > 0;) {
    const CPos &pos = idx[k]->Pos;
    r = binop(pos, ScalarOperators::Mul, r, MatrixAST::clone(size[k]));
    r = binop(pos, ScalarOperators::Add, r, MatrixAST::clone(idx[k]));
  }
  return r;
}

exp_list CLoopifySize::Subscription2Index(exp_ptr sub, const exp_list &size) {
  QTV_ASSERT_NODE(sub->Format && sub->Format->DataType == CDataType().setSizeType() &&
                      "Sub->Format->DataType == CDataType().setSizeType()",
                  sub);
  size_t n = size.size();
  exp_list result;
  if (n == 0)
    return result;
  // Trailing extents of 1 are left out of m, so the last dimension that matters is taken as the
  // plain quotient.
  size_t m = n;
  while (m > 0 && isSingleton(size[m - 1]))
    --m;
  exp_ptr q = sub;
  // Peels off one subscript per dimension, the reverse of Index2Subscription: 69 in {4, 5, 6}
  // gives 69 % 4 = 1, 17 % 5 = 2, and the remaining 3. The final quotient needs no remainder as
  // long as sub lies inside the shape.
  for (size_t k = 0; k < n; ++k) {
    if (k + 1 < m)
      result.push_back(
          binop(sub->Pos, ScalarOperators::CRem, MatrixAST::clone(q), MatrixAST::clone(size[k])));
    else
      result.push_back(MatrixAST::clone(q));
    // Dividing by 1 would change nothing, so no operation is generated for it.
    if (!isSingleton(size[k]))
      q = binop(sub->Pos, ScalarOperators::DivTrunc, MatrixAST::clone(q),
                MatrixAST::clone(size[k]));
  }
  return result;
}

// idx needs one subscript for each dimension of e, which the static overload asserts. Going
// through LoopifySize lets the extents be read from size variables.
exp_ptr CLoopifySize::Index2Subscription(const exp_list &idx, exp_ptr e) {
  exp_list size;
  dim_t n = e->getSize().getConstNDim();
  for (dim_t d = 0; d < n; ++d)
    size.push_back(LoopifySize(e, d));
  return Index2Subscription(idx, size);
}

exp_list CLoopifySize::Subscription2Index(exp_ptr sub, exp_ptr e) {
  exp_list size;
  dim_t n = e->getSize().getConstNDim();
  for (dim_t d = 0; d < n; ++d)
    size.push_back(LoopifySize(e, d));
  return Subscription2Index(sub, size);
}

exp_ptr CLoopifySize::castAccess(exp_ptr e) {
  if (!isIntegerLike(e->getDT()))
    e = make_sizecast(e);
  CDataType dt = e->getDT();
  CPos pos = e->Pos;
  // The constant takes the type of the subscript, so both operands of the subtraction agree.
  return binop(pos, ScalarOperators::Sub, e, make_const(pos, int64_t(1), dt));
}

void CVisitor_HasAllInterval::visit(CNode *node, const char *) {
  // Found is not reset, so each search needs a new visitor. Once it is set, the rest of the tree
  // is skipped.
  if (Found)
    return;
  if (dyn_cast<CAllInterval>(node)) {
    Found = true;
    return;
  }
  if (dyn_cast<CFormat>(node))
    return;
  node->accept(this);
}
