/*
 * Splits an upward counted loop where an if that compares the counter with a value changes its
 * outcome, so that this test becomes a constant in both parts and can be folded away. The walk in
 * visit handles inner loops before outer ones and hands each loop to tryLoopSplitting, which looks
 * for comparisons on the counter or on a copy of it, picks the smallest split value and then
 * either cuts the range in two or moves the if into a loop of its own. Bounds and conditions are
 * folded afterwards, and a loop that dead code elimination replaces is noted in Replaced, from
 * which visit updates its slot. RevisitBlocks makes the enclosing block be walked again, so a loop
 * with several split values is cut one value at a time.
 */
#include "CodeGen/Loops/Visitor_OptimizeForIf.h"

#include <cmath>
#include <iostream>
#include <map>

#include "CodeGen/Loops/LoopBodyCopy.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"
#include "CodeGen/Loops/PassLoopTrans.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Visitor_ConstPropagation.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

// Shared by all instances: it numbers the transformations in the debug output and is compared with
// the OptimizeForIfCount option. With a limit of 3 the first three transformations run and later
// loops stay as they are; a negative limit means no limit.
int32_t CVisitor_OptimizeForIf::DebugCount = 0;

namespace {

bool isIntegerLike(const CDataType &dt) {
  return !dt.isComplex() &&
         (dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
          dt.Type == CDataType::DataType_SizeT || dt.Type == CDataType::DataType_Bool);
}

// A conversion from `from` to `to` maps every value of `from` to itself: it
// is monotonic and a comparison through it is one on the operand.
bool keepsEveryValue(const CDataType &from, const CDataType &to) {
  if (from.isComplex() || to.isComplex())
    return false;
  const bool fromInt = isIntegerLike(from);
  const bool toInt = isIntegerLike(to);
  // Between integers the target's range must contain the source's: a signed 32-bit value passes to
  // 64 bits, but not to unsigned 32 bits, where -1 would become a large number and turn the
  // comparison round.
  if (fromInt && toInt)
    return to.getMinMaxVal(false) <= from.getMinMaxVal(false) &&
           to.getMinMaxVal(true) >= from.getMinMaxVal(true);
  if (to.Type != CDataType::DataType_Float)
    return false;
  if (from.Type == CDataType::DataType_Float)
    return to.Bits >= from.Bits;
  if (!fromInt)
    return false;
  // Integers are exact in a float up to its mantissa.
  const double limit = std::ldexp(1.0, to.Bits >= 64 ? 53 : 24);
  // A 32-bit signed integer fails for a 32-bit float, since 2147483647 is above 2^24 = 16777216,
  // but passes for a 64-bit float with its limit of 2^53.
  return from.getMinMaxVal(true) <= limit && from.getMinMaxVal(false) >= -limit;
}

// The operand of a cast node, or null when the node is no cast.
const CExpression *castOperand(const CExpression *e, CDataType &from, CDataType &to) {
  if (auto *cc = dyn_cast<CCCast>(e)) {
    if (cc->bPtr || !cc->Exp || !cc->Format)
      return nullptr;
    from = cc->Exp->getDT();
    to = cc->getDT();
    return cc->Exp.get();
  }
  auto tc = isop_typecast(e);
  if (!tc)
    return nullptr;
  auto *op = static_cast<const COperator *>(e);
  if (op->Child.empty() || !op->Child[0] || !op->Child[0]->Format)
    return nullptr;
  from = op->Child[0]->getDT();
  to = tc->first;
  return op->Child[0].get();
}

// Peels nested casts from the outside in and stops at the first one that could change a value.
// What it returns may therefore still be a cast, and the callers then find no variable in it.
const CExpression *throughCasts(const CExpression *e) {
  while (e) {
    CDataType from, to;
    const CExpression *inner = castOperand(e, from, to);
    if (!inner || !keepsEveryValue(from, to))
      return e;
    e = inner;
  }
  return e;
}

// UseDef and Update references both read and write, so they count as definitions and as uses. The
// dependence tests rely on this overlap.
bool isDefKind(EUseDef k) { return k == UseDef_Def || k == UseDef_UseDef || k == UseDef_Update; }
bool isUseKind(EUseDef k) { return k == UseDef_Use || k == UseDef_UseDef || k == UseDef_Update; }
// A reference to a variable's size or dimension count says nothing about its value, so it neither
// matches the counter nor counts as a write to it.
bool isValueElement(const CVariableRef &r) {
  return r.Element != CVariableRef::Element_Size && r.Element != CVariableRef::Element_NDim;
}

bool isFinite(double d) { return std::isfinite(d); }

using LoopBodyCopy::hasUserCall;
using LoopBodyCopy::reconnectCalls;

std::shared_ptr<CExpression> intConst(const CPos &pos, int64_t v, const CDataType &dt) {
  return make_const(pos, v, dt);
}

} // namespace

bool CVisitor_OptimizeForIf::isVariable(const CExpression *expr, const CVariable *variable) {
  auto *ref = dyn_cast<CVariableRef>(throughCasts(expr));
  return ref && variable && ref->getVar().get() == variable && isValueElement(*ref) && !ref->Ptr;
}

namespace {
// The first statement that does something, looking into leading blocks.
std::shared_ptr<CStatement> firstStatement(const std::shared_ptr<CBlock> &block) {
  // Comments and empty statements are skipped. The first block met decides the result: if it holds
  // nothing, the answer is null even when statements follow it, which costs the caller no more
  // than an alias.
  for (auto &s : block->Statements) {
    if (dyn_cast<CCommentStatement>(s.get()) || dyn_cast<CEmptyStatement>(s.get()))
      continue;
    if (auto inner = dyn_pointer_cast<CBlock>(s.ptr()))
      return firstStatement(inner);
    return s.ptr();
  }
  return nullptr;
}

// Fails on a missing index or one that is not constant. By then out may hold the indices before
// it, so its content counts only after a true result.
bool constIndices(const CArrayAccessBase &a, std::vector<int64_t> &out) {
  out.clear();
  for (auto &e : a.Access) {
    auto c = e ? get_constant(e.ptr()) : nullptr;
    if (!c)
      return false;
    out.push_back(c->getInt());
  }
  return true;
}
} // namespace

// An alias without indices stands for a plain variable, one with indices for a single element. The
// alias x with {0} matches a read of x at constant index 0, but neither x as a whole nor x at
// index 1.
bool CVisitor_OptimizeForIf::SAlias::matches(const CExpression *expr) const {
  const CExpression *e = throughCasts(expr);
  if (auto *ref = dyn_cast<CVariableRef>(e))
    return Indices.empty() && ref->getVar().get() == Var && isValueElement(*ref) && !ref->Ptr;
  auto *a = dyn_cast<CArrayAccess>(e);
  if (!a || Indices.empty())
    return false;
  auto *ref = dyn_cast<CVariableRef>(a->Exp.get());
  std::vector<int64_t> idx;
  return ref && ref->getVar().get() == Var && !ref->Ptr && constIndices(*a, idx) && idx == Indices;
}

// The counter itself comes first in the result. When the body opens with x = v, or with a write of
// v to a constant element of x, that copy follows, so a test on x is recognised as a test on the
// counter.
std::vector<CVisitor_OptimizeForIf::SAlias>
CVisitor_OptimizeForIf::loopAliases(const std::shared_ptr<CCRangeLoop> &loop) {
  std::vector<SAlias> result;
  auto v = loop->getVar();
  if (!v)
    return result;
  result.push_back({v.get(), {}});
  auto first = dyn_pointer_cast<CAssignStatement>(firstStatement(loop->getBody()));
  if (!first || !first->Exp || !isVariable(first->Exp->Right.get(), v.get()))
    return result;
  SAlias alias;
  std::shared_ptr<CVariable> x;
  if (auto *left = dyn_cast<CVariableRef>(first->Exp->Left.get())) {
    if (left->UseDef != UseDef_Def || !isValueElement(*left) || left->Ptr)
      return result;
    x = left->getVar();
  } else if (auto *lv = dyn_cast<CArrayAccessLValue>(first->Exp->Left.get())) {
    if (!lv->VarDef || !constIndices(*lv, alias.Indices) || alias.Indices.empty())
      return result;
    x = lv->VarDef->getVar();
  }
  if (!x || x == v)
    return result;
  alias.Var = x.get();
  // The copy holds the counter's value through the whole body only when
  // nothing else in the body writes it or takes its address.
  int defs = 0;
  bool escapes = false;
  CVisitor_Callback<CVariableRef>(
      loop->getBody().get(),
      [&](CVariableRef *r) {
        if (r->getVar() != x)
          return true;
        if (r->Ptr)
          escapes = true;
        if (isDefKind(r->UseDef) && isValueElement(*r))
          ++defs;
        return true;
      },
      Recursion_All);
  // The opening assignment is itself counted, so exactly one definition means there is no other
  // write. Writes are counted per variable, not per element: a write to another element of x also
  // drops the alias.
  if (defs == 1 && !escapes)
    result.push_back(alias);
  return result;
}

// Folding may put a new expression in place of the root, which is why the slot is passed by
// reference. Callers must store the result back into the node they took it from.
void CVisitor_OptimizeForIf::constPropagate(std::shared_ptr<CExpression> &slot) {
  CVisitor_ConstPropagation cp(Function, std::cerr);
  cp.start(slot);
}

CVisitor_OptimizeForIf::SLoopPaths
CVisitor_OptimizeForIf::pathsTo(const std::vector<std::shared_ptr<CCRangeLoop>> &loops) {
  SLoopPaths paths;
  // Climbs from each loop to the root and stops at the first node already in the set, because that
  // node's ancestors were added along with it.
  for (auto &l : loops)
    for (CNode *n = l.get(); n && paths.Nodes.insert(n).second; n = n->getParentNode().get()) {
    }
  // A node made later may sit where a removed one was.
  paths.Newest = CNode::NextId;
  return paths;
}

void CVisitor_OptimizeForIf::keepToLoops(SLoopPaths paths) {
  LoopPaths = std::move(paths);
  KeptToLoops = true;
}

void CVisitor_OptimizeForIf::visit(std::shared_ptr<CNode> &node, const char *) {
  // Old nodes off the recorded paths are skipped with their whole subtree, including an inner loop
  // that was not asked for. Nodes with an id from Newest on were made since and are walked, or the
  // parts of a split loop would not be looked at again.
  if (KeptToLoops && node->Id < LoopPaths.Newest && !LoopPaths.Nodes.count(node.get()))
    return;
  if (auto loop = dyn_pointer_cast<CCRangeLoop>(node)) {
    node->accept(this);
    const int limit = Function->getOptions().OptimizeForIfCount.get();
    if (limit >= 0 && DebugCount >= limit)
      return;
    // Taken before the attempt, because the loop may be detached from its parent once it has been
    // split.
    auto parent = loop->getParent<CBlock>();
    Replaced.clear();
    if (tryLoopSplitting(loop)) {
      Changed = true;
      if (parent)
        RevisitBlocks.insert(parent->Id);
      // The loop may have given way to its body or to nothing: the slot
      // takes what now stands in its place.
      auto it = Replaced.find(loop.get());
      if (it != Replaced.end())
        node = it->second;
    }
    Replaced.clear();
    return;
  }
  if (dyn_cast<CBlock>(node.get())) {
    const int32_t id = node->Id;
    node->accept(this);
    // erase returns 1 as long as the last walk split a loop belonging to this block, so the walk
    // repeats until one passes without such a split. The id is marked again during accept, hence
    // the erase before each walk.
    while (RevisitBlocks.erase(id))
      node->accept(this);
    return;
  }
  node->accept(this);
}

// Reduces a condition to a split value S: without negate it holds for v < S, with negate for v >=
// S. So v < 5 gives S = 5, v <= 5 gives 6, v > 5 gives 6 with negate and v >= 5 gives 5 with
// negate. The counter must be the left operand; any other form yields nullopt.
std::optional<CVisitor_OptimizeForIf::SIfInfo>
CVisitor_OptimizeForIf::checkIfCondExp(const std::shared_ptr<CExpression> &cond,
                                       const std::shared_ptr<CCRangeLoop> &loop) {
  auto *op = isop_scalar_binary(cond.get());
  if (!op)
    return std::nullopt;
  auto *node = static_cast<COperator *>(cond.get());
  if (node->Child.size() < 2 || !node->Child[0] || !node->Child[1])
    return std::nullopt;
  auto a = node->Child[0].ptr();
  auto b = node->Child[1].ptr();

  if (op == SO::LogicalAndStrict || op == SO::LogicalAndSC || op == SO::LogicalOrStrict ||
      op == SO::LogicalOrSC) {
    // Under an and, the operand must be false above the split; under an or
    // true there: then the whole condition is decided on that side.
    const bool wantNegate = op == SO::LogicalOrStrict || op == SO::LogicalOrSC;
    for (auto &operand : {a, b}) {
      auto r = checkIfCondExp(operand, loop);
      if (r && r->negate == wantNegate)
        return r;
    }
    return std::nullopt;
  }

  SO::CBinaryOp *cmp = nullptr;
  bool negate = false;
  if (op == SO::Less) {
    cmp = SO::Less;
  } else if (op == SO::LessEqual) {
    cmp = SO::LessEqual;
  } else if (op == SO::Greater) {
    cmp = SO::LessEqual;
    negate = true;
  } else if (op == SO::GreaterEqual) {
    cmp = SO::Less;
    negate = true;
  } else if (op == SO::Equal) {
    // Equality has one usable case, v == B with B the loop's begin. The counter is never below B,
    // so the test is the same as v <= B and the split falls at B + 1, which separates the first
    // iteration.
    if (!is_equal(loop->getBegin(), b))
      return std::nullopt;
    cmp = SO::LessEqual;
  } else {
    return std::nullopt;
  }
  bool onCounter = false;
  for (auto &alias : Aliases)
    onCounter = onCounter || alias.matches(a.get());
  if (Aliases.empty())
    onCounter = isVariable(a.get(), loop->getVar().get());
  if (!onCounter)
    return std::nullopt;

  // The counter is an integer: a split value of another type, or one of the
  // other signedness that may be negative, has no exact place between two
  // counter values.
  if (!b->Format)
    return std::nullopt;
  const CDataType &bt = b->getDT();
  auto var = loop->getVar();
  if (!isIntegerLike(bt) || !var || !isIntegerLike(var->getDT()))
    return std::nullopt;
  // A value of another integer type must fit the counter's, or the bounds
  // built from it would wrap.
  const CDataType &vt = var->getDT();
  // For an unsigned counter, a signed value with range [0, 10] is accepted and one with range [-1,
  // 10] refused. Because the range test is negated as a whole, a bound that compares false also
  // leads to a refusal.
  if ((bt.Unsigned != vt.Unsigned || bt.Bits != vt.Bits) &&
      !(b->getVR().Lower >= vt.getMinMaxVal(false) && b->getVR().Upper <= vt.getMinMaxVal(true)))
    return std::nullopt;

  auto split = MatrixAST::clone(b);
  if (cmp == SO::LessEqual) {
    // x + 1 must not wrap: when x may be the largest value, min(x, E - 1)
    // + 1 gives the same loops (v < E) and stays in range whenever the loop
    // runs at all.
    if (!(b->getVR().Upper < bt.getMinMaxVal(true))) {
      auto end = MatrixAST::clone(loop->getEnd());
      if (!end->Format || end->getDT() != bt)
        return std::nullopt;
      // With x = 2147483647 in 32 bits and E = 10, last is 9, min(x, 9) is 9 and the split becomes
      // 10, where x + 1 would have overflowed. The end must have the split value's type, since the
      // constant 1 is made in that type.
      auto last =
          makeop_scalar_binary(split->Pos, SO::Sub, end, intConst(split->Pos, 1, bt), ELanguage(4));
      split = makeop_scalar_binary(split->Pos, SO::Min, split, last, ELanguage(4));
    }
    split = makeop_scalar_binary(split->Pos, SO::Add, split, intConst(split->Pos, 1, bt),
                                 Function->Language);
    constPropagate(split);
  }
  SIfInfo info;
  // Under an and or an or this is the matching operand, not the whole condition. Replacing it by a
  // constant leaves the other operand in place: v < 5 && c becomes 1 && c below the split and 0 &&
  // c above it.
  info.Cond = cond;
  info.SplitExp = split;
  info.negate = negate;
  return info;
}

// Keeps the ifs with the smallest split value found so far in equalList and those known to split
// later in laterList. Values 8, 5, 5, 10 end as {5, 5} and {8, 10}. A value that can be ordered
// neither way against the current one ends the search with false.
bool CVisitor_OptimizeForIf::findSplittingIf(const std::shared_ptr<CNode> &node,
                                             const std::shared_ptr<CCRangeLoop> &loop,
                                             if_list &equalList, if_list &laterList) {
  // The list stops at the outermost ifs. Ifs nested in one that gives no split value are reached
  // by the recursion below, which adds to the same two lists; those nested in a matching if are
  // left for a later walk.
  CVisitor_List<CIfStatement> ifs(node.get(), Recursion_StopAtMatch);
  for (auto &ifStmt : ifs.List) {
    if (ifStmt->CondBodies.empty())
      continue;
    auto cs = ifStmt->CondBodies[0].getCond();
    std::optional<SIfInfo> r;
    if (cs && cs->Cond) {
      std::shared_ptr<CExpression> e = cs->Cond.ptr();
      constPropagate(e);
      // The folded condition goes back into the tree before it is examined, because the Cond kept
      // in the result is later replaced through its parent.
      if (e != cs->Cond.ptr())
        cs->Cond = e;
      r = checkIfCondExp(cs->Cond.ptr(), loop);
    }
    if (!r) {
      for (auto &cb : ifStmt->CondBodies) {
        if (cb.Cond)
          findSplittingIf(cb.Cond.ptr(), loop, equalList, laterList);
        if (cb.Body)
          findSplittingIf(cb.Body.ptr(), loop, equalList, laterList);
      }
      continue;
    }
    r->If = ifStmt;
    if (equalList.empty()) {
      equalList.push_back(*r);
      continue;
    }
    auto &s0 = equalList.front().SplitExp;
    if (auto s = is_equal(s0, r->SplitExp)) {
      // The front entry's value serves as the split for the whole list, so it is narrowed to one
      // that suits both ifs: a range of [3, 8] met by the constant 5 becomes 5.
      s0 = s;
      equalList.push_back(*r);
    } else if (is_less(s0, r->SplitExp)) {
      laterList.push_back(*r);
    } else if (is_less(r->SplitExp, s0)) {
      // The smaller value takes over and the former group moves to laterList. s0 refers into
      // equalList and must not be used after the clear.
      laterList.insert(laterList.end(), equalList.begin(), equalList.end());
      equalList.clear();
      equalList.push_back(*r);
    } else {
      return false;
    }
  }
  return !equalList.empty();
}

std::shared_ptr<CExpression>
CVisitor_OptimizeForIf::is_equal(const std::shared_ptr<CExpression> &a,
                                 const std::shared_ptr<CExpression> &b) {
  const bool ra = isop_alternativerange(a.get());
  const bool rb = isop_alternativerange(b.get());
  // An alternative range stands for any value between its ends, so it equals a constant or another
  // range when the two overlap. The result is the overlap: [3, 8] and [5, 12] give [5, 8], while
  // [3, 4] and [5, 12] give null.
  if ((ra && (rb || is_constant(b.get(), true))) || (rb && is_constant(a.get(), true))) {
    const CValRange &va = a->getVR();
    const CValRange &vb = b->getVR();
    if (!isFinite(va.Lower) || !isFinite(va.Upper) || !isFinite(vb.Lower) || !isFinite(vb.Upper))
      return nullptr;
    if (va.Lower > va.Upper)
      return a;
    if (vb.Lower > vb.Upper)
      return b;
    if (va.Lower >= vb.Lower && va.Upper <= vb.Upper)
      return a;
    if (vb.Lower >= va.Lower && vb.Upper <= va.Upper)
      return b;
    if (va.Upper < vb.Lower || vb.Upper < va.Lower)
      return nullptr;
    const CDataType &dt = a->getDT();
    return makeop_scalar_alternativerange(a->Pos,
                                          make_const(CPos(), std::max(va.Lower, vb.Lower), dt),
                                          make_const(CPos(), std::min(va.Upper, vb.Upper), dt));
  }
  return MatrixAST::is_equal(a.get(), b.get()) ? a : nullptr;
}

// True only when the order is proven: two constants, or a range and a constant where both ends of
// the range satisfy it. [3, 8] is less than 10 but not less than 5. False does not mean greater or
// equal, so callers ask in both directions.
bool CVisitor_OptimizeForIf::is_less(const std::shared_ptr<CExpression> &a,
                                     const std::shared_ptr<CExpression> &b) {
  const bool ca = is_constant(a.get(), true);
  const bool cb = is_constant(b.get(), true);
  if (ca && cb) {
    auto x = get_constant(a);
    auto y = get_constant(b);
    return x && y && x->getDouble() < y->getDouble();
  }
  auto *oa = dyn_cast<COperator>(a.get());
  auto *ob = dyn_cast<COperator>(b.get());
  if (oa && isop_alternativerange(a.get()) && cb && oa->Child.size() >= 2)
    return is_less(oa->Child[0].ptr(), b) && is_less(oa->Child[1].ptr(), b);
  if (ob && isop_alternativerange(b.get()) && ca && ob->Child.size() >= 2)
    return is_less(a, ob->Child[0].ptr()) && is_less(a, ob->Child[1].ptr());
  return false;
}

bool CVisitor_OptimizeForIf::tryLoopSplitting(std::shared_ptr<CCRangeLoop> loop) {
  // Only counted loops that step upwards by a known amount: a descending or
  // run-time step has no split point that both parts agree on.
  auto inc = loop->getConstIncrement();
  if (!inc || *inc < 1 || !loop->getVar() || hasUserCall(loop))
    return false;
  // checkIfCondExp reads the aliases from this member. They hold raw variable pointers, so they
  // are cleared as soon as the search ends, whatever its outcome.
  Aliases = loopAliases(loop);
  if_list equalList, laterList;
  const bool found = findSplittingIf(loop->getBody(), loop, equalList, laterList);
  Aliases.clear();
  if (!found)
    return false;
  auto block = loop->getParent<CBlock>();
  if (!block)
    return false;
  // Fission runs the if's statements for all its iterations ahead of the
  // rest of the body: only when neither part reads or writes what the other
  // writes.
  if (equalList.front().If->getAnnotation(ESpecialFuncType(56)) &&
      !fissionIsIndependent(loop, equalList.front().If))
    return false;
  // Counted after the last check that can refuse the loop, so the numbers in the debug output have
  // no gaps and the limit counts real transformations.
  const int32_t n = ++DebugCount;

  auto &first = equalList.front();
  if (isop_alternativerange(first.SplitExp.get())) {
    const CValRange &vr = first.SplitExp->getVR();
    if (isFinite(vr.Lower) && isFinite(vr.Upper)) {
      const CValRange &b = loop->getBegin()->getVR();
      const CValRange &e = loop->getEnd()->getVR();
      // Any value in the range is a correct split, so a constant loop bound inside it is
      // preferred: with begin 0 and range [0, 4] the split is 0 and the lower part has no
      // iterations left to keep. The chosen node still belongs to the loop, so it must be cloned
      // before it is built into a new expression.
      if (b.Lower == b.Upper && vr.Lower <= b.Lower && b.Lower <= vr.Upper)
        first.SplitExp = loop->getBegin();
      else if (e.Lower == e.Upper && vr.Lower <= e.Lower && e.Lower <= vr.Upper)
        first.SplitExp = loop->getEnd();
    }
  }
  const bool fission = first.If->getAnnotation(ESpecialFuncType(56)) != nullptr;
  const bool debug = Function->getOptions().Debug.get() > 0;
  if (debug) {
    std::cerr << "OptimizeForIf #" << n << ": " << (fission ? "Fission" : "Split") << " "
              << loop->formatId() << " " << loop->Pos << " negate=" << (first.negate ? 1 : 0)
              << "\n";
    std::cerr << "  <= ";
    debugOutputFor(std::cerr, *loop);
    std::cerr << "\n";
    for (auto &i : equalList) {
      std::cerr << "    = ";
      debugOutputIf(std::cerr, i);
      std::cerr << "\n";
    }
    for (auto &i : laterList) {
      std::cerr << "    > ";
      debugOutputIf(std::cerr, i);
      std::cerr << "\n";
    }
  }
  auto result = fission ? performLoopFission(loop, block, first)
                        : performLoopSplitting(loop, block, equalList, laterList);
  if (debug) {
    std::cerr << "  => ";
    debugOutputFor(std::cerr, *result.second);
    std::cerr << "\n  => ";
    debugOutputFor(std::cerr, *result.first);
    std::cerr << "\n";
  }
  return true;
}

// The copy runs the iterations below the split and is placed first; the original loop keeps the
// rest, so the iteration order does not change. The pair is returned as {loop, copy}, the later
// part first.
std::pair<std::shared_ptr<CCRangeLoop>, std::shared_ptr<CCRangeLoop>>
CVisitor_OptimizeForIf::performLoopSplitting(const std::shared_ptr<CCRangeLoop> &loop,
                                             const std::shared_ptr<CBlock> &block,
                                             if_list &equalList, if_list &laterList) {
  const auto split = equalList.front().SplitExp;
  // Collected before cloning: the clone refers to the same variables until duplicateLocalVariables
  // gives it its own, and by then they no longer occur in one loop alone.
  const var_set locals = identifyLocalVariables(loop);
  CCloneMap map;
  auto copy = MatrixAST::clone(loop, &map);
  reconnectCalls(copy);
  const ELanguage lang = ELanguage(4);

  // The later part begins at the first counter value at or above S, which
  // lies on the stride: B + ceil((S - B) / inc) * inc, S clamped to [B, E].
  auto begin = MatrixAST::clone(loop->getBegin());
  std::shared_ptr<CExpression> newBegin =
      makeop_scalar_binary(loop->Pos, SO::Max, begin, MatrixAST::clone(split), lang);
  const int inc = *loop->getConstIncrement();
  // With B = 0, E = 10, inc = 3 and S = 5 the distance is 5, (5 + 2) / 3 gives 2 steps and the
  // later part begins at 6. The copy runs 0 and 3, the loop 6 and 9. A split of 20 is cut to 10
  // and gives begin 12, so the loop does not run. With a step of 1 no rounding is needed.
  if (inc != 1) {
    const CDataType dt = begin->getDT();
    auto s =
        makeop_scalar_binary(loop->Pos, SO::Min, newBegin, MatrixAST::clone(loop->getEnd()), lang);
    auto dist = makeop_scalar_binary(loop->Pos, SO::Sub, s, MatrixAST::clone(begin), lang);
    auto up =
        makeop_scalar_binary(loop->Pos, SO::Add, dist, intConst(loop->Pos, inc - 1, dt), lang);
    auto steps =
        makeop_scalar_binary(loop->Pos, SO::DivTrunc, up, intConst(loop->Pos, inc, dt), lang);
    auto offset =
        makeop_scalar_binary(loop->Pos, SO::Mul, steps, intConst(loop->Pos, inc, dt), lang);
    newBegin = makeop_scalar_binary(loop->Pos, SO::Add, MatrixAST::clone(begin), offset, lang);
  }
  loop->setBegin(newBegin);
  // The end needs no rounding to the stride, because the copy still starts at B and simply stops
  // at the first counter value not below the split.
  copy->setEnd(makeop_scalar_binary(copy->Pos, SO::Min, MatrixAST::clone(copy->getEnd()),
                                    MatrixAST::clone(split), lang));

  // Below the split a plain comparison is true and a negated one false; from the split on it is
  // the other way round. The copy therefore gets 1 or 0 and the loop the opposite.
  for (auto &i : equalList) {
    auto c = map.getClone(i.Cond);
    replace_at_parent(c.get(), intConst(c->Pos, i.negate ? 0 : 1, c->getDT()));
    replace_at_parent(i.Cond.get(), intConst(i.Cond->Pos, i.negate ? 1 : 0, i.Cond->getDT()));
  }
  // The copy lies below these larger split values too, so their tests are decided there, but in
  // the loop they remain open. With tests v < 5 and v < 8 the loop from 5 on keeps v < 8 and is
  // cut at 8 when the block is walked again.
  for (auto &i : laterList) {
    auto c = map.getClone(i.Cond);
    replace_at_parent(c.get(), intConst(c->Pos, i.negate ? 0 : 1, c->getDT()));
  }
  duplicateLocalVariables(copy, locals);
  // Ranges follow the new bounds, so they are recomputed before the conditions are folded.
  loop->propagateRange(Function);
  copy->propagateRange(Function);
  for (auto &i : equalList)
    optimizeIf(i, map);
  for (auto &i : laterList)
    optimizeIf(i, map);
  // The copy needs a parent before optimizeFor, which swaps a loop for its remains through that
  // parent. Dead code in the loops is removed last, because a loop may disappear there.
  block->InsertStmts(Before, 0, std::static_pointer_cast<CStatement>(copy), loop.get());
  optimizeFor(loop);
  optimizeFor(copy);
  return {loop, copy};
}

// Compares whole variables, not elements: the if and the rest of the body may read the same
// matrix, but a write by either side to one the other reads or writes refuses the fission, even at
// different elements.
bool CVisitor_OptimizeForIf::fissionIsIndependent(const std::shared_ptr<CCRangeLoop> &loop,
                                                  const std::shared_ptr<CIfStatement> &ifStmt) {
  if (getSideEffects(ifStmt.get()) != SideEffects_No)
    return false;
  CPassLoopTrans::var_set ifDefs, ifUses, restDefs, restUses;
  getVarDefsUses(ifStmt.get(), ifDefs, ifUses);
  CVisitor_Callback<CVariableRef>(
      loop->getBody().get(),
      [&](CVariableRef *r) {
        // References inside the if belong to its own sets and are left out of the rest's.
        for (auto p = r->getParentNode(); p; p = p->getParentNode())
          if (p == ifStmt)
            return true;
        if (auto v = r->getVar()) {
          if (isDefKind(r->UseDef))
            restDefs.insert(v.get());
          if (isUseKind(r->UseDef))
            restUses.insert(v.get());
        }
        return true;
      },
      Recursion_All);
  auto meet = [](const CPassLoopTrans::var_set &a, const CPassLoopTrans::var_set &b) {
    for (auto *v : a)
      if (b.count(v))
        return true;
    return false;
  };
  return !meet(ifDefs, restUses) && !meet(ifDefs, restDefs) && !meet(ifUses, restDefs);
}

// Unlike splitting, this divides the body rather than the range: the copy gets a narrowed range
// and keeps what the if turns into, while the loop keeps its bounds and has the comparison set to
// 0.
std::pair<std::shared_ptr<CCRangeLoop>, std::shared_ptr<CCRangeLoop>>
CVisitor_OptimizeForIf::performLoopFission(const std::shared_ptr<CCRangeLoop> &loop,
                                           const std::shared_ptr<CBlock> &block,
                                           const SIfInfo &info) {
  const var_set locals = identifyLocalVariables(loop);
  CCloneMap map;
  auto copy = MatrixAST::clone(loop, &map);
  reconnectCalls(copy);
  const ELanguage lang = ELanguage(4);
  auto s = MatrixAST::clone(info.SplitExp);
  if (!info.negate)
    copy->setEnd(
        makeop_scalar_binary(copy->Pos, SO::Min, MatrixAST::clone(copy->getEnd()), s, lang));
  else
    copy->setBegin(
        makeop_scalar_binary(copy->Pos, SO::Max, MatrixAST::clone(copy->getBegin()), s, lang));

  auto copyIf = map.getClone(info.If);
  // Fetched before the if is simplified, since afterwards the if may no longer be in the tree.
  auto holder = copyIf->getParent<CBlockBase>();
  auto copyCond = map.getClone(info.Cond);
  replace_at_parent(copyCond.get(), intConst(copyCond->Pos, 1, copyCond->getDT()));
  auto r = optimizeIf(copyIf);
  if (holder) {
    for (auto it = holder->Statements.begin(); it != holder->Statements.end();) {
      // r is whatever now stands for the if, so its neighbours in the block are erased from the
      // copy and stay with the original loop.
      if (it->get() != r.get())
        it = holder->Statements.erase(it);
      else
        ++it;
    }
  }
  replace_at_parent(info.Cond.get(), intConst(info.Cond->Pos, 0, info.Cond->getDT()));
  optimizeIf(info.If);
  duplicateLocalVariables(copy, locals);
  loop->propagateRange(Function);
  copy->propagateRange(Function);
  block->InsertStmts(Before, 0, std::static_pointer_cast<CStatement>(copy), loop.get());
  optimizeFor(loop);
  optimizeFor(copy);
  return {loop, copy};
}

// Returns the statement that now stands for the if, or the if itself when dead code elimination
// offers nothing. Without a parent there is no slot to put a replacement into, so the result then
// reaches the caller by the return value alone.
std::shared_ptr<CStatement>
CVisitor_OptimizeForIf::optimizeIf(const std::shared_ptr<CIfStatement> &ifStmt) {
  if (!ifStmt->CondBodies.empty()) {
    if (auto cs = ifStmt->CondBodies[0].getCond(); cs && cs->Cond) {
      std::shared_ptr<CExpression> e = cs->Cond.ptr();
      constPropagate(e);
      if (e != cs->Cond.ptr())
        cs->Cond = e;
    }
  }
  auto r = ifStmt->EliminateDeadCode(nullptr);
  if (r && r != ifStmt && ifStmt->getParentNode())
    replace_at_parent(ifStmt.get(), r);
  return r ? r : std::static_pointer_cast<CStatement>(ifStmt);
}

void CVisitor_OptimizeForIf::optimizeIf(const SIfInfo &info, const CCloneMap &cloneMap) {
  auto copy = cloneMap.getClone(info.If);
  optimizeIf(info.If);
  optimizeIf(copy);
}

void CVisitor_OptimizeForIf::optimizeFor(const std::shared_ptr<CCRangeLoop> &loop) {
  auto b = loop->getBegin();
  constPropagate(b);
  loop->setBegin(b);
  auto e = loop->getEnd();
  constPropagate(e);
  loop->setEnd(e);
  // Runs after the bounds are folded, so that a constant iteration count can show. The replacement
  // is recorded under the old loop's address, for visit to find while its own slot still holds the
  // loop.
  if (auto r = loop->eliminateDeadCode()) {
    replace_at_parent(loop.get(), r);
    Replaced[loop.get()] = r;
  }
}

CVisitor_OptimizeForIf::var_set
CVisitor_OptimizeForIf::identifyLocalVariables(const std::shared_ptr<CNode> &node) {
  var_set result;
  // Only variables of a block can be duplicated beside the copy.
  for (auto &v : LoopBodyCopy::variablesOnlyIn(node))
    if (v->getParent<CVariableContainer>())
      result.insert(v);
  return result;
}

// Clones each variable into its own container under a fresh name and redirects the references
// below node to the clone, so the two loops no longer share their locals.
void CVisitor_OptimizeForIf::duplicateLocalVariables(const std::shared_ptr<CNode> &node,
                                                     const var_set &vars) {
  std::map<std::shared_ptr<CVariable>, std::shared_ptr<CVariable>, SById> clones;
  for (auto &v : vars) {
    auto container = v->getParent<CVariableContainer>();
    if (!container)
      continue;
    auto c = MatrixAST::clone(v);
    container->insertRename(c);
    clones[v] = c;
  }
  std::vector<CVariableRef *> refs;
  CVisitor_Callback<CVariableRef>(
      node.get(),
      [&](CVariableRef *r) {
        refs.push_back(r);
        return true;
      },
      Recursion_All);
  // References are changed after the walk has collected them, so the tree is not altered while it
  // is being visited.
  for (auto *r : refs) {
    auto it = clones.find(r->getVar());
    if (r->getVar() && it != clones.end())
      r->setVar(it->second);
  }
  // The loop's counter may be among the duplicated variables and is then switched as well. If the
  // walk above already switched it, the lookup by the old variable finds nothing and no change is
  // made.
  if (auto loop = dyn_pointer_cast<CCRangeLoop>(node)) {
    auto it = loop->getVar() ? clones.find(loop->getVar()) : clones.end();
    if (it != clones.end())
      loop->setVar(it->second);
  }
}

void CVisitor_OptimizeForIf::debugOutputFor(std::ostream &os, const CCRangeLoop &loop) {
  auto v = loop.getVar();
  const std::string name = v ? v->Name : "?";
  os << "for (" << name << " = " << CVisitor_PrintExpression::toString(loop.getBegin().get())
     << "; " << name << " < " << CVisitor_PrintExpression::toString(loop.getEnd().get()) << "; "
     << name << " += " << CVisitor_PrintExpression::toString(loop.getIncrement().get()) << ")";
}

void CVisitor_OptimizeForIf::debugOutputIf(std::ostream &os, const SIfInfo &info) {
  std::string cond;
  // Prints the first condition as it stands in the tree, which for a compound test is the whole
  // condition and not just the operand that gave the split value.
  if (!info.If->CondBodies.empty())
    if (auto cs = info.If->CondBodies[0].getCond())
      cond = CVisitor_PrintExpression::toString(cs->Cond.get());
  os << "if (" << cond << ")";
  if (info.negate)
    os << " negate";
}
