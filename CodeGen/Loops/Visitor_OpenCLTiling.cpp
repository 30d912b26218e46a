#include "CodeGen/Loops/Visitor_OpenCLTiling.h"

#include <map>
#include <set>

#include "CodeGen/Analysis/PassExlining.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/OperatorFactory.h"
#include "CodeGen/IR/Visitor_ReplaceVar.h"
#include "CodeGen/Loops/KernelCode.h"
#include "CodeGen/Loops/PassLoopTrans.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using KernelCode::elementCount;
using KernelCode::sizeType;

namespace {

// Beyond this many positions the tile loops stay loops: full unrolling
// would multiply the kernel's code by the tile size.
constexpr int MaxUnrolledTile = 64;

using exp_t = std::shared_ptr<CExpression>;

exp_t binary(ScalarOperators::CBinaryOp *op, exp_t a, exp_t b) {
  return MatrixOperators::COpScalarBinary::makeop_scalar_binary(CPos(), op, std::move(a),
                                                                std::move(b), Language_Unknown);
}

exp_t castTo(exp_t e, const CDataType &dt) {
  if (e->getDT() == dt)
    return e;
  return MatrixOperators::makeop_typecast(CPos(), e, dt, ScalarOperators::CastRound_Default);
}

std::shared_ptr<CVariableRef> useOf(const std::shared_ptr<CVariable> &v) {
  return make_node<CVariableRef>(CPos(), v, UseDef_Use);
}

// A variable whose write needs the tile dimension; Copy when the program
// uses it outside the body too, where it keeps its own shape.
struct SExpand {
  std::shared_ptr<CVariable> Var;
  bool Copy = false;
};

std::vector<CVariableRef *> refsTo(CNode *root, const CVariable *v) {
  std::vector<CVariableRef *> out;
  CVisitor_Callback<CVariableRef>(
      root,
      [&](CVariableRef *r) {
        if (r->getVar().get() == v)
          out.push_back(r);
        return true;
      },
      Recursion_All);
  return out;
}

// The definition writes an element whose indices use `index`.
bool indexedBy(CVariableRef *def, const CVariable *index) {
  auto *lv = dyn_cast<CArrayAccessLValue>(def->getParentNode().get());
  if (!lv || lv->VarDef.get() != def)
    return false;
  for (auto &a : lv->Access)
    if (a && !refsTo(a.get(), index).empty())
      return true;
  return false;
}

bool insideLoopOver(CNode *n, const CVariable *v, const CNode *root) {
  for (auto p = n->getParentNode(); p && p.get() != root; p = p->getParentNode())
    if (auto *l = dyn_cast<CCRangeLoop>(p.get()))
      if (l->getVar().get() == v)
        return true;
  return false;
}

// Whether every reference to v in the block can take the tile index: an
// element of an access with one index per dimension, or v itself when it
// holds one element (written only by a plain assignment).
bool expandable(CBlock *block, const CVariable &v) {
  const size_t n = v.getSize().isScalar() ? 0 : size_t(v.getSize().getConstNDim());
  for (auto *r : refsTo(block, &v)) {
    if (r->getUseDef() == UseDef_Pseudo)
      continue;
    if (r->getElement() != CVariableRef::Element_Scalar &&
        r->getElement() != CVariableRef::Element_Data)
      return false;
    auto *parent = r->getParentNode().get();
    CArrayAccessBase *access = nullptr;
    if (auto *lv = dyn_cast<CArrayAccessLValue>(parent))
      if (lv->VarDef.get() == r || lv->VarUse.get() == r)
        access = lv;
    if (auto *acc = dyn_cast<CArrayAccess>(parent))
      if (acc->Exp.get() == r)
        access = acc;
    if (access) {
      if (access->Type != CArrayAccessBase::Type_CArrayAccess || access->Access.size() != n)
        return false;
      continue;
    }
    if (elementCount(v) != 1)
      return false;
    if (!r->isDef())
      continue;
    auto *assign = dyn_cast<CAssignExpression>(parent);
    if (!assign || assign->Left.get() != r || r->getUseDef() != UseDef_Def)
      return false;
  }
  return true;
}

// The variables the block writes other than at elements selected by
// `index`, in id order. False when one of them cannot be expanded, or when
// the block sets the nest's counter or leaves it by a jump.
bool selectVariables(CBlock *block, const CVariable *index, const CVariable *counter,
                     std::vector<SExpand> &out) {
  if (!CVisitor_List<CJumpStatement>(block, Recursion_All).List.empty())
    return false;
  std::set<const CVariable *> loopVars;
  CVisitor_List<CCRangeLoop> loops(block, Recursion_All);
  for (auto &l : loops.List)
    if (auto v = l->getVar())
      loopVars.insert(v.get());
  std::map<int32_t, std::shared_ptr<CVariable>> written;
  CVisitor_List<CVariableRef> refs(block, Recursion_All);
  for (auto &r : refs.List) {
    auto v = r->getVar();
    if (!v)
      continue;
    if (loopVars.count(v.get())) {
      // An inner loop's counter is the loop's own as long as nothing reads
      // it outside: the loop runs whole for each position.
      if (!insideLoopOver(r.get(), v.get(), block))
        return false;
      continue;
    }
    if (!r->isDef())
      continue;
    if (v.get() == counter)
      return false;
    if (v.get() == index)
      continue;
    if (!indexedBy(r.get(), index))
      written[v->Id] = v;
  }
  for (auto &entry : written) {
    auto &v = entry.second;
    bool local = true;
    for (auto *refSet : {&v->Uses, &v->Defs})
      for (auto *u : *refSet)
        local = local && isLocalVref(u, nullptr, block);
    const int64_t count = elementCount(*v);
    if (count < 0)
      return false;
    // A matrix the host shares: each work item writes its own elements.
    if (count != 1 && !local)
      continue;
    if (!expandable(block, *v))
      return false;
    out.push_back({v, !local});
  }
  return true;
}

// Zeros for the variable's dimensions, then the tile position.
std::vector<exp_t> tileIndex(size_t n, const std::shared_ptr<CVariable> &t) {
  std::vector<exp_t> idx;
  for (size_t d = 0; d < n; ++d)
    idx.push_back(make_constsize(CPos(), 0));
  idx.push_back(useOf(t));
  return idx;
}

// No code of their own: they stay where they are.
bool codeless(CStatement *s) {
  return dyn_cast<CEmptyStatement>(s) || dyn_cast<CCommentStatement>(s) ||
         dyn_cast<CVarKillStatement>(s);
}

bool refersTo(CNode *n, const CVariable *v) { return n && !refsTo(n, v).empty(); }

} // namespace

CVisitor_OpenCLTiling::CVisitor_OpenCLTiling(std::shared_ptr<CFunction> func,
                                             std::shared_ptr<CBlock> body, loop_list_t list)
    : Function(std::move(func)), Body(std::move(body)), List(std::move(list)) {}

void CVisitor_OpenCLTiling::start(const std::vector<int> &tiles) {
  for (size_t k = 0; k < tiles.size() && k < List.size(); ++k) {
    if (tiles[k] <= 1)
      continue;
    auto tileLoop = performLoopTiling(k, tiles[k]);
    if (!tileLoop)
      continue;
    auto copies = performLoopSplitting(tileLoop);
    interchange(copies);
    guard(copies);
    unroll(copies);
    // The test refers to the tile variable: kept, it would count as a use
    // outside the kernel.
    Guard = nullptr;
  }
  for (auto it = Starts.rbegin(); it != Starts.rend(); ++it)
    Body->Statements.push_front(*it);
  Starts.clear();
}

std::shared_ptr<CCRangeLoop> CVisitor_OpenCLTiling::performLoopTiling(size_t k, int t) {
  auto &loop = List[k];
  auto var = loop->getVar();
  auto inc = loop->getIncrement();
  std::vector<SExpand> check;
  if (!var || !inc || !selectVariables(Body.get(), var.get(), var.get(), check))
    return nullptr;
  Tile = t;

  const bool unit = loop->isOneIncrement();
  // Positions past the end run only when T does not divide the count.
  auto count = loop->getConstIterationCount();
  Guard = nullptr;
  auto tileVar = Function->getNewLocalVariableScalar(loop->Pos, "i", sizeType(), CSizeConstVec());
  if (!count || *count % t != 0) {
    // The work item's first iteration, in a variable of its own: a test
    // free of calls goes with the statements it guards when they are dead.
    auto first = Function->getNewLocalVariableScalar(loop->Pos, "idx", sizeType(), CSizeConstVec());
    auto id =
        binary(ScalarOperators::Mul, KernelCode::globalId(int64_t(k)), make_constsize(CPos(), t));
    Starts.push_back(make_assignstatement(
        CPos(), make_node<CVariableRef>(CPos(), first, UseDef_Def), id, false));
    Guard =
        binary(ScalarOperators::Less, binary(ScalarOperators::Add, useOf(first), useOf(tileVar)),
               castTo(loop->getIterationCount(), sizeType()));
  }

  // The work items step over whole tiles.
  auto step = MatrixAST::clone(inc);
  exp_t wide =
      binary(ScalarOperators::Mul, MatrixAST::clone(inc), make_const(CPos(), t, inc->getDT()));
  operatorFactory().foldConstants(Function, wide);
  loop->setIncrement(wide);

  auto tileLoop = make_node<CCRangeLoop>(loop->Pos, tileVar, make_constsize(CPos(), 0),
                                         make_constsize(CPos(), t), nullptr);
  auto &inner = tileLoop->getBody()->Statements;
  for (auto &s : Body->Statements)
    inner.push_back(s.ptr());
  Body->Statements.clear();
  Body->Statements.push_back(tileLoop);

  // v + t * increment, in the size type for integer counters (wrapping, so
  // that no saturation is needed) and back to v's type.
  const CDataType &vt = var->getDT();
  const CDataType dt = vt.Type == CDataType::DataType_Float ? vt : sizeType();
  exp_t offset = castTo(useOf(tileVar), dt);
  if (!unit)
    offset = binary(ScalarOperators::Mul, offset, castTo(step, dt));
  {
    exp_t position = castTo(binary(ScalarOperators::Add, castTo(useOf(var), dt), offset), vt);
    CVisitor_ReplaceVar replace(var, nullptr, position);
    std::shared_ptr<CNode> slot = tileLoop->getBody();
    replace.visit_any(slot, "");
  }
  return tileLoop;
}

CVisitor_OpenCLTiling::loop_list_t
CVisitor_OpenCLTiling::performLoopSplitting(const std::shared_ptr<CCRangeLoop> &tileLoop) {
  performLoopSplitting_AddVarDimension(tileLoop);
  auto body = tileLoop->getBody();
  tileLoop->Body = make_node<CBlock>(body->Pos);
  auto copies = performLoopSplitting2(tileLoop, body);
  replace_at_parent(tileLoop.get(), body);
  return copies;
}

CVisitor_OpenCLTiling::loop_list_t
CVisitor_OpenCLTiling::performLoopSplitting2(const std::shared_ptr<CCRangeLoop> &loop,
                                             const std::shared_ptr<CBlock> &block) {
  loop_list_t copies;
  std::vector<std::shared_ptr<CStatement>> stmts;
  for (auto &s : block->Statements)
    stmts.push_back(s.ptr());
  block->Statements.clear();
  for (auto &s : stmts) {
    if (codeless(s.get())) {
      block->Statements.push_back(s);
      continue;
    }
    if (auto inner = dyn_pointer_cast<CBlock>(s)) {
      auto more = performLoopSplitting2(loop, inner);
      copies.insert(copies.end(), more.begin(), more.end());
      block->Statements.push_back(s);
      continue;
    }
    auto copy = MatrixAST::clone(loop);
    copy->getBody()->Statements.push_back(s);
    block->Statements.push_back(copy);
    copies.push_back(copy);
  }
  return copies;
}

void CVisitor_OpenCLTiling::performLoopSplitting_AddVarDimension(
    const std::shared_ptr<CCRangeLoop> &tileLoop) {
  auto block = tileLoop->getBody();
  auto t = tileLoop->getVar();
  std::vector<SExpand> vars;
  const bool selected = selectVariables(block.get(), t.get(), nullptr, vars);
  QTV_ASSERT_NODE(selected && "the nest loop's tiling checked the writes", tileLoop.get());
  const auto extent = tileLoop->getConstRange();
  QTV_ASSERT_NODE(extent && "a tile loop has a constant range", tileLoop.get());

  // A copy starts from the variable's value where the body may read it
  // before writing it.
  std::vector<bool> init;
  for (auto &e : vars)
    init.push_back(e.Copy && KernelCode::firstAccess(block->Statements, e.Var.get()) !=
                                 KernelCode::Access_Write);

  std::vector<std::shared_ptr<CStatement>> inits;
  for (size_t k = 0; k < vars.size(); ++k) {
    auto v = vars[k].Var;
    // The whole variable never dies at once: the other positions hold
    // values still to be read.
    CVisitor_List<CVarKillStatement> kills(block.get(), Recursion_All);
    for (auto &kill : kills.List)
      if (kill->Vref && kill->Vref->getVar() == v)
        replace_at_parent(kill.get(), make_node<CEmptyStatement>(kill->Pos, 0));
    auto target = v;
    if (vars[k].Copy) {
      target = MatrixAST::clone(v);
      target->ParamInExp.reset();
      target->ParamOutExp.reset();
      Function->Body->Variables->insertRename(target);
      for (auto *r : refsTo(block.get(), v.get()))
        r->setVar(target);
    }
    const size_t n = target->getSize().isScalar() ? 0 : size_t(target->getSize().getConstNDim());
    CSizeConstVec dims =
        target->getSize().isScalar() ? CSizeConstVec() : target->getSize().getConstDimension();
    dims.push_back(*extent);
    target->getSize().setConstDimension(dims);

    for (auto *r : refsTo(block.get(), target.get())) {
      if (r->getUseDef() == UseDef_Pseudo)
        continue;
      auto parent = r->getParentNode();
      if (auto lv = dyn_pointer_cast<CArrayAccessLValue>(parent)) {
        if (lv->VarDef.get() == r)
          lv->addAccess(useOf(t), -1, false);
        if (lv->VarDef.get() == r || lv->VarUse.get() == r)
          continue;
      }
      if (auto acc = dyn_pointer_cast<CArrayAccess>(parent)) {
        if (acc->Exp.get() == r) {
          acc->addAccess(useOf(t), -1, false);
          continue;
        }
      }
      auto self = std::static_pointer_cast<CVariableRef>(r->shared_from_this());
      if (r->isDef()) {
        replace_at_parent(r, [&]() -> std::shared_ptr<CNode> {
          auto use = MatrixAST::clone(self);
          use->setUseDef(UseDef_Use);
          return make_node<CArrayAccessLValue>(self->Pos, CArrayAccessBase::Type_CArrayAccess, use,
                                               self, tileIndex(n, t));
        });
        continue;
      }
      replace_at_parent(r, [&]() -> std::shared_ptr<CNode> {
        return make_node<CArrayAccess>(self->Pos, CArrayAccessBase::Type_CArrayAccess, self,
                                       tileIndex(n, t));
      });
    }
    if (!init[k])
      continue;
    auto def = make_node<CVariableRef>(CPos(), target, UseDef_Def);
    def->getSize().setType(CSize::SizeType_Scalar);
    auto use = make_node<CVariableRef>(CPos(), target, UseDef_Use);
    use->getSize().setType(CSize::SizeType_Scalar);
    auto left = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_CArrayAccess, use, def,
                                              tileIndex(n, t));
    auto from = useOf(v);
    from->getSize().setType(CSize::SizeType_Scalar);
    inits.push_back(make_assignstatement(CPos(), left, from, false));
  }
  block->Statements.insert(block->Statements.begin(), inits.begin(), inits.end());
}

void CVisitor_OpenCLTiling::interchange(const loop_list_t &copies) {
  for (auto &c : copies) {
    auto blk = c->getBody();
    if (blk->Statements.size() != 1)
      continue;
    auto m = dyn_pointer_cast<CCRangeLoop>(blk->Statements.front().ptr());
    if (!m)
      continue;
    // A range that depends on the tile position keeps the tile outside.
    const auto t = c->getVar();
    bool dependent = false;
    for (auto *h : {&m->VarDefBlk, &m->BeginBlk, &m->EndBlk, &m->IncrementBlk})
      dependent = dependent || refersTo(h->get(), t.get());
    if (dependent)
      continue;
    auto inner = m->getBody();
    blk->Statements.clear();
    replace_at_parent(c.get(), m);
    m->Body = blk;
    c->Body = inner;
    blk->Statements.push_back(c);
  }
}

void CVisitor_OpenCLTiling::guard(const loop_list_t &copies) {
  if (!Guard)
    return;
  for (auto &c : copies) {
    auto blk = c->getBody();
    auto then = make_node<CBlock>(blk->Pos);
    for (auto &s : blk->Statements)
      then->Statements.push_back(s.ptr());
    blk->Statements.clear();
    auto ifs = make_node<CIfStatement>(blk->Pos);
    ifs->AddIf(CPos(), MatrixAST::clone(Guard), then);
    blk->Statements.push_back(ifs);
  }
}

void CVisitor_OpenCLTiling::unroll(const loop_list_t &copies) {
  if (Tile > MaxUnrolledTile)
    return;
  for (auto &c : copies) {
    if (!CPassLoopTrans::unrollLoop(c, Tile, {}))
      continue;
    // One pass over the T copies is left: the tile variable is 0 in it.
    if (auto once = c->eliminateDeadCode())
      replace_at_parent(c.get(), once);
  }
}
