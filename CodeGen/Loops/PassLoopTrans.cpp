/*
 * Rewrites C range loops in place where statements carry unroll or fission annotations. In a
 * function that has either kind, the unroll walk runs first and the fission walk follows, so
 * fission sees the loops that unrolling made. Both walks handle children before their parent and
 * hand loops to the static methods, which may put a block in a loop's place; the walks notice this
 * by a changed parent and store that block in their own slot. Def and use sets of whole variables
 * decide what fission may separate.
 */
#include "CodeGen/Loops/PassLoopTrans.h"

#include <algorithm>
#include <map>

#include "CodeGen/Loops/LoopBodyCopy.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_ReplaceVar.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

constexpr ESpecialFuncType UnrollKind = ESpecialFuncType(34);
constexpr ESpecialFuncType FissionKind = ESpecialFuncType(35);
const ELanguage IndexLanguage = ELanguage(4);

bool isDefKind(EUseDef k) { return k == UseDef_Def || k == UseDef_UseDef || k == UseDef_Update; }
bool isUseKind(EUseDef k) { return k == UseDef_Use || k == UseDef_UseDef || k == UseDef_Update; }

std::shared_ptr<CVariableRef> useRef(const CPos &pos, const std::shared_ptr<CVariable> &v) {
  return make_node<CVariableRef>(pos, v, UseDef_Use);
}

using LoopBodyCopy::hasUserCall;
using LoopBodyCopy::reconnectCalls;

int depth(const CNode *n) {
  int d = 0;
  for (auto p = n->getParentNode(); p; p = p->getParentNode())
    ++d;
  return d;
}

// Spends each unroll annotation of a statement on one loop. An annotation that finds no loop is
// used up without effect.
class CVisitor_LoopUnroll : public CNodeModVisitor {
public:
  // Loops already handled, also those unrollLoop declined, so that an annotation further out goes
  // to another loop.
  std::set<CCRangeLoop *> Unrolled;

  void visit(std::shared_ptr<CNode> &node, const char *) override {
    node->accept(this);
    // Most statements carry no annotation: they need no further look.
    auto *raw = node_kind_cast<CStatement>(node.get());
    if (!raw || raw->Annotations.empty())
      return;
    auto stmt = std::static_pointer_cast<CStatement>(node);
    const auto parent = stmt->getParentNode();
    while (auto a = stmt->popAnnotation(UnrollKind)) {
      std::shared_ptr<CCRangeLoop> target;
      if (a->Attributes.count("for")) {
        target = dyn_pointer_cast<CCRangeLoop>(stmt);
      } else {
        CVisitor_List<CCRangeLoop> loops(stmt.get(), Recursion_All);
        int best = -1;
        for (auto &l : loops.List) {
          if (Unrolled.count(l.get()))
            continue;
          const int d = depth(l.get());
          if (d > best) {
            best = d;
            target = l;
          }
        }
      }
      if (!target)
        continue;
      // Parameter 0 is the factor. With "vars" set to "1", the variables named in the later
      // parameters get a copy per unrolled body; without it the bodies share their variables.
      const int factor = int(a->GetParameterConst(0)->getInt());
      if (a->Attributes.count("vars") && a->Attributes.at("vars") == "1") {
        CPassLoopTrans::var_list vars;
        for (size_t i = 1; i < a->ParamIn.size(); ++i) {
          CVisitor_Callback<CVariableRef>(
              a->ParamIn[i].get(),
              [&](CVariableRef *r) {
                if (auto v = r->getVar())
                  if (std::find(vars.begin(), vars.end(), v) == vars.end())
                    vars.push_back(v);
                return true;
              },
              Recursion_All);
        }
        CPassLoopTrans::unrollLoopVars(target, factor, vars);
      } else {
        CPassLoopTrans::unrollLoop(target, factor, {});
      }
      Unrolled.insert(target.get());
    }
    // A remainder loop wraps the statement in a block, which takes the
    // slot.
    if (auto p = stmt->getParentNode(); p && p != parent)
      node = p;
  }
};

class CVisitor_LoopFission : public CNodeModVisitor {
public:
  // True inside an annotated statement; visit restores the old value on leaving, so siblings are
  // not affected.
  bool Region = false;
  // Tells the nearest enclosing statement that a loop was handled; if that statement is a block it
  // drops needless nested blocks, and the flag is cleared.
  bool Split = false;

  void visit(std::shared_ptr<CNode> &node, const char *) override {
    auto *stmt = node_kind_cast<CStatement>(node.get());
    if (!stmt) {
      node->accept(this);
      return;
    }
    const bool saved = Region;
    if (stmt->getAnnotation(FissionKind))
      Region = true;
    node->accept(this);
    if (Split) {
      if (auto b = dyn_pointer_cast<CBlock>(node))
        b->removeUnnecessaryChildBlocks();
      Split = false;
    }
    if (Region) {
      if (auto loop = dyn_pointer_cast<CCRangeLoop>(node)) {
        const auto parent = loop->getParentNode();
        Split = CPassLoopTrans::fissionLoop(loop);
        if (auto p = loop->getParentNode(); p && p != parent)
          node = p;
      }
    }
    Region = saved;
  }
};

// These count as no work of their own: fission carries them along with the next real statement.
bool skippable(const CStatement *s) {
  return dyn_cast<CCommentStatement>(s) || dyn_cast<CEmptyStatement>(s) ||
         dyn_cast<CVarKillStatement>(s) || s->Ignore;
}

// A statement (or block of them) that only copies the loop counter and
// constants into variables: each loop of a fission recomputes it.
bool isCounterCopy(const CStatement *s, const CVariable *counter) {
  if (auto *b = dyn_cast<CBlock>(s)) {
    if (b->Statements.empty())
      return false;
    for (auto &c : b->Statements)
      if (!skippable(c.get()) && !isCounterCopy(c.get(), counter))
        return false;
    return true;
  }
  auto *a = dyn_cast<CAssignStatement>(s);
  if (!a || !a->Exp || getSideEffects(const_cast<CAssignStatement *>(a)) != SideEffects_No)
    return false;
  if (is_constant(a->Exp->Right.get()))
    return true;
  const CExpression *e = a->Exp->Right.get();
  // Casts around the counter are peeled off: int8(uint32(i)) counts as a copy of i, i + 1 does
  // not.
  while (auto tc = isop_typecast(e)) {
    auto *op = static_cast<const COperator *>(e);
    if (op->Child.empty())
      return false;
    e = op->Child[0].get();
  }
  auto *r = dyn_cast<CVariableRef>(e);
  return r && r->getVar().get() == counter;
}

bool intersects(const CPassLoopTrans::var_set &a, const CPassLoopTrans::var_set &b) {
  for (auto *v : a)
    if (b.count(v))
      return true;
  return false;
}

} // namespace

// Adds to both sets without clearing them, so callers can gather several statements. Elements are
// not told apart: a write to x[0] and a read of x[1] meet in the same variable x.
void getVarDefsUses(const CNode *node, CPassLoopTrans::var_set &definitions,
                    CPassLoopTrans::var_set &uses) {
  CVisitor_Callback<CVariableRef>(
      const_cast<CNode *>(node),
      [&](CVariableRef *r) {
        auto v = r->getVar();
        if (!v)
          return true;
        if (isDefKind(r->UseDef))
          definitions.insert(v.get());
        if (isUseKind(r->UseDef))
          uses.insert(v.get());
        return true;
      },
      Recursion_All);
}

CPassLoopTrans::CPassLoopTrans(CCompileContext &) {}

void CPassLoopTrans::startFunction(std::shared_ptr<CFunction> func) {
  // Most functions ask for neither: one walk that reads the statements'
  // annotations spares the two that could change them.
  bool asked = false;
  CVisitor_Callback<CStatement>(
      func.get(),
      [&](CStatement *s) {
        asked = !s->Annotations.empty() &&
                (s->getAnnotation(UnrollKind) || s->getAnnotation(FissionKind));
        return !asked;
      },
      Recursion_All);
  if (!asked)
    return;
  {
    CVisitor_LoopUnroll v;
    v.visit_any(func, "Function");
  }
  {
    CVisitor_LoopFission v;
    v.visit_any(func, "Function");
  }
}

// Puts factor copies of the body into one pass and adds a loop for leftover iterations when
// needed. For begin 0, end 10, step 1 and factor 4, the main loop gets step 4 and end 7, so it
// runs at 0 and 4, and the remainder starts at 8.
bool CPassLoopTrans::unrollLoop(const std::shared_ptr<CCRangeLoop> &loop, int factor,
                                const var_list &variables) {
  auto inc = loop->getConstIncrement();
  auto v = loop->getVar();
  if (!inc || *inc < 1 || !v || hasUserCall(loop))
    return false;
  auto count = loop->getConstIterationCount();
  if (count && *count == 0)
    return false;
  // Short loops are unrolled completely: with 5 iterations and factor 4, 5 < 8 makes the factor 5,
  // leaving one group and no remainder. A single iteration gives factor 1 and is declined below.
  if (count && *count < 2 * factor)
    factor = *count;
  if (factor < 2)
    return false;

  // Cloned before the loop is altered, so the remainder keeps the single body and the old step and
  // end.
  auto remainder = MatrixAST::clone(loop);
  reconnectCalls(remainder);
  auto body = loop->getBody();
  auto group = make_node<CBlock>(body->Pos);
  loop->Body = group;
  group->Statements.push_back(body);
  for (int k = 1; k < factor; ++k) {
    auto copy = duplicateBody(body, variables);
    reconnectCalls(copy);
    // The offset counts from the untouched first body: with step 3, copy 2 reads the counter plus
    // 6.
    adjustLoopVar(copy, v, int64_t(k) * *inc);
    group->Statements.push_back(copy);
  }

  auto oldEnd = MatrixAST::clone(loop->getEnd());
  const CDataType dt = oldEnd->getDT();
  const int64_t span = int64_t(factor - 1) * *inc;
  loop->setIncrement(make_const(loop->Pos, int64_t(*inc) * factor, loop->getIncrement()->getDT()));
  if (count) {
    loop->setEnd(makeop_scalar_binary(loop->Pos, SO::Sub, oldEnd, make_const(loop->Pos, span, dt),
                                      IndexLanguage));
  } else {
    // v + span < end without wrapping: max(end, min + span) - span, where
    // min is the least value of the counter's type; below that no group
    // fits and the unrolled loop does not run.
    const int64_t least = int64_t(v->getDT().getMinMaxVal(false));
    auto floor = make_const(loop->Pos, least + span, dt);
    auto clamped = makeop_scalar_binary(loop->Pos, SO::Max, oldEnd, floor, IndexLanguage);
    loop->setEnd(makeop_scalar_binary(loop->Pos, SO::Sub, clamped, make_const(loop->Pos, span, dt),
                                      IndexLanguage));
  }
  if (count && *count % factor == 0)
    return true;

  if (count) {
    // The distance covered by whole groups, in counter units: 10 iterations, factor 4 and step 3
    // give 4 * 2 * 3 = 24 past the begin.
    const int64_t done = int64_t(factor) * (*count / factor) * *inc;
    auto b = remainder->getBegin();
    remainder->setBegin(makeop_scalar_binary(remainder->Pos, SO::Add, MatrixAST::clone(b),
                                             make_const(remainder->Pos, done, b->getDT()),
                                             IndexLanguage));
  } else {
    // Without a known count the remainder carries on from the value the counter holds when the
    // main loop stops, which is the begin if no group fitted.
    remainder->setBegin(useRef(remainder->Pos, v));
  }
  auto wrap = make_node<CBlock>(loop->Pos);
  // The block takes the slot while the loop still has its old parent; pushing the loop into the
  // block first would change that parent.
  replace_at_parent(loop.get(), wrap);
  wrap->Statements.push_back(loop);
  wrap->Statements.push_back(remainder);
  return true;
}

// Adds the variables found only in the body to the given ones. Duplicates are kept out because
// duplicateBody would insert a second renamed variable that nothing refers to.
bool CPassLoopTrans::unrollLoopVars(const std::shared_ptr<CCRangeLoop> &loop, int factor,
                                    var_list variables) {
  for (auto &v : identifyLocalVars(loop->getBody()))
    if (std::find(variables.begin(), variables.end(), v) == variables.end())
      variables.push_back(v);
  return unrollLoop(loop, factor, variables);
}

// The clone gets fresh variables for those listed; others, and listed ones without a container,
// stay shared with the original body.
std::shared_ptr<CBlock> CPassLoopTrans::duplicateBody(const std::shared_ptr<CBlock> &body,
                                                      const var_list &variables) {
  auto copy = MatrixAST::clone(body);
  for (auto &v : variables) {
    auto container = v->getParent<CVariableContainer>();
    if (!container)
      continue;
    auto nv = MatrixAST::clone(v);
    container->insertRename(nv);
    CVisitor_ReplaceVar replace(v, nv, nullptr);
    std::shared_ptr<CNode> slot = copy;
    replace.visit_any(slot, "");
  }
  return copy;
}

void CPassLoopTrans::adjustLoopVar(std::shared_ptr<CNode> node,
                                   const std::shared_ptr<CVariable> &variable, int64_t offset) {
  // Collected before any change: each reference ends up beneath its own new sum, where a walk
  // still going could meet it again.
  std::vector<CVariableRef *> refs;
  CVisitor_Callback<CVariableRef>(
      node.get(),
      [&](CVariableRef *r) {
        if (r->getVar() == variable && r->UseDef == UseDef_Use)
          refs.push_back(r);
        return true;
      },
      Recursion_All);
  for (auto *r : refs) {
    auto self = std::static_pointer_cast<CVariableRef>(r->shared_from_this());
    replace_at_parent(r, [&]() -> std::shared_ptr<CNode> {
      return makeop_scalar_binary(self->Pos, SO::Add, self,
                                  make_const(self->Pos, offset, self->getDT()), IndexLanguage);
    });
  }
}

CPassLoopTrans::var_list CPassLoopTrans::identifyLocalVars(const std::shared_ptr<CBlock> &block) {
  return LoopBodyCopy::variablesOnlyIn(block);
}

// Peels statements off the front of the body into loops of their own, placed before the original,
// which keeps the rest. It stops at the first statement that cannot go: for S1 to S4 where S3
// reads what S2 writes, S1 gets a loop and S2, S3 and S4 stay together.
bool CPassLoopTrans::fissionLoop(const std::shared_ptr<CCRangeLoop> &loop) {
  if (hasUserCall(loop))
    return true;
  auto counter = loop->getVar();
  // The statements to split may sit in the block of the source loop's body,
  // the only statement of the C loop's body.
  std::shared_ptr<CBlock> body = loop->getBody();
  for (;;) {
    std::shared_ptr<CBlock> inner;
    size_t real = 0;
    for (auto &s : body->Statements) {
      if (skippable(s.get()))
        continue;
      ++real;
      inner = dyn_pointer_cast<CBlock>(s.ptr());
    }
    if (real != 1 || !inner)
      break;
    body = inner;
  }
  // The leading copies of the counter (and constants) into the source loop
  // variable go with every loop: they are no dependence between the parts.
  std::vector<std::shared_ptr<CStatement>> header;
  var_set headerDefs, headerUses;
  // The source loop's iterator assignment, then the settings of that
  // variable's size; each loop recomputes them.
  for (auto &s : body->Statements) {
    if (skippable(s.get()))
      continue;
    if (!counter || !isCounterCopy(s.get(), counter.get()))
      break;
    var_set defs, uses;
    getVarDefsUses(s.get(), defs, uses);
    if (header.empty() && !dyn_cast<CForAssignStatement>(s.get()))
      break;
    // After it only constants, such as the settings of its size.
    auto *a = dyn_cast<CAssignStatement>(s.get());
    if (!header.empty() && !(a && a->Exp && is_constant(a->Exp->Right.get())))
      break;
    headerDefs.insert(defs.begin(), defs.end());
    header.push_back(s.ptr());
  }
  headerDefs.clear();
  auto inHeader = [&](const CStatement *s) {
    for (auto &h : header)
      if (h.get() == s)
        return true;
    return false;
  };
  if (!header.empty()) {
    for (auto &h : header)
      getVarDefsUses(h.get(), headerDefs, headerUses);
    var_set restDefs, restUses;
    for (auto &s : body->Statements)
      if (!inHeader(s.get()))
        getVarDefsUses(s.get(), restDefs, restUses);
    // If the remaining statements also write a header variable, recomputing it in each loop could
    // change results, so the header is given up and its statements are treated like the others.
    if (intersects(headerDefs, restDefs)) {
      header.clear();
      headerDefs.clear();
    }
  }
  auto result = make_node<CBlock>(loop->Pos);
  for (;;) {
    std::vector<std::shared_ptr<CStatement>> stmts;
    for (auto &s : body->Statements)
      if (!inHeader(s.get()))
        stmts.push_back(s.ptr());
    size_t f = 0;
    while (f < stmts.size() && skippable(stmts[f].get()))
      ++f;
    if (f + 1 >= stmts.size())
      break;
    bool sideEffects = false;
    var_set pDefs, pUses, qDefs, qUses;
    for (size_t i = 0; i <= f; ++i) {
      sideEffects = sideEffects || getSideEffects(stmts[i].get()) != SideEffects_No;
      getVarDefsUses(stmts[i].get(), pDefs, pUses);
    }
    if (sideEffects)
      break;
    for (size_t i = f + 1; i < stmts.size(); ++i)
      getVarDefsUses(stmts[i].get(), qDefs, qUses);
    // The header's variables are set afresh in each loop, so reading them ties no parts together.
    for (auto *h : headerDefs) {
      pUses.erase(h);
      qUses.erase(h);
    }
    // Splitting runs all iterations of the first part before those of the rest. That is refused
    // when the first part writes what the rest reads or writes, or reads what the rest writes;
    // shared reads, such as those of the counter, do not count.
    if (intersects(pDefs, qUses) || intersects(pDefs, qDefs) || intersects(pUses, qDefs))
      break;
    auto copy = MatrixAST::clone(loop);
    copy->getBody()->Statements.clear();
    reconnectCalls(copy);
    for (auto &h : header)
      copy->getBody()->Statements.push_back(MatrixAST::clone(h));
    for (size_t i = 0; i <= f; ++i) {
      // Moved, not cloned: the next round rebuilds stmts from a shorter body, which is what brings
      // the outer loop to an end.
      stmts[i]->removeFromParent();
      copy->getBody()->Statements.push_back(stmts[i]);
    }
    result->Statements.push_back(copy);
  }
  if (result->Statements.empty())
    return true;
  replace_at_parent(loop.get(), result);
  // The original loop goes last, behind the peeled ones, which keeps the statements in source
  // order.
  result->Statements.push_back(loop);
  return true;
}
