#include "CodeGen/Propagation/PassSCC.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Propagation/Visitor_SCCApply.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/Calc_Size.h"

using namespace MatrixAST;

namespace {

enum EFailed : int {
  Failed_None = 0,
  Failed_DT = 1,
  Failed_NDim = 2,
  Failed_Shape = 3,
  Failed_Undef = 4,
  Failed_SE = 5
};

uint32_t mark(const SCC::CExpInfo &ei, SCC::ELatticeType t) { return ei.LastChange[size_t(t)]; }

// The record's value when it is an undefined one.
const CUndefValue *undefValue(const SCC::CExpInfo &ei) {
  return ei.LatticeVal.isConst() ? dyn_cast<CUndefValue>(ei.LatticeVal.Const.get()) : nullptr;
}

// The record's value is undefined where it must not be: the walk reports it
// as a name that is not defined.
bool reportedUndef(const SCC::CExpInfo &ei) {
  const CUndefValue *u = undefValue(ei);
  return u && !ei.allowUndef(u->Type != CUndefValue::Type_Undef);
}

// The failure that explains an unsettled expression best, and the change
// mark of the failing lattice.
EFailed classify(const SCC::CExpInfo &ei, int &lastCheck) {
  using SCC::ELatticeType;
  EFailed kind = Failed_None;
  auto set = [&](EFailed k, ELatticeType t) {
    kind = k;
    lastCheck = int(mark(ei, t));
  };
  const CSize &size = ei.LatticeSize.Const;
  bool undefKind = size.Type == CSize::SizeType_Undef || size.Type == CSize::SizeType_UndefWeak;
  if (!ei.LatticeSize.isConst() ||
      (ei.requireFullSize() && !size.isScalar() && size.Type != CSize::SizeType_Void &&
       !size.hasConstFullInterval() && !undefKind) ||
      (size.Type == CSize::SizeType_Undef && !ei.allowUndef(false)))
    set(Failed_Shape, ELatticeType::Size);
  if (ei.LatticeSubElement.isBottom())
    set(Failed_SE, ELatticeType::SE);
  if (ei.LatticeNDim.isBottom())
    set(Failed_NDim, ELatticeType::NDim);
  if (ei.LatticeDT.isBottom())
    set(Failed_DT, ELatticeType::DT);
  if (reportedUndef(ei))
    set(Failed_Undef, ELatticeType::Val);
  return kind;
}

// A phi is no place the user wrote: its first real use is.
std::shared_ptr<CExpression> reportedAt(const std::shared_ptr<CExpression> &exp) {
  auto phi = dyn_pointer_cast<CPhiExpression>(exp);
  if (!phi || !phi->Def)
    return exp;
  for (CVariableRef *use : phi->Def->getSSAUse())
    if (!use->findParent<CPhiStatement>())
      return std::static_pointer_cast<CExpression>(use->shared_from_this());
  return exp;
}

// The phi's definition has its place on the report's pseudo line, and the
// SSA links are gone by now: its first reader on a real line stands in.
std::shared_ptr<CExpression> realPlace(const std::shared_ptr<CExpression> &exp,
                                       const SCC::CNodeInfo &record) {
  if (!exp || exp->Pos.Begin.LineSubIdx == 0 || !dyn_cast<CVariableRef>(exp.get()))
    return exp;
  for (auto &[reader, kind] : record.RevDep) {
    auto e = dyn_pointer_cast<CExpression>(reader->Node);
    if (kind == SCC::EDepType::Var && e && e->Pos.isComplete() && e->Pos.Begin.LineSubIdx == 0)
      return e;
  }
  return exp;
}

bool outsideCheckedCode(const CNode *node) {
  if (dyn_cast<const CVariableRef>(node) && node->findParent<CPhiStatement>())
    return true;
  auto pi = node->findParent<CPiStatement>();
  if (!pi)
    return false;
  CVisitor_Contains<CPiLoopEnd> loopEnd;
  loopEnd.visit_any(pi.get(), "");
  return loopEnd.Found;
}

bool anyTop(const SCC::CExpInfo &ei) {
  for (int t = 0; t < SCC::LatticeTypeCount; ++t)
    if (ei.getLatticeStatus(SCC::ELatticeType(t)) == SCC::ELatticeStatus::Top)
      return true;
  return false;
}

// An executable expression's record that CheckTop reports.
bool reportedTop(const SCC::CExpInfo &ei) {
  return node_kind_cast<CExpression>(ei.Node.get()) && anyTop(ei) &&
         !outsideCheckedCode(ei.Node.get());
}

} // namespace

void CPassSCC::CheckBottom(std::vector<std::shared_ptr<CExpInfo>> *rootTop,
                           std::vector<std::shared_ptr<CNodeInfo>> *operators) {
  // One walk over the records for both checks. The failures take their
  // marks after it, once every handle operand is reported, as when the
  // checks walked one after the other.
  struct SFailed {
    EFailed Kind;
    int LastCheck;
    CExpInfo *Record;
  };
  std::vector<SFailed> found;
  auto definedBase = [this](const CArrayAccess &acc) {
    CExpInfo *base = acc.Exp ? m_Root->getExpInfo(acc.Exp.get()) : nullptr;
    const CUndefValue *u = base ? undefValue(*base) : nullptr;
    return !u || u->Type != CUndefValue::Type_Undef;
  };
  for (auto &record : m_Root->NodeInfo) {
    if (record->Status == ENodeStatus::NotExecutable)
      continue;
    CNode *node = record->Node.get();
    auto *ei = SCC::record_cast<CExpInfo>(record.get());
    if (operators && ei) {
      if (dyn_cast<COperator>(node))
        operators->push_back(record);
      auto *exp = dyn_cast<CExpression>(node);
      if (exp && exp->Format)
        ei->applyLattices(*exp);
    }
    // A handle is a value only to be called, passed on and assigned: no
    // operation computes with it, shows it or compares it.
    if (auto *op = dyn_cast<COperator>(node))
      for (auto &child : op->Child) {
        CExpInfo *c = child ? m_Root->getExpInfo(child.get()) : nullptr;
        if (c && c->LatticeDT.isConst() && c->LatticeDT.Const.isFunctionHandle())
          QTVError::Error.Raise(
              op->Pos, ErrorInfo_NotSupportedYet,
              QTVError::SAttr().add("construct", "A function handle as an operand"), false);
      }
    // A read through a logical mask is refused when its size is settled
    // after the propagation; a read whose value folds away (only its count
    // or size is asked for) never gets there, so it is refused here.
    // A name that is neither variable nor function is reported below as
    // undefined, whatever its arguments.
    if (auto *acc = dyn_cast<CArrayAccess>(node);
        acc && acc->Type != CArrayAccessBase::Type_CArrayAccess && definedBase(*acc))
      for (auto &index : acc->Access) {
        CExpInfo *c = index ? m_Root->getExpInfo(index.get()) : nullptr;
        if (c && c->LatticeDT.isConst() && c->LatticeDT.Const.Type == CDataType::DataType_Bool)
          QTVError::Error.Raise(index->Pos, ErrorInfo_ArrayAccessLogical);
      }
    // Without a reference per record: nearly all pass. The failure is
    // looked for first, as the walk up the tree that may excuse it costs
    // more.
    if (!ei || !node_kind_cast<CExpression>(node))
      continue;
    if (rootTop && reportedTop(*ei))
      rootTop->push_back(std::static_pointer_cast<CExpInfo>(record));
    int lastCheck = 0;
    EFailed kind = classify(*ei, lastCheck);
    if (kind == Failed_None || ei->allowBottom())
      continue;
    found.push_back({kind, lastCheck, ei});
  }
  if (found.empty())
    return;
  std::vector<std::pair<EFailed, std::shared_ptr<CExpInfo>>> failed;
  for (const SFailed &f : found) {
    f.Record->LastCheck = f.LastCheck;
    failed.emplace_back(f.Kind, std::static_pointer_cast<CExpInfo>(f.Record->shared_from_this()));
  }
  std::stable_sort(failed.begin(), failed.end(), [](const auto &a, const auto &b) {
    bool ua = a.first == Failed_Undef, ub = b.first == Failed_Undef;
    if (ua != ub)
      return ua;
    return a.second->LastCheck < b.second->LastCheck;
  });
  auto [kind, ei] = failed.front();
  if (getDebugLevel() >= 1)
    ei->output(std::cerr);

  auto report = m_Context.getReport();
  std::string page =
      report ? report->getReportFileName("") : CReport(&m_Context).getReportFileName("");
  QTVError::Error.Raise(CPos::create(page), ErrorInfo_SeeReport);

  auto exp = realPlace(reportedAt(std::static_pointer_cast<CExpression>(ei->Node)), *ei);
  // The node's formats never settled: a rule that cannot decide on them
  // gives up, and the diagnostic below explains the node.
  CalcFormat::SAbandonUndecided unsettled;
  if (kind != Failed_NDim) {
    std::shared_ptr<CNode> slot = exp;
    try {
      CalcFormat::PostCalcSize(slot, ei->Function);
    } catch (const CalcFormat::exception_undecided &) {
    }
  }
  switch (kind) {
  case Failed_DT: {
    CalcFormat::ICalcDataType_InPlace calc(ei->Function, exp, getDebugLevel(), std::cerr);
    try {
      CalcFormat::CalcDataType(exp, calc);
    } catch (const CalcFormat::exception_undecided &) {
    }
    QTVError::Error.Raise(exp->Pos, CalcFormat::ErrorInfo_InferDataType);
    break;
  }
  case Failed_NDim:
  case Failed_Shape:
  case Failed_SE:
    QTVError::Error.Raise(exp->Pos, CalcFormat::ErrorInfo_InferShape);
    break;
  case Failed_Undef: {
    auto *ref = dyn_cast<CVariableRef>(exp.get());
    auto var = ref ? ref->getVar() : nullptr;
    QTVError::Error.Raise(exp->Pos, ErrorInfo_VarFuncNotDef,
                          QTVError::SAttr().add("var", var ? var->getDisplayName() : ""), false);
    break;
  }
  default:
    break;
  }
  // The errors above end the compilation.
  qtv_assert_impl("false", __FILE__, __LINE__, exp);
}

void CPassSCC::CheckTop(const std::vector<std::shared_ptr<CExpInfo>> *rootTop) {
  std::vector<CExpInfoContainer *> containers = m_Root->getSubContainerRecursive();
  std::vector<std::shared_ptr<CExpInfo>> top;
  if (rootTop)
    top = *rootTop;
  else
    containers.insert(containers.begin(), m_Root.get());
  for (CExpInfoContainer *c : containers)
    for (auto &record : c->NodeInfo) {
      if (record->Status == ENodeStatus::NotExecutable)
        continue;
      auto *ei = SCC::record_cast<CExpInfo>(record.get());
      if (!ei || !reportedTop(*ei))
        continue;
      top.push_back(std::static_pointer_cast<CExpInfo>(record));
    }
  if (top.empty())
    return;
  // What a skipped read of a missing input leaves undecided is that
  // input's error, as it was before the read was found not to run.
  if (!m_MissingParamUses.empty())
    QTVError::Error.Raise(m_MissingParamUses.front().second, ErrorInfo_NotEnoughInParam);
  std::stable_sort(top.begin(), top.end(),
                   [](const auto &a, const auto &b) { return a->LastCheck < b->LastCheck; });
  // A rule that threw its own diagnostic (two types with no common one)
  // left its record top: that diagnostic is the program's error.
  m_RaiseRuleErrors = true;
  for (auto &record : top)
    if (record->Status != ENodeStatus::FinishLocked)
      CalcNode(record);
  m_RaiseRuleErrors = false;
  std::cerr << "SCC Error: Found " << top.size() << " top lattice(s)" << std::endl;
  for (auto it = top.rbegin(); it != top.rend(); ++it) {
    (*it)->output(std::cerr);
    std::cerr << std::endl;
    // Once more, so that high debug levels trace the evaluation.
    if ((*it)->Status != ENodeStatus::FinishLocked)
      CalcNode(*it);
  }
  qtv_assert_impl("false && \"top lattices\"", __FILE__, __LINE__, top.front()->Node);
}

void CPassSCC::ApplyFunctions(std::shared_ptr<CTranslationUnit> tu) {
  // A copy: rewriting a function may change the unit's list.
  std::vector<std::shared_ptr<CFunction>> functions(tu->InstFunc->Function.begin(),
                                                    tu->InstFunc->Function.end());
  for (auto &f : functions) {
    CVisitor_SCCApply apply(&m_Context, f, m_Root.get());
    std::shared_ptr<CNode> node = f;
    apply.visit_any(node, "");
  }
}
