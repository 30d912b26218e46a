#include "CodeGen/Analysis/Visitor_CSimplify_Reduction.h"
#include "CodeGen/IR/NodeCollect.h"

#include <cassert>
#include <limits>

#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

namespace {

bool isInside(const CNode *n, const CNode *ancestor) {
  for (auto p = n->getParent<CNode>(); p; p = p->getParent<CNode>())
    if (p.get() == ancestor)
      return true;
  return false;
}

// The value the accumulator starts from, or null when the operator has
// none. A floating maximum or minimum starts at NaN, which min and max
// skip: a largest finite start would beat an all -Inf (+Inf) operand.
std::shared_ptr<CExpression> neutralStart(ScalarOperators::CBinaryOp *op, const CDataType &dt,
                                          const CPos &pos) {
  if (op == ScalarOperators::Max || op == ScalarOperators::Min) {
    if (dt.Complex)
      return nullptr;
    if (dt.Type == CDataType::DataType_Float)
      return make_const(pos, std::numeric_limits<double>::quiet_NaN(), dt);
    if (dt.Type != CDataType::DataType_Int && dt.Type != CDataType::DataType_SizeT)
      return nullptr;
    return make_node<CSpecialConstant>(op == ScalarOperators::Max ? CSpecialConstant::Type_MinVal
                                                                  : CSpecialConstant::Type_MaxVal,
                                       dt);
  }
  // MATLAB integer arithmetic saturates, so a sum regrouped per loop can
  // differ; floating, C-typed, size_t and logical operands regroup.
  const bool regroups = dt.Type == CDataType::DataType_Float || dt.CLanguage ||
                        dt.Type == CDataType::DataType_SizeT || dt.Type == CDataType::DataType_Bool;
  if (!op->NeutralElement || !regroups)
    return nullptr;
  for (int64_t v : {0, 1}) {
    auto c = dyn_pointer_cast<CConstantReal>(make_const(pos, v, dt));
    if (c && op->isNeutralElement(1, c, dt, dt))
      return c;
  }
  return nullptr;
}

void replaceInParent(CStatement *old, std::shared_ptr<CStatement> repl) {
  auto parent = old->getParent<CNode>();
  if (!parent)
    return;
  CVisitor_ReplaceBy replace(old, repl);
  parent->accept(&replace);
}

} // namespace

void CVisitor_CSimplify_Reduction::visit(std::shared_ptr<CNode> &slot, const char *) {
  if (!slot)
    return;
  // The rewrite inserts statements around loops: collect the candidates
  // first and work on the list.
  auto list = collectNodes<CAssignStatement>(slot);
  for (auto &st : list)
    if (!st->Ignore && st->getParentNode())
      performReductionAssign(st);
}

bool CVisitor_CSimplify_Reduction::performReductionAssign(std::shared_ptr<CAssignStatement> stmt) {
  auto &a = stmt->Exp;
  if (!a || !a->Left || !a->Right)
    return false;
  auto x2 = dyn_pointer_cast<CVariableRef>(a->Left.ptr());
  auto x = x2 ? x2->getVar() : nullptr;
  if (!x || x->getSize().getConstNDim() != 0)
    return false;
  auto opNode = dyn_cast<COperator>(a->Right.get());
  ScalarOperators::CBinaryOp *op = MatrixOperators::isop_scalar_binary(a->Right.get());
  if (!opNode || !op || !op->isCommutative() || opNode->Child.size() != 2)
    return false;
  auto x1 = dyn_pointer_cast<CVariableRef>(opNode->Child[0].ptr());
  if (!x1 || x1->getVar() != x)
    return false;
  CVariableRef *pDef = x1->getSSADef();
  auto phiStmt = pDef ? pDef->getPhiStatement() : nullptr;
  if (!phiStmt || !phiStmt->Exp || phiStmt->Exp->Def.get() != pDef)
    return false;
  if (x2->getSSAUse().size() != 1 ||
      (*x2->getSSAUse().begin())->getPhiStatement().get() != phiStmt.get())
    return false;
  auto &uses = phiStmt->Exp->Use;
  if (uses.size() != 2)
    return false;
  size_t initIndex = uses[0] && uses[0]->getSSADef().get() == x2.get() ? 1 : 0;
  CVariableRef *init = uses[initIndex].get();
  CVariableRef *carried = uses[1 - initIndex].get();
  if (!init || !carried || carried->getSSADef().get() != x2.get())
    return false;
  auto bb = phiStmt->getParent<CBasicBlock>();
  auto loop = bb ? bb->getParent<CLoopStatement>() : nullptr;
  if (!loop)
    return false;
  CVariableRef *initDef = init->getSSADef();
  if (!initDef || (!initDef->getPhiStatement() && !initDef->getPiStatement()))
    return false;
  // Inside the loop the variable keeps its start value now: any other read
  // there would see it.
  for (CVariableRef *u : pDef->getSSAUse())
    if (u != x1.get() && isInside(u, loop.get()))
      return false;
  auto func = stmt->findParent<CFunction>();
  if (!func)
    return false;
  auto start = neutralStart(op, x->getDT(), x->Pos);
  if (!start)
    return false;

  const std::string &display = x->MatrixName.empty() ? x->Name : x->MatrixName;
  auto acc = func->getNewLocalVariableLike(x->Pos, display, x);
  if (!acc)
    return false;
  acc->Ptr = false;
  acc->bGlobal = false;

  const CPos &pos = loop->Pos;
  auto block = make_node<CBlock>(pos);
  replaceInParent(loop.get(), block);
  block->Statements.push_back(loop);

  const CDataType dt = x->getDT();
  auto scalarRef = [&](const std::shared_ptr<CVariable> &v, EUseDef ud) {
    auto r = make_node<CVariableRef>(pos, v, ud, CVariableRef::Element_Auto);
    r->getDT() = dt;
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  };
  auto typed = [&](const std::shared_ptr<CAssignStatement> &st) {
    st->Exp->getDT() = dt;
    st->Exp->getSize().setType(CSize::SizeType_Scalar);
    return st;
  };
  auto accDef = scalarRef(acc, UseDef_Def);
  auto before = typed(make_assignstatement(pos, accDef, start, false));
  CPassBuildCFG::Maintain_InsertStmtBefore(loop, before);

  auto xDef = scalarRef(x, UseDef_Def);
  auto xUse = scalarRef(x, UseDef_Use);
  auto accUse = scalarRef(acc, UseDef_Use);
  auto combined = MatrixOperators::makeop_scalar_binary(pos, op, xUse, accUse, Language_Unknown);
  auto after = typed(make_assignstatement(pos, xDef, combined, false));
  CPassBuildCFG::Maintain_InsertStmtAfter(block, after);

  // The SSA links: the loop's phi starts from the accumulator's start, every
  // other reader of its result reads the value after the loop.
  init->setSSADef(accDef.get());
  std::vector<CVariableRef *> others;
  for (CVariableRef *u : pDef->getSSAUse())
    if (u != x1.get())
      others.push_back(u);
  for (CVariableRef *u : others)
    u->setSSADef(xDef.get());
  xUse->setSSADef(initDef);
  accUse->setSSADef(pDef);

  x1->setVar(acc);
  x2->setVar(acc);
  init->setVar(acc);
  carried->setVar(acc);
  pDef->setVar(acc);
  return true;
}
