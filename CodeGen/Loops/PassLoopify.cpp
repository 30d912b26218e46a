#include "CodeGen/Loops/PassLoopify.h"

#include <algorithm>
#include <limits>

#include "CodeGen/Analysis/PassLambda.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Analysis/Visitor_OptimizeStatementList.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/IR/NodeCollect.h"
#include "CodeGen/Loops/Visitor_CheckReadWrite.h"
#include "CodeGen/Loops/Visitor_DeleteHiddenFunctions.h"
#include "CodeGen/Loops/Visitor_InsertKill.h"
#include "CodeGen/Loops/Visitor_InsertTmp.h"
#include "CodeGen/Loops/Visitor_LogicalStrict.h"
#include "CodeGen/Loops/Visitor_OptimizeForIf.h"
#include "CodeGen/Loops/Visitor_ParamMerge.h"
#include "CodeGen/Loops/Visitor_Pragma.h"
#include "CodeGen/Loops/Visitor_StructAssignSplit.h"
#include "CodeGen/Loops/Visitor_VarSplit.h"
#include "CodeGen/Loops/Visitor_Variables.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpReduce.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc_Size.h"

using namespace MatrixAST;
using namespace MatrixOperators;
using exp_ptr = CLoopifySize::exp_ptr;
using exp_list = CLoopifySize::exp_list;
namespace SO = ScalarOperators;

namespace {

CDataType sizeType() { return CDataType().setSizeType(); }

exp_ptr csize(int64_t n) { return make_constsize(CPos(), n); }

exp_list zeros(size_t n) {
  exp_list r;
  r.reserve(n);
  for (size_t i = 0; i < n; ++i)
    r.push_back(csize(0));
  return r;
}

exp_ptr use(const CPos &pos, const std::shared_ptr<CVariable> &v) {
  return make_node<CVariableRef>(pos, v, UseDef_Use);
}

exp_ptr binop(const CPos &pos, SO::CBinaryOp *op, exp_ptr a, exp_ptr b) {
  return makeop_scalar_binary(pos, op, std::move(a), std::move(b), Language_Unknown);
}

bool isConstOne(const exp_ptr &e) {
  auto c = e ? get_constant(e) : nullptr;
  return c && c->getInt64() == 1;
}

void setScalar(const exp_ptr &e) {
  if (e && e->Format)
    e->getSize().setType(CSize::SizeType_Scalar);
}

bool isConstZero(const exp_ptr &e) {
  auto c = e ? get_constant(e) : nullptr;
  return c && c->getInt64() == 0;
}

// The C simplification's option of the function's program; on (its
// default) for a function outside any.
bool simplifies(const CFunction *f) {
  if (!f || !f->hasOptions())
    return true;
  return f->getOptions().Simplify.get();
}

dim_t ndimOf(const exp_ptr &e) { return e->Format ? e->getSize().getConstNDim() : -1; }

// The element index of one side of an assignment: zeros, with the
// assignment's own dimensions mapped onto the side's. Without a map the
// dimensions pair up one to one.
//
// A zero that an index of the assignment replaces is not made; its node ids
// are taken all the same, so that every node made after it keeps its id.
exp_list mapDims(const exp_list &saved, const CDimList &map, dim_t n) {
  if (n < 0)
    n = dim_t(saved.size());
  exp_list r(static_cast<size_t>(n));
  std::vector<bool> taken(r.size());
  if (map.empty()) {
    for (size_t j = 0; j < saved.size() && j < r.size(); ++j)
      r[j] = saved[j], taken[j] = true;
  } else {
    for (size_t j = 0; j < map.size() && j < saved.size(); ++j)
      if (map[j] < r.size())
        r[map[j]] = saved[j], taken[map[j]] = true;
  }
  for (size_t i = 0; i < r.size(); ++i) {
    if (!taken[i]) {
      r[i] = csize(0);
      continue;
    }
    // The ids one size constant takes, learnt from the first one skipped,
    // which is made once to count them.
    static int32_t idsPerZero = 0;
    if (idsPerZero == 0) {
      const int32_t before = CNode::NextId;
      csize(0);
      idsPerZero = CNode::NextId - before;
    } else {
      CNode::NextId += idsPerZero;
    }
  }
  return r;
}

exp_list cloneAll(const exp_list &l) {
  exp_list r;
  r.reserve(l.size());
  for (auto &e : l)
    r.push_back(MatrixAST::clone(e));
  return r;
}

// A reference that lies inside an indexed target whose size a pragma fixed.
bool inFixedSizeTarget(const std::shared_ptr<CVariableRef> &ref) {
  for (auto p = ref->getParentNode(); p; p = p->getParentNode()) {
    if (auto lv = dyn_pointer_cast<CArrayAccessLValue>(p))
      return lv->FixedSize;
    if (dyn_cast<CStatement>(p.get()))
      return false;
  }
  return false;
}

// The operator a whole-variable assignment stores, whose tiles the
// statement's loops may follow: its dimensions pair up one to one with the
// statement's, so every element index reaches it unchanged.
std::shared_ptr<COperator> tiledRight(const exp_ptr &e, dim_t n) {
  auto a = dyn_pointer_cast<CAssignExpression>(e);
  if (!a || a->DimsMapped || !dyn_pointer_cast<CVariableRef>(a->Left.ptr()))
    return nullptr;
  for (size_t j = 0; j < a->RightDims.size(); ++j)
    if (a->RightDims[j] != j)
      return nullptr;
  auto op = dyn_pointer_cast<COperator>(a->Right.ptr());
  if (!op || !op->Op || !op->Format || op->getSize().isScalar() || ndimOf(op) != n)
    return nullptr;
  return op;
}

// k * step of a signed colon vector may leave the element type: neither
// its span stop - start nor the element count times the step is known to
// fit (an unknown bound counts as not fitting).
bool signedSpanOverflows(const std::shared_ptr<CColonVector> &cv, const CDataType &dt) {
  if (dt.Type != CDataType::DataType_Int || dt.Unsigned || dt.Bits <= 0 || dt.Bits >= 64)
    return false;
  const double tmin = double(dt.getMinValInt());
  const double tmax = double(dt.getMaxValInt());
  if (!cv->Start->Format || !cv->Stop->Format || !cv->Step->Format)
    return true;
  const CValRange &start = cv->Start->getVR();
  const CValRange &stop = cv->Stop->getVR();
  const double lo = std::min(0.0, stop.Lower - start.Upper);
  const double hi = std::max(0.0, stop.Upper - start.Lower);
  if (lo >= tmin && hi <= tmax)
    return false;
  const int64_t count = cv->getSize().getConstInterval(false).calcMulReduction().Max;
  if (count == CSizeInterval::Unbounded)
    return true;
  const CValRange &step = cv->Step->getVR();
  const double k = double(std::max<int64_t>(count - 1, 0));
  return !(k * step.Lower >= tmin && k * step.Upper <= tmax);
}

} // namespace

//------------------------------------------------------------ coverage check

void CPassLoopify::CVisitor_CheckCoverage::visit(CNode *node, const char *) {
  if (!node)
    return;
  if (auto s = node_kind_cast<CStatement>(node); s && s->Ignore)
    return;
  if (node_kind_cast<CFormat>(node) || dyn_cast<CStructData>(node))
    return;
  if (node->Id < StartId)
    QTV_ASSERT_NODE(node->Id >= 0 && size_t(node->Id) < Seen.size() && Seen[size_t(node->Id)] &&
                        "exists(Coverage, node->Id)",
                    node);
  node->accept(this);
}

//------------------------------------------------------------- loop visitor

CPassLoopify::CVisitor_Loopify::CVisitor_Loopify(int32_t startId) {
  // Formats keep their form, and the coverage check passes over them.
  SkipBareFormats = true;
  CheckCoverage.StartId = startId;
}

std::shared_ptr<CFunction> CPassLoopify::CVisitor_Loopify::getCurFunction() {
  return Context.CurFunction;
}

void CPassLoopify::CVisitor_Loopify::preserveContext(const std::function<void()> &f) {
  SContext saved = Context;
  f();
  Context = std::move(saved);
}

void CPassLoopify::CVisitor_Loopify::loopifyScalar(exp_ptr &e) {
  Context.DimSize = zeros(2);
  Context.InSize = false;
  std::shared_ptr<CNode> slot = e;
  visit(slot, "");
  e = dyn_pointer_cast<CExpression>(slot);
}

exp_ptr CPassLoopify::CVisitor_Loopify::Loopify(const exp_list &indices, exp_ptr e) {
  SContext saved = Context;
  Context.DimSize = indices;
  std::shared_ptr<CNode> slot = e;
  // An operand's loopification recurses here, not through the walk, so it
  // must switch to a larger stack itself when a deep expression needs one.
  withStack([&] { visit(slot, ""); });
  Context = std::move(saved);
  return dyn_pointer_cast<CExpression>(slot);
}

bool CPassLoopify::CVisitor_Loopify::CanUnroll(int64_t n, exp_ptr e) {
  if (n <= 1)
    return true;
  if (Context.CurFunction && n > Context.CurFunction->getOptions().UnrollThreshold.get())
    return false;
  if (getSideEffects(e.get()) != SideEffects_No)
    return false;
  return getExpComplexity(e.get()) <= 99;
}

bool CPassLoopify::CVisitor_Loopify::TileIndex(const COperator *node, const exp_ptr &index,
                                               exp_ptr &outer, exp_ptr &inner) {
  auto it = TileIdx.find(index.get());
  if (it == TileIdx.end() || it->second.Node != node)
    return false;
  outer = MatrixAST::clone(it->second.Outer);
  inner = MatrixAST::clone(it->second.Inner);
  return true;
}

template <class S>
void CPassLoopify::CVisitor_Loopify::visitWith(S &slot, const exp_list &idx, const char *member) {
  if (!slot)
    return;
  SContext saved = Context;
  Context.DimSize = idx;
  visit_any(slot, member);
  Context = std::move(saved);
}

// Header parts of a source loop that its C loop replaces count as handled.
void CPassLoopify::CVisitor_Loopify::countSubtree(CNode *node) {
  CVisitor_Callback<CNode> all(
      node,
      [&](CNode *n) {
        CheckCoverage.mark(n->Id);
        return true;
      },
      Recursion_All);
}

void CPassLoopify::CVisitor_Loopify::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  static const CDataType st = sizeType();
  for (size_t i = 0; i < Context.DimSize.size(); ++i)
    QTV_ASSERT_NODE(Context.DimSize[i]->Format->DataType == st &&
                        "Context.DimSize[i]->Format->DataType == CDataType().setSizeType()",
                    node.get());
  CheckCoverage.mark(node->Id);
  // A format, a constant and a variable reference leave the context as they
  // found it: most nodes of a walk need no copy of it to restore.
  CNode *n = node.get();
  if (node_kind_cast<CFormat>(n) || dyn_cast<CConstantReal>(n) || dyn_cast<CString>(n) ||
      dyn_cast<CVariableRef>(n)) {
    if (!visitStatement(node))
      visitExpression(node);
    return;
  }
  // Of the expressions only a call, a parameter and a lambda change the
  // context themselves (they clear the element index, a lambda also the
  // size variables); the others change it only in calls that restore it.
  if (node_kind_cast<CExpression>(n) && !dyn_cast<CFuncCall>(n) &&
      !dyn_cast<CParameterExpression>(n) && !dyn_cast<CLambdaExpr>(n)) {
    if (!visitStatement(node))
      visitExpression(node);
    return;
  }
  SContext saved = Context;
  if (!visitStatement(node))
    visitExpression(node);
  Context = std::move(saved);
}

//--------------------------------------------------------- statement rules

bool CPassLoopify::CVisitor_Loopify::visitStatement(std::shared_ptr<CNode> &node) {
  // Told by the family, without a class test each: a format is left as it
  // is, and of the expressions only an assignment has a rule here.
  if (node_kind_cast<CFormat>(node.get()))
    return true;
  if (auto *e = node_kind_cast<CExpression>(node.get()); e && !dyn_cast<CAssignExpression>(e))
    return false;
  if (auto s = node_kind_cast<CStatement>(node.get()); s && s->Ignore) {
    if (dyn_cast<CForAssignStatement>(s))
      node = make_node<CEmptyStatement>(s->Pos, 0);
    return true;
  }
  if (auto f = dyn_pointer_cast<CFunction>(node)) {
    Context.CurFunction = f;
    f->accept(this);
    if (f->Name.empty() && f->Body) {
      const CPos pos = f->Body->Pos;
      f->Body->Statements.push_back(make_node<CEmptyStatement>(pos, 1));
      f->Body->Statements.push_back(make_node<CReturnStatement>(pos, make_cconst_int(pos, 0)));
    }
    return true;
  }
  if (auto k = dyn_pointer_cast<CVarKillStatement>(node)) {
    // Names a variable only; it has no value to lower.
    countSubtree(k.get());
    return true;
  }
  if (auto r = dyn_pointer_cast<CReturnStatement>(node)) {
    if (r->Exp)
      visit_any(r->Exp, "Exp");
    else if (Context.CurFunction && Context.CurFunction->Name.empty())
      r->Exp = make_cconst_int(r->Pos, 0);
    return true;
  }
  if (auto s = dyn_pointer_cast<CAssignStatement>(node)) {
    visitLoopStatement(node, s);
    return true;
  }
  if (auto s = dyn_pointer_cast<CExpressionStatement>(node)) {
    visitLoopStatement(node, s);
    return true;
  }
  if (auto a = dyn_pointer_cast<CAssignExpression>(node)) {
    visitAssign(a);
    return true;
  }
  if (auto f = dyn_pointer_cast<CForStatement>(node)) {
    visitFor(node, f);
    return true;
  }
  if (auto c = dyn_pointer_cast<CCondStatement>(node)) {
    // A condition is always one scalar.
    visitWith(c->Cond, zeros(2), "Cond");
    return true;
  }
  if (auto b = dyn_pointer_cast<CBreakStatement>(node)) {
    b->setLoopStmt(b->findParent<CLoopStatement>());
    return true;
  }
  if (auto c = dyn_pointer_cast<CContinueStatement>(node)) {
    c->setLoopStmt(c->findParent<CLoopStatement>());
    return true;
  }
  if (auto b = dyn_pointer_cast<CBlock>(node)) {
    visitBlock(b);
    return true;
  }
  return false;
}

void CPassLoopify::CVisitor_Loopify::visitLoopStatement(std::shared_ptr<CNode> &node,
                                                        std::shared_ptr<CStatement> stmt) {
  const CPos pos = stmt->Pos;
  auto outBlock = make_node<CLambdaOutLoopBlock>(pos);
  Context.OutLoopBlock = outBlock;

  exp_ptr e;
  if (auto a = dyn_pointer_cast<CAssignStatement>(stmt))
    e = a->Exp.ptr();
  else
    e = std::static_pointer_cast<CExpressionStatement>(stmt)->Exp.ptr();
  if (auto call = dyn_pointer_cast<CFuncCallUser>(e); call && !call->useReturn())
    e->getSize().setType(CSize::SizeType_Void);

  std::shared_ptr<CStatement> place = stmt;
  // An extent that costs more than a variable read is computed once, before
  // the loops.
  auto hold = [&](exp_ptr s) {
    if (getExpComplexity(s.get()) <= 2 && getSideEffects(s.get()) == SideEffects_No)
      return s;
    auto var = Context.CurFunction->getNewLocalVariableScalar(pos, "size", sizeType(), {});
    outBlock->Statements.push_back(make_assignstatement(pos, var, s));
    Context.SizeVars[var] = s;
    return use(pos, var);
  };
  // A loop over [0, s) around what is built so far, and its index; an
  // extent of 1 needs no loop.
  auto loopOver = [&](const exp_ptr &s) -> std::pair<exp_ptr, std::shared_ptr<CCRangeLoop>> {
    if (isConstOne(s))
      return {csize(0), nullptr};
    auto var = Context.CurFunction->getNewLocalVariableScalar(pos, "i", sizeType(), {});
    auto loop = make_node<CCRangeLoop>(pos, var, csize(0), s, nullptr);
    loop->getBody()->Statements.push_back(place);
    place = loop;
    return {use(pos, var), loop};
  };
  exp_list dims;
  std::vector<const CExpression *> tiled;
  if (e->getSize().isVoid()) {
    dims = zeros(2);
  } else {
    const dim_t n = e->getSize().getConstNDim();
    QTV_ASSERT_NODE(n >= 0 && "the statement's number of dimensions is known", stmt.get());
    std::shared_ptr<COperator> right = tiledRight(e, n);
    for (dim_t d = 0; d < n; ++d) {
      IOp::STile tile;
      if (right && right->Op->LoopifyTile(right, d, *this, tile)) {
        exp_ptr innerExtent = hold(tile.InnerExtent);
        exp_ptr outerExtent = hold(tile.OuterExtent);
        auto [inner, innerLoop] = loopOver(innerExtent);
        if (innerLoop)
          innerLoop->WorstCaseTripCount = tile.InnerMax;
        auto [outer, outerLoop] = loopOver(outerExtent);
        if (outerLoop)
          outerLoop->WorstCaseTripCount = tile.OuterMax;
        exp_ptr idx;
        if (!outerLoop)
          idx = inner;
        else if (!innerLoop)
          idx = outer;
        else
          idx = binop(pos, SO::Add,
                      binop(pos, SO::Mul, MatrixAST::clone(outer), MatrixAST::clone(innerExtent)),
                      MatrixAST::clone(inner));
        TileIdx[idx.get()] = {right.get(), outer, inner};
        tiled.push_back(idx.get());
        dims.push_back(idx);
        continue;
      }
      auto [idx, loop] = loopOver(hold(LoopifySize(e, d)));
      if (loop)
        loop->setWorstCaseTripCount_FromSize(e.get(), d);
      dims.push_back(idx);
    }
  }
  if (!stmt->NoAssign)
    outBlock->Statements.push_back(place);
  Context.DimSize = dims;
  // The shape before the assignment's own size becomes scalar.
  const CSize shape = e->getSize();
  auto outer = std::move(ReadWriteConflict);
  ReadWriteConflict = nullptr;
  stmt->accept(this);
  for (const CExpression *idx : tiled)
    TileIdx.erase(idx);
  auto conflict = std::move(ReadWriteConflict);
  ReadWriteConflict = std::move(outer);
  if (conflict && conflict == e && !stmt->NoAssign)
    assignThroughTemporary(conflict, place, outBlock, dims, shape);
  node = outBlock;
}

namespace {

// The largest extent of every dimension; false when one has no bound.
bool maxExtents(const CSize &size, CSizeConstVec &dims) {
  if (size.isConst()) {
    dims = size.getConstDimension();
    return true;
  }
  dims.clear();
  CSizeIntervalVec iv = size.getConstInterval(true);
  for (auto &i : iv) {
    if (i.Max == CSizeInterval::Unbounded)
      return false;
    dims.push_back(i.Max);
  }
  return !dims.empty();
}

} // namespace

void CPassLoopify::CVisitor_Loopify::assignThroughTemporary(std::shared_ptr<CAssignExpression> a,
                                                            std::shared_ptr<CStatement> nest,
                                                            std::shared_ptr<CBlock> block,
                                                            const exp_list &dims,
                                                            const CSize &shape) {
  CSizeConstVec ext;
  // Without a bound the statement stays as it is, with its warning.
  if (!maxExtents(shape, ext) || ext.size() != dims.size() || ext.getNumElements() <= 1)
    return;
  auto it = std::find_if(block->Statements.begin(), block->Statements.end(),
                         [&](const auto &s) { return s.get() == nest.get(); });
  if (it == block->Statements.end())
    return;
  CCloneMap map;
  auto first = MatrixAST::clone(nest, &map);
  if (map.find(a->Id) == map.end())
    return;
  auto copy = map.getClone(a);
  const CPos pos = a->Pos;
  auto tmp = Context.CurFunction->getNewLocalVariableScalar(pos, "tmp", a->Right->getDT(), ext);
  tmp->Scalar = false;
  copy->Left = Loopify(dims, make_node<CVariableRef>(pos, tmp, UseDef_Def));
  a->Right = Loopify(dims, use(pos, tmp));
  // The copy counts with loop variables of its own: each C loop variable
  // keeps one loop, whose range the later passes read.
  std::map<CVariable *, std::shared_ptr<CVariable>> fresh;
  for (auto &d : dims)
    if (auto ref = dyn_pointer_cast<CVariableRef>(d))
      if (auto v = ref->getVar(); v && !fresh.count(v.get()))
        fresh[v.get()] = Context.CurFunction->getNewLocalVariableScalar(pos, "i", v->getDT(), {});
  CVisitor_List<CVariableRef> refs(first.get(), Recursion_All);
  for (auto &r : refs.List)
    if (auto f = fresh.find(r->getVar().get()); f != fresh.end())
      r->setVar(f->second);
  block->Statements.insert(it, first);
}

void CPassLoopify::CVisitor_Loopify::visitAssign(std::shared_ptr<CAssignExpression> a) {
  const exp_list saved = Context.DimSize;
  const CPos pos = a->Pos;

  // Size updates of the target, after the loop nest.
  for (auto &ref : getAccessVrefs(a->Left.get())) {
    auto var = ref->getVar();
    if (!ref->Format || ref->getSize().isScalar() || !var || var->Fixed || inFixedSizeTarget(ref))
      continue;
    const dim_t n = ref->getSize().getConstNDim();
    QTV_ASSERT_NODE(n >= 2 && "ndims >= 2", ref.get());
    for (dim_t d = 0; d < n; ++d) {
      exp_ptr el = createSizeVref2(ref, UseDef_Def, int(d));
      exp_ptr size = LoopifySize(ref, d);
      size = Loopify(zeros(2), size);
      if (getSideEffects(el.get()) != SideEffects_No ||
          getSideEffects(size.get()) != SideEffects_No)
        QTVError::Error.Raise(pos, ErrorInfo_SizeSideEffects);
      if (Context.OutLoopBlock)
        Context.OutLoopBlock->Statements.push_back(make_assignstatement(pos, el, size, false));
    }
  }

  // Right side.
  if (a->DimsMapped && !saved.empty()) {
    exp_ptr lin = Index2Subscription(saved, a);
    if (getExpComplexity(lin.get()) <= 2) {
      visitWith(a->Right, Subscription2Index(lin, a->Right.ptr()), "Right");
    } else {
      // The linear position is computed once per element into "idx",
      // right before the element is assigned; the subscripts read it.
      auto idx = Context.CurFunction->getNewLocalVariableScalar(pos, "idx", sizeType(), {});
      visitWith(a->Right, Subscription2Index(use(pos, idx), a->Right.ptr()), "Right");
      auto l = make_node<CLambdaExpr>(pos, a->Right.ptr());
      l->Stmts->Statements.push_back(make_assignstatement(pos, idx, lin));
      setScalar(l);
      a->Right = l;
    }
  } else {
    visitWith(a->Right, mapDims(saved, a->RightDims, ndimOf(a->Right.ptr())), "Right");
  }
  // Left side.
  visitWith(a->Left, mapDims(saved, a->LeftDims, ndimOf(a->Left.ptr())), "Left");

  if (!a->getSize().isScalar()) {
    CVisitor_CheckReadWrite check(Context.CurFunction);
    check.visit_any(a.get(), "");
    if (check.Conflict) {
      QTVError::Error.Raise(pos, ErrorInfo_VarReadWrite);
      ReadWriteConflict = a;
    }
  }
  setScalar(a);
}

void CPassLoopify::CVisitor_Loopify::visitFor(std::shared_ptr<CNode> &node,
                                              std::shared_ptr<CForStatement> f) {
  const CPos pos = f->Pos;
  exp_ptr r = f->getRange();
  const dim_t n = std::max<dim_t>(2, r->getSize().getConstNDim());
  auto cv = f->getColonRange();
  // A colon range drives the C loop itself only when it counts upwards by a
  // known, non-zero step and its end plus one stays inside its type: the
  // exclusive end Stop + 1 must not wrap.
  bool valueLoop = cv && f->useColonVectorAsIterator();
  if (valueLoop) {
    auto step = get_constant(cv->Step.ptr());
    if (!step && !(cv->Step->Format && cv->Step->getVR().Lower > 0))
      valueLoop = false;
    if (step && step->getDouble() <= 0)
      valueLoop = false;
    const CDataType dt = cv->getDT();
    double upper = std::numeric_limits<double>::infinity();
    if (auto c = get_constant(cv->Stop.ptr()))
      upper = c->getDouble();
    else if (cv->Stop->Format)
      upper = cv->Stop->getVR().Upper;
    if (!(upper < double(dt.getMaxValInt())))
      valueLoop = false;
    // An integer iterator also steps past the last value once: v + step
    // must stay inside the type (int8 -100:50:100 would wrap at 150).
    if (valueLoop && dt.Type == CDataType::DataType_Int) {
      double stepUpper = step ? step->getDouble() : cv->Step->getVR().Upper;
      if (!(upper + stepUpper <= double(dt.getMaxValInt())))
        valueLoop = false;
    }
  }

  exp_list iter(static_cast<size_t>(n));
  iter[0] = csize(1);
  std::shared_ptr<CStatement> place = f;
  std::shared_ptr<CCRangeLoop> innermost, outermost;
  for (dim_t d = 1; d < n; ++d) {
    std::shared_ptr<CCRangeLoop> loop;
    std::shared_ptr<CVariable> var;
    if (valueLoop) {
      const CDataType dt = cv->getDT();
      exp_ptr begin = Loopify(zeros(2), MatrixAST::clone(cv->Start.ptr()));
      exp_ptr stop = Loopify(zeros(2), MatrixAST::clone(cv->Stop.ptr()));
      exp_ptr end = makeop_scalar_binary(pos, SO::Add, stop, make_const(pos, 1, stop->getDT()),
                                         Context.CurFunction->Language);
      exp_ptr inc = Loopify(zeros(2), MatrixAST::clone(cv->Step.ptr()));
      var = Context.CurFunction->getNewLocalVariableScalar(pos, "i", dt, {});
      loop = make_node<CCRangeLoop>(pos, var, begin, end, inc);
    } else {
      var = Context.CurFunction->getNewLocalVariableScalar(pos, "i", sizeType(), {});
      loop = make_node<CCRangeLoop>(pos, var, csize(0), LoopifySize(r, d), nullptr);
    }
    loop->getBody()->Statements.push_back(place);
    loop->setWorstCaseTripCount_FromSize(r.get(), d);
    if (n == 2 && f->WorstCaseTripCount != -1)
      loop->WorstCaseTripCount = f->WorstCaseTripCount;
    if (!innermost)
      innermost = loop;
    outermost = loop;
    place = loop;
    if (valueLoop || !cv || !f->useColonVectorAsIterator()) {
      iter[size_t(d)] = use(pos, var);
    } else {
      // The iterator operator reads a colon range's entry as the value:
      // give it the element at the index.
      iter[size_t(d)] = Loopify({csize(0), use(pos, var)}, MatrixAST::clone(r));
    }
  }

  // The header of the source loop is carried by the C loops now.
  IterIdx[f.get()] = iter;
  auto assign = f->getAssign();
  std::shared_ptr<CBlock> body = dyn_pointer_cast<CBlock>(f->Body.ptr());
  if (!body) {
    body = make_node<CBlock>(pos);
    if (f->Body)
      body->Statements.push_back(f->Body.ptr());
  }
  body->Statements.push_front(MatrixAST::clone(std::static_pointer_cast<CStatement>(assign)));
  for (auto *part :
       {f->Range.get(), f->AssignZero.get(), f->CondFirst.get(), f->Assign.get(), f->Cond.get()})
    if (part)
      countSubtree(part);
  {
    SContext saved = Context;
    Context.DimSize.clear();
    std::shared_ptr<CNode> slot = body;
    f->Body = body;
    visit_any(f->Body, "Body");
    Context = std::move(saved);
  }
  // Loop-unroll annotation (kind 34): it now applies to the source loop.
  if (auto unroll = f->getAnnotation(ESpecialFuncType(34)))
    unroll->Attributes["for"] = "1";
  outermost->addAnnotations(f->Annotations);

  // The C loop replaces the source loop: its body takes the for
  // statement's place and its jumps leave or continue the C loop.
  auto newBody = dyn_pointer_cast<CStatement>(f->Body.ptr());
  std::vector<std::shared_ptr<CBreakStatement>> breaks;
  std::vector<std::shared_ptr<CContinueStatement>> continues;
  for (auto &b : f->Breaks)
    if (auto p = b.second.lock())
      breaks.push_back(p);
  for (auto &c : f->Continues)
    if (auto p = c.second.lock())
      continues.push_back(p);
  for (auto &b : breaks)
    b->setLoopStmt(innermost);
  for (auto &c : continues)
    c->setLoopStmt(innermost);
  replace_child(innermost->getBody(), f.get(), newBody);
  node = outermost;
  IterIdx.erase(f.get());
}

void CPassLoopify::CVisitor_Loopify::visitBlock(std::shared_ptr<CBlock> b) {
  std::shared_ptr<CStatement> prev;
  // The kills right before a statement stay with it, after its blank line.
  auto kills = b->Statements.end();
  for (auto it = b->Statements.begin(); it != b->Statements.end(); ++it) {
    std::shared_ptr<CStatement> s = it->ptr();
    if (!s || s->Ignore)
      continue;
    if (dyn_cast<CVarKillStatement>(s.get())) {
      if (kills == b->Statements.end())
        kills = it;
      continue;
    }
    if (prev && !dyn_cast<CEmptyStatement>(s.get()) && !dyn_cast<CCommentStatement>(prev.get()))
      b->Statements.insert(kills != b->Statements.end() ? kills : it,
                           make_node<CEmptyStatement>(s->Pos, 1));
    kills = b->Statements.end();
    prev = s;
  }
  b->accept(this);
}

//-------------------------------------------------------- expression rules

void CPassLoopify::CVisitor_Loopify::visitExpression(std::shared_ptr<CNode> &node) {
  if (auto ref = dyn_pointer_cast<CVariableRef>(node)) {
    if (ref->getSize().isScalar())
      return;
    setScalar(ref);
    if (Context.DimSize.empty())
      return;
    exp_list idx = Context.DimSize;
    if (ref->getElement() == CVariableRef::Element_Size && idx.size() > 1)
      idx.erase(idx.begin() + 1);
    auto var = ref->getVar();
    QTV_ASSERT_NODE(dim_t(var->getSize().getConstNDim()) == dim_t(Context.DimSize.size()) &&
                        "node2->getVar()->getSize().getConstNDim() == Context.DimSize.size()",
                    ref.get());
    // A one-element array broadcasts: its only element, whatever the
    // element of the loop nest. Only without the C simplification: with it
    // the array becomes a scalar and the indices go.
    const bool one = !simplifies(Context.CurFunction.get()) &&
                     ref->getElement() != CVariableRef::Element_Size && var->getSize().isConst() &&
                     var->getSize().getConstDimension().getNumElements() == 1 &&
                     !std::all_of(idx.begin(), idx.end(), isConstZero);
    exp_list at = one ? zeros(idx.size()) : cloneAll(idx);
    if (isLValue(ref.get())) {
      auto u = MatrixAST::clone(ref);
      u->setUseDef(UseDef_Use);
      node = make_node<CArrayAccessLValue>(ref->Pos, CArrayAccessBase::Type_CArrayAccess, u, ref,
                                           std::move(at));
    } else {
      node = make_node<CArrayAccess>(ref->Pos, CArrayAccessBase::Type_CArrayAccess, ref,
                                     std::move(at));
    }
    setScalar(std::static_pointer_cast<CExpression>(node));
    return;
  }
  if (auto m = dyn_pointer_cast<CMatrix>(node)) {
    node = m->Data.ptr();
    visit(node, "");
    return;
  }
  if (dyn_pointer_cast<CMatrixData>(node)) {
    visitMatrixData(node);
    return;
  }
  if (auto op = dyn_pointer_cast<COperator>(node)) {
    visitOperator(node, op);
    return;
  }
  if (auto cv = dyn_pointer_cast<CColonVector>(node)) {
    // Start and step are scalars.
    visitWith(cv->Start, zeros(2), "Start");
    visitWith(cv->Step, zeros(2), "Step");
    countSubtree(cv->Stop.get());
    const CDataType dt = cv->getDT();
    QTV_ASSERT_NODE(Context.DimSize.size() >= 2 && "a colon vector element needs its index",
                    cv.get());
    // An unsigned range with a signed step (counting down) computes its
    // element in the step's type: start - k * |step| never leaves it.
    const CDataType st = cv->Step->getDT();
    const bool signedStep = st != dt && st.Type == CDataType::DataType_Int && !st.Unsigned &&
                            dt.Type == CDataType::DataType_Int && dt.Unsigned;
    // A signed range whose span leaves its type (int8(-100):50:100 goes
    // through k * step = 150) computes its element in the type twice as
    // wide; the element itself lies between start and stop.
    const bool wide = !signedStep && signedSpanOverflows(cv, dt);
    CDataType at = signedStep ? st : dt;
    if (wide)
      at.Bits = int16_t(dt.Bits * 2);
    exp_ptr k =
        makeop_typecast(cv->Pos, MatrixAST::clone(Context.DimSize[1]), at, SO::CastRound_Default);
    exp_ptr start = cv->Start.ptr();
    exp_ptr step = cv->Step.ptr();
    if (signedStep || wide)
      start = makeop_typecast(cv->Pos, start, at, SO::CastRound_Default);
    if (wide)
      step = makeop_typecast(cv->Pos, step, at, SO::CastRound_Default);
    exp_ptr prod = makeop_scalar_binary_noopt(cv->Pos, SO::Mul, k, step);
    exp_ptr sum = makeop_scalar_binary_noopt(cv->Pos, SO::Add, prod, start);
    prod->getDT() = at;
    sum->getDT() = at;
    setScalar(prod);
    setScalar(sum);
    node = sum;
    if (signedStep || wide) {
      exp_ptr back = makeop_typecast(cv->Pos, sum, dt, SO::CastRound_Default);
      setScalar(back);
      node = back;
    }
    return;
  }
  if (dyn_pointer_cast<CConstantReal>(node) || dyn_pointer_cast<CString>(node))
    return;
  if (auto c = dyn_pointer_cast<CComplexConstant>(node)) {
    c->accept(this);
    return;
  }
  if (auto a = dyn_pointer_cast<CArrayAccess>(node)) {
    visitArrayRead(node, a);
    return;
  }
  if (auto a = dyn_pointer_cast<CArrayAccessLValue>(node)) {
    visitArrayWrite(a);
    return;
  }
  if (auto end = dyn_pointer_cast<CArrayAccessEndKeyword>(node)) {
    auto access = end->Access.lock();
    QTV_ASSERT_NODE(access && "the access of an end keyword", end.get());
    exp_ptr a = access->getUseExp();
    exp_ptr v;
    if (end->Dim == -1) {
      exp_list sizes;
      for (dim_t d = 0; d < a->getSize().getConstNDim(); ++d)
        sizes.push_back(LoopifySize(a, d));
      v = makeop_scalar_reducevec(end->Pos, SO::Mul, sizes, 1, sizeType());
    } else {
      v = LoopifySize(a, end->Dim);
    }
    node = make_sizecastopt(v);
    return;
  }
  if (auto s = dyn_pointer_cast<CStructAccess>(node)) {
    setScalar(s);
    if (s->Exp)
      visit_any(s->Exp, "Exp");
    visitWith(s->StructVar, {}, "StructVar");
    return;
  }
  if (auto d = dyn_pointer_cast<CDimensionRef>(node)) {
    QTV_ASSERT_NODE(size_t(d->Dim) < Context.DimSize.size() && "the dimension is indexed", d.get());
    node = MatrixAST::clone(Context.DimSize[size_t(d->Dim)]);
    return;
  }
  if (auto t = dyn_pointer_cast<CCTerminator>(node)) {
    if (!t->getSize().isVoid()) {
      QTV_ASSERT_NODE(t->getSize().isMatrixScalarTri(true) == 1 &&
                          "node2->getSize().isMatrixScalarTri() == 1",
                      t.get());
      setScalar(t);
    }
    return;
  }
  if (auto call = dyn_pointer_cast<CFuncCall>(node)) {
    Context.DimSize.clear();
    for (auto &p : call->ParamIn)
      if (p)
        visit_any(p, "ParamIn");
    for (auto &p : call->ParamOut)
      if (p)
        visit_any(p, "ParamOut");
    if (!call->getSize().isVoid())
      setScalar(call);
    return;
  }
  if (auto l = dyn_pointer_cast<CLambdaExpr>(node)) {
    // A scalar lambda is one this visitor made already (the statements an
    // operand read for its size only needs, as the grown size of an indexed
    // assignment in a loop has): it is visited once.
    if (l->getSize().isScalar())
      return;
    if (l->Exp)
      visit_any(l->Exp, "Exp");
    Context.DimSize.clear();
    if (l->Placement == CLambdaExpr::Placement_BeforeEarly ||
        l->Placement == CLambdaExpr::Placement_AfterEarly)
      Context.SizeVars.clear();
    visit_any(l->Stmts, "Stmts");
    setScalar(l);
    return;
  }
  if (auto e = dyn_pointer_cast<CEmptyLValue>(node)) {
    e->accept(this);
    setScalar(e);
    return;
  }
  if (dyn_pointer_cast<CFormat>(node))
    return;
  if (auto ref = dyn_pointer_cast<CForReference>(node)) {
    auto f = ref->ForStmt.lock();
    QTV_ASSERT_NODE(f && "the for statement of a for reference", ref.get());
    if (ref->Type == CForReference::Type_Range) {
      // The range read at the element the iterator operator asks for.
      node = Loopify(Context.DimSize, MatrixAST::clone(f->getRange()));
      return;
    }
    QTV_ASSERT_NODE(ref->Type == CForReference::Type_Iterator && "Invalid type", ref.get());
    auto it = IterIdx.find(f.get());
    QTV_ASSERT_NODE(it != IterIdx.end() && "the iterator index list of the loop", ref.get());
    auto m = make_node<CMatrixData>(CPos(), cloneAll(it->second), sizeType());
    node = m;
    return;
  }
  if (auto s = dyn_pointer_cast<CStructData>(node)) {
    setScalar(s);
    return;
  }
  if (auto p = dyn_pointer_cast<CParameterExpression>(node)) {
    Context.DimSize.clear();
    p->accept(this);
    return;
  }
  if (auto h = dyn_pointer_cast<CFunctionHandle>(node)) {
    CDataType dt;
    dt.Type = CDataType::DataType_FunctionHandle;
    dt.Bits = -1;
    // The handle's number: all handle values share one type by now.
    node = make_const(h->Pos, int64_t(h->HandleNumber), dt);
    return;
  }
  if (dyn_cast<CVariable>(node.get())) {
    // A declaration: its initial value is data for the C declaration, not
    // code to lower.
    countSubtree(node.get());
    return;
  }
  QTV_ASSERT_NODE(Context.DimSize.empty() && "Type not supported", node.get());
  node->accept(this);
}

namespace {

// Whether the lambda lies in the statements of another lambda below `root`.
bool insideLambdaStatements(CNode *lambda, CNode *root) {
  CNode *below = lambda;
  for (CNode *p = lambda->getParentNode().get(); p && below != root; p = p->getParentNode().get()) {
    if (auto *outer = dyn_cast<CLambdaExpr>(p))
      if (below == outer->Stmts.get())
        return true;
    below = p;
  }
  return false;
}

} // namespace

void CPassLoopify::CVisitor_Loopify::visitOperator(std::shared_ptr<CNode> &node,
                                                   std::shared_ptr<COperator> op) {
  exp_list idx = Context.DimSize;
  exp_ptr slot = op;
  auto theOp = op->Op;
  QTV_ASSERT_NODE(theOp && "the operator object", op.get());
  const size_t nChildren = op->Child.size();
  std::vector<exp_ptr> children;
  for (auto &c : op->Child)
    children.push_back(c.ptr());
  theOp->Loopify(slot, op, idx, Context.CurFunction, *this);
  // Operands read only for their size: statements inside them run once,
  // before the statement.
  std::vector<std::shared_ptr<CBlock>> blocks;
  for (size_t k = 0; k < nChildren; ++k) {
    if (theOp->Loopify_GetChildExecCount(k) != 0 || !children[k])
      continue;
    CVisitor_List<CLambdaExpr> lambdas(children[k].get(), Recursion_All);
    for (auto &l : lambdas.List) {
      // A lambda among another one's statements runs with them: the chain
      // temporary of size(g(3)) holds the call's own lambda.
      if (insideLambdaStatements(l.get(), children[k].get()))
        continue;
      SContext saved = Context;
      Context.DimSize.clear();
      visit_any(l->Stmts, "Stmts");
      Context = std::move(saved);
      blocks.push_back(l->Stmts.ptr());
    }
  }
  if (!blocks.empty()) {
    auto wrap = make_node<CLambdaExpr>(op->Pos, slot);
    wrap->Placement = CLambdaExpr::Placement_BeforeEarly;
    auto it = wrap->Stmts->Statements.begin();
    for (auto &b : blocks)
      wrap->Stmts->Statements.insert(it, MatrixAST::clone(b));
    setScalar(wrap);
    slot = wrap;
  }
  node = slot;
}

void CPassLoopify::CVisitor_Loopify::visitMatrixData(std::shared_ptr<CNode> &node) {
  auto m = std::static_pointer_cast<CMatrixData>(node);
  const CPos pos = m->Pos;
  auto f = Context.CurFunction;
  // A folded empty literal has no element to read and C no array of zero
  // elements: like the fill form zeros(0, n), it stands as one scalar of its
  // type that no iteration reads.
  if (m->Data.empty()) {
    node = make_const(pos, 0.0, m->getDT());
    visit(node, "");
    return;
  }
  // Elements that became conversions of constants after the literal was
  // folded (integer conversion) fold again, so the literal stays one table.
  for (auto &d : m->Data) {
    auto op = dyn_pointer_cast<COperator>(d.ptr());
    if (!op)
      continue;
    auto folded = op->ConstPropagation(Language_Unknown);
    if (folded && folded != op && is_constant(folded.get()))
      d = folded;
  }
  if (is_constant(m.get())) {
    {
      SContext saved = Context;
      Context.DimSize.clear();
      m->accept(this);
      Context = std::move(saved);
    }
    auto var =
        f->getNewLocalVariableScalar(pos, "init", m->getDT(), m->getSize().getConstDimension());
    var->Scalar = m->getSize().isScalar();
    var->Const = true;
    var->Static = true;
    var->setInit(m);
    node = use(pos, var);
    visit(node, "");
    return;
  }
  QTV_ASSERT_NODE(!Context.DimSize.empty() && "a literal element needs its index", m.get());
  const CDataType dt = m->getDT();
  auto tmp = f->getNewLocalVariableScalar(pos, "tmp", dt, {});
  auto ifs = make_node<CIfStatement>(pos);
  const size_t count = m->Data.size();
  for (size_t k = 0; k < count; ++k) {
    CSizeConstVec sub = m->no2idx(int64_t(k));
    auto body = make_node<CBlock>(pos);
    exp_ptr el = MatrixAST::clone(m->Data[k].ptr());
    // Each element is one scalar value.
    el = Loopify(zeros(2), el);
    body->Statements.push_back(make_assignstatement(pos, tmp, el));
    if (k + 1 == count) {
      ifs->AddElse(pos, body);
      break;
    }
    exp_list tests;
    for (size_t j = 0; j < Context.DimSize.size(); ++j)
      tests.push_back(binop(pos, SO::Equal, MatrixAST::clone(Context.DimSize[j]),
                            csize(j < sub.size() ? sub[j] : 0)));
    ifs->AddIf(pos, makeop_scalar_reducevec(pos, SO::LogicalAndStrict, tests), body);
  }
  countSubtree(m.get());
  auto l = make_node<CLambdaExpr>(pos, use(pos, tmp));
  l->Stmts->Statements.push_back(ifs);
  setScalar(l);
  node = l;
}

exp_ptr CPassLoopify::CVisitor_Loopify::linearIndex(exp_ptr sub, std::shared_ptr<CStatement> &hold,
                                                    const CPos &pos) {
  exp_ptr idx = binop(pos, SO::Sub, make_sizecast(sub), csize(1));
  if (getExpComplexity(idx.get()) <= 3)
    return idx;
  auto var = Context.CurFunction->getNewLocalVariableScalar(pos, "idx", sizeType(), {});
  hold = make_assignstatement(pos, var, idx);
  return use(pos, var);
}

void CPassLoopify::CVisitor_Loopify::holdIndex(std::shared_ptr<CStatement> hold,
                                               std::shared_ptr<CNode> &wrap, const CPos &pos) {
  if (!hold)
    return;
  auto l = make_node<CLambdaExpr>(pos, std::static_pointer_cast<CExpression>(wrap));
  l->Stmts->Statements.push_back(std::move(hold));
  setScalar(l);
  wrap = l;
}

void CPassLoopify::CVisitor_Loopify::visitArrayRead(std::shared_ptr<CNode> &node,
                                                    std::shared_ptr<CArrayAccess> a) {
  const CPos pos = a->Pos;
  if (auto ref = dyn_pointer_cast<CVariableRef>(a->Exp.ptr());
      ref && ref->getElement() == CVariableRef::Element_Size &&
      a->Type != CArrayAccessBase::Type_CArrayAccess && a->Access.size() > 1) {
    auto c = get_constant(a->Access[1].ptr());
    QTV_ASSERT_NODE(c && c->getInt() == 0 && "get_constant(node2->Access[1])->getInt() == 0",
                    a.get());
    a->Access.erase(a->Access.begin() + 1);
  }
  const exp_list dims = Context.DimSize;
  const bool scilab = Context.CurFunction && Context.CurFunction->Language == Language_Scilab;
  // A Scilab linear read takes its elements in the subscript's linear order,
  // whatever the result's shape: the element's position within the result is
  // its position within the subscript. A column result is that position
  // already; any other is linearised over the result's extents, read before
  // the access becomes scalar.
  exp_ptr scilabPos;
  if (scilab && a->Type == CArrayAccessBase::Type_LinearAccess && !dims.empty()) {
    scilabPos = dims[0];
    const bool column = std::all_of(dims.begin() + 1, dims.end(), isConstZero);
    if (!column && ndimOf(a) == dim_t(dims.size()))
      scilabPos = Index2Subscription(dims, a);
  }
  setScalar(a);
  std::shared_ptr<CNode> result = a;
  switch (a->Type) {
  case CArrayAccessBase::Type_SubscriptAccess:
    lowerSubscripts(*a, dims);
    break;
  case CArrayAccessBase::Type_LinearAccess: {
    QTV_ASSERT_NODE(!a->Access.empty() && "a linear subscript", a.get());
    exp_list at;
    if (scilabPos) {
      at = Subscription2Index(scilabPos, a->Access[0].ptr());
    } else if (a->ExpVectorDim >= 0 && a->IndexVectorDim >= 0) {
      at = zeros(size_t(std::max<dim_t>(2, ndimOf(a->Access[0].ptr()))));
      if (size_t(a->ExpVectorDim) < dims.size() && size_t(a->IndexVectorDim) < at.size())
        at[size_t(a->IndexVectorDim)] = dims[size_t(a->ExpVectorDim)];
    } else {
      at = dims;
    }
    visitWith(a->Access[0], at, "Access");
    std::shared_ptr<CStatement> hold;
    exp_ptr idx = linearIndex(a->Access[0].ptr(), hold, pos);
    // The extents are read while the access is still in place: a field's
    // size is reached through the structure access above it.
    exp_list subs = Subscription2Index(idx, a->Exp.ptr());
    a->Access.clear();
    a->FullWidthAccess.clear();
    for (auto &s : subs)
      a->addAccess(s, -1, false);
    holdIndex(std::move(hold), result, pos);
    break;
  }
  default:
    for (auto &s : a->Access)
      visitWith(s, {}, "Access");
    break;
  }
  if (dyn_pointer_cast<CVariableRef>(a->Exp.ptr())) {
    a->Type = CArrayAccessBase::Type_CArrayAccess;
    visitWith(a->Exp, {}, "Exp");
    node = result;
    return;
  }
  // The element of a computed value at these subscripts.
  exp_list at;
  for (auto &s : a->Access)
    at.push_back(make_sizecast(s.ptr()));
  exp_ptr el = Loopify(at, a->Exp.ptr());
  if (result == a) {
    node = el;
    return;
  }
  auto l = std::static_pointer_cast<CLambdaExpr>(result);
  l->Exp = el;
  node = l;
}

// Each subscript becomes the element index of its dimension, cast to the
// index type; subscripts past the nest's dimensions index element 0.
void CPassLoopify::CVisitor_Loopify::lowerSubscripts(CArrayAccessBase &a, const exp_list &dims) {
  for (size_t k = 0; k < a.Access.size(); ++k) {
    exp_list at = k < dims.size() ? Subscription2Index(dims[k], a.Access[k].ptr()) : zeros(2);
    visitWith(a.Access[k], at, "Access");
    a.Access[k] = castAccess(a.Access[k].ptr());
  }
}

exp_list CPassLoopify::CVisitor_Loopify::linearSubscript(const exp_list &dims, exp_ptr target,
                                                         exp_ptr sub) {
  // Only a vector or a 1x1 subscript: a scalar one or a matrix keeps the
  // indices.
  const dim_t n = ndimOf(sub);
  if (sub->getSize().isScalar())
    return dims;
  // Constant extents when known: no size expressions for the test.
  const CSizeConstVec extents = sub->getSize().getConstInterval(false).getConstVec();
  dim_t along = 0;
  bool found = false;
  for (dim_t d = 0; d < n; ++d) {
    if (size_t(d) < extents.size() ? extents[size_t(d)] == 1 : isConstOne(LoopifySize(sub, d)))
      continue;
    if (found)
      return dims;
    along = d;
    found = true;
  }
  // Trailing zero indices add nothing to the position.
  size_t used = dims.size();
  while (used > 1 && isConstZero(dims[used - 1]))
    --used;
  if (along == 0 && used == 1 && size_t(n) <= dims.size())
    return exp_list(dims.begin(), dims.begin() + n);
  exp_list at = zeros(size_t(n));
  at[size_t(along)] = used > 1 ? Index2Subscription(dims, target) : dims[0];
  return at;
}

void CPassLoopify::CVisitor_Loopify::visitArrayWrite(std::shared_ptr<CArrayAccessLValue> a) {
  const CPos pos = a->Pos;
  const exp_list dims = Context.DimSize;
  // A linear target keeps the shape of what it writes (A(:) of a 3-D array)
  // while its subscript is a column: the subscript's element is the one at
  // the target element's linear position. Read before the target is scalar.
  exp_list linearAt = dims;
  if (a->Type == CArrayAccessBase::Type_LinearAccess && !a->Access.empty() && !dims.empty() &&
      ndimOf(a) == dim_t(dims.size())) {
    exp_ptr sub = a->Access[0].ptr();
    const dim_t n = ndimOf(sub);
    if (n >= 0 && n != dim_t(dims.size()) && sub->getDT().Type != CDataType::DataType_Bool)
      linearAt = linearSubscript(dims, a, sub);
  }
  setScalar(a);
  switch (a->Type) {
  case CArrayAccessBase::Type_SubscriptAccess:
    lowerSubscripts(*a, dims);
    break;
  case CArrayAccessBase::Type_LinearAccess: {
    exp_ptr sub = a->Access[0].ptr();
    exp_list subs;
    if (sub->getDT().Type == CDataType::DataType_Bool) {
      exp_ptr lin = Index2Subscription(dims, sub);
      visitWith(a->Access[0], dims, "Access");
      auto stmt = a->findParent<CStatement>();
      QTV_ASSERT_NODE(stmt && "the statement of a masked assignment", a.get());
      auto guard = make_node<CIfStatement>(pos);
      auto body = make_node<CBlock>(pos);
      auto parent = stmt->getParentNode();
      guard->AddIf(pos, a->Access[0].ptr(), body);
      replace_child(parent, stmt.get(), guard);
      body->Statements.push_back(stmt);
      // The extents of the target before the write: the element written
      // here is already scalar.
      subs = Subscription2Index(lin, a->VarUse.ptr());
    } else {
      // A colon and a single index select one element per position, within
      // the target: their position is computed in place for each subscript
      // when it is free of side effects.
      const bool inPlace = (!a->FullWidthAccess.empty() && a->FullWidthAccess[0]) ||
                           sub->getSize().isScalar() ||
                           sub->getSize().getConstInterval(false).isscalar(false) == true;
      visitWith(a->Access[0], linearAt, "Access");
      exp_ptr idx = binop(pos, SO::Sub, make_sizecast(a->Access[0].ptr()), csize(1));
      // An index the lowering would have to hold before the loop: the
      // target cannot take it in place.
      if (getExpComplexity(idx.get()) > 3 &&
          (!inPlace || getSideEffects(idx.get()) != SideEffects_No))
        QTVError::Error.Raise(
            pos, ErrorInfo_NotSupportedYet,
            QTVError::SAttr().add("construct", "An assignment through this linear index"), false);
      subs = Subscription2Index(idx, a->VarUse.ptr());
    }
    a->Access.clear();
    a->FullWidthAccess.clear();
    for (auto &s : subs)
      a->addAccess(s, -1, false);
    break;
  }
  default:
    QTV_ASSERT_NODE(a->Type == CArrayAccessBase::Type_CArrayAccess && "false", a.get());
    break;
  }
  visitWith(a->VarUse, {}, "VarUse");
  visitWith(a->VarDef, {}, "VarDef");
  a->Type = CArrayAccessBase::Type_CArrayAccess;
}

//--------------------------------------------------------------------- pass

CPassLoopify::CPassLoopify(CCompileContext &ctx) : Ctx(ctx) {}

namespace {

// A function-level visit whose replacement of the function node is written
// back into the container.
template <class V> void visitFunctions(const std::shared_ptr<CTranslationUnit> &tu, V make) {
  for (auto &f : tu->InstFunc->Function) {
    auto v = make(f.ptr());
    v.visit_any(f, "Function");
  }
}

// The hoisting of statement expressions changes nothing in a unit without
// them; one walk that stops at the first is cheaper than its three. Most
// units have none left once the first hoisting ran.
void hoistStatementExpressions(const std::shared_ptr<CTranslationUnit> &tu) {
  bool any = false;
  CVisitor_Callback<CLambdaExpr>(
      tu.get(),
      [&](CLambdaExpr *) {
        any = true;
        return false;
      },
      Recursion_All);
  if (any)
    CPassLambda(true, true).start(tu);
}

bool asksSplit(const CVariable *v) { return !v->Layout.Split.empty(); }

// The C loops of a function in walking order, and whether one of its
// variables asks to be split: few programs ask, and the look for a request
// costs a walk of the unit of its own when it does not ride along with the
// look for the loops.
class CVisitor_LoopsAndSplits : public CNodeVisitor {
public:
  std::vector<std::shared_ptr<CCRangeLoop>> Loops;
  bool Split = false;

  explicit CVisitor_LoopsAndSplits(CNode *fn) {
    SkipBareFormats = true;
    visit(fn, "");
  }
  void visit(CNode *node, const char *) override {
    if (auto *l = dyn_cast<CCRangeLoop>(node))
      Loops.push_back(std::shared_ptr<CCRangeLoop>(node->shared_from_this(), l));
    else if (auto *v = dyn_cast<CVariable>(node); v && asksSplit(v))
      Split = true;
    node->accept(this);
  }
};

} // namespace

void CPassLoopify::start(std::shared_ptr<CTranslationUnit> tu) {
  // Loop generation needs sized and typed trees: it starts only once the
  // phases before it have brought every function to mode 4.
  for (auto &f : tu->InstFunc->Function)
    if (f->Mode != CFunction::VariablesDone)
      return;
  {
    CVisitor_MergeParam v;
    v.visit_any(tu, "");
  }
  // One-element arguments go by value only where the C simplification
  // makes their parameters scalars; else they stay arrays of one.
  if (tu->Options->Simplify.get()) {
    CVisitor_ParamScalar v;
    v.visit_any(tu, "");
  }
  {
    CVisitor_InsertTmp v;
    v.visit_any(tu, "");
  }
  CVisitor_DeleteHiddenFunctions(tu).checkDelete(tu->InstFunc->findFunc(""));
  {
    CVisitor_InsertKill v;
    v.visit_any(tu.get(), "");
  }
  Ctx.outputDebugXMLFiles(tu, "_01preloopify");
  CVisitor_StructAssignSplit::checkWholeCopies(tu);
  {
    CVisitor_Loopify v(CNode::NextId);
    v.visit_any(tu, "");
    v.CheckCoverage.visit_any(tu.get(), "");
  }
  visitFunctions(tu, [](std::shared_ptr<CFunction> f) { return CVisitor_StructAssignSplit(f); });
  CPassLambda(true, true).start(tu);
  // The loop cutting acts on C loops only: the look for them tells where
  // its first walk of a function has to go, and a function without one is
  // passed over. The splitting walk may replace loops: after it they are
  // looked for anew.
  std::vector<std::vector<std::shared_ptr<CCRangeLoop>>> loops;
  loops.reserve(tu->InstFunc->Function.size());
  bool split = tu->GlobalVars && anyNode<CVariable>(tu->GlobalVars.get(), asksSplit);
  for (auto &f : tu->InstFunc->Function) {
    CVisitor_LoopsAndSplits scan(f.get());
    split = split || scan.Split;
    loops.push_back(std::move(scan.Loops));
  }
  if (split) {
    // The loops go before the splitting walk, which may replace them.
    loops.clear();
    CVisitor_VarSplit v;
    v.visit_any(tu, "");
    for (auto &f : tu->InstFunc->Function)
      loops.push_back(collectNodes<CCRangeLoop>(f.get()));
  }
  std::vector<CVisitor_OptimizeForIf::SLoopPaths> paths;
  paths.reserve(tu->InstFunc->Function.size());
  size_t in = 0;
  for (auto &f : tu->InstFunc->Function) {
    auto fn = f.ptr();
    // Held no longer than the look for the paths: a loop the cutting
    // replaces goes, and its references with it.
    auto found = std::move(loops[in++]);
    for (auto &l : found)
      l->propagateRange(fn);
    paths.push_back(CVisitor_OptimizeForIf::pathsTo(found));
  }
  size_t at = 0;
  for (auto &f : tu->InstFunc->Function) {
    auto fn = f.ptr();
    auto &inFn = paths[at++];
    if (inFn.Nodes.empty() || !fn->getOptions().OptimizeForIf.get())
      continue;
    CVisitor_OptimizeForIf v(fn);
    v.keepToLoops(std::move(inFn));
    do {
      v.Changed = false;
      v.visit_any(f, "Function");
      v.walkWhole();
    } while (v.Changed);
  }
  Ctx.outputDebugXMLFiles(tu, "_02prestmtexpr");
  hoistStatementExpressions(tu);
  for (auto &f : tu->InstFunc->Function) {
    {
      CVisitor_OptimizeStatementList v;
      v.visit_any(f, "Function");
    }
    {
      CVisitor_Pragma v;
      v.visit_any(f, "Function");
    }
    {
      CVisitor_LogicalStrict v(f.ptr());
      v.visit_any(f, "Function");
    }
    f->changeMode(CFunction::VariablesDone, CFunction::Loopified);
  }
  {
    CVisitor_Variables v(Ctx);
    v.visit_any(tu, "");
  }
  tu->LoopifyDone = true;
}
