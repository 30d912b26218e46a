#include "CodeGen/Analysis/PassDataType_IntConversion.h"
#include "CodeGen/IR/NodeCollect.h"

#include <iostream>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;
using exp_ptr = std::shared_ptr<CExpression>;

namespace {

// Through the per-class cast cache: these run for every node of the unit.
template <class T> bool is(const CNode *n) { return dyn_cast<T>(n) != nullptr; }

bool isFloat(const CDataType &dt) { return dt.Type == CDataType::DataType_Float; }

bool isIntKind(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

const CDataType &typeOf(const CNode *n) {
  if (auto *e = dyn_cast<const CExpression>(n))
    return e->getDT();
  return static_cast<const CVariable *>(n)->getDT();
}

CDataType &typeOf(CNode *n) {
  return const_cast<CDataType &>(typeOf(static_cast<const CNode *>(n)));
}

const CValRange &rangeOf(const CNode *n) {
  if (auto *e = dyn_cast<const CExpression>(n))
    return e->getVR();
  return static_cast<CVariable *>(const_cast<CNode *>(n))->getVR();
}

// An integer type holds the value only when every value is whole: a range
// 0.5..2.5 lies within int32's limits, yet int32 arithmetic would lose the
// halves.
bool holds(const CValRange &vr, const CDataType &dt) {
  if (!vr.fitDataType(dt))
    return false;
  return !isIntKind(dt) || vr.isDividable(1.0);
}

// Parameters, call results, empty l-values, variable references and
// assigned-to nodes (`written`, as isLValue tells) follow the types of what
// they stand for.
bool followsOthers(const CNode *n, bool written) {
  return written || is<CVariableRef>(n) || is<CParameterExpression>(n) || is<CFuncCallUser>(n) ||
         is<CEmptyLValue>(n);
}
bool followsOthers(const CNode *n) {
  return is<CParameterExpression>(n) || is<CFuncCallUser>(n) || is<CEmptyLValue>(n) ||
         is<CVariableRef>(n) || isLValue(const_cast<CNode *>(n));
}

// The direct child expressions of a node.
class CDirectChildren : public CNodeVisitor {
public:
  std::vector<exp_ptr> List;
  void visit(CNode *node, const char *) override {
    if (auto *e = dyn_cast<CExpression>(node))
      List.push_back(std::static_pointer_cast<CExpression>(e->shared_from_this()));
  }
};

// The expressions that follow the types of others, in walking order.
class CCandidates : public CNodeVisitor {
public:
  std::vector<exp_ptr> Found;
  CCandidates() { SkipBareFormats = true; }
  void visit(CNode *node, const char *) override {
    if (auto *e = dyn_cast<CExpression>(node); e && followsOthers(e))
      Found.push_back(exp_ptr(node->shared_from_this(), e));
    node->accept(this);
  }
};

// A rule that leaves its result undecided outside the propagation: here it
// only means that the operands do not fit, so it must not end the run.
class CUndecided : public exception_qtv {
public:
  void raise() override {}
};

class CScratchDataType : public CalcFormat::ICalcDataType_InPlace_Copy {
public:
  using ICalcDataType_InPlace_Copy::ICalcDataType_InPlace_Copy;
  void RaiseError() override { throw CUndecided(); }
};

} // namespace

//--------------------------------------------------------------------- visitor

const std::vector<CDataType> &CVisitor_DataType_IntConversion::findFittingInt() {
  static const std::vector<CDataType> table = [] {
    std::vector<CDataType> t(4);
    t[0].set(CDataType::DataType_Int, 32, false, false, -1);
    t[1].set(CDataType::DataType_Int, 32, true, false, -1);
    t[2].set(CDataType::DataType_Int, 64, false, false, -1);
    t[3].set(CDataType::DataType_Int, 64, true, false, -1);
    return t;
  }();
  return table;
}

bool CVisitor_DataType_IntConversion::debug() const {
  return TU && TU->Options && TU->Options->DebugDataType.get();
}

const CDataType *CVisitor_DataType_IntConversion::formerType(const CNode *n) const {
  auto it = m_Changed.find(n);
  return it == m_Changed.end() ? nullptr : &it->second.second;
}

void CVisitor_DataType_IntConversion::record(const std::shared_ptr<CNode> &n,
                                             const CDataType &former) {
  m_Changed[n.get()] = {n, former};
}

void CVisitor_DataType_IntConversion::debugShowDataType(const char *name, const CNode *n) {
  if (!debug())
    return;
  std::cerr << name << ": " << n->Pos << " ";
  if (auto *var = dyn_cast<const CVariable>(n)) {
    std::cerr << var->Name;
  } else {
    CVisitor_PrintExpression print(std::cerr, 0, false);
    print.visit_any(const_cast<CNode *>(n), "");
  }
  std::cerr << "\n";
  const CDataType *former = formerType(n);
  std::cerr << "  " << (former ? *former : CDataType()).formatShow(CDataType::ShowOpt_User)
            << " => " << typeOf(n).formatShow(CDataType::ShowOpt_User) << "\n";
}

bool CVisitor_DataType_IntConversion::convertInt(const std::shared_ptr<CNode> &n) {
  CDataType &dt = typeOf(n.get());
  if (!isFloat(dt))
    return false;
  const CValRange &vr = rangeOf(n.get());
  if (!vr.isDividable(1.0))
    return false;
  for (const CDataType &candidate : findFittingInt()) {
    if (!vr.fitDataType(candidate))
      continue;
    CDataType t = candidate;
    t.CLanguage = dt.CLanguage;
    t.Complex = dt.Complex;
    record(n, dt);
    dt = t;
    debugShowDataType("convInt", n.get());
    return true;
  }
  return false;
}

bool CVisitor_DataType_IntConversion::recalcDataType(const exp_ptr &e) {
  const CDataType before = e->getDT();
  if (auto *p = dyn_cast<CParameterExpression>(e.get())) {
    if (p->InFunction()) {
      if (p->Exp)
        p->getDT() = p->Exp->getDT();
    } else if (auto c = p->Connected.lock()) {
      // A missing argument keeps its undefined type: it has no value to
      // convert.
      if (!p->Exp || p->Exp->getDT().isDefined())
        p->getDT() = c->getDT();
    }
  } else if (auto *r = dyn_cast<CVariableRef>(e.get())) {
    if (r->getUseDef() != UseDef_Pseudo && r->getDT().isDefined())
      if (auto var = r->getVar())
        r->getDT() = var->getDT();
  } else {
    CalcFormat::CalcDataTypeInPlace(e, e->findParent<CFunction>());
  }
  if (e->getDT() == before)
    return false;
  record(e, before);
  debugShowDataType("recalcDataType", e.get());
  return true;
}

exp_ptr CVisitor_DataType_IntConversion::AddTypeCast(exp_ptr e, const CDataType &t,
                                                     const char *name) {
  const CDataType former = e->getDT();
  CDataType target = t;
  target.Complex = e->getDT().Complex;
  // Into an integer, a whole-numbered value needs no rounding; anything
  // else keeps the language's own conversion.
  SO::ECastRound round = SO::CastRound_Trunc;
  if (isIntKind(target) && isFloat(former))
    round = e->getVR().isDividable(1.0) ? SO::CastRound_Any : SO::CastRound_Default;
  auto cast = MatrixOperators::makeop_typecast(e->Pos, e, target, round);
  if (debug()) {
    std::cerr << "AddTypeCast " << name << ": ";
    CVisitor_PrintExpression print(std::cerr, 0, false);
    print.visit_any(cast.get(), "");
    std::cerr << "\n";
  }
  if (isIntKind(target))
    record(cast, former);
  return cast;
}

bool CVisitor_DataType_IntConversion::restorable(CExpression *e) const {
  if (MatrixOperators::COp::is_const(e))
    return true;
  if (!is<CMatrixData>(e) && !is<CMatrix>(e))
    return false;
  CDirectChildren collect;
  e->accept(&collect);
  for (const exp_ptr &c : collect.List)
    if (formerType(c.get()) && !restorable(c.get()))
      return false;
  return true;
}

void CVisitor_DataType_IntConversion::restoreChildren(CExpression *e) {
  CDirectChildren collect;
  e->accept(&collect);
  for (const exp_ptr &c : collect.List) {
    auto it = m_Changed.find(c.get());
    if (it == m_Changed.end())
      continue;
    c->getDT() = it->second.second;
    m_Changed.erase(it);
    restoreChildren(c.get());
  }
}

void CVisitor_DataType_IntConversion::RevertChildren(const exp_ptr &e,
                                                     const std::vector<exp_ptr> &children) {
  for (const exp_ptr &c : children) {
    auto it = m_Changed.find(c.get());
    if (it == m_Changed.end())
      continue;
    const CDataType former = it->second.second;
    m_Changed.erase(it);
    // A constant (or a literal of constants) takes its former type back
    // itself: a cast above it would hide the constant from the
    // simplifications that look for one.
    if (restorable(c.get())) {
      c->getDT() = former;
      restoreChildren(c.get());
      continue;
    }
    exp_ptr cast = AddTypeCast(c, former, "CheckChild1");
    replace_child(e, c.get(), cast);
  }
}

namespace {
// Whether a direct child expression of a node has a former type: most have
// none, and then no list of the children is made.
class CAnyConvertedChild : public CNodeVisitor {
public:
  const CVisitor_DataType_IntConversion &Owner;
  bool Found = false;
  explicit CAnyConvertedChild(const CVisitor_DataType_IntConversion &owner) : Owner(owner) {}
  void visit(CNode *node, const char *) override {
    if (!Found && dyn_cast<CExpression>(node) && Owner.formerType(node))
      Found = true;
  }
};
} // namespace

void CVisitor_DataType_IntConversion::CheckChildren(const exp_ptr &e) {
  {
    CAnyConvertedChild any(*this);
    e->accept(&any);
    if (!any.Found)
      return;
  }
  CDirectChildren collect;
  e->accept(&collect);
  const std::vector<exp_ptr> &children = collect.List;

  // The type the expression would get from its converted operands, with its
  // own type untouched; an inference error only means that they do not fit.
  CDataType scratch;
  try {
    CScratchDataType calc(Function, e, 0, std::cout);
    CalcFormat::CalcDataType(e.get(), calc);
    scratch = calc.Result;
  } catch (const exception_qtv &) {
    scratch = CDataType();
  }
  if (!scratch.isValid()) {
    RevertChildren(e, children);
    return;
  }
  if (scratch != e->getDT() && !holds(e->getVR(), scratch)) {
    RevertChildren(e, children);
    return;
  }
  if (isIntKind(scratch) && !e->getVR().isDividable(1.0)) {
    RevertChildren(e, children);
    return;
  }
  auto *bin = MatrixOperators::isop_binary(e.get());
  if (!bin)
    return;
  auto op = std::static_pointer_cast<COperator>(e);
  if (op->Child.size() != 2)
    return;
  CDataType needed[2] = {op->Child[0]->getDT(), op->Child[1]->getDT()};
  try {
    bin->CalcDataType(e->Pos, needed[0], needed[1],
                      Function ? Function->Language : Language_Unknown);
  } catch (const exception_qtv &) {
    RevertChildren(e, children);
    return;
  }
  for (size_t i = 0; i < 2; ++i) {
    CExpression *operand = op->Child[i].get();
    if (operand->getDT() != needed[i] && !holds(operand->getVR(), needed[i])) {
      RevertChildren(e, children);
      return;
    }
  }
}

void CVisitor_DataType_IntConversion::CheckParent(const CExpression &e) {
  std::shared_ptr<CNode> parent = e.getParentNode();
  auto *p = dyn_cast<CExpression>(parent.get());
  if (!p || followsOthers(p) || MatrixOperators::isop_typecast(p) || p->Format->FixedDataType ||
      p->Statement.expired() || is<CMatrixData>(p->getParentNode().get()))
    return;
  if (is<CMatrixData>(p) || is<CMatrix>(p) || is<CColonVector>(p) || is<COperator>(p))
    CheckChildren(exp_ptr(parent, p));
}

void CVisitor_DataType_IntConversion::visit(std::shared_ptr<CNode> &slot, const char *) {
  // The expression is held through the slot: most need no pointer of their
  // own.
  if (auto *x = dyn_cast<CExpression>(slot.get())) {
    const bool written = isLValue(x);
    const bool follows = followsOthers(x, written);
    if (follows)
      m_Candidates.push_back(exp_ptr(slot, x));
    if (!written)
      slot->accept(this);
    if (follows) {
      if (!written)
        recalcDataType(exp_ptr(slot, x));
      else
        slot->accept(this);
      return;
    }
    if (auto tc = MatrixOperators::isop_typecast(x)) {
      // From floating point a cast converts as the language does (rounding,
      // saturating); between integer types C keeps only the low bits. An
      // operand that would leave the target's range stays floating.
      auto *op = static_cast<COperator *>(x);
      if (!op->Child.empty() && isIntKind(tc->first) && formerType(op->Child[0].get()) &&
          !op->Child[0]->getVR().fitDataType(tc->first))
        RevertChildren(exp_ptr(slot, x), {op->Child[0].ptr()});
      return;
    }
    if (x->Format->FixedDataType || x->Statement.expired() ||
        is<CMatrixData>(x->getParentNode().get()))
      return;
    const exp_ptr e(slot, x);
    const bool changed = convertInt(e);
    if (is<CMatrixData>(e.get()) || is<CMatrix>(e.get()) || is<CColonVector>(e.get()) ||
        is<COperator>(e.get())) {
      CheckChildren(e);
      return;
    }
    if (changed && is<CFuncCallLibrary>(e.get())) {
      // The library function keeps computing in floating point; only its
      // result is converted.
      const CDataType integer = e->getDT();
      e->getDT() = *formerType(e.get());
      m_Changed.erase(e.get());
      slot = AddTypeCast(e, integer, "FuncCallLibrary");
    }
    return;
  }
  if (auto *s = dyn_cast<CStatement>(slot.get()))
    if (s->Ignore) {
      // Left alone, but its candidates still take part in the fixed point.
      CCandidates walk;
      walk.visit(s, "");
      for (auto &e : walk.Found)
        m_Candidates.push_back(std::move(e));
      return;
    }
  if (auto f = dyn_pointer_cast<CFunction>(slot)) {
    auto saved = Function;
    Function = f;
    slot->accept(this);
    Function = saved;
    return;
  }
  slot->accept(this);
}

void CVisitor_DataType_IntConversion::start(std::shared_ptr<CTranslationUnit> tu) {
  TU = tu;
  m_Changed.clear();
  Variables = collectNodes<CVariable>(tu.get());
  for (auto &v : Variables)
    convertInt(v);

  // The walk gathers the candidates: its rewrites only put casts above
  // nodes, which are none, and the fixed point changes types, putting a
  // cast only above a converted operand that its expression cannot use.
  // Each round that changes something settles at least one
  // candidate for good in a consistent program, so their number bounds the
  // rounds.
  m_Candidates.clear();
  std::shared_ptr<CNode> root = tu;
  visit(root, "");
  const std::vector<exp_ptr> candidates = std::move(m_Candidates);
  m_Candidates.clear();
  const size_t limit = MaxRounds ? MaxRounds : candidates.size() + 2;
  for (size_t round = 0;; ++round) {
    QTV_ASSERT_NODE(round < limit && "CPassDataType_IntConversion: no fixed point", tu.get());
    bool changed = false;
    for (auto &e : candidates)
      if (recalcDataType(e)) {
        changed = true;
        // A call's result may take its callee's converted type only now,
        // after the walk checked the expression that uses it.
        CheckParent(*e);
      }
    if (!changed)
      break;
  }
}

//------------------------------------------------------------------------ pass

CPassDataType_IntConversion::CPassDataType_IntConversion(CCompileContext &ctx)
    : m_Report(ctx.getReport()) {}

void CPassDataType_IntConversion::start(std::shared_ptr<CTranslationUnit> tu) {
  CVisitor_DataType_IntConversion v;
  v.start(tu);
  // After the lowering the variables carry their C names; the report keeps
  // the user's, written by the run before it.
  if (!m_Report || tu->LoopifyDone)
    return;
  // Compiler-made variables carry the prefix they were named from.
  for (auto &var : v.Variables)
    if (var->BaseName.empty())
      m_Report->AddMatrixVariable(var.get());
}
