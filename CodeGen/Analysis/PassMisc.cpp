/*
 * Answers questions about expression trees that transformations ask before they move, merge or
 * drop code: whether a node is written, constant, equal to another, or has effects. Most functions
 * try one dynamic_cast after another and recurse into the parts of the class that matches. The
 * constant helpers build on each other: exp_to_constvector fetches elements with get_idxvalue0 and
 * reduces them with get_constant. is_equal and canRemoveExp both rely on getSideEffects, which
 * stores its result in the nodes, so even these queries can write to the tree. The dead-code
 * elimination takes its initial liveness from canRemoveExp.
 */
#include "CodeGen/Analysis/PassMisc.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <set>
#include <vector>

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/Op.h"

namespace MatrixAST {

std::shared_ptr<CFormat> get_format(plain_ptr<CNode> node) {
  if (auto *e = dynamic_cast<CExpression *>(node.get()))
    return e->Format.ptr();
  if (auto *v = dynamic_cast<CVariable *>(node.get()))
    return v->Format.ptr();
  return nullptr;
}

// A parameter's direction reads differently on the two sides of a call. As a call argument, an
// output is written, because the call stores into it; in the function's own parameter list an
// input is the written one, because entering the function gives it its value.
bool isLValue(plain_ptr<CNode> node) {
  if (!node)
    return false;
  if (auto *r = dynamic_cast<CVariableRef *>(node.get()))
    return r->UseDef == UseDef_Def || r->UseDef == UseDef_Update;
  if (auto *p = dynamic_cast<CParameterExpression *>(node.get())) {
    auto parent = p->getParentNode();
    if (dynamic_cast<CFuncCall *>(parent.get()))
      return p->IO == InOut_Out;
    if (dynamic_cast<CParameterStatement *>(parent.get()))
      return p->IO == InOut_In;
    QTV_ASSERT_NODE(false && "parameter neither in a call nor in a function", node.get());
  }
  return false;
}

bool is_constant(const CSize &size, bool interval) {
  // A size with a known constant value needs no look at its type. The types listed below carry no
  // expression that could vary, and only SizeType_Exp recurses, through the node overload.
  if (size.hasConst())
    return true;
  switch (size.Type) {
  case CSize::SizeType_Undef:
  case CSize::SizeType_UndefWeak:
  case CSize::SizeType_Scalar:
  case CSize::SizeType_Void:
    return true;
  case CSize::SizeType_Exp:
    return is_constant(size.Exp.get(), interval);
  default:
    return false;
  }
}

// A node is constant when all the parts checked here are; a class without a branch, such as a
// variable reference, falls through to false. Null is not constant either.
bool is_constant(plain_ptr<CNode> node, bool interval) {
  if (!node)
    return false;
  if (auto *m = dynamic_cast<CMatrix *>(node.get()))
    return is_constant(m->Data.get(), interval) && is_constant(m->Format.get(), interval);
  if (auto *md = dynamic_cast<CMatrixData *>(node.get())) {
    for (auto &e : md->Data)
      if (!is_constant(e.get(), interval))
        return false;
    return true;
  }
  if (dynamic_cast<CConstantReal *>(node.get()))
    return true;
  if (auto *f = dynamic_cast<CFormat *>(node.get())) {
    // The ordering of the enumerators matters: DataType_Invalid and whatever sorts before it make
    // the format non-constant, whatever its size.
    if (f->DataType.Type <= CDataType::DataType_Invalid)
      return false;
    return is_constant(f->Size, interval);
  }
  if (auto *ai = dynamic_cast<CAllInterval *>(node.get()))
    return interval && is_constant(ai->Start.get(), true) && is_constant(ai->Stop.get(), true);
  if (auto *cv = dynamic_cast<CColonVector *>(node.get()))
    return is_constant(cv->Format.get(), interval) && is_constant(cv->Start.get(), interval) &&
           is_constant(cv->Step.get(), interval) && is_constant(cv->Stop.get(), interval);
  return false;
}

// Peels wrappers until a real constant is left: a scalar-sized CMatrix leads to its CMatrixData,
// and a list of one element leads to that element. A list of two or more gives null, as does a
// null argument, since the pointer casts then yield null.
std::shared_ptr<CConstantReal> get_constant(std::shared_ptr<CExpression> e) {
  if (auto c = std::dynamic_pointer_cast<CConstantReal>(e))
    return c;
  if (auto m = std::dynamic_pointer_cast<CMatrix>(e))
    return m->getSize().isMatrixScalar(true) ? get_constant(m->Data.ptr()) : nullptr;
  if (auto md = std::dynamic_pointer_cast<CMatrixData>(e))
    return md->Data.size() == 1 ? get_constant(md->Data[0].ptr()) : nullptr;
  return nullptr;
}

std::shared_ptr<CExpression> get_idxvalue0(plain_ptr<CNode> node, const CSizeConstVec &idx,
                                           bool allowVariables) {
  if (!node)
    return nullptr;
  if (auto *m = dynamic_cast<CMatrix *>(node.get())) {
    auto d = m->getSize().getConstDimension();
    // Fewer indices than dimensions are refused, while surplus trailing indices are accepted if
    // they are 0. With dimensions {2, 3}, the index {1, 2, 0} passes and {1, 2, 1} does not,
    // because a missing dimension counts as 1.
    if (idx.size() < d.size())
      return nullptr;
    for (size_t i = 0; i < idx.size(); ++i)
      if (idx[i] >= (i < d.size() ? d[i] : 1))
        return nullptr;
    return m->Data.ptr();
  }
  if (auto *r = dynamic_cast<CVariableRef *>(node.get())) {
    if (!allowVariables)
      return nullptr;
    // The new access wraps a clone, so the reference in the tree stays where it is. No bounds are
    // checked on this path.
    return make_node<CArrayAccess>(r->Pos, CArrayAccessBase::Type_CArrayAccess,
                                   MatrixAST::clone(r->shared_from_this<CVariableRef>()),
                                   idx.toExpVec());
  }
  if (auto *md = dynamic_cast<CMatrixData *>(node.get())) {
    if (idx.size() < md->getShape().size() || !md->in(idx))
      return nullptr;
    return md->Data[size_t(md->getLinearIndex(idx))].ptr();
  }
  if (auto *cv = dynamic_cast<CColonVector *>(node.get())) {
    // A colon vector is a single row, so the index must be {0, k} and the value is start + step *
    // k. With start 2 and step 3, {0, 2} gives 2 + 3 * 2 = 8. Stop is not consulted: the caller
    // keeps k within the extent.
    if (idx.size() != 2 || idx[0] != 0)
      return nullptr;
    auto start = get_constant(cv->Start.ptr());
    auto step = get_constant(cv->Step.ptr());
    if (!start || !step)
      return nullptr;
    return make_const(cv->Pos, start->getDouble() + step->getDouble() * double(idx[1]),
                      cv->getDT());
  }
  return nullptr;
}

// An empty result covers both a refused expression and one with zero columns, so callers cannot
// tell these apart. A constant colon vector with start 2, step 3 and three columns gives {2, 5,
// 8}.
CSizeConstVec exp_to_constvector(plain_ptr<CExpression> e) {
  if (!e)
    return {};
  auto d = e->getSize().getConstDimension();
  // The test for empty comes first because d[0] is read right after it.
  if (d.empty() || !(d.size() == 2 || d[0] == 1) || d.size() < 2)
    return {};
  if (!is_constant(e.get(), false))
    return {};
  CSizeConstVec out;
  for (int64_t i = 0; i < d[1]; ++i) {
    auto c = get_constant(get_idxvalue0(e.get(), CSizeConstVec{0, i}, true));
    // A constant form without addressable elements gives no vector.
    if (!c)
      return {};
    // The conversion truncates toward zero, so an element 2.7 becomes 2.
    out.push_back(int64_t(c->getDouble()));
  }
  return out;
}

namespace {

bool equalLists(const node_vector_shared_ptr<CExpression> &a,
                const node_vector_shared_ptr<CExpression> &b, bool structural) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!is_equal(a[i].get(), b[i].get(), structural))
      return false;
  return true;
}

bool samePos(const CPos &a, const CPos &b) {
  return a.File == b.File && a.Begin == b.Begin && a.End == b.End;
}

// Reduces the use kinds to whether the old value is read, so is_equal treats Use, UseDef and
// Update alike but keeps a pure definition apart from them.
bool readsVar(const CVariableRef *r) {
  return r->UseDef == UseDef_Use || r->UseDef == UseDef_UseDef || r->UseDef == UseDef_Update;
}

} // namespace

bool is_equal(plain_ptr<CNode> pa, plain_ptr<CNode> pb, bool structural) {
  CNode *a = pa.get(), *b = pb.get();
  if (!a)
    return !b;
  if (!b)
    return false;
  // Nodes of different classes are equal only if both are real constants of the same value, such
  // as an integer 2 and a double 2.0. Past this block both have the same dynamic type, which is
  // what makes the static_casts of b below valid.
  if (typeid(*a) != typeid(*b)) {
    auto *ca = dynamic_cast<CConstantReal *>(a);
    auto *cb = dynamic_cast<CConstantReal *>(b);
    return ca && cb && ca->getDouble() == cb->getDouble();
  }
  if (auto *x = dynamic_cast<CMatrixData *>(a))
    return equalLists(x->Data, static_cast<CMatrixData *>(b)->Data, structural);
  if (auto *x = dynamic_cast<CMatrix *>(a)) {
    auto *y = static_cast<CMatrix *>(b);
    return is_equal(x->Data.get(), y->Data.get(), structural) &&
           is_equal(x->Format.get(), y->Format.get(), structural);
  }
  if (auto *x = dynamic_cast<CConstantDouble *>(a))
    return x->Value == static_cast<CConstantDouble *>(b)->Value;
  if (auto *x = dynamic_cast<CConstantInt *>(a))
    return x->Value == static_cast<CConstantInt *>(b)->Value;
  if (auto *x = dynamic_cast<CArrayAccess *>(a)) {
    auto *y = static_cast<CArrayAccess *>(b);
    // Indices always compare plainly.
    return x->Type == y->Type && equalLists(x->Access, y->Access, false) &&
           is_equal(x->Exp.get(), y->Exp.get(), structural);
  }
  if (auto *x = dynamic_cast<CVariableRef *>(a)) {
    auto *y = static_cast<CVariableRef *>(b);
    return readsVar(x) == readsVar(y) && x->getVar() == y->getVar();
  }
  if (auto *x = dynamic_cast<COperator *>(a)) {
    auto *y = static_cast<COperator *>(b);
    return x->Name == y->Name && equalLists(x->Child, y->Child, structural) &&
           equalLists(x->OpParam, y->OpParam, structural);
  }
  if (auto *x = dynamic_cast<CFormat *>(a)) {
    auto *y = static_cast<CFormat *>(b);
    return x->Size.Type == y->Size.Type && x->DataType == y->DataType &&
           is_equal(x->Size.Exp.get(), y->Size.Exp.get(), structural) && x->Size.Dim == y->Size.Dim;
  }
  if (auto *x = dynamic_cast<CAllInterval *>(a)) {
    auto *y = static_cast<CAllInterval *>(b);
    // Without `structural`, an interval does not even equal itself.
    return structural && is_equal(x->Start.get(), y->Start.get(), true) &&
           is_equal(x->Stop.get(), y->Stop.get(), true);
  }
  if (auto *x = dynamic_cast<CFuncCall *>(a)) {
    auto *y = static_cast<CFuncCall *>(b);
    // The counts must match before the loops, which index both calls by the sizes of the first.
    if (x->Name != y->Name || x->ParamIn.size() != y->ParamIn.size() ||
        x->ParamOut.size() != y->ParamOut.size())
      return false;
    for (size_t i = 0; i < x->ParamIn.size(); ++i)
      if (!is_equal(x->ParamIn[i].get(), y->ParamIn[i].get(), structural))
        return false;
    for (size_t i = 0; i < x->ParamOut.size(); ++i)
      if (!is_equal(x->ParamOut[i].get(), y->ParamOut[i].get(), structural))
        return false;
    // Two calls without effects and with equal arguments are interchangeable. With any other
    // class, two calls may differ although they look alike, so only a structural comparison at one
    // source position accepts them.
    if (getSideEffects(x) == SideEffects_No)
      return true;
    return structural && samePos(x->Pos, y->Pos);
  }
  if (auto *x = dynamic_cast<CDimOf *>(a)) {
    auto *y = static_cast<CDimOf *>(b);
    return x->Dim == y->Dim && is_equal(x->Exp.get(), y->Exp.get(), structural);
  }
  if (auto *x = dynamic_cast<CColonVector *>(a)) {
    auto *y = static_cast<CColonVector *>(b);
    return is_equal(x->Start.get(), y->Start.get(), structural) &&
           is_equal(x->Step.get(), y->Step.get(), structural) &&
           is_equal(x->Stop.get(), y->Stop.get(), structural);
  }
  if (auto *x = dynamic_cast<CParameterExpression *>(a)) {
    auto *y = static_cast<CParameterExpression *>(b);
    return x->IO == y->IO && is_equal(x->Exp.get(), y->Exp.get(), structural);
  }
  if (dynamic_cast<CUndefValue *>(a))
    return true;
  // A node class without a branch above ends up here, so a new class that can be compared needs
  // its own.
  std::cerr << "Internal error: is_equal for " << a->getClassName() << " not implemented\n";
  QTV_ASSERT_NODE(false && "is_equal not implemented", static_cast<const CNode *>(a));
  return false;
}

bool is_equal(plain_ptr<CNode> a, plain_ptr<CNode> b) { return is_equal(a, b, false); }
bool is_structural_equal(plain_ptr<CNode> a, plain_ptr<CNode> b) { return is_equal(a, b, true); }

namespace {

// Hands out the address of the cached class inside the node, so the walk can fill it in place.
// Null means the node's class has no such field.
ESideEffects *sideEffectsVar(CNode *n) {
  if (auto *e = dynamic_cast<CExpression *>(n))
    return &e->SideEffects;
  if (auto *s = dynamic_cast<CStatement *>(n))
    return &s->SideEffects;
  if (auto *f = dynamic_cast<CFunction *>(n))
    return &f->SideEffects;
  return nullptr;
}

// Computes the classes still unknown below a node; a known class ends the
// descent. Children append their class to the list of the nearest node
// that has one.
class CSideEffectsWalk : public CNodeVisitor {
public:
  std::vector<ESideEffects> Collected;
  // The functions being computed on the current descent; a call to one of them is not entered
  // again, which ends recursion.
  std::set<CNode *, compare_node_by_id_less> Path;

  void visit(CNode *n, const char *) override {
    ESideEffects *var = sideEffectsVar(n);
    if (!var) {
      // Formats and their size expressions never contribute.
      if (!dynamic_cast<CFormat *>(n))
        n->accept(this);
      return;
    }
    if (*var == SideEffects_Unknown)
      compute(n, *var);
    Collected.push_back(*var);
  }

private:
  void compute(CNode *n, ESideEffects &var) {
    // The node's children start from an empty list, and the outer list and path come back at the
    // end, so siblings see neither this node's children nor its functions.
    auto savedList = std::move(Collected);
    auto savedPath = Path;
    Collected.clear();
    // Must happen before the body is walked, or a function calling itself would be entered without
    // end.
    if (dynamic_cast<CFunction *>(n))
      Path.insert(n);
    n->accept(this);
    QTV_ASSERT_NODE(!dynamic_cast<CTermExpression *>(n) && "term expression without class",
                    static_cast<const CNode *>(n));
    if (auto *call = dynamic_cast<CFuncCall *>(n)) {
      if (auto *user = dynamic_cast<CFuncCallUser *>(call)) {
        auto f = user->getFunction();
        if (!f || !user->isFuncLoaded())
          user->CalleeSideEffects = SideEffects_Unknown;
        else if (!Path.count(f.get())) {
          visit_any(f.get(), "");
          // Visiting the callee appended its class to this list; it is taken off because the call
          // adds it once more below, as CalleeSideEffects.
          Collected.pop_back();
          user->CalleeSideEffects = f->SideEffects;
        }
      }
      Collected.push_back(call->CalleeSideEffects);
    } else if (auto *op = dynamic_cast<COperator *>(n)) {
      Collected.push_back(op->Op ? op->Op->GetSideEffects() : SideEffects_No);
    } else if (dynamic_cast<CBlock *>(n) && n->getParent<CCtrlFlowStatement>()) {
      // The block need not run.
      for (auto &c : Collected)
        if (c == SideEffects_Yes)
          c = SideEffects_Maybe;
    } else if (auto *f = dynamic_cast<CFunction *>(n)) {
      if (f->SideEffectsPragma != SideEffects_Unknown)
        Collected.assign(1, f->SideEffectsPragma);
    }
    // Taking the maximum makes the order of the ESideEffects enumerators significant. A node that
    // collected nothing has no effects.
    var =
        Collected.empty() ? SideEffects_No : *std::max_element(Collected.begin(), Collected.end());
    Collected = std::move(savedList);
    Path = std::move(savedPath);
  }
};

} // namespace

ESideEffects getSideEffects(plain_ptr<CNode> node) {
  ESideEffects *var = sideEffectsVar(node.get());
  QTV_ASSERT_NODE(var && "node without side-effect class", static_cast<const CNode *>(node.get()));
  // A known class is returned as it stands. After a change below a node, its stored class and
  // those of the nodes around it must be set back to Unknown for a fresh result.
  if (*var != SideEffects_Unknown)
    return *var;
  CSideEffectsWalk walk;
  walk.visit_any(node.get(), "");
  return *var;
}

// Judges the expression by itself, not by whether its value is used; the mark-and-sweep pass adds
// that through its lattices.
bool canRemoveExp(plain_ptr<CExpression> e) {
  if (getSideEffects(e.get()) != SideEffects_No)
    return false;
  // Output arguments receive values, so the call stays even if its class is SideEffects_No.
  if (auto *u = dynamic_cast<CFuncCallUser *>(e.get()))
    if (!u->ParamOut.empty())
      return false;
  if (dynamic_cast<CFuncCallSpecial *>(e.get()))
    return false;
  if (auto *p = dynamic_cast<CParameterExpression *>(e.get())) {
    if (p->ParamFormat == ParamFormat_Return)
      return false;
    // For a parameter that is not global, NoConstPropagation on it or on its enclosing function
    // also forbids removal.
    if (!p->isGlobalParameter()) {
      if (p->NoPropagation.NoConstPropagation)
        return false;
      auto f = p->findParent<CFunction>();
      if (f && f->NoPropagation.NoConstPropagation)
        return false;
    }
  }
  auto stmt = e->Statement.lock();
  // A printed result or a condition is needed although no other expression reads it. An expression
  // whose statement is gone gives null here and counts as removable.
  if (auto *es = dynamic_cast<CExpressionStatement *>(stmt.get()))
    return !es->Print && !es->IsCondition;
  return true;
}

// Follows only the accessed expression of each CArrayAccess, so variables used as indices are not
// found. Any other node in the chain ends the search with null.
std::shared_ptr<CVariableRef> getAccessInnerVref(plain_ptr<CNode> node) {
  CNode *n = node.get();
  while (n) {
    if (auto *r = dynamic_cast<CVariableRef *>(n))
      return r->shared_from_this<CVariableRef>();
    auto *a = dynamic_cast<CArrayAccess *>(n);
    if (!a)
      return nullptr;
    n = a->Exp.get();
  }
  return nullptr;
}

} // namespace MatrixAST
