#include "CodeGen/Frontend/PassSpecialFunc.h"

#include <algorithm>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Frontend/ParseNodes.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

// The special call an expression statement consists of, if any.
CFuncCallSpecial *specialOf(CStatement *s) {
  auto e = dyn_cast<CExpressionStatement>(s);
  return e ? dyn_cast<CFuncCallSpecial>(e->Exp.get()) : nullptr;
}

// Gets an owning pointer from the node itself, as the visitors pass calls on by reference. The
// call must already be owned by a shared_ptr.
std::shared_ptr<CFuncCallSpecial> shared(CFuncCallSpecial &call) {
  return std::static_pointer_cast<CFuncCallSpecial>(call.shared_from_this());
}

CQTVPath typedPath(CFuncCallSpecial &call, size_t i, EQTVDirectory kind) {
  CQTVPath p;
  p.setParse(call.GetParameterString(i), kind);
  return p;
}

} // namespace

// Prefers the statement recorded on the call and otherwise searches the parents. The result can be
// null, which mark tests for.
std::shared_ptr<CStatement> CPassSpecialFunc::statementOf(CFuncCallSpecial &call) {
  if (auto s = call.Stmt.lock())
    return s;
  return call.findParent<CStatement>();
}

// Acts on the whole statement around the call, not on the call alone. With analyse the statement
// also gets EvaluateIgnored; without it an earlier EvaluateIgnored is left as it was.
void CPassSpecialFunc::mark(CFuncCallSpecial &call, bool analyse) {
  auto s = statementOf(call);
  if (!s)
    return;
  s->Ignore = true;
  if (analyse)
    s->EvaluateIgnored = true;
}

void CPassSpecialFunc::startFunction(std::shared_ptr<CFunction> func) {
  std::shared_ptr<CNode> n = func;
  switch (m_Mode) {
  // These modes have no walk inside the switch; they go on to the function settings below it.
  case 0:
  case 3:
    break;
  case 1: {
    CVisitor_SpecialFunc_PreCFG pre(m_Context);
    pre.SkipExpressions = m_PlainExpressions;
    pre.visit(n, "");
    break;
  }
  case 2: {
    CVisitor_SpecialFunc_PostGlobal post;
    post.visit(n.get(), "");
    break;
  }
  default:
    QTV_ASSERT(false && "CPassSpecialFunc mode");
  }
  // The function settings act in modes 0 and 3 only: in the others their
  // walk would change nothing.
  if (m_Mode != 0 && m_Mode != 3)
    return;
  CVisitor_PostParser_FuncPragmas pragmas(m_Context, m_Mode);
  pragmas.visit(n.get(), "");
}

// ---- Function settings ----

void CVisitor_PostParser_FuncPragmas::visit(CNode *node, const char *) {
  // At parse time the pragma calls are where name resolution made calls.
  if (m_Mode == 0 && holdsNoCallOrKeyword(node))
    return;
  if (auto *f = dyn_cast<CFunction>(node)) {
    m_Function = f->shared_from_this<CFunction>();
    node->accept(this);
    return;
  }
  if (auto *call = dyn_cast<CFuncCallSpecial>(node)) {
    if (m_Function && (m_Mode == 0 || m_Mode == 3))
      apply(*call);
    return;
  }
  node->accept(this);
}

// Applies one function setting. A kind that the current mode does not handle returns before the
// closing mark, so its statement stays active: a FuncInclude call is passed over in mode 0, then
// recorded and marked in mode 3.
void CVisitor_PostParser_FuncPragmas::apply(CFuncCallSpecial &call) {
  CFunction &f = *m_Function;
  const int kind = call.Kind;
  if (m_Mode == 0) {
    switch (kind) {
    case SpecialFunc_FuncFile:
      // A computed name is read again once the propagation made it constant.
      if (!call.IsParameterString(0))
        return;
      f.OutputFile = call.GetParameterString(0);
      break;
    case SpecialFunc_FuncCName:
      f.Name = call.GetParameterString(0);
      break;
    case SpecialFunc_FuncNoPropagation: {
      // Starts from a fresh set, so nothing of an earlier setting survives. Parsing begins at
      // parameter 0 here, but at 1 for VarNoPropagation, whose parameter 0 is the variable.
      f.NoPropagation = SNoPropagation();
      f.NoPropagation.parseParam(0, shared(call));
      for (EInOut io : {InOut_In, InOut_Out})
        for (auto &p : f.getParam(io))
          if (p)
            p->NoPropagation = f.NoPropagation;
      break;
    }
    case SpecialFunc_FuncSideEffects:
      f.SideEffectsPragma = SideEffects_Yes;
      f.SideEffects = SideEffects_Yes;
      break;
    case SpecialFunc_FuncGenGateway:
      if (call.GetParameterString(0) != "scilab")
        call.RaiseError_ParamInvalid(0);
      f.ForeignKind = 1;
      f.ForeignName = call.GetParameterString(1);
      // The gateway pragma stays a statement; the C output decides its text.
      return;
    case SpecialFunc_FuncSetOption:
      m_Context.setOption(call.GetParameterString(0), call.GetParameterString(1), m_Function);
      break;
    default:
      return;
    }
    CPassSpecialFunc::mark(call);
    return;
  }
  switch (kind) {
  case SpecialFunc_FuncFile:
    // Second reading of the name, for one that was still computed in mode 0. There is no test for
    // a string this time.
    f.OutputFile = call.GetParameterString(0);
    break;
  case SpecialFunc_FuncInclude:
  case SpecialFunc_FuncImplementation: {
    const CQTVPath p = typedPath(call, 0, EQTVDirectory::cwd);
    const ECFileType fileKind = ECFileType(kind == SpecialFunc_FuncInclude ? 0 : 1);
    // Keyed by path: when the same path is named twice, the later kind replaces the earlier one.
    f.Files[p] = fileKind;
    m_Context.getFuncContainer()->AddIncludeDependency(p, "", ECFileType(1));
    break;
  }
  case SpecialFunc_FuncCopyFiles: {
    const CQTVPath from = typedPath(call, 0, EQTVDirectory::in);
    // With a single argument the target is the output directory itself.
    CQTVPath to(EQTVDirectory::out, ".");
    if (call.ParamIn.size() > 1)
      to = typedPath(call, 1, EQTVDirectory::out);
    f.CopyFiles.insert({from, to});
    break;
  }
  case SpecialFunc_FuncExecShellCommand:
    f.ShellDirectives.insert(call.GetParameterString(0));
    break;
  default:
    return;
  }
  CPassSpecialFunc::mark(call);
}

// ---- Statement and function annotations before the control-flow graph ----

bool CVisitor_SpecialFunc_PreCFG::isBlockScanKind(int kind) {
  // The kinds that scanBlock collects for the statement after them. It steps over other special
  // calls, which neither receive the collected annotations nor end the run.
  switch (kind) {
  case SpecialFunc_LoopMaxTripCount:
  case SpecialFunc_Pragma:
  case SpecialFunc_LoopUnroll:
  case SpecialFunc_LoopFission:
  case SpecialFunc_StmtNoAssign:
  case SpecialFunc_StmtFuse:
  case SpecialFunc_StmtInline:
  case SpecialFunc_InitCode:
  case SpecialFunc_OpenCL:
  case SpecialFunc_OpenCLRegisterTiling:
  case SpecialFunc_PreExecute:
    return true;
  default:
    return false;
  }
}

void CVisitor_SpecialFunc_PreCFG::visit(std::shared_ptr<CNode> &node, const char *) {
  // The expression is passed over whole, so special calls inside it do not reach apply. scanBlock
  // looks at the statements directly and still finds its kinds.
  if (SkipExpressions && node && node->NodeKind == NodeKind_Expression)
    return;
  if (auto *f = dyn_cast<CFunction>(node.get())) {
    auto outer = std::move(m_Function);
    // Shares ownership with the slot while pointing at the function, so the function stays alive
    // during the walk even if the slot were reassigned.
    m_Function = std::shared_ptr<CFunction>(node, f);
    node->accept(this);
    m_Function = std::move(outer);
    return;
  }
  if (auto *c = dyn_cast<CClearStatement>(node.get())) {
    expandClearAll(*c);
    c->Ignore = true;
    return;
  }
  if (auto *call = dyn_cast<CFuncCallSpecial>(node.get())) {
    // The barriers only act through the pi statements made from them.
    if (int32_t(call->Kind) == 10 || int32_t(call->Kind) == 11)
      CPassSpecialFunc::mark(*call);
    else if (m_Function)
      apply(*call);
    return;
  }
  if (auto *blk = dyn_cast<CBlock>(node.get())) {
    // Children go first: nested blocks are scanned and constant ifs replaced by their bodies
    // before scanBlock decides which statement receives an annotation.
    node->accept(this);
    scanBlock(*blk);
    return;
  }
  if (auto *is = dyn_cast<CIfStatement>(node.get())) {
    node->accept(this);
    // A lone branch with a constant true condition takes the place of the if, which is why visit
    // receives the slot by reference. The body was already visited above. The assignment may
    // release the if statement, so nothing may use it afterwards.
    if (is->CondBodies.size() == 1 && is->CondBodies[0].isConst(true) && is->CondBodies[0].Body)
      node = is->CondBodies[0].Body.ptr();
    return;
  }
  node->accept(this);
}

// Expands a clear of "all" or "variables" into references to the variables of the function body.
// With locals a and b, "clear all" ends up listing a and b; globals and variables with parent
// variables are left out. A variable of that name that has a definition is cleared like any other.
void CVisitor_SpecialFunc_PreCFG::expandClearAll(CClearStatement &stmt) {
  if (!m_Function || !m_Function->Body || !m_Function->Body->Variables)
    return;
  auto &vars = *m_Function->Body->Variables;
  std::vector<std::shared_ptr<CVariable>> dropped;
  std::vector<std::shared_ptr<CExpression>> keep;
  for (auto &e : stmt.VarList) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(e.ptr());
    auto var = ref ? ref->getVar() : nullptr;
    if (var && (var->Name == "all" || var->Name == "variables") && var->Defs.empty())
      dropped.push_back(var);
    else
      keep.push_back(e.ptr());
  }
  if (dropped.empty())
    return;
  stmt.VarList = keep;
  // The names were no variables: without other references they vanish.
  for (auto &var : dropped)
    if (var->isUnused(false) && vars.find(var->Name) == var)
      vars.remove(var);
  for (auto &var : vars.Variable) {
    if (!var || var->bGlobal || var->getNumParentVars() > 0)
      continue;
    // A dropped name that still has references elsewhere remains in the table and must not be
    // listed as a variable to clear.
    if (std::find(dropped.begin(), dropped.end(), var.ptr()) != dropped.end())
      continue;
    stmt.VarList.push_back(
        make_node<CVariableRef>(stmt.Pos, var.ptr(), UseDef_Pseudo, CVariableRef::Element_Data));
  }
}

// Handles the kinds that concern the whole function or the compile context. The kinds scanBlock
// collects fall to the default and are left untouched for it.
void CVisitor_SpecialFunc_PreCFG::apply(CFuncCallSpecial &call) {
  switch (int(call.Kind)) {
  case SpecialFunc_PragmaFunc:
  case SpecialFunc_ParamCanMerge:
    m_Function->Annotations.push_back(node_weak_ptr<CExpression>(shared(call)));
    CPassSpecialFunc::mark(call);
    return;
  case SpecialFunc_ParamUnset:
    CPassSpecialFunc::mark(call, true);
    return;
  case SpecialFunc_FuncMatlabCoder:
    m_Function->Annotations.push_back(node_weak_ptr<CExpression>(shared(call)));
    for (EInOut io : {InOut_In, InOut_Out})
      for (auto &p : m_Function->getParam(io))
        if (p) {
          // Sets just these two flags, so other settings of the parameter survive, unlike
          // FuncNoPropagation, which replaces the whole set.
          p->NoPropagation.NoConstPropagation = true;
          p->NoPropagation.NoRangePropagation = true;
        }
    CPassSpecialFunc::mark(call, true);
    return;
  // The default is stored in the compile context, so it is not confined to the function that holds
  // the call.
  case SpecialFunc_DefaultDataType:
    // The builder made sure the argument has a data type.
    if (!call.ParamIn.empty() && call.ParamIn[0]->Exp)
      m_Context.setDefaultDataType(call.ParamIn[0]->Exp->getDT());
    CPassSpecialFunc::mark(call);
    return;
  default:
    return;
  }
}

// Gathers annotation calls and gives them to the next ordinary statement of the same block. For a
// LoopUnroll call, a StmtNoAssign call and then statements s1 and s2, s1 gets the unroll
// annotation and NoAssign, while s2 gets an empty list and false. Calls with no statement after
// them in the block are attached to nothing.
void CVisitor_SpecialFunc_PreCFG::scanBlock(CBlock &block) {
  std::vector<node_weak_ptr<CExpression>> pending;
  bool noAssign = false;
  for (auto &slot : block.Statements) {
    CStatement *s = slot.get();
    if (!s)
      continue;
    if (auto call = specialOf(s)) {
      if (!isBlockScanKind(call->Kind))
        continue;
      if (call->Kind == SpecialFunc_StmtNoAssign) {
        // Carried as a flag on the statement, so the call itself does not join the pending list.
        noAssign = true;
        CPassSpecialFunc::mark(*call);
        continue;
      }
      pending.push_back(node_weak_ptr<CExpression>(shared(*call)));
      // The statement pragma stays a statement: its text is written where
      // it stands.
      if (call->Kind != SpecialFunc_Pragma)
        CPassSpecialFunc::mark(*call, call->Kind == SpecialFunc_LoopMaxTripCount);
      continue;
    }
    // Only a loop can be run ahead: the mark means nothing to another
    // statement.
    if (!dyn_cast<CLoopStatement>(s))
      pending.erase(std::remove_if(pending.begin(), pending.end(),
                                   [](const node_weak_ptr<CExpression> &a) {
                                     // An entry whose call is gone locks to null and is kept.
                                     auto c = std::dynamic_pointer_cast<CFuncCallSpecial>(a.lock());
                                     return c && c->Kind == SpecialFunc_PreExecute;
                                   }),
                    pending.end());
    // Assigned, not appended: whatever list the statement had before is replaced, even by an empty
    // one.
    s->Annotations = pending;
    s->NoAssign = noAssign;
    pending.clear();
    noAssign = false;
  }
}

// ---- Variable pragmas ----

void CVisitor_SpecialFunc_PostGlobal::visit(CNode *node, const char *) {
  if (auto *f = dyn_cast<CFunction>(node)) {
    auto outer = std::move(m_Function);
    m_Function = f->shared_from_this<CFunction>();
    node->accept(this);
    m_Function = std::move(outer);
    return;
  }
  if (auto *call = dyn_cast<CFuncCallSpecial>(node)) {
    if (m_Function)
      apply(*call);
    return;
  }
  node->accept(this);
}

void CVisitor_SpecialFunc_PostGlobal::apply(CFuncCallSpecial &call) {
  const int kind = call.Kind;
  // Lets through only the kinds that act on a variable, so that the check of parameter 0 below
  // raises no error for unrelated calls. A new variable kind has to be listed here too, or it
  // returns without effect.
  switch (kind) {
  case SpecialFunc_VarNoPropagation:
  case SpecialFunc_VarNoInit:
  case SpecialFunc_VarSplit:
  case SpecialFunc_VarSplitDim:
  case SpecialFunc_VarDimOrder:
  case SpecialFunc_VarStructName:
  case SpecialFunc_PragmaVar:
  case SpecialFunc_ParamFormat:
    break;
  default:
    return;
  }
  // Parameter 0 has to be a variable reference. No argument at all, or another expression such as
  // a constant, gives null and ends in the error below.
  auto ref = call.ParamIn.empty()
                 ? nullptr
                 : std::dynamic_pointer_cast<CVariableRef>(call.ParamIn[0]->Exp.ptr());
  auto var = ref ? ref->getVar() : nullptr;
  if (!var)
    call.RaiseError_ParamInvalid(0);
  switch (kind) {
  case SpecialFunc_VarNoPropagation:
    var->NoPropagation = SNoPropagation();
    var->NoPropagation.parseParam(1, shared(call));
    CPassSpecialFunc::mark(call);
    return;
  case SpecialFunc_VarNoInit:
    var->NoInit = true;
    CPassSpecialFunc::mark(call);
    return;
  case SpecialFunc_ParamFormat: {
    const std::string text = call.GetParameterString(1);
    EParamFormat format;
    if (text == "default")
      format = ParamFormat_Default;
    else if (text == "ptr")
      format = ParamFormat_Pointer;
    else if (text == "full")
      format = ParamFormat_Dynamic;
    else if (text == "scalar")
      format = ParamFormat_Value;
    else if (text == "returnscalar")
      format = ParamFormat_Return;
    else
      call.RaiseError_ParamInvalid(1);
    // A variable can be input and output parameter at once, and then both get the format. One that
    // is neither is rejected.
    auto in = var->ParamInExp.lock();
    auto out = var->ParamOutExp.lock();
    if (!in && !out)
      call.RaiseError_ParamInvalid(0);
    if (in)
      in->ParamFormat = format;
    if (out)
      out->ParamFormat = format;
    CPassSpecialFunc::mark(call);
    return;
  }
  default:
    // The remaining kinds keep the call itself as an annotation of the variable. Their statements
    // are also flagged EvaluateIgnored, except for VarStructName.
    var->Annotations.push_back(node_weak_ptr<CExpression>(shared(call)));
    CPassSpecialFunc::mark(call, kind != SpecialFunc_VarStructName);
    return;
  }
}
