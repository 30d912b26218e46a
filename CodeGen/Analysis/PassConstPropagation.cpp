#include "CodeGen/Analysis/PassConstPropagation.h"

#include <cassert>
#include <cstdlib>
#include <iostream>

#include "CodeGen/Analysis/ConstPropagationAdapters.h"
#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Report/Visitor_PrintExpression.h"

using namespace MatrixAST;
using exp_ptr = std::shared_ptr<CExpression>;

SConstPropagationOptions::SConstPropagationOptions(std::shared_ptr<CFunction> f)
    : Function(std::move(f)), Language(Function ? Function->Language : Language_Unknown) {}

int CVisitor_ConstPropagation::Breakpoint = 0;

namespace {
// The options in force for a function; none for a detached function.
const SOptions *functionOptions(const std::shared_ptr<CFunction> &f) {
  if (!f)
    return nullptr;
  if (f->OwnOptions)
    return f->OwnOptions.get();
  auto tu = f->getTU();
  return tu ? tu->Options : nullptr;
}
// A size expression still held by a format is copied, not moved out of it.
exp_ptr detached(const exp_ptr &e) { return e->getParentNode() ? MatrixAST::clone(e) : e; }
} // namespace

CVisitor_ConstPropagation::CVisitor_ConstPropagation(std::shared_ptr<CFunction> function,
                                                     std::ostream &debug)
    : DebugStream(debug), Options(std::move(function)) {}

void CVisitor_ConstPropagation::recursionGuard() {
  if (Root) {
    CVisitor_PrintExpression print(std::cerr, 0, true);
    print.visit_any(Root.get(), "");
  }
  std::cerr << "Infinite recursion in const propagation" << std::endl;
  std::exit(1);
}

void CVisitor_ConstPropagation::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (m_Revisits >= RecursionLimit)
    recursionGuard();
  if (MaxDepth <= Depth)
    return;
  CNode *n = slot.get();
  // Formats are folded only as the root of a visit.
  if (dynamic_cast<CFormat *>(n) && Depth != 1)
    return;
  if (dynamic_cast<CPhiStatement *>(n))
    return;
  if (auto *s = dynamic_cast<CStatement *>(n)) {
    if (!s->Ignore)
      slot->accept(this);
    return;
  }
  if (auto *p = dynamic_cast<CParameterExpression *>(n)) {
    if (p->InFunction())
      return;
    if (p->isGlobalParameter() && dynamic_cast<CVariableRef *>(p->Exp.get()))
      return;
    slot->accept(this);
    return;
  }
  const int saved = ModificationCount;
  ModificationCount = 0;
  std::shared_ptr<CNode> old = slot;
  visitChildren(slot);
  const int budget = doConstPropagation(slot);
  if (budget != -1)
    setModified(old, slot, budget);
  // Several changes inside one subtree count as one change of it.
  if (ModificationCount > 1) {
    ModificationCount = 1;
    LastNew = slot;
    LastOld = old;
  }
  ModificationCount += saved;
}

void CVisitor_ConstPropagation::visitChildren(std::shared_ptr<CNode> &slot) {
  CNode *n = slot.get();
  if (auto *a = dynamic_cast<CArrayAccess *>(n)) {
    // The accessed array keeps its reference unless sizes are folded.
    if (Options.ForSize)
      visit_any(a->Exp, "Exp");
    for (auto &i : a->Access)
      visit_any(i, "Access");
    return;
  }
  if (auto *a = dynamic_cast<CArrayAccessLValue *>(n)) {
    for (auto &i : a->Access)
      visit_any(i, "Access");
    return;
  }
  if (auto *op = dynamic_cast<COperator *>(n)) {
    for (size_t i = 0; i < op->Child.size(); ++i)
      if (!op->Op || !op->Op->ConstPropagation_IgnoreChild(i))
        visit_any(op->Child[i], "Child");
    return;
  }
  if (dynamic_cast<CSizeOf *>(n) || dynamic_cast<CNDimOf *>(n))
    return;
  slot->accept(this);
}

int CVisitor_ConstPropagation::doConstPropagation(std::shared_ptr<CNode> &slot) {
  ++Breakpoint;
  if (const SOptions *o = functionOptions(Options.Function))
    if (o->BreakCP.get() == Breakpoint)
      QTVError::BreakOnDebug();
  CNode *n = slot.get();

  if (auto op = std::dynamic_pointer_cast<COperator>(slot)) {
    if (!op->Op)
      return -1;
    ::CalcFormat::ICalcVal_InPlace calc(Options.Function, op, Options.DebugLevel, std::cout);
    op->Op->CalcVal(op.get(), calc);
    exp_ptr e = op;
    if (::CalcFormat::applyCalcVal(calc, e)) {
      slot = e;
      return Unbounded;
    }
    if (!op->Op->ConstPropagation(e, op, Options))
      return -1;
    assert(e && "ConstPropagation left an empty slot");
    slot = e;
    ::CalcFormat::CalcFormatInPlace_Recursive(e, Options.Function);
    return Unbounded;
  }

  if (auto *nd = dynamic_cast<CNDimOf *>(n)) {
    const CSize &size = nd->Exp->getSize();
    // A scalar counts 0 dimensions here and is left to the value rule.
    dim_t k = size.Type == CSize::SizeType_Unknown ? 0 : size.getConstNDim(false);
    if (k > 0) {
      slot = make_constsize(CPos(), k);
      return Unbounded;
    }
  } else if (dynamic_cast<CDimOf *>(n)) {
    CalcFormat(slot);
    auto *d = static_cast<CDimOf *>(slot.get());
    if (auto e = d->Exp->getSize().getDim(d->Dim, false)) {
      slot = detached(e);
      return Unbounded;
    }
  } else if (dynamic_cast<CSizeOf *>(n)) {
    CalcFormat(slot);
    auto *s = static_cast<CSizeOf *>(slot.get());
    const CSize &size = s->Exp->getSize();
    if (size.Type == CSize::SizeType_Exp || size.Type == CSize::SizeType_Const ||
        size.Type == CSize::SizeType_ConstInterval) {
      if (auto e = size.getExp()) {
        slot = detached(e);
        return Unbounded;
      }
    }
  } else if (auto *md = dynamic_cast<CMatrixData *>(n)) {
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
        slot = m;
        return Unbounded;
      }
    }
  } else if (auto *m = dynamic_cast<CMatrix *>(n)) {
    if (Options.ForSize && m->getSize().isMatrixScalarTri(true) == 0) {
      slot = make_node<CMatrixData>(m->Pos, m->getSize().getConstDimension(), m->Data.ptr());
      return Unbounded;
    }
  } else if (auto *ai = dynamic_cast<CAllInterval *>(n)) {
    if (is_equal(ai->Start.get(), ai->Stop.get())) {
      exp_ptr start = ai->Start.ptr();
      slot = start;
      return Unbounded;
    }
    // The inner interval goes when its bound moves up: hold the bound first.
    if (auto *inner = dynamic_cast<CAllInterval *>(ai->Start.get())) {
      exp_ptr start = inner->Start.ptr();
      ai->Start = start;
      return Unbounded;
    }
    if (auto *inner = dynamic_cast<CAllInterval *>(ai->Stop.get())) {
      exp_ptr stop = inner->Stop.ptr();
      ai->Stop = stop;
      return Unbounded;
    }
  }

  // Generic value.
  n = slot.get();
  if (auto *f = dynamic_cast<CFormat *>(n)) {
    if (f->Size.Type == CSize::SizeType_Exp) {
      auto d = f->Size.getConstDimension();
      if (!d.empty())
        f->Size.setConstDimension(d);
    }
  }
  auto e = std::dynamic_pointer_cast<CExpression>(slot);
  if (!e || !canReplaceExp(e.get(), false))
    return -1;
  ::CalcFormat::ICalcVal_InPlace calc(Options.Function, e, Options.DebugLevel, std::cout);
  ::CalcFormat::CalcVal(e, calc);
  exp_ptr result = e;
  if (!::CalcFormat::applyCalcVal(calc, result))
    return -1;
  slot = result;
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
  const int savedMax = MaxDepth;
  MaxDepth = budget >= Unbounded - Depth ? Unbounded : Depth + budget;
  ++m_Revisits;
  visit_any(slot, "");
  --m_Revisits;
  MaxDepth = savedMax;
}

void CVisitor_ConstPropagation::CalcFormat(std::shared_ptr<CNode> &slot) {
  auto e = std::dynamic_pointer_cast<CExpression>(slot);
  if (!e)
    return;
  const auto kind = e->getSize().Type;
  if (kind == CSize::SizeType_Exp || kind == CSize::SizeType_Const ||
      kind == CSize::SizeType_ConstInterval)
    return;
  ::CalcFormat::ICalcSize_InPlace calc(Options.Function, e, Options.DebugLevel, std::cout);
  exp_ptr s = e;
  ::CalcFormat::CalcSize(s, calc);
  slot = s;
}

void CPassConstPropagation::startFunction(std::shared_ptr<CFunction> func) {
  CVisitor_ConstPropagation v(func, DebugStream);
  v.Options.DebugLevel = DebugLevel;
  v.Root = func;
  // The function node itself is never replaced.
  std::shared_ptr<CNode> slot = func;
  v.visit_any(slot, "");
}
