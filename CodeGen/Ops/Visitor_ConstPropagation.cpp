/*
 * Folds expression trees in place, from the leaves up: a visit first folds the children of a slot,
 * then the node itself, and a changed slot is visited again until no rule applies. A bit mask of a
 * node's classes picks both the children to enter and the rules to try. The replaced node is
 * parked in m_Replaced and has to be taken out before the revisit, which may fill it again. The
 * change count and the depth limit are shared by nested visits, which save them and bring them
 * back.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Ops/Visitor_ConstPropagation.h"

#include <cstdlib>
#include <iostream>

#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/Calc_Val.h"

using namespace MatrixAST;
using exp_ptr = std::shared_ptr<CExpression>;

int CVisitor_ConstPropagation::Breakpoint = 0;

namespace {

// A found value that differs from the node in the slot replaces it (by a
// copy); true when it did.
bool applyValue(::CalcFormat::ICalcVal_InPlace &calc, exp_ptr &slot) {
  std::shared_ptr<CNode> n = slot;
  if (!calc.apply(n))
    return false;
  slot = std::static_pointer_cast<CExpression>(n);
  return true;
}

// Recomputes the formats of an expression and all its sub-expressions.
void completeFormats(exp_ptr e, std::shared_ptr<CFunction> function) {
  ::CalcFormat::CVisitor_CalcFormat v(std::move(function), true);
  v.visit_any(e, "");
}
// The options in force for a function; none for a detached function.
const SOptions *functionOptions(const std::shared_ptr<CFunction> &f) {
  if (!f)
    return nullptr;
  if (f->OwnOptions)
    return f->OwnOptions.get();
  auto tu = f->getTU();
  return tu ? tu->Options : nullptr;
}
// Separate bits, because one node can belong to several classes: an operator carries Is_Operator
// and Is_Expression together. The order in which the bits are tested therefore matters.
enum : uint32_t {
  Is_Format = 1u << 0,
  Is_Phi = 1u << 1,
  Is_Statement = 1u << 2,
  Is_Param = 1u << 3,
  Is_Access = 1u << 4,
  Is_AccessLValue = 1u << 5,
  Is_Operator = 1u << 6,
  Is_SizeOf = 1u << 7,
  Is_NDimOf = 1u << 8,
  Is_DimOf = 1u << 9,
  Is_MatrixData = 1u << 10,
  Is_Matrix = 1u << 11,
  Is_Interval = 1u << 12,
  Is_Expression = 1u << 13,
  Is_ConstantReal = 1u << 14,
};

uint32_t classify(const CNode *n) {
  uint32_t f = 0;
  // The null argument only carries the type to cast to. The mask depends on nothing but the node's
  // dynamic class, so it can be kept per class.
  auto is = [n](auto *tag) { return dynamic_cast<decltype(tag)>(n) != nullptr; };
  f |= is((const CFormat *)nullptr) ? Is_Format : 0;
  f |= is((const CPhiStatement *)nullptr) ? Is_Phi : 0;
  f |= is((const CStatement *)nullptr) ? Is_Statement : 0;
  f |= is((const CParameterExpression *)nullptr) ? Is_Param : 0;
  f |= is((const CArrayAccess *)nullptr) ? Is_Access : 0;
  f |= is((const CArrayAccessLValue *)nullptr) ? Is_AccessLValue : 0;
  f |= is((const COperator *)nullptr) ? Is_Operator : 0;
  f |= is((const CSizeOf *)nullptr) ? Is_SizeOf : 0;
  f |= is((const CNDimOf *)nullptr) ? Is_NDimOf : 0;
  f |= is((const CDimOf *)nullptr) ? Is_DimOf : 0;
  f |= is((const CMatrixData *)nullptr) ? Is_MatrixData : 0;
  f |= is((const CMatrix *)nullptr) ? Is_Matrix : 0;
  f |= is((const CAllInterval *)nullptr) ? Is_Interval : 0;
  f |= is((const CExpression *)nullptr) ? Is_Expression : 0;
  f |= is((const CConstantReal *)nullptr) ? Is_ConstantReal : 0;
  return f;
}

uint32_t kindOf(const CNode *n) { return TNodeClassCache<classify>::get(n); }

// A size expression still held by a format is copied, not moved out of it.
exp_ptr detached(const exp_ptr &e) { return e->getParentNode() ? MatrixAST::clone(e) : e; }
} // namespace

CVisitor_ConstPropagation::CVisitor_ConstPropagation(std::shared_ptr<CFunction> function,
                                                     std::ostream &debug)
    : DebugStream(debug), Options(std::move(function)) {
  // Formats are folded only as the root of a visit, and one without size
  // expression holds nothing to fold.
  SkipBareFormats = true;
  Options.KeepAddedOnly = true;
}

int CVisitor_ConstPropagation::breakCP() {
  // Finding the options climbs to the unit: once per function, not per node.
  CFunction *f = Options.Function.get();
  if (f != m_BreakCPOf || !f) {
    const SOptions *o = functionOptions(Options.Function);
    m_BreakCP = o ? o->BreakCP.get() : 0;
    m_BreakCPOf = o ? f : nullptr;
  }
  return m_BreakCP;
}

void CVisitor_ConstPropagation::recursionGuard() {
  if (Root) {
    CVisitor_PrintExpression print(std::cerr, 0, true);
    print.visit_any(Root.get(), "");
  }
  std::cerr << "Infinite recursion in const propagation" << std::endl;
  std::exit(1);
}

void CVisitor_ConstPropagation::visit(std::shared_ptr<CNode> &slot, const char *) {
  // m_Revisits counts the revisits now nested in each other, so two rules that keep undoing each
  // other end here and not in a stack overflow.
  if (m_Revisits >= RecursionLimit)
    recursionGuard();
  if (MaxDepth <= Depth)
    return;
  CNode *n = slot.get();
  const uint32_t kind = kindOf(n);
  // Formats are folded only as the root of a visit.
  if ((kind & Is_Format) && Depth != 1)
    return;
  if (kind & Is_Phi)
    return;
  if (kind & Is_Statement) {
    if (!static_cast<CStatement *>(n)->Ignore)
      slot->accept(this);
    return;
  }
  if (kind & Is_Param) {
    auto *p = static_cast<CParameterExpression *>(n);
    if (p->InFunction())
      return;
    if (p->isGlobalParameter() && dyn_cast<CVariableRef>(p->Exp.get()))
      return;
    slot->accept(this);
    return;
  }
  if (kind & Is_ConstantReal) {
    // A real constant has nothing below it to fold and folds to itself: it
    // counts as one fold attempt only.
    countAttempt();
    return;
  }
  // Counting restarts at 0 so that the code below sees the changes of this subtree alone. With 2
  // saved and three changes here, these collapse to 1 and the caller sees 3.
  const int saved = ModificationCount;
  ModificationCount = 0;
  visitChildren(slot, kind);
  // -1 means unchanged; any other value says how many levels setModified may revisit.
  const int budget = doConstPropagation(slot, kind);
  // The node before the fold: the one it replaced, else the slot's own.
  std::shared_ptr<CNode> old = std::move(m_Replaced);
  // A rule that edits the node in place leaves m_Replaced empty, and then the slot's own node
  // counts as the old one. It is fetched only when something will be reported.
  if (!old && (budget != -1 || ModificationCount > 1))
    old = slot;
  if (budget != -1) {
    Options.AddedOnly = nullptr;
    setModified(old, slot, budget);
  }
  // Several changes inside one subtree count as one change of it.
  if (ModificationCount > 1) {
    ModificationCount = 1;
    LastNew = slot;
    LastOld = old;
  }
  ModificationCount += saved;
}

void CVisitor_ConstPropagation::visitChildren(std::shared_ptr<CNode> &slot, uint32_t kind) {
  CNode *n = slot.get();
  if (kind & Is_Access) {
    auto *a = static_cast<CArrayAccess *>(n);
    // The accessed array keeps its reference unless sizes are folded.
    if (Options.ForSize)
      visit_any(a->Exp, "Exp");
    for (auto &i : a->Access)
      visit_any(i, "Access");
    return;
  }
  if (kind & Is_AccessLValue) {
    for (auto &i : static_cast<CArrayAccessLValue *>(n)->Access)
      visit_any(i, "Access");
    return;
  }
  if (kind & Is_Operator) {
    auto *op = static_cast<COperator *>(n);
    // An operator may shield a child from folding; a node without Op has no such rule and gets all
    // of its children visited.
    for (size_t i = 0; i < op->Child.size(); ++i)
      if (!op->Op || !op->Op->ConstPropagation_IgnoreChild(i))
        visit_any(op->Child[i], "Child");
    return;
  }
  // These need just the size of their argument, not its value, so the argument is not folded.
  if (kind & (Is_SizeOf | Is_NDimOf))
    return;
  slot->accept(this);
}

void CVisitor_ConstPropagation::countAttempt() {
  // Counted before the comparison, so a BreakCP of 1 stops at the very first attempt. The counter
  // is static and runs on from one function to the next; debug output shows the same number.
  ++Breakpoint;
  // The function's option is known after its first attempt.
  const int stop = m_BreakCPOf && m_BreakCPOf == Options.Function.get() ? m_BreakCP : breakCP();
  if (stop == Breakpoint)
    QTVError::BreakOnDebug();
}

void CVisitor_ConstPropagation::replace(std::shared_ptr<CNode> &slot, std::shared_ptr<CNode> now) {
  // The old node must be saved before the slot is overwritten: visit still reports it, and the new
  // node may have come from inside it.
  m_Replaced = std::move(slot);
  slot = std::move(now);
}

// For callers without the class mask. The old node is released here, so it neither stays alive nor
// passes for the node replaced by a later fold.
int CVisitor_ConstPropagation::doConstPropagation(std::shared_ptr<CNode> &slot) {
  const int budget = doConstPropagation(slot, kindOf(slot.get()));
  m_Replaced.reset();
  return budget;
}

int CVisitor_ConstPropagation::doConstPropagation(std::shared_ptr<CNode> &slot, uint32_t kind) {
  countAttempt();
  CNode *n = slot.get();

  if (kind & Is_Operator) {
    auto op = std::static_pointer_cast<COperator>(slot);
    if (!op->Op)
      return -1;
    ::CalcFormat::ICalcVal_InPlace calc(Options.Function, op, Options.DebugLevel, std::cout);
    // An operator has two chances to fold: its computed value first, then its own rewrite rules. A
    // rewrite can build new nodes, so formats are recomputed for the whole result.
    op->Op->CalcVal(op.get(), calc);
    exp_ptr e = op;
    if (applyValue(calc, e)) {
      replace(slot, e);
      return Unbounded;
    }
    if (!op->Op->ConstPropagation(e, op, Options))
      return -1;
    QTV_ASSERT(e && "ConstPropagation left an empty slot");
    replace(slot, e);
    completeFormats(e, Options.Function);
    return Unbounded;
  }

  if (kind & Is_NDimOf) {
    auto *nd = static_cast<CNDimOf *>(n);
    const CSize &size = nd->Exp->getSize();
    // A scalar counts 0 dimensions here and is left to the value rule.
    dim_t k = size.Type == CSize::SizeType_Unknown ? 0 : size.getConstNDim(false);
    if (k > 0) {
      replace(slot, make_constsize(CPos(), k));
      return Unbounded;
    }
  } else if (kind & Is_DimOf) {
    // The size must be computed before getDim is asked. A dimension that is still unknown falls
    // through to the generic value rule at the end.
    CalcFormat(slot);
    auto *d = static_cast<CDimOf *>(slot.get());
    if (auto e = d->Exp->getSize().getDim(d->Dim, false)) {
      replace(slot, detached(e));
      return Unbounded;
    }
  } else if (kind & Is_SizeOf) {
    CalcFormat(slot);
    auto *s = static_cast<CSizeOf *>(slot.get());
    const CSize &size = s->Exp->getSize();
    if (size.Type == CSize::SizeType_Exp || size.Type == CSize::SizeType_Const ||
        size.Type == CSize::SizeType_ConstInterval) {
      if (auto e = size.getExp()) {
        replace(slot, detached(e));
        return Unbounded;
      }
    }
  } else if (kind & Is_MatrixData) {
    auto *md = static_cast<CMatrixData *>(n);
    // [3 3 3] becomes a matrix with the single value 3; comparing neighbours is enough to prove
    // all equal. An empty list has no first element to take. ForSize turns this rule off and the
    // reverse one for CMatrix on, so the two cannot undo each other in endless revisits.
    if (!Options.ForSize && !md->Data.empty()) {
      bool uniform = true;
      for (size_t i = 1; i < md->Data.size() && uniform; ++i)
        uniform = is_equal(md->Data[i - 1].get(), md->Data[i].get());
      if (uniform) {
        auto first = md->Data[0].ptr();
        // The fill value stands at one point of the source.
        first->Pos.Begin = first->Pos.End;
        if (first->Pos.Begin.Col > 1) {
          --first->Pos.Begin.Col;
          --first->Pos.End.Col;
        }
        auto m = make_node<CMatrix>(first);
        m->Format = MatrixAST::clone(md->Format.ptr());
        replace(slot, m);
        return Unbounded;
      }
    }
  } else if (kind & Is_Matrix) {
    auto *m = static_cast<CMatrix *>(n);
    if (Options.ForSize && m->getSize().isMatrixScalarTri(true) == 0) {
      replace(slot,
              make_node<CMatrixData>(m->Pos, m->getSize().getConstDimension(), m->Data.ptr()));
      return Unbounded;
    }
  } else if (kind & Is_Interval) {
    auto *ai = static_cast<CAllInterval *>(n);
    // 3:3 is just 3. Nested intervals are flattened on the outer node itself, so nothing is
    // replaced: (a:b):c becomes a:c, and so does a:(b:c).
    if (is_equal(ai->Start.get(), ai->Stop.get())) {
      exp_ptr start = ai->Start.ptr();
      replace(slot, start);
      return Unbounded;
    }
    // The inner interval goes when its bound moves up: hold the bound first.
    if (auto *inner = dyn_cast<CAllInterval>(ai->Start.get())) {
      exp_ptr start = inner->Start.ptr();
      ai->Start = start;
      return Unbounded;
    }
    if (auto *inner = dyn_cast<CAllInterval>(ai->Stop.get())) {
      exp_ptr stop = inner->Stop.ptr();
      ai->Stop = stop;
      return Unbounded;
    }
  }

  // Generic value.
  n = slot.get();
  const uint32_t now = n == nullptr ? 0 : kindOf(n);
  // The size expression is settled in place once constant dimensions can be had from it. By itself
  // this does not count as a change, so it causes no revisit.
  if (now & Is_Format) {
    auto *f = static_cast<CFormat *>(n);
    if (f->Size.Type == CSize::SizeType_Exp) {
      auto d = f->Size.getConstDimension();
      if (!d.empty())
        f->Size.setConstDimension(d);
    }
  }
  if (!(now & Is_Expression))
    return -1;
  // Most nodes stay: the placement test needs no held reference.
  if (!canReplaceExp(static_cast<CExpression *>(n), false))
    return -1;
  auto e = std::static_pointer_cast<CExpression>(slot);
  ::CalcFormat::ICalcVal_InPlace calc(Options.Function, e, Options.DebugLevel, std::cout);
  ::CalcFormat::CalcVal(e, calc);
  exp_ptr result = e;
  if (!applyValue(calc, result))
    return -1;
  replace(slot, result);
  return Unbounded;
}

void CVisitor_ConstPropagation::setModified(std::shared_ptr<CNode> old,
                                            std::shared_ptr<CNode> &slot, int budget) {
  ++ModificationCount;
  LastNew = slot;
  LastOld = old;
  if (Modified)
    *Modified = true;
  if (Options.DebugLevel > 0) {
    DebugStream << "ConstPropagation #" << Breakpoint << " " << old->formatId() << ": "
                << CVisitor_PrintExpression::toString(old.get()) << " => "
                << CVisitor_PrintExpression::toString(slot.get()) << std::endl;
  }
  // The new node may fold further, so it is visited at once under its own depth limit: at Depth 4
  // a budget of 2 would set the limit to 6. The old limit returns afterwards for the rest of the
  // tree.
  const int savedMax = MaxDepth;
  // The bound is tested by subtraction because Depth + budget could overflow when budget is
  // Unbounded.
  MaxDepth = budget >= Unbounded - Depth ? Unbounded : Depth + budget;
  ++m_Revisits;
  visit_any(slot, "");
  --m_Revisits;
  MaxDepth = savedMax;
}

void CVisitor_ConstPropagation::CalcFormat(std::shared_ptr<CNode> &slot) {
  auto e = dyn_pointer_cast<CExpression>(slot);
  if (!e)
    return;
  // A size already held as an expression, a constant or a constant interval is kept; otherwise it
  // is computed for the expression in place.
  const auto kind = e->getSize().Type;
  if (kind == CSize::SizeType_Exp || kind == CSize::SizeType_Const ||
      kind == CSize::SizeType_ConstInterval)
    return;
  ::CalcFormat::ICalcSize_InPlace calc(Options.Function, e, Options.DebugLevel, std::cout);
  ::CalcFormat::CalcSize(e, calc);
}
