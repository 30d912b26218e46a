// Calls through function handles during the propagation: an index into a
// handle becomes a handle call, which grows one ordinary call per function
// the handle may hold.
#include <set>
#include <vector>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/MatrixParserTokenBuilder.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Propagation/FormatSpecialLine_FuncCallHandle.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Propagation/PassSCC_Adapters.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;
using SCC::readLattice;

namespace {

// A copy of an argument for one more call: user calls in it get instances
// of their own (an instance has one caller), and handle calls in it expand
// afresh for the copy.
std::shared_ptr<CExpression> cloneArgument(const CParameterExpression &arg,
                                           std::vector<std::shared_ptr<CFuncCallUser>> &calls) {
  auto copy = clone(arg.Exp.ptr());
  for (auto &h : CVisitor_List<CFuncCallHandle>(copy.get(), Recursion_All).List) {
    h->Calls.clear();
    h->CallHandles.clear();
    h->ResultVar.reset();
  }
  for (auto &call : CVisitor_List<CFuncCallUser>(copy.get(), Recursion_All).List) {
    auto f = call->getFunction();
    auto tmpl = f ? f->Template.lock() : nullptr;
    if (!tmpl)
      continue;
    call->setFunction(tmpl);
    calls.push_back(call);
  }
  return copy;
}

// The globals a function reads and writes travel with each call to it as
// parameters after its own, and the SSA form the propagation runs on was
// built with them in place: a call made during the propagation has no
// definitions of them to read and none its callers' reads would see.
void refuseGlobals(const CFuncCallUser &target) {
  auto callee = target.getFunction();
  QTV_ASSERT_NODE(callee, &target);
  for (EInOut io : {InOut_In, InOut_Out})
    for (auto &p : callee->getParam(io))
      if (p->GlobalParameter)
        QTVError::Error.Raise(target.Pos, ErrorInfo_NotSupportedYet,
                              QTVError::SAttr().add("construct",
                                                    "A call through a function handle to a "
                                                    "function that uses global variables"),
                              false);
}

} // namespace

void CPassSCC::createFuncCallHandle(CLatticeAccess &access, std::shared_ptr<CExpression> &,
                                    std::shared_ptr<CArrayAccess> a) {
  CExpInfoContainer *container = access.EI->Container;
  auto stmt = a->findParent<CStatement>();
  QTV_ASSERT_NODE(stmt, a.get());
  // A condition would need its dispatch run each time it is tested, and
  // a loop's range has no place before it for the dispatch.
  if (dyn_cast<CCondStatement>(stmt.get()))
    QTVError::Error.Raise(
        a->Pos, ErrorInfo_NotSupportedYet,
        QTVError::SAttr().add("construct", "A call through a function handle in a condition"),
        false);
  for (std::shared_ptr<CNode> below = stmt, p = stmt->getParentNode(); p;
       below = p, p = p->getParentNode()) {
    auto *loop = dyn_cast<CForStatement>(p.get());
    if (!loop)
      continue;
    if (below.get() != loop->Body.get())
      QTVError::Error.Raise(
          a->Pos, ErrorInfo_NotSupportedYet,
          QTVError::SAttr().add("construct", "A call through a function handle in a loop range"),
          false);
    break;
  }
  const CPos pos = a->Pos;
  // s.f(x) reads as the field access s.(f(x)): the call stands for the
  // outermost field access whose field is the access, and with the callee
  // in the access's place that field access is the handle.
  std::shared_ptr<CExpression> whole = a;
  for (auto up = dyn_pointer_cast<CStructAccess>(whole->getParentNode());
       up && up->Exp.get() == whole.get();
       up = dyn_pointer_cast<CStructAccess>(whole->getParentNode()))
    whole = up;
  auto *assign = dyn_cast<CAssignExpression>(whole->getParentNode().get());
  auto targets = assign ? dyn_pointer_cast<CMultiResult>(assign->Left.ptr()) : nullptr;

  // The records of the statement are made anew (what it computed from the
  // access is void); what reads them from outside the statement (a branch
  // its condition decides, a loop over its range) reads the new ones.
  std::shared_ptr<CNode> renewed = stmt;
  struct SLink {
    CNodeInfo *From;
    CNode *To;
    EDepType Kind;
  };
  std::vector<SLink> links;
  std::set<CNode *> inside;
  for (auto &n : CVisitor_List<CNode>(renewed.get(), Recursion_All).List)
    inside.insert(n.get());
  for (CNode *n : inside)
    if (container->hasNodeInfo(n))
      for (auto &[from, kind] : container->getNodeInfo(n)->RevDep)
        if (!inside.count(from->Node.get()))
          links.push_back({from, n, kind});
  RemoveNodes(container, renewed);

  std::shared_ptr<CExpression> callee = a->Exp.ptr();
  std::shared_ptr<CFuncCallHandle> call;
  auto fields = CVisitor_List<CStructAccess>(callee.get(), Recursion_StopAtMatch).List;
  if (whole != a) {
    auto holder = whole->getParentNode();
    call = make_node<CFuncCallHandle>(pos, whole);
    replace_child(holder, whole, call);
    replace_at_parent(a, callee);
  } else if (fields.empty() || fields.front() == callee) {
    // h(x), s.f(x): the call takes the access's place.
    call = make_node<CFuncCallHandle>(pos, callee);
    replace_at_parent(a, call);
  } else {
    // The field lies deeper in the callee: the callee takes the access's
    // place and the call the field's.
    std::shared_ptr<CStructAccess> field = fields.front();
    auto holder = field->getParentNode();
    replace_at_parent(a, callee);
    call = make_node<CFuncCallHandle>(pos, field);
    replace_child(holder, field, call);
  }
  std::vector<std::shared_ptr<CExpression>> indices(a->Access.begin(), a->Access.end());
  a->Access.clear();
  for (auto &i : indices)
    call->addParamIn(i);

  std::shared_ptr<CNode> fresh = stmt;
  if (targets) {
    // [a, b] = h(x): the targets are the call's outputs.
    std::vector<std::shared_ptr<CExpression>> outs(targets->Results.begin(),
                                                   targets->Results.end());
    targets->Results.clear();
    call->addParamOut(outs);
    call->getSize() = CSize();
    call->getSize().setType(CSize::SizeType_Void);
    call->getDT() = CDataType().set(CDataType::DataType_Void, -1, false, false, -1);
    auto old = dyn_pointer_cast<CPrintTermStatement>(stmt);
    auto replacement = make_node<CExpressionStatement>(assign->Pos, call, old && old->Print);
    replace_at_parent(stmt, replacement);
    fresh = replacement;
  }
  if (call->ParamOut.empty() && call->getParent<CExpression>())
    call->addParamOut(make_node<CEmptyLValue>(pos));

  // In a block that runs, the new records are ready at once.
  InsertNodes(container, fresh, false, false);
  for (const SLink &l : links) {
    CNode *to = l.To == a.get() ? call.get() : l.To == stmt.get() ? fresh.get() : l.To;
    if (container->hasNodeInfo(to))
      l.From->insertDep(container->getNodeInfo(to).get(), l.Kind);
  }
}

void CPassSCC::linkHandleCall(CExpInfoContainer *container, CFuncCallHandle &call, size_t index) {
  const auto sources = SCC::getHandleCallSources(call, index);
  for (size_t i = 0; i < sources.size() && i < call.ParamOut.size(); ++i) {
    CNodeInfo *out = container->getNodeInfo(call.ParamOut[i].get()).get();
    CNodeInfo *src = container->getNodeInfo(sources[i]).get();
    if (!out || !src)
      continue;
    out->insertDep(src, SCC::EDepType::Func);
    // Computed before it had this input: it joins it on its next turn.
    if (out->Status == ENodeStatus::Finish)
      out->setStatus(ENodeStatus::Ready);
  }
}

void CPassSCC::ExpandFuncCallHandle(CLatticeAccess &access, CFuncCallHandle &call) {
  CLatticeFuncHandle handles = readLattice<CLatticeFuncHandle>(access.getLA(call.HandleExp.get()));
  if (!handles.isConst())
    return;
  CExpInfoContainer *container = access.EI->Container;
  auto holder = call.findParent<CFunction>();
  QTV_ASSERT_NODE(holder, &call);
  const bool used = call.useReturn();
  for (const auto &h : *handles.Const.Handles) {
    bool done = false;
    for (auto &e : call.CallHandles)
      done |= e == h;
    if (done)
      continue;
    expandHandle(container, call, holder, h, used);
  }
}

void CPassSCC::expandHandle(CExpInfoContainer *container, CFuncCallHandle &call,
                            std::shared_ptr<CFunction> holder, std::shared_ptr<CFunctionHandle> h,
                            bool used) {
  const CPos pos = call.Pos;
  // The name is looked up where the handle was written.
  auto written = h->findParent<CFunction>();
  if (!written)
    written = holder;
  call.CallHandles.push_back(h);

  std::vector<std::shared_ptr<CFuncCallUser>> inner;
  std::vector<std::shared_ptr<CParameterExpression>> args;
  for (auto &p : call.ParamIn) {
    auto copy = cloneArgument(*p, inner);
    args.push_back(make_node<CParameterExpression>(copy->Pos, copy, InOut_In));
  }
  // The result variable lives where the call is, whatever function wrote
  // the handle.
  auto result = call.ResultVar.lock();
  if (used && !result) {
    result = holder->getNewLocalVariable(pos, "tmp");
    call.ResultVar = result;
  }
  auto resultRef = [&] {
    return make_node<CVariableRef>(pos, result, UseDef_Def, CVariableRef::Element_Auto);
  };

  CCompileContext &ctx = getContext();
  auto registry = ctx.getFuncContainer();
  std::shared_ptr<CStatement> stmt;
  std::shared_ptr<CFuncCallUser> target;
  std::shared_ptr<CExpression> builtin;
  if (registry->GetUserFuncLoad(ctx, written->Language, h->Name, written->getFileName())) {
    target = make_node<CFuncCallUser>(pos, h->Name);
    for (auto &p : args)
      target->ParamIn.push_back(p);
  } else {
    builtin = registry->GetBuiltinFunc(written->Language, call.shared_from_this<CExpression>(),
                                       h->Name, args, unsigned(call.ParamOut.size()));
    if (!builtin)
      QTVError::Error.Raise(h->Pos, ErrorInfo_FuncNotDef, QTVError::SAttr().add("func", h->Name),
                            false);
    // Built-ins with several results call a library function by name.
    target = dyn_pointer_cast<CFuncCallUser>(builtin);
  }

  if (target) {
    for (size_t i = 0; i < call.ParamOut.size(); ++i) {
      std::shared_ptr<CExpression> out = clone(call.ParamOut[i]->Exp.ptr());
      if (i == 0 && used) {
        QTV_ASSERT_NODE(dyn_pointer_cast<CEmptyLValue>(out), &call);
        out = resultRef();
      }
      target->addParamOut(out);
    }
    if (!call.ParamOut.empty()) {
      target->getSize() = CSize();
      target->getSize().setType(CSize::SizeType_Void);
      target->getDT() = CDataType().set(CDataType::DataType_Void, -1, false, false, -1);
    }
    loadFunc(ctx, *target, written, call.ParamOut.size());
    refuseGlobals(*target);
    stmt = make_node<CExpressionStatement>(pos, target, false);
  } else if (used) {
    stmt = make_assignstatement(pos, resultRef(), builtin, false);
  } else if (call.ParamOut.size() == 1) {
    // [a] = h(x): the value goes to the one target.
    stmt = make_assignstatement(pos, clone(call.ParamOut[0]->Exp.ptr()), builtin, false);
  } else if (call.ParamOut.empty()) {
    stmt = make_node<CExpressionStatement>(pos, builtin, false);
  } else {
    QTVError::Error.Raise(h->Pos, ErrorInfo_NotSupportedYet,
                          QTVError::SAttr().add("construct", "A handle to a built-in function "
                                                             "with several results"),
                          false);
  }
  call.Calls.push_back(stmt);

  if (target)
    inner.push_back(target);
  for (auto &c : inner)
    LoadFunc(c);
  InsertNodes(container, stmt, false, false);
  linkHandleCall(container, call, call.Calls.size() - 1);
  for (auto &c : inner)
    InsertFunc(container, c->getFunction());

  if (!target)
    return;
  // The call the handle stands for, as a line of its own under the source.
  auto report = ctx.getReport();
  if (!report || !pos.isComplete() || pos.Begin.LineSubIdx != 0)
    return;
  const std::string file = pos.getFileName();
  const size_t line = pos.Begin.Line;
  const int idx = report->GetSpecialLineIdx(holder, line, 1);
  // As for the SSA statements' lines: positions hold 16 bits of it.
  if (!SLineCol::fitsLineSubIdx(idx))
    return;
  CMatrixParserTokenBuilder builder(line, idx,
                                    report->GetInFileIntent(file, line, pos.Begin.Col, 0) + "| ");
  FormatSpecialLine_FuncCallHandle(builder, target.get());
  report->AddSpecialLine(
      holder, file, line, idx, builder.Text,
      std::vector<SMatrixParserToken>(builder.Tokens.begin(), builder.Tokens.end()));
}
