/*
 * Cuts a local matrix variable of constant size into smaller variables along one dimension and
 * redirects its element accesses. visit carries out the split requests of a variable one after the
 * other; splitVariable checks first whether the accesses have a form that can be rewritten, and
 * otherwise leaves the variable whole. The limits of the parts come from makeRanges, where
 * neighbouring parts may overlap by a margin. Reads turn into an expression that selects the part,
 * writes into guarded copies of their statement, and a write inside an overlap goes to each part
 * that holds the element.
 */
#include "CodeGen/Loops/Visitor_VarSplit.h"

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

constexpr size_t NoSlot = size_t(-1);
const ELanguage IndexLanguage = ELanguage(4);

// The position of the split dimension's index in an element access: one
// index per dimension, or the linear index of a vector along that
// dimension.
size_t indexSlot(const CArrayAccessBase &a, const CSizeConstVec &dims, dim_t dim) {
  // For dims {4, 8} and dim 1, a(i, j) gives slot 1 and a single linear index gives NoSlot. For
  // dims {1, 8} and dim 1, a linear index gives slot 0, because it counts along the split
  // dimension.
  if (a.Type != CArrayAccessBase::Type_CArrayAccess)
    return NoSlot;
  if (a.Access.size() == dims.size())
    return a.Access[size_t(dim)] ? size_t(dim) : NoSlot;
  if (a.Access.size() != 1 || !a.Access[0])
    return NoSlot;
  for (size_t d = 0; d < dims.size(); ++d)
    if (d != size_t(dim) && dims[d] != 1)
      return NoSlot;
  return 0;
}

std::shared_ptr<CStatement> holdingStatement(const CNode *n) {
  for (auto p = n->getParentNode(); p; p = p->getParentNode())
    if (auto s = dyn_pointer_cast<CStatement>(p))
      return s;
  return nullptr;
}

// Every reference reads or writes single elements in a form the rewrite
// knows; anything else (whole-variable uses, sizes, parameters, writes with
// side effects) keeps the variable whole, which is always correct.
bool accessesAllow(CVariable &v, const CSizeConstVec &dims, dim_t dim) {
  for (auto *r : v.Uses) {
    if (r->Element != CVariableRef::Element_Data)
      return false;
    auto p = r->getParentNode();
    auto *a = dyn_cast<CArrayAccess>(p.get());
    auto *lv = dyn_cast<CArrayAccessLValue>(p.get());
    if (a && a->Exp.get() == r) {
      if (indexSlot(*a, dims, dim) == NoSlot)
        return false;
      continue;
    }
    if (!lv || lv->VarUse.get() != r)
      return false;
  }
  for (auto *r : v.Defs) {
    if (r->Element != CVariableRef::Element_Data)
      return false;
    auto p = r->getParentNode();
    auto *lv = dyn_cast<CArrayAccessLValue>(p.get());
    if (!lv || lv->VarDef.get() != r || indexSlot(*lv, dims, dim) == NoSlot)
      return false;
    auto s = holdingStatement(lv);
    // A write is rewritten by copying its whole statement once per part, so the statement has to
    // be an assignment without side effects.
    if (!dyn_cast<CAssignStatement>(s.get()) || getSideEffects(s.get()) != SideEffects_No)
      return false;
  }
  return true;
}

std::shared_ptr<CExpression> indexConst(int64_t v, const std::shared_ptr<CExpression> &idx) {
  return make_const(CPos(), v, idx->getDT());
}

// The access pointed at the part, its index shifted to the part's start.
void rebase(CArrayAccessBase &a, const std::shared_ptr<CVariable> &part, size_t slot,
            int64_t begin) {
  // Changes the access in place, so the callers hand in a clone. Index 6 in a part that begins at
  // 4 becomes 2; a part beginning at 0 keeps its index as it is.
  if (auto *r = dyn_cast<CArrayAccess>(&a)) {
    if (auto *ref = dyn_cast<CVariableRef>(r->Exp.get()))
      ref->setVar(part);
  } else if (auto *lv = dyn_cast<CArrayAccessLValue>(&a)) {
    if (lv->VarUse)
      lv->VarUse->setVar(part);
    if (lv->VarDef)
      lv->VarDef->setVar(part);
  }
  if (begin == 0)
    return;
  auto idx = a.Access[slot].ptr();
  a.Access[slot] = makeop_scalar_binary(idx->Pos, SO::Sub, MatrixAST::clone(idx),
                                        indexConst(begin, idx), IndexLanguage);
}

std::shared_ptr<CExpression> joined(const CPos &pos, const std::vector<exp_ptr> &conds,
                                    const std::shared_ptr<CFunction> &fn) {
  auto e = makeop_scalar_reducevec(pos, SO::LogicalAndSC, conds);
  CalcFormat::CalcFormatInPlace_Recursive(e, fn);
  return e;
}

} // namespace

std::vector<CVisitor_VarSplit::SRange> CVisitor_VarSplit::makeRanges(int64_t n,
                                                                     const SSplit &split) {
  std::vector<SRange> ranges;
  const int64_t c = split.Parts;
  for (int64_t i = 0; i < c; ++i) {
    SRange r;
    // Integer division spreads the remainder: n = 10 in 3 parts gives 0..2, 3..5 and 6..9. With
    // both borders 1, the middle part begins between 2 and 4 and ends between 4 and 6, while the
    // outer ends at 0 and 9 have no margin.
    const int64_t lo = i * n / c;
    const int64_t hi = (i + 1) * n / c - 1;
    r.BeginMin = i > 0 ? lo - split.BorderBefore : lo;
    r.BeginMax = i > 0 ? lo + split.BorderAfter : lo;
    r.EndMin = i < c - 1 ? hi - split.BorderBefore : hi;
    r.EndMax = i < c - 1 ? hi + split.BorderAfter : hi;
    // A margin never reaches past the variable.
    r.BeginMin = std::max<int64_t>(r.BeginMin, 0);
    r.EndMax = std::min<int64_t>(r.EndMax, n - 1);
    ranges.push_back(r);
  }
  return ranges;
}

void CVisitor_VarSplit::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto *c = dyn_cast<CVariableContainer>(node.get())) {
    // The loop runs over a copy, because splitVariable takes the variable out of the container and
    // inserts its parts there.
    const auto vars = c->Variable;
    for (auto &v : vars) {
      std::shared_ptr<CNode> slot = v.ptr();
      visit_any(slot, "Variables");
    }
    return;
  }
  if (auto v = dyn_pointer_cast<CVariable>(node)) {
    if (!v->Layout.Split.empty()) {
      const auto splits = v->Layout.Split;
      std::vector<std::shared_ptr<CVariable>> parts{v};
      // Each split applies to the parts the former ones made: 2 parts in one dimension and 3 in
      // another give 6 variables, as long as each step is allowed.
      for (auto &s : splits) {
        std::vector<std::shared_ptr<CVariable>> next;
        for (auto &p : parts)
          for (auto &q : splitVariable(v->Pos, p, s))
            next.push_back(q);
        parts = next;
      }
      for (auto &p : parts)
        p->Layout.Split.clear();
    }
  }
  node->accept(this);
}

std::vector<std::shared_ptr<CVariable>>
CVisitor_VarSplit::splitVariable(const CPos &, std::shared_ptr<CVariable> v, const SSplit &split) {
  // A size that is not constant leaves dims empty, and the range test on Dim below then keeps the
  // variable whole. The cast to size_t makes the same test refuse a negative Dim.
  const CSizeConstVec dims =
      v->getSize().isConst() ? v->getSize().getConstDimension() : CSizeConstVec();
  auto container = v->getParent<CVariableContainer>();
  if (split.Parts < 2 || size_t(split.Dim) >= dims.size() || !container || v->bGlobal ||
      v->getParent<CVariable>())
    return {v};
  for (auto d : dims)
    if (d < 0)
      return {v};
  const int64_t n = dims[size_t(split.Dim)];
  // Fewer elements than parts would give an empty part: n = 2 in 3 parts makes the first one end
  // at -1.
  if (n < split.Parts || !accessesAllow(*v, dims, split.Dim))
    return {v};

  auto ranges = makeRanges(n, split);
  const std::string name = v->Name;
  container->remove(v);
  std::vector<std::shared_ptr<CVariable>> parts;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Part 0 is the variable object itself, so references not yet rewritten still point at a
    // variable of the container. Names and extents are built from the saved name and dims, because
    // v is renamed and resized in the first round.
    auto p = i == 0 ? v : MatrixAST::clone(v);
    p->Name = name + "_" + std::to_string(i);
    CSizeConstVec pd = dims;
    pd[size_t(split.Dim)] = ranges[i].EndMax - ranges[i].BeginMin + 1;
    p->getSize().setConstDimension(pd);
    container->insertRename(p);
    ranges[i].Part = p;
    parts.push_back(p);
  }

  // The lists are copied because rewriting moves references to other variables and cloned accesses
  // add new ones.
  const auto uses = v->Uses;
  const auto defs = v->Defs;
  const auto pseudo = v->PseudoUses;
  std::vector<std::shared_ptr<CArrayAccessBase>> reads, writes;
  for (auto *r : uses)
    if (auto a = r->getParent<CArrayAccess>(); a && a->Exp.get() == r)
      reads.push_back(a);
  for (auto *r : defs)
    if (auto a = r->getParent<CArrayAccessLValue>())
      writes.push_back(a);
  // Reads first: a write copies its statement, reads already rewritten.
  for (auto &a : reads)
    splitVariableAccess(a, ranges, split);
  for (auto &a : writes)
    splitVariableAccess(a, ranges, split);
  for (auto *r : pseudo) {
    auto kill = r->getParent<CVarKillStatement>();
    if (!kill)
      continue;
    // The existing kill statement already names part 0. Inserting the others in reverse order
    // right after it leaves them in ascending order.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      if (*it == r->getVar())
        continue;
      auto k = MatrixAST::clone(kill);
      k->Vref->setVar(*it);
      kill->insertAfter(k);
    }
  }
  return parts;
}

void CVisitor_VarSplit::splitVariableAccess(const std::shared_ptr<CArrayAccessBase> &access,
                                            const std::vector<SRange> &ranges,
                                            const SSplit &split) {
  auto v = ranges.front().Part;
  const CSizeConstVec dims = v->getSize().getConstDimension();
  CSizeConstVec whole = dims;
  whole[size_t(split.Dim)] = ranges.back().EndMax + 1;
  const size_t slot = indexSlot(*access, whole, split.Dim);
  if (slot == NoSlot)
    return;
  if (dyn_cast<CArrayAccessLValue>(access.get()))
    splitVariableAccessStmt(access, ranges, split, slot);
  else
    splitVariableAccessExp(access, ranges, split, slot);
}

void CVisitor_VarSplit::splitVariableAccessStmt(const std::shared_ptr<CArrayAccessBase> &access,
                                                const std::vector<SRange> &ranges,
                                                const SSplit &split, size_t slot) {
  auto s = holdingStatement(access.get());
  auto fn = access->findParent<CFunction>();
  const CPos pos = access->Pos;
  auto idx = access->Access[slot].ptr();
  std::vector<std::shared_ptr<CIfStatement>> ifs;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto &r = ranges[i];
    // A part whose begin has no margin continues the running if chain, so one branch is taken. A
    // margin starts a separate if, since an element in an overlap must be written to both parts:
    // with ranges 0..3 and 2..6, index 3 satisfies idx <= 3 as well as 2 <= idx <= 6.
    if (i == 0 || r.BeginMin != r.BeginMax)
      ifs.push_back(make_node<CIfStatement>(pos));
    std::vector<exp_ptr> conds;
    if (r.BeginMin != r.BeginMax)
      conds.push_back(makeop_scalar_binary(pos, SO::GreaterEqual, MatrixAST::clone(idx),
                                           indexConst(r.BeginMin, idx), IndexLanguage));
    conds.push_back(makeop_scalar_binary(pos, SO::LessEqual, MatrixAST::clone(idx),
                                         indexConst(r.EndMax, idx), IndexLanguage));
    CCloneMap map;
    auto copy = MatrixAST::clone(s, &map);
    // The map leads from the access in the original statement to its counterpart in the copy. The
    // original stays untouched, as it is the source of the next copies.
    rebase(*map.getClone(access), r.Part, slot, r.BeginMin);
    auto block = make_node<CBlock>(copy->Pos);
    block->Statements.push_back(copy);
    // The last part of a chain needs no test, because the earlier branches have caught the lower
    // indices. With a lower bound of its own it stands in a separate if and keeps its conditions.
    if (i + 1 == ranges.size() && conds.size() == 1 && !ifs.back()->CondBodies.empty())
      ifs.back()->AddElse(pos, block);
    else
      ifs.back()->AddIf(pos, joined(pos, conds, fn), block);
  }
  if (split.BorderBefore != 0 || split.BorderAfter != 0) {
    for (auto &f : ifs) {
      auto call = make_node<CFuncCallSpecial>(f->Pos, "Intern_ForIf_Fission", ESpecialFuncType(56),
                                              SideEffects_No);
      auto es = make_node<CExpressionStatement>(f->Pos, call, false);
      es->Ignore = true;
      f->CondBodies[0].Body->InsertStmts(Begin, 0, std::static_pointer_cast<CStatement>(es));
      // The annotation holds the call weakly; the statement put into the body is what keeps it
      // alive.
      f->Annotations.push_back(node_weak_ptr<CExpression>(call));
    }
  }
  if (ifs.size() == 1) {
    replace_at_parent(s.get(), ifs.front());
    return;
  }
  auto block = make_node<CBlock>(s->Pos);
  for (auto &f : ifs)
    block->Statements.push_back(f);
  replace_at_parent(s.get(), block);
}

void CVisitor_VarSplit::splitVariableAccessExp(const std::shared_ptr<CArrayAccessBase> &access,
                                               const std::vector<SRange> &ranges, const SSplit &,
                                               size_t slot) {
  auto fn = access->findParent<CFunction>();
  if (!fn)
    return;
  const CPos pos = access->Pos;
  auto idx = access->Access[slot].ptr();
  auto t = fn->getNewLocalVariableScalar(pos, "tmp", access->getDT(), {});
  auto lambda = make_node<CLambdaExpr>(pos, make_node<CVariableRef>(pos, t, UseDef_Use));
  auto ifStmt = make_node<CIfStatement>(pos);
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto &r = ranges[i];
    exp_ptr bound = indexConst(r.EndMax, idx);
    // Inside an overlap both parts hold the element, so a range of limits is valid. For ends
    // between 1 and 3, index 2 may come from part 0, or from part 1 beginning at 2, where it
    // becomes index 0.
    if (r.EndMin != r.EndMax)
      bound = makeop_scalar_alternativerange(pos, indexConst(r.EndMin, idx), bound);
    auto cond =
        makeop_scalar_binary(pos, SO::LessEqual, MatrixAST::clone(idx), bound, IndexLanguage);
    auto read = MatrixAST::clone(access);
    rebase(*read, r.Part, slot, r.BeginMin);
    auto block = make_node<CBlock>(pos);
    block->Statements.push_back(make_assignstatement(pos, t, read));
    if (i + 1 == ranges.size())
      ifStmt->AddElse(pos, block);
    else
      ifStmt->AddIf(pos, joined(pos, {cond}, fn), block);
  }
  lambda->Stmts->Statements.push_back(ifStmt);
  replace_at_parent(access.get(), lambda);
}
