#include "CodeGen/IR/OpInterface.h"

#include "CodeGen/IR/MatrixASTExp.h"

#include <deque>

using namespace MatrixAST;

namespace MatrixOperators {
namespace {
bool hasType(const CDataType &dt) { return dt.Type > CDataType::DataType_Invalid; }

// Operand type lists kept from one operator to the next, one per nesting
// level (a rule may build operators of its own): no heap block per operator
// made. A deque, since a deeper level added keeps the outer lists in place.
struct STypeLists {
  std::deque<std::vector<CDataType>> Lists;
  size_t Depth = 0;
};
thread_local STypeLists t_TypeLists;

class CTypeListLease {
  STypeLists &Owner;

public:
  explicit CTypeListLease(STypeLists &owner) : Owner(owner) {
    if (Owner.Lists.size() <= Owner.Depth)
      Owner.Lists.emplace_back();
    ++Owner.Depth;
    list().clear();
  }
  ~CTypeListLease() { --Owner.Depth; }
  CTypeListLease(const CTypeListLease &) = delete;
  CTypeListLease &operator=(const CTypeListLease &) = delete;
  std::vector<CDataType> &list() { return Owner.Lists[Owner.Depth - 1]; }
};
} // namespace

// The interface's type information and defaults live with the IR, so the
// nodes that hold operators need nothing of the operator library.
IOp::~IOp() = default;

CDataType IOp::CalcDataType(COperator *node, ELanguage lang) {
  for (auto &c : node->Child)
    if (!hasType(c->getDT()))
      return CDataType();
  CTypeListLease lease(t_TypeLists);
  std::vector<CDataType> &types = lease.list();
  for (auto &c : node->Child)
    types.push_back(c->getDT());
  return CalcDataType(types, node, lang);
}

bool IOp::canCalcSize(COperator *) { return true; }

bool IOp::CalcVal(COperator *, CalcFormat::ICalcVal &) { return false; }

bool IOp::ConstPropagation_IgnoreChild(size_t) { return false; }

void IOp::PostSCC(std::shared_ptr<CFunction>, COperator *) {}

void IOp::COutput_ScalarOpDeps(COperator *, std::list<ScalarOperators::SGenerateFuncDep> &) {}

bool IOp::InsertComplexConv(size_t) { return true; }

ESideEffects IOp::GetSideEffects() { return SideEffects_No; }

int IOp::Loopify_GetChildExecCount(size_t) { return 1; }

bool IOp::LoopifyTile(std::shared_ptr<COperator>, dim_t, ILoopifyCallback &, STile &) {
  return false;
}

bool IOp::ILoopifyCallback::TileIndex(const COperator *, const exp_ptr &, exp_ptr &, exp_ptr &) {
  return false;
}

} // namespace MatrixOperators
