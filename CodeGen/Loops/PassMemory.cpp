#include "CodeGen/Loops/PassMemory.h"

#include <set>
#include <string>
#include <vector>

#include "CodeGen/Basic/Options.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Return.h"

using namespace MatrixAST;

namespace {

// The variable's address: an array decays to it, a scalar takes "&" and a
// pointer variable stands for itself. Like every C-level value it is one
// scalar.
std::shared_ptr<CExpression> addressOf(const std::shared_ptr<CVariable> &var) {
  auto ref = make_node<CVariableRef>(var->Pos, var, UseDef_Use);
  ref->getDT() = var->getDT();
  ref->getSize().setType(CSize::SizeType_Scalar);
  ref->Ptr = true;
  return ref;
}

std::shared_ptr<CExpression> sizeOfType(const std::shared_ptr<CVariable> &var) {
  return make_node<CCSizeOf>(make_node<CCType>(MatrixAST::clone(var->Format.ptr())));
}

std::shared_ptr<CFuncCallLibrary> systemCall(const CPos &pos, const char *name,
                                             const char *header) {
  return make_node<CFuncCallLibrary>(pos, name, CQTVPath(EQTVDirectory::system, header),
                                     SideEffects_Yes);
}

std::shared_ptr<CStatement> memsetStmt(const std::shared_ptr<CVariable> &var) {
  auto call = systemCall(var->Pos, "memset", "string.h");
  call->addParamIn(addressOf(var));
  call->addParamIn(make_cconst_int(var->Pos, 0));
  call->addParamIn(sizeOfType(var));
  return make_node<CExpressionStatement>(var->Pos, call, false);
}

std::shared_ptr<CStatement> freeStmt(const std::shared_ptr<CVariable> &var) {
  auto call = systemCall(var->Pos, "free", "stdlib.h");
  call->addParamIn(addressOf(var));
  return make_node<CExpressionStatement>(var->Pos, call, false);
}

// (T*)ZQV_assertalloc(malloc(sizeof(T))): a failed allocation stops the
// program with a message instead of being written through.
std::shared_ptr<CExpression> heapInit(const std::shared_ptr<CVariable> &var) {
  auto alloc = systemCall(var->Pos, "malloc", "stdlib.h");
  alloc->addParamIn(sizeOfType(var));
  auto check = make_node<CFuncCallLibrary>(var->Pos, "ZQV_assertalloc",
                                           CMatrixFuncContainer::BuildIncludeFile("Assert"),
                                           SideEffects_Yes);
  check->addParamIn(alloc);
  return make_node<CCCast>(check, MatrixAST::clone(var->Format.ptr()), true);
}

bool isInside(const std::shared_ptr<CNode> &node, const CNode *ancestor) {
  for (auto p = node; p; p = p->getParentNode())
    if (p.get() == ancestor)
      return true;
  return false;
}

// A return leaves every block around it; a break or continue the blocks
// inside its loop.
bool leavesBlock(CStatement *stmt, const CBlock *block) {
  if (dyn_cast<CReturnStatement>(stmt))
    return true;
  std::shared_ptr<CLoopStatement> loop;
  if (auto *b = dyn_cast<CBreakStatement>(stmt))
    loop = b->LoopStmt.lock();
  else if (auto *c = dyn_cast<CContinueStatement>(stmt))
    loop = c->LoopStmt.lock();
  else
    return false;
  return loop && !isInside(loop, block);
}

std::vector<std::shared_ptr<CStatement>>
cloneAll(const std::vector<std::shared_ptr<CStatement>> &stmts) {
  std::vector<std::shared_ptr<CStatement>> out;
  for (auto &s : stmts)
    out.push_back(MatrixAST::clone(s));
  return out;
}

// Puts `stmts` right before `jump`, giving it a block of its own when it
// is not in a statement list.
void insertBefore(const std::shared_ptr<CStatement> &jump,
                  const std::vector<std::shared_ptr<CStatement>> &stmts) {
  if (auto list = jump->getParent<CBlockBase>()) {
    list->InsertStmts(Before, 0, stmts, jump.get());
    return;
  }
  auto parent = jump->getParentNode();
  auto block = make_node<CBlock>(jump->Pos);
  CVisitor_ReplaceBy replace(jump.get(), block);
  parent->accept(&replace);
  for (auto &s : stmts)
    block->Statements.push_back(s);
  block->Statements.push_back(jump);
}

std::shared_ptr<CStatement> lastStatement(const CBlock &block) {
  for (auto it = block.Statements.rbegin(); it != block.Statements.rend(); ++it)
    if (*it && !dyn_cast<CEmptyStatement>(it->get()))
      return it->ptr();
  return nullptr;
}

bool hasLocal(const std::shared_ptr<CFunction> &func, const std::string &name) {
  bool found = false;
  CVisitor_Callback<CBlock>(
      func->Body.get(),
      [&](CBlock *b) {
        found = b->Variables && b->Variables->find(name);
        return !found;
      },
      Recursion_All);
  return found;
}

} // namespace

const std::set<CVariable *> &
CPassMemory::returnedVariables(const std::shared_ptr<CFunction> &func) {
  if (m_ReturnedOf == func.get())
    return m_Returned;
  m_ReturnedOf = func.get();
  m_Returned.clear();
  for (auto &r : CVisitor_List<CReturnStatement>(func->Body.get(), Recursion_All).List)
    if (r->Exp)
      for (auto &ref : CVisitor_List<CVariableRef>(r->Exp.get(), Recursion_All).List)
        if (auto v = ref->getVar())
          m_Returned.insert(v.get());
  return m_Returned;
}

void CPassMemory::start(std::shared_ptr<CTranslationUnit> tu) {
  m_TU = tu;
  if (!tu->GlobalVars) {
    tu->GlobalVars = make_node<CVariableContainer>();
    m_Changed = true;
  }
  startAllFunctions(tu);
}

void CPassMemory::startFunction(std::shared_ptr<CFunction> func) {
  const SOptions &o = func->getOptions();
  if (o.BigVarThreshold.get() == 0 || o.BigVarStorage.get() == SOptions::BigVarStorage_Stack)
    return;
  if (!func->Body)
    return;
  // Collected first: placing a block's variables adds statements to the
  // blocks inside it.
  CVisitor_List<CBlock> blocks(func->Body.get(), Recursion_All);
  for (auto &b : blocks.List)
    startBlock(func, b);
}

void CPassMemory::startBlock(std::shared_ptr<CFunction> func, std::shared_ptr<CBlock> block) {
  if (!block->Variables)
    return;
  const SOptions &o = func->getOptions();
  const int64_t threshold = o.BigVarThreshold.get();
  const SOptions::EBigVarStorage storage = o.BigVarStorage.get();

  std::vector<std::shared_ptr<CStatement>> startList, endList;
  std::vector<std::shared_ptr<CVariable>> vars;
  for (auto &v : block->Variables->Variable)
    if (v)
      vars.push_back(v.ptr());
  for (auto &v : vars) {
    if (!v->ParamInExp.expired() || !v->ParamOutExp.expired() || v->Static || v->bGlobal ||
        !v->Format)
      continue;
    if (v->getMemConsumption() <= threshold)
      continue;
    if (storage == SOptions::BigVarStorage_Heap && returnedVariables(func).count(v.get()))
      continue;
    m_Changed = true;
    if (v->Init) {
      if (!v->isZeroInit())
        continue;
      startList.push_back(memsetStmt(v));
      v->Init = nullptr;
    }
    switch (storage) {
    case SOptions::BigVarStorage_Static:
      v->Static = true;
      break;
    case SOptions::BigVarStorage_Global: {
      // Unique among the globals and not hidden by a local of the function.
      const std::string base = "g_" + func->getCName() + "_" + v->Name;
      std::string name = base;
      for (int k = 2; m_TU->GlobalVars->find(name) || hasLocal(func, name); ++k)
        name = base + std::to_string(k);
      block->Variables->remove(v);
      v->bGlobal = true;
      v->Name = name;
      v->BaseName = base;
      m_TU->GlobalVars->insertRename(v);
      break;
    }
    case SOptions::BigVarStorage_Heap:
      v->Heap = true;
      v->Ptr = true;
      v->Restrict = o.Restrict.get();
      v->Init = heapInit(v);
      endList.push_back(freeStmt(v));
      break;
    default:
      break;
    }
  }

  if (!startList.empty())
    block->InsertStmts(Begin, 1, startList);
  if (endList.empty())
    return;
  // Every way out of the block frees: each return, each break or continue
  // that leaves it, and the fall through its end.
  std::shared_ptr<CStatement> last = lastStatement(*block);
  for (auto &s : CVisitor_List<CStatement>(block.get(), Recursion_All).List) {
    if (!leavesBlock(s.get(), block.get()))
      continue;
    insertBefore(s, cloneAll(endList));
    if (s == last)
      block->InsertStmts(Before, 0, make_node<CEmptyStatement>(s->Pos, 1), s.get());
  }
  if (!last || !leavesBlock(last.get(), block.get()))
    block->InsertStmts(End, 1, endList);
}
