/*
 * Works out the data type, size and value range of expressions and stores them on the nodes
 * themselves. The calculation routines ask an ICalcFormat for facts about the operands and write
 * their answer through ref(); the in-place variants connect both to the fields of the tree nodes.
 * Operands therefore need their formats before the expression above them, an order
 * CVisitor_CalcFormat keeps by visiting children first. CalcFormatInPlace then fills what a single
 * node lacks and lets its operator rewrite or replace it.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Ops/Calc.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "CodeGen/IR/NodeCast.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/Calc_Val.h"
#include "CodeGen/Ops/Calc_ValRange.h"
#include "CodeGen/IR/ValRange.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace CalcFormat {

// Returns a clone, which the caller can insert into a tree, whereas getValRef may hand out the
// node that already sits in one. Without a value the result is null.
exp_ptr ICalcFormat::getVal(plain_ptr<CExpression> e, bool allowBottom) {
  auto ref = getValRef(e, allowBottom);
  return ref ? MatrixAST::clone(ref) : nullptr;
}

ELanguage ICalcFormat::getLang() {
  auto f = getFunction();
  return f ? f->Language : Language_Unknown;
}

// Gives the range of the start, step or stop of a colon vector as the vector uses it. In Scilab an
// integer part imposes its type on the others, so their ranges are converted; for other languages
// the range is returned as it is.
CValRange getColonPartRange(ICalcFormat &calc, CColonVector *cv, plain_ptr<CExpression> part) {
  const CValRange &vr = calc.getValRange(part);
  if (calc.getLang() != Language_Scilab)
    return vr;
  const CDataType *to = nullptr;
  // The first integer part in the order start, stop, step sets the type.
  for (CExpression *p : {cv->Start.get(), cv->Stop.get(), cv->Step.get()})
    if (!to && p && calc.hasDT(p) && calc.getDT(p).Type == CDataType::DataType_Int)
      to = &calc.getDT(p);
  if (!to || !calc.hasDT(part) || calc.getDT(part) == *to)
    return vr;
  // One value converts exactly (truncated, then wrapped around); a wider
  // range as any conversion does.
  const double v = std::trunc(vr.Lower);
  // The size limits keep the sums and the remainder below exact in double arithmetic. An infinite
  // bound fails the magnitude test and takes the general conversion.
  if (vr.Lower == vr.Upper && std::fabs(v) < 9007199254740992.0 && to->Bits < 53) {
    const double mn = to->getMinMaxVal(false), span = std::ldexp(1.0, to->Bits);
    // Example with 8 signed bits, mn = -128 and span = 256: 200 gives fmod(328, 256) = 72 and so
    // -56. For -200 the remainder is -72, raised by the span to 184, which gives 56.
    double w = std::fmod(v - mn, span);
    if (w < 0)
      w += span;
    // Compared with the untruncated bound: 5 keeps its range as it is, while 2.5 becomes a new
    // interval at 2.
    if (w + mn == vr.Lower)
      return vr;
    CValRange out;
    out.setInterval(w + mn, w + mn);
    return out;
  }
  return MatrixOperators::COpTypeCast::castRange(vr, *to, ScalarOperators::CastRound_Default,
                                                 Language_Scilab);
}

// Prefers the known formula of the dimension. Failing that, a size without an expression yields a
// node that queries the dimension of the value, and a size expression is indexed at row 0, column
// dim.
exp_ptr ICalcFormat::getDimFormula(plain_ptr<CExpression> e, dim_t dim) {
  auto &size = getSize(e);
  if (auto d = size.getDim(dim, false))
    return MatrixAST::clone(d);
  if (size.Type != CSize::SizeType_Exp)
    return make_node<CDimOf>(getVal(e, false), dim);
  auto exp = size.getExp();
  std::vector<exp_ptr> idx = {make_constsize(CPos(), 0), make_constsize(CPos(), dim)};
  return make_node<CArrayAccess>(exp->Pos, CArrayAccessBase::Type_CArrayAccess,
                                 MatrixAST::clone(exp), idx);
}

// The size is cloned so that its expressions are not shared between two nodes.
void ICalcSize::copy(plain_ptr<CExpression> e) {
  dim_t dim = getNDim(e);
  QTV_ASSERT((int(dim) < 128) && "dim < 128");
  ref().NDim = dim;
  ref() = MatrixAST::clone(getSizeUndef(e));
}

// Takes over as much as is known: nothing without a dimension count, the count alone if the size
// is missing, otherwise the whole size.
void ICalcSize::copyLast(plain_ptr<CExpression> e) {
  dim_t dim;
  if (!tryNDim(e, dim))
    return;
  QTV_ASSERT((int(dim) < 128) && "dim < 128");
  ref().NDim = dim;
  if (const CSize *s = trySizeUndef(e))
    ref() = MatrixAST::clone(*s);
}

//------------------------------------------------------- in-place answers

ICalcFormat_InPlace::ICalcFormat_InPlace(std::shared_ptr<CFunction> func, exp_ptr target,
                                         int debugLevel, std::ostream &out)
    : Func(std::move(func)), Target(std::move(target)), DebugLevel(debugLevel), DebugOut(out) {}

ELanguage ICalcFormat_InPlace::getLang() { return Func ? Func->Language : Language_Unknown; }

namespace {
// Kept per thread, so a guard on one thread does not change how RaiseError behaves on another.
thread_local bool AbandonUndecided = false;
} // namespace

// Remembers the previous setting so that guards can nest: when an inner one ends, the outer one is
// still in force.
SAbandonUndecided::SAbandonUndecided() : Outer(AbandonUndecided) { AbandonUndecided = true; }

SAbandonUndecided::~SAbandonUndecided() { AbandonUndecided = Outer; }

// Under an SAbandonUndecided guard an undecided answer becomes an exception the caller can catch;
// otherwise reaching this point is a programming error.
void ICalcFormat_InPlace::RaiseError() {
  if (AbandonUndecided)
    throw exception_undecided();
  QTV_ASSERT(false && "Should be only called in SCC mode");
}

const CDataType &ICalcFormat_InPlace::getDT(plain_ptr<CExpression> e) { return e->getDT(); }

bool ICalcFormat_InPlace::hasDT(plain_ptr<CExpression> e) {
  auto t = e->getDT().Type;
  return t != CDataType::DataType_Unknown && t != CDataType::DataType_Invalid;
}

const CSize &ICalcFormat_InPlace::getSize(plain_ptr<CExpression> e) { return e->getSize(); }

const CSize &ICalcFormat_InPlace::getSizeUndef(plain_ptr<CExpression> e) { return e->getSize(); }

bool ICalcFormat_InPlace::hasSize(plain_ptr<CExpression> e) {
  return e->getSize().Type != CSize::SizeType_Unknown;
}

dim_t ICalcFormat_InPlace::getNDim(plain_ptr<CExpression> e) {
  return e->getSize().getConstNDim(false);
}

const CValRange &ICalcFormat_InPlace::getValRange(plain_ptr<CExpression> e) { return e->getVR(); }

bool ICalcFormat_InPlace::hasValRange(plain_ptr<CExpression> e) { return e->getVR().isFilled(); }

// Looks through a parameter expression to the expression it holds. Other expressions are returned
// themselves, not cloned, so the caller must not insert the result elsewhere in a tree.
exp_ptr ICalcFormat_InPlace::getValRef(plain_ptr<CExpression> e, bool) {
  if (auto *pe = dyn_cast<CParameterExpression>(e.get()))
    return pe->Exp.ptr();
  return e ? std::static_pointer_cast<CExpression>(e->shared_from_this()) : nullptr;
}

ICalcSize_InPlace::ICalcSize_InPlace(std::shared_ptr<CFunction> func, exp_ptr target,
                                     int debugLevel, std::ostream &out)
    : ICalcFormat_InPlace(std::move(func), std::move(target), debugLevel, out) {
  UseSizePragma = true;
  SizeSimplify = 2;
}

CSize &ICalcSize_InPlace::ref() { return Target->getSize(); }

CDataType &ICalcDataType_InPlace::ref() { return Target->getDT(); }

CValRange &ICalcValRange_InPlace::ref() { return Target->getVR(); }

// A result structurally equal to the node does not count as new, so applying it again reports no
// change.
bool ICalcVal_InPlace::isNew(std::shared_ptr<CNode> &node) {
  return Result && !is_structural_equal(Result, node);
}

bool ICalcVal_InPlace::apply(std::shared_ptr<CNode> &node) {
  if (!isNew(node))
    return false;
  node = MatrixAST::clone(Result);
  return true;
}

// Asks for the range only when one is there; otherwise the caller gets a default-constructed
// range.
CValRange knownValRange(ICalcFormat &calc, plain_ptr<CExpression> e) {
  return calc.hasValRange(e) ? calc.getValRange(e) : CValRange();
}

namespace {

// The children of an expression, held while their visits may replace them
// in the tree. A format without size expression has nothing to compute and
// is left out.
class CVisitor_HeldChildren : public CNodeModVisitor {
public:
  std::vector<std::shared_ptr<CNode>> Children;
  CVisitor_HeldChildren() {
    SkipBareFormats = true;
    LeavesVisitedSlots = true;
  }
  // Records the child without descending, so the list holds direct children only.
  void visit(std::shared_ptr<CNode> &node, const char *) override { Children.push_back(node); }
};

} // namespace

// Plain operands come first, then the expression itself, and written targets last, after the
// expression that holds them. In recursive mode a complete expression ends the descent, so nothing
// below it is looked at.
void CVisitor_CalcFormat::visit(std::shared_ptr<CNode> &node, const char *) {
  if (node_kind_cast<CExpression>(node.get())) {
    auto e = std::static_pointer_cast<CExpression>(node);
    bool complete = IsFormatComplete(e);
    if (complete && Recursive)
      return;
    CVisitor_HeldChildren children;
    e->accept(&children);
    for (auto &c : children.Children)
      if (!isLValue(c.get()))
        visit_any(c, "");
    if (!complete)
      CalcFormatInPlace(e, Func);
    for (auto &c : children.Children)
      if (isLValue(c.get()))
        visit_any(c, "");
    return;
  }
  if (auto *s = node_kind_cast<CStatement>(node.get())) {
    if (!s->Ignore)
      s->accept(this);
    return;
  }
  // The function is remembered while its body is visited, since the calculators take the language
  // from it.
  if (auto f = dyn_pointer_cast<CFunction>(node)) {
    Func = f;
    f->accept(this);
    Func.reset();
    return;
  }
  node->accept(this);
}

// Fills only what is missing, in the order type, size, value range. The operands must already have
// their formats, as the calculators read them from the nodes.
void CalcFormatInPlace(std::shared_ptr<CExpression> e, std::shared_ptr<CFunction> function) {
  if (IsFormatComplete(e))
    return;
  auto dt = e->getDT().Type;
  if (dt == CDataType::DataType_Unknown || dt == CDataType::DataType_Invalid) {
    ICalcDataType_InPlace calc(function, e, 0, std::cerr);
    CalcDataType(e, calc);
  }
  bool sizeRecomputed = false;
  // A size that is not fully constant is computed again even if one is present.
  if (!e->getSize().hasConstFullInterval()) {
    ICalcSize_InPlace calc(function, e, 0, std::cerr);
    CalcSize(e, calc);
    sizeRecomputed = true;
  }
  if (!e->getVR().Computed) {
    ICalcValRange_InPlace calc(function, e, 0, std::cerr);
    CalcValRange(e, calc);
  }
  auto op = dyn_pointer_cast<COperator>(e);
  if (!op && !sizeRecomputed)
    return;
  if (op && op->Op)
    op->Op->PostSCC(function, op.get());
  // PostCalcSize receives a separate pointer, so comparing it with e afterwards shows whether the
  // expression was replaced.
  std::shared_ptr<CNode> slot = e;
  PostCalcSize(slot, function);
  if (slot == e)
    return;
  // The operator replaced itself: the replacement takes its place in the
  // tree when the parent still holds it.
  auto parent = e->Parent.lock();
  if (!parent)
    return;
  CVisitor_GetChildren siblings;
  parent->accept(&siblings);
  for (auto &c : siblings.Children)
    if (c == e) {
      replace_child(parent, e, slot);
      return;
    }
}

// The caller's pointer is not updated: if the root is replaced, the new node is found only through
// its parent.
void CalcFormatInPlace_Recursive(std::shared_ptr<CExpression> e,
                                 std::shared_ptr<CFunction> function) {
  if (!e)
    return;
  CVisitor_CalcFormat v(std::move(function), true);
  v.visit_any(e, "");
}

namespace {

// Hands the size type down from an untyped expression to its untyped operands. A branch ends at
// the first expression that has a type, which must already be the size type.
class CVisitor_UnknownDataType2Size : public CNodeVisitor {
public:
  void visit(CNode *node, const char *) override {
    auto *e = dyn_cast<CExpression>(node);
    if (!e)
      return;
    auto &dt = e->getDT();
    // Relies on the order of the enumeration: values up to DataType_Invalid count as having no
    // type.
    if (dt.Type > CDataType::DataType_Invalid) {
      QTV_ASSERT(get_format(node)->DataType == CDataType().setSizeType() &&
                 "get_format(node2)->DataType == CDataType().setSizeType()");
      return;
    }
    dt.setSizeType();
    if (MatrixOperators::isop_inlineif(e)) {
      // The condition keeps its own type; only the alternatives are sizes.
      auto *op = static_cast<COperator *>(e);
      for (size_t i = 1; i < 3 && i < op->Child.size(); ++i)
        visit_any(op->Child[i].get(), "");
      return;
    }
    // Only the accessed expression is followed; other children of the access keep their types.
    if (auto *sa = dyn_cast<CStructAccess>(e)) {
      visit_any(sa->Exp.get(), "");
      return;
    }
    node->accept(this);
  }
};

} // namespace

// isLValue covers array targets, multiple results, ignored outputs and
// written struct fields.
bool isLValueNode(plain_ptr<CNode> n) { return isLValue(n); }

void CalcDataTypeRecursive_Unknown2Size(CNode *root) {
  if (!root)
    return;
  CVisitor_UnknownDataType2Size v;
  v.visit_any(root, "");
}

} // namespace CalcFormat
