#include "CodeGen/Propagation/Visitor_FuncCallHandle.h"

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace {
// One walk for the types, the literals' numbers and whether any call goes
// through a handle: the types change no node, so the literals come in the
// order a walk of their own would find them. Each expression is handled
// where the walk meets it: a list of them all would hold a counted handle
// per expression of the program.
class CVisitor_HandleTypes : public CNodeVisitor {
public:
  int32_t Number = 0;
  bool HandleCalls = false;
  // The expressions outside formats and those of them with a filled value
  // range.
  uint64_t Expressions = 0;
  uint64_t FilledRanges = 0;
  CVisitor_HandleTypes() { SkipBareFormats = detail::skipsBareFormats<CExpression>(); }
  void visit(CNode *node, const char *) override {
    if (dyn_cast<CFormat>(node)) {
      ++m_InFormat;
      node->accept(this);
      --m_InFormat;
      return;
    }
    if (auto *e = detail::castByClass<CExpression>(node)) {
      if (!m_InFormat) {
        ++Expressions;
        FilledRanges += e->Format && e->Format->ValRange.isFilled();
      }
      if (e->Format && e->getDT().isFunctionHandle())
        e->getDT().set(CDataType::DataType_FunctionHandle, -1, false, false, -1);
      if (auto *h = dyn_cast<CFunctionHandle>(e))
        h->HandleNumber = ++Number;
      else if (dyn_cast<CFuncCallHandle>(e))
        HandleCalls = true;
    }
    node->accept(this);
  }

private:
  int m_InFormat = 0;
};
} // namespace

void CPassSCC::CVisitor_FuncCallHandle::start(std::shared_ptr<CTranslationUnit> tu) {
  // One C type for every handle value: the propagation kept one type per
  // literal to tell them apart.
  CVisitor_HandleTypes types;
  types.visit(tu.get(), "");
  Expressions = types.Expressions;
  FilledRanges = types.FilledRanges;
  RewroteCalls = types.HandleCalls;
  if (!types.HandleCalls)
    return;
  std::shared_ptr<CNode> root = tu;
  visit(root, "");
}

namespace {
// Unbinds the user calls under `node`; an instance left without callers
// leaves the program, and so do those only it called.
void dropCalls(CNode *node) {
  for (auto &call : CVisitor_List<CFuncCallUser>(node, Recursion_All).List) {
    auto f = call->getFunction();
    call->setFunction(nullptr);
    if (f && f->Caller.empty() && f->Template.lock())
      dropCalls(f.get());
  }
}
} // namespace

void CPassSCC::CVisitor_FuncCallHandle::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!dyn_cast<CFuncCallHandle>(node.get())) {
    node->accept(this);
    return;
  }
  auto h = std::static_pointer_cast<CFuncCallHandle>(node);
  // Each branch runs a copy of the arguments: the calls in the arguments
  // themselves run nowhere.
  for (auto &p : h->ParamIn)
    dropCalls(p.get());
  const CPos pos = h->Pos;
  auto lambda = make_node<CLambdaExpr>(pos);
  if (auto var = h->ResultVar.lock()) {
    auto ref =
        make_node<CVariableRef>(pos, var, UseDef_Use, CVariableRef::Element_Auto, clone(h->Format));
    lambda->setExp(ref);
    lambda->Format = clone(h->Format);
  }
  // No targets: nothing to select, and an if without branches is no
  // statement.
  if (h->Calls.empty()) {
    node = lambda;
    return;
  }
  auto select = make_node<CIfStatement>(pos);
  for (size_t i = 0; i < h->Calls.size(); ++i) {
    // Calls through handles among the moved call's own arguments are
    // dispatched as well.
    std::shared_ptr<CStatement> stmt = h->Calls[i].ptr();
    visit_any(stmt, "Calls");
    auto cond = MatrixOperators::makeop_scalar_binary_noopt(
        pos, ScalarOperators::Equal,
        MatrixOperators::makeop_scalarize_1st(pos, clone(h->HandleExp)),
        MatrixOperators::makeop_scalarize_1st(pos, clone(h->CallHandles.at(i))));
    auto body = make_node<CBlock>(pos);
    body->Statements.push_back(stmt);
    select->AddIf(pos, cond, body);
  }
  h->Calls.clear();
  lambda->Stmts->Statements.push_back(select);
  node = lambda;
}
