#include "CodeGen/Analysis/PassLambda.h"

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Analysis/Visitor_OptimizeStatementList.h"
#include "CodeGen/IR/Visitor_ReplaceVar.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Analysis/PassExlining.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace MatrixAST;

// Both rewrites act on statement expressions only, which few statements
// hold: without one a subtree comes out of either walk as it went in, and
// the walks pass it over. Nodes the walks make are newer than the paths
// and always visited; they change only slots of the nodes they visit.
struct CPassLambda::SLambdaPaths {
  int32_t Newest = 0;
  std::unordered_set<const CNode *> OnPath;

  bool empty() const { return OnPath.empty(); }
  bool holdsNone(const CNode *n) const { return n->Id <= Newest && !OnPath.count(n); }
};

namespace {

bool hasStatements(const std::shared_ptr<CBlock> &b) { return b && !b->Statements.empty(); }

// The condition statement of an if or elseif branch or of a loop. Statements
// placed in front of it would run before the if statement even when an earlier
// branch is taken, or once instead of before every test of the loop; so they
// move into a function of their own.
bool isConditionStatement(CNode *node) { return dyn_cast<CCondStatement>(node) != nullptr; }

// Whether a statement that is not a condition gets hoisting blocks of its
// own: in the late run every one does, early only loop-out blocks and the
// term statements outside another's blocks.
bool opensBlocks(CNode *stmt, bool late, bool inBlocks) {
  return late || dyn_cast<CLambdaOutLoopBlock>(stmt) ||
         (!inBlocks && dyn_cast<CTermStatement>(stmt));
}

// A part of a counting loop's header (a kept basic block or its single
// expression statement) holds one expression and nothing else: what its
// lambdas need runs once before the loop, in the block around the loop.
bool isLoopHeaderPart(const CStatement *stmt) {
  auto *bb = dyn_cast<CBasicBlock>(stmt);
  if (!bb) {
    auto parent = stmt->getParentNode();
    bb = dyn_cast<CBasicBlock>(parent.get());
  }
  return bb && bb->bKeep;
}

// Every node on the walk's stack at a statement expression is on a path;
// the stack, not the parent links, is what the rewriting walks follow.
// It also counts the blocks the early and the late hoisting would make and
// throw away in a function without statement expressions, as
// CVisitor_CountBlocks does from the function: those walks then need not
// run there.
class CVisitor_LambdaPaths : public CNodeVisitor {
public:
  int64_t EarlyBlocks = 0;
  int64_t LateBlocks = 0;

  CVisitor_LambdaPaths(CPassLambda::SLambdaPaths &paths, bool statementsOnly)
      : m_Paths(paths), m_StatementsOnly(statementsOnly) {
    SkipBareFormats = true;
  }
  void visit(CNode *node, const char *) override {
    if (m_StatementsOnly && (node_kind_cast<CExpression>(node) || node_kind_cast<CFormat>(node)))
      return;
    m_Stack.push_back(node);
    if (dyn_cast<CLambdaExpr>(node))
      m_Paths.OnPath.insert(m_Stack.begin(), m_Stack.end());
    const bool saved = m_Pre;
    if (node_kind_cast<CStatement>(node)) {
      if (isConditionStatement(node)) {
        EarlyBlocks += 3;
        LateBlocks += 3;
        m_Pre = true;
      } else {
        LateBlocks += 2;
        if (opensBlocks(node, false, m_Pre)) {
          EarlyBlocks += 2;
          m_Pre = true;
        }
      }
    }
    node->accept(this);
    m_Pre = saved;
    m_Stack.pop_back();
  }

private:
  CPassLambda::SLambdaPaths &m_Paths;
  // No expression holds a statement: the walk stays among the statements.
  const bool m_StatementsOnly;
  std::vector<const CNode *> m_Stack;
  // Inside the hoisting blocks of an early run's statement.
  bool m_Pre = false;
};

// The blocks the hoisting walk makes for the statements of a subtree
// without statement expressions, which it throws away again: a condition
// gets three, a statement that opens its own two.
class CVisitor_CountBlocks : public CNodeVisitor {
public:
  bool Late = false;
  bool Pre = false;
  int64_t Count = 0;

  CVisitor_CountBlocks(bool late, bool pre) : Late(late), Pre(pre) { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override {
    if (!node_kind_cast<CStatement>(node)) {
      node->accept(this);
      return;
    }
    const bool saved = Pre;
    if (isConditionStatement(node)) {
      Count += 3;
      Pre = true;
    } else if (opensBlocks(node, Late, Pre)) {
      Count += 2;
      Pre = true;
    }
    node->accept(this);
    Pre = saved;
  }
};

// Node ids a block takes: its own and its variable container's.
constexpr int32_t BlockIds = 2;

// The blocks the early and the late run count in a function without
// statement expressions.
struct SBlockCounts {
  int64_t Early = 0;
  int64_t Late = 0;
};

SBlockCounts findLambdaPaths(CFunction *f, CPassLambda::SLambdaPaths &paths,
                             bool statementsOnly = false) {
  paths.Newest = CNode::NextId;
  paths.OnPath.clear();
  CVisitor_LambdaPaths v(paths, statementsOnly);
  v.visit(f, "");
  return {v.EarlyBlocks, v.LateBlocks};
}

} // namespace

void CPassLambda::start(std::shared_ptr<CTranslationUnit> tu) {
  m_LeftTreeAlone = true;
  SLambdaPaths paths;
  // A function without statement expressions comes out of the first runs
  // as it went in (they change only the function they walk), and the late
  // run finds none in it either: the runs there only count the blocks they
  // would make, which the search counted already. Each is held, so that
  // no function made in between can take its address.
  std::unordered_map<const CFunction *, std::pair<std::shared_ptr<CFunction>, int64_t>> without;
  if (DoShortCircuit)
    for (auto &f : tu->InstFunc->Function) {
      auto fn = f.ptr();
      const SBlockCounts blocks = findLambdaPaths(fn.get(), paths, StatementsOutsideExpressions);
      if (paths.empty()) {
        without[fn.get()] = {fn, blocks.Late};
        CNode::NextId += int32_t(blocks.Early) * BlockIds;
        continue;
      }
      m_LeftTreeAlone = false;
      CVisitor_StmtExp_ShortCircuit sc(fn);
      sc.Paths = &paths;
      sc.visit_any(f, "Function");
      CVisitor_StmtExp early(fn, false);
      early.Paths = &paths;
      early.visit_any(f, "Function");
    }
  if (DoStmtExp)
    for (auto &f : tu->InstFunc->Function) {
      auto fn = f.ptr();
      if (auto it = without.find(fn.get()); it != without.end()) {
        CNode::NextId += int32_t(it->second.second) * BlockIds;
        continue;
      }
      m_LeftTreeAlone = false;
      findLambdaPaths(fn.get(), paths);
      CVisitor_StmtExp late(fn, true);
      late.Paths = &paths;
      late.visit_any(f, "Function");
    }
}

//------------------------------------------------------------- short circuit

void CPassLambda::CVisitor_StmtExp_ShortCircuit::visit(std::shared_ptr<CNode> &node, const char *) {
  if (node_kind_cast<CFormat>(node.get()) || (node && Paths && Paths->holdsNone(node.get())))
    return;
  // A reference to the operator is taken only where one is rewritten.
  auto *raw = dyn_cast<COperator>(node.get());
  auto *sc = raw ? MatrixOperators::isop_binary_shortcircuit(raw) : nullptr;
  if (sc && raw->Child.size() == 2) {
    auto op = dyn_pointer_cast<COperator>(node);
    std::shared_ptr<CExpression> a = op->Child[0].ptr(), b = op->Child[1].ptr();
    std::shared_ptr<CLambdaExpr> first;
    CVisitor_Callback<CLambdaExpr> find(
        b.get(),
        [&](CLambdaExpr *l) {
          first = std::static_pointer_cast<CLambdaExpr>(l->shared_from_this());
          return false;
        },
        Recursion_All);
    if (first && getSideEffects(first.get()) != SideEffects_No) {
      const CPos pos = op->Pos;
      // A scalar without the C simplification too: its references read no
      // element.
      const CSizeConstVec dims =
          Function->getOptions().Simplify.get() ? CSizeConstVec{1, 1} : CSizeConstVec{};
      auto tmp = Function->getNewLocalVariableScalar(pos, "tmp", op->getDT(), dims);
      auto use = [&](const CPos &p) {
        return std::static_pointer_cast<CExpression>(make_node<CVariableRef>(p, tmp, UseDef_Use));
      };
      auto lambda = make_node<CLambdaExpr>(pos, use(pos));
      lambda->Placement = CLambdaExpr::Placement_BeforeEarly;
      auto init = make_assignstatement_cast(pos, tmp, a);
      init->Exp->getSize() = CSize();
      init->Exp->getSize().setType(CSize::SizeType_Scalar);
      auto *strict = sc == ScalarOperators::LogicalAndSC ? ScalarOperators::LogicalAndStrict
                                                         : ScalarOperators::LogicalOrStrict;
      auto body = make_node<CLambdaOutLoopBlock>(pos);
      body->Statements.push_back(make_assignstatement(
          pos, make_node<CVariableRef>(pos, tmp, UseDef_Def),
          MatrixOperators::makeop_scalar_binary(pos, strict, use(pos), b, Language_Unknown),
          false));
      std::shared_ptr<CExpression> cond = use(a->Pos);
      auto one = dyn_pointer_cast<CConstantReal>(make_node<CConstantDouble>(pos, 1.0));
      if (sc->isZeroElement(1, one, a->getDT(), b->getDT()))
        cond = MatrixOperators::makeop_scalar_unary(a->Pos, ScalarOperators::LogicalNot, cond);
      auto ifs = make_node<CIfStatement>(pos);
      ifs->AddIf(pos, cond, body);
      lambda->Stmts->Statements.push_back(init);
      lambda->Stmts->Statements.push_back(ifs);
      node = lambda;
    }
  }
  node->accept(this);
}

//------------------------------------------------------------------ hoisting

namespace {
// Ids order nodes in several tables and the debug log counts them: a block
// made late takes the ids kept for it, and the nodes made meanwhile keep
// theirs.
std::shared_ptr<CBlock> makeBlockWithIds(const CPos &pos, int32_t firstId) {
  const int32_t next = CNode::NextId;
  CNode::NextId = firstId - 1;
  auto block = make_node<CBlock>(pos);
  QTV_ASSERT(CNode::NextId == firstId - 1 + BlockIds && "ids of a block");
  CNode::NextId = next;
  return block;
}

// Passes over the ids of a block not made.
void skipBlockIds() { CNode::NextId += BlockIds; }
} // namespace

CPassLambda::CVisitor_StmtExp::SFrame CPassLambda::CVisitor_StmtExp::SFrame::open(const CPos &pos) {
  SFrame frame;
  frame.Pos = pos;
  frame.FirstId = CNode::NextId + 1;
  skipBlockIds();
  skipBlockIds();
  return frame;
}

CBlock &CPassLambda::CVisitor_StmtExp::SFrame::pre() {
  if (!Pre)
    Pre = makeBlockWithIds(Pos, FirstId);
  return *Pre;
}

CBlock &CPassLambda::CVisitor_StmtExp::SFrame::post() {
  if (!Post)
    Post = makeBlockWithIds(Pos, FirstId + BlockIds);
  return *Post;
}

void CPassLambda::CVisitor_StmtExp::visit(std::shared_ptr<CNode> &node, const char *) {
  if (node && Paths && Paths->holdsNone(node.get())) {
    // The node count stays what the whole walk leaves, blocks it would
    // have made included.
    CVisitor_CountBlocks count(Late, Context.Frame != nullptr);
    count.visit(node.get(), "");
    CNode::NextId += int32_t(count.Count) * BlockIds;
    return;
  }
  // Most nodes are expressions: the family tells without a cast. Only the
  // statements change the context, and every visit leaves it as it found
  // it, so only they save it.
  const bool isStmt = node_kind_cast<CStatement>(node.get()) != nullptr;
  if (!isStmt) {
    if (dyn_cast<CLambdaExpr>(node.get()))
      visitLambda(node);
    else
      node->accept(this);
    return;
  }
  const SContext saved = Context;
  if (isConditionStatement(node.get())) {
    auto cs = std::static_pointer_cast<CCondStatement>(node);
    SFrame frame = SFrame::open(cs->Pos);
    Context.Frame = &frame;
    cs->accept(this);
    Context = saved;
    if (!hasStatements(frame.Pre) && !hasStatements(frame.Post)) {
      skipBlockIds();
      return;
    }
    std::shared_ptr<CBlock> collected = make_node<CBlock>(cs->Pos);
    if (hasStatements(frame.Post)) {
      frame.Post->Statements.push_front(collected);
      collected = frame.Post;
    }
    if (hasStatements(frame.Pre)) {
      frame.Pre->Statements.push_back(collected);
      collected = frame.Pre;
    }
    cs->Cond = doExlining(cs->Cond.ptr(), collected);
    return;
  }
  auto stmt = std::static_pointer_cast<CStatement>(node);
  // A simple statement of the early run outside every block that collects
  // statements gets blocks of its own, so that the lambdas the
  // short-circuit rewrite makes there have a place to go.
  const bool open = opensBlocks(stmt.get(), Late, Context.Frame != nullptr);
  SFrame frame;
  if (open) {
    frame = SFrame::open(stmt->Pos);
    Context.Frame = &frame;
  }
  if (isLoopHeaderPart(stmt.get()))
    Context.Frame = saved.Frame;
  bool removed = false;
  Context.Removed = &removed;
  stmt->accept(this);
  Context = saved;
  if (removed)
    node = make_node<CEmptyStatement>(stmt->Pos, 0);
  if (hasStatements(frame.Post)) {
    frame.Post->Statements.push_front(std::static_pointer_cast<CStatement>(node));
    node = frame.Post;
  }
  if (hasStatements(frame.Pre)) {
    frame.Pre->Statements.push_back(std::static_pointer_cast<CStatement>(node));
    node = frame.Pre;
  }
}

void CPassLambda::CVisitor_StmtExp::visitLambda(std::shared_ptr<CNode> &node) {
  auto lambda = std::static_pointer_cast<CLambdaExpr>(node);
  // The lambda's own statements run before its result is computed, so the
  // statements hoisted out of the result go after them: visit the
  // statements first and remember where the result's hoisted ones begin.
  visit_any(lambda->Stmts, "Stmts");
  SFrame *frame = Context.Frame;
  auto count = [](const std::shared_ptr<CBlock> &b) { return b ? b->Statements.size() : 0; };
  const size_t fromStmts = frame ? count(frame->Pre) : 0;
  const size_t postBefore = frame ? count(frame->Post) : 0;
  if (lambda->Exp)
    visit_any(lambda->Exp, "Exp");
  // Statements hoisted out of the result may read the lambda's variables.
  const bool hoistedFromExp =
      frame && (count(frame->Pre) != fromStmts || count(frame->Post) != postBefore);
  const bool early = lambda->Placement == CLambdaExpr::Placement_BeforeEarly ||
                     lambda->Placement == CLambdaExpr::Placement_AfterEarly;
  if (early == Late)
    return;
  const bool after = lambda->Placement == CLambdaExpr::Placement_AfterLate ||
                     lambda->Placement == CLambdaExpr::Placement_AfterEarly;

  if (!early && lambda->Exp && !hoistedFromExp) {
    // One assignment whose variable the result reads: substitute instead of
    // hoisting, when the other side may move or is needed only once.
    CVisitor_OptimizeStatementList flatten;
    flatten.visit_any(lambda->Stmts, "Stmts");
    auto &stmts = lambda->Stmts->Statements;
    auto assign =
        stmts.size() == 1 ? dyn_pointer_cast<CAssignStatement>(stmts.front().ptr()) : nullptr;
    if (assign && assign->Exp) {
      auto var = dyn_pointer_cast<CVariableRef>(after ? assign->Exp->Right.ptr()
                                                      : assign->Exp->Left.ptr());
      auto other = after ? assign->Exp->Left.ptr() : assign->Exp->Right.ptr();
      if (var && var->getVar()) {
        std::shared_ptr<CNode> result = MatrixAST::clone(lambda->Exp.ptr());
        CVisitor_ReplaceVar replace(var->getVar(), nullptr, other);
        replace.visit_any(result, "Exp");
        if (replace.ReplaceCount != 0 && replace.KeepCount == 0 &&
            (replace.ReplaceCount == 1 || canReplaceExp(other.get(), false))) {
          node = result;
          return;
        }
      }
    }
  }

  // No block to take the statements: left for a run that has one.
  if (!frame)
    return;
  CBlock *target = after ? &frame->post() : &frame->pre();
  if (!lambda->Exp) {
    if (auto stmt = lambda->Statement.lock())
      lambda->Stmts->moveAnnotations(stmt->Annotations);
    if (Context.Removed)
      *Context.Removed = true;
    node = nullptr;
  } else {
    node = lambda->Exp.ptr();
  }
  std::vector<std::shared_ptr<CStatement>> moved;
  for (auto &s : lambda->Stmts->Statements)
    moved.push_back(s.ptr());
  lambda->Stmts->Statements.clear();
  auto at = target->Statements.end();
  if (!after && fromStmts <= target->Statements.size())
    at = std::next(target->Statements.begin(), std::ptrdiff_t(fromStmts));
  for (auto &s : moved)
    target->Statements.insert(at, s);
  target->moveAnnotations(lambda->Stmts->Annotations);
}

std::shared_ptr<CExpression>
CPassLambda::CVisitor_StmtExp::doExlining(std::shared_ptr<CExpression> cond,
                                          std::shared_ptr<CBlock> block) {
  auto ref = dyn_pointer_cast<CVariableRef>(cond);
  if (!ref) {
    auto tmp = Function->getNewLocalVariable(cond->Pos, "tmp", cond->Format.ptr());
    block->InsertStmts(End, 0,
                       make_assignstatement(cond->Pos,
                                            make_node<CVariableRef>(cond->Pos, tmp, UseDef_Def),
                                            cond, false));
    ref = make_node<CVariableRef>(cond->Pos, tmp, UseDef_Use);
  }
  auto var = ref->getVar();
  auto call = CPassExliningTrans::exliningExp(Function, block, Function->getCName() + "_cmp");
  auto g = call->getFunction();
  auto refersTo = [&](const std::shared_ptr<CParameterExpression> &pe) {
    bool found = false;
    CVisitor_Callback<CVariableRef> find(
        pe->Exp.get(),
        [&](CVariableRef *r) {
          found = r->getVar() == var;
          return !found;
        },
        Recursion_All);
    return found;
  };
  for (EInOut io : {InOut_In, InOut_Out}) {
    auto &args = io == InOut_In ? call->ParamIn : call->ParamOut;
    for (size_t i = 0; i < args.size(); ++i) {
      if (!refersTo(args[i].ptr()))
        continue;
      // Returned, the value no longer goes back through an address.
      if (auto own = g->getParam(io)[i]->getExpInnerVref())
        own->getVar()->Ptr = false;
      g->changeParamToReturn(g->getParam(io)[i].ptr());
      args[i]->Exp = make_node<CEmptyLValue>(args[i]->Exp->Pos);
      // The call stands for the condition's value, not for the variable
      // that held it: after loop lowering that is one element, not the
      // variable's C layout.
      call->Format = MatrixAST::clone(ref->Format);
      return call;
    }
  }
  return call;
}
