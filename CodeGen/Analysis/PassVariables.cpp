#include "CodeGen/Analysis/PassVariables.h"
#include "CodeGen/IR/NodeCollect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <limits>
#include <unordered_map>

#include "CodeGen/Analysis/PassDataType_InsertCast.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CKeywords.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_DataType.h"

using namespace MatrixAST;

namespace {

// Variables of an alias set in id order, so that merges and their
// diagnostics do not depend on addresses.
std::vector<CVariable *> sortedAlias(CVariable *v) {
  std::set<CVariable *> alias;
  v->getAlias(alias);
  std::vector<CVariable *> out(alias.begin(), alias.end());
  std::sort(out.begin(), out.end(), [](CVariable *a, CVariable *b) { return a->Id < b->Id; });
  return out;
}

void get_constmaxformat(const std::vector<long> &extents, std::vector<long> &maxSize, bool &fixed,
                        CExpression *where) {
  if (maxSize.empty()) {
    maxSize = extents;
    return;
  }
  if (extents.size() != maxSize.size()) {
    std::string name;
    if (auto *ref = dyn_cast<CVariableRef>(where)) {
      auto var = ref->getVar();
      name = var ? var->getDisplayName() : ref->getClassName();
    } else if (where) {
      name = where->getClassName();
    }
    QTVError::Error.Raise(where ? where->Pos : CPos(), ErrorInfo_VarDimMismatch,
                          QTVError::SAttr().add("var", name), false);
    return;
  }
  for (size_t d = 0; d < extents.size(); ++d) {
    if (extents[d] != maxSize[d])
      fixed = false;
    maxSize[d] = std::max(maxSize[d], extents[d]);
  }
}

void get_constmaxformat(CExpression *sizeExp, std::vector<long> &maxSize, bool &fixed,
                        CExpression *where) {
  QTV_ASSERT_NODE(sizeExp && "sizeExp", where);
  if (auto *op = dyn_cast<COperator>(sizeExp)) {
    // Alternative sizes; other operators say nothing about the extents.
    if (op->Name == "all")
      for (auto &c : op->Child)
        get_constmaxformat(c.get(), maxSize, fixed, where);
    return;
  }
  if (dyn_cast<CMatrix>(sizeExp) || dyn_cast<CMatrixData>(sizeExp)) {
    CSizeConstVec dims = sizeExp->getSize().getConstDimension();
    QTV_ASSERT_NODE(!dims.empty() && "size vector with dimensions", sizeExp);
    std::vector<long> extents;
    CSizeConstVec idx(dims.size(), 0);
    const int64_t count = dims.getNumElements();
    for (int64_t n = 0; n < count; ++n) {
      auto el = get_idxvalue0(sizeExp, idx, false);
      long extent = 0;
      if (auto iv = dyn_pointer_cast<CAllInterval>(el)) {
        fixed = false;
        if (auto c = get_constant(iv->Stop.ptr()))
          extent = long(c->getInt64());
      } else if (auto c = get_constant(el)) {
        extent = long(c->getInt64());
        if (double(extent) != c->getDouble())
          fixed = false;
      } else {
        fixed = false;
      }
      extents.push_back(extent);
      // Last index fastest.
      for (size_t d = dims.size(); d-- > 0;) {
        if (++idx[d] < dims[d])
          break;
        idx[d] = 0;
      }
    }
    get_constmaxformat(extents, maxSize, fixed, where);
    return;
  }
  qtv_assert_impl("known size expression", __FILE__, __LINE__, sizeExp);
}

// The variable references read on the right-hand side of an assignment,
// without the index lists of accesses.
class CVisitor_RhsUses : public CNodeVisitor {
public:
  std::set<CVariableRef *, compare_node_by_id_less> Uses;
  void visit(CNode *node, const char *) override {
    if (auto *ref = dyn_cast<CVariableRef>(node)) {
      if (ref->isUse())
        Uses.insert(ref);
      return;
    }
    if (auto *acc = dyn_cast<CArrayAccessBase>(node)) {
      if (auto use = acc->getUseExp())
        visit(use.get(), "");
      return;
    }
    node->accept(this);
  }
};

std::shared_ptr<CStatement> statementOf(CExpression *e) {
  if (auto s = e->Statement.lock())
    return s;
  return e->findParent<CStatement>();
}

} // namespace

// The variables of a unit in walking order, each marked when no variable
// encloses it; whether any struct value, literal or field is present; cell
// arrays reported on the way when asked. The walk runs in the constructor.
class CPassVariables::CVisitor_VariablesScan : public CNodeVisitor {
public:
  var_list_t Vars;
  std::vector<char> Outer;
  bool HasStruct = false;
  const bool CheckCells;

  // A format without size expression holds no variable: the expression
  // above it reads its type.
  CVisitor_VariablesScan(const std::shared_ptr<CTranslationUnit> &tu, bool checkCells)
      : CheckCells(checkCells) {
    SkipBareFormats = true;
    visit(tu.get(), "");
  }

  void visit(CNode *node, const char *) override {
    if (auto *e = dyn_cast<CExpression>(node)) {
      if (e->Format) {
        const uint32_t k = e->getDT().getType();
        if (CheckCells && k == CDataType::DataType_Cell)
          QTVError::Error.Raise(e->Pos, ErrorInfo_CellNotSupported);
        HasStruct |= k == CDataType::DataType_Struct;
      }
      HasStruct |= dyn_cast<CStructData>(node) != nullptr;
    }
    auto *v = dyn_cast<CVariable>(node);
    if (!v) {
      node->accept(this);
      return;
    }
    Vars.push_back(v->shared_from_this<CVariable>());
    Outer.push_back(char(InVariable == 0));
    HasStruct |= (v->Format && v->isStruct()) || !v->SubElements.empty();
    ++InVariable;
    node->accept(this);
    --InVariable;
  }

private:
  int InVariable = 0;
};

SCallStack::SCallStack(plain_ptr<CFunction> func, CPos pos) {
  Stack.push_back(pos);
  std::shared_ptr<CFunction> cur = func ? func->shared_from_this<CFunction>() : nullptr;
  while (cur) {
    auto call = cur->getSingleCaller();
    if (!call)
      break;
    Stack.insert(Stack.begin(), call->Pos);
    cur = call->findParent<CFunction>();
  }
}

bool SCallStack::operator<(const SCallStack &o) const {
  auto less = [](const CPos &a, const CPos &b) {
    const std::string fa = a.File ? *a.File : std::string();
    const std::string fb = b.File ? *b.File : std::string();
    if (fa != fb)
      return fa < fb;
    if (a.Begin < b.Begin || b.Begin < a.Begin)
      return a.Begin < b.Begin;
    return a.End < b.End;
  };
  const size_t n = std::min(Stack.size(), o.Stack.size());
  for (size_t i = 0; i < n; ++i) {
    if (less(Stack[i], o.Stack[i]))
      return true;
    if (less(o.Stack[i], Stack[i]))
      return false;
  }
  return Stack.size() > o.Stack.size();
}

CPassVariables::SVarData::SVarData() {
  DataType.set(CDataType::DataType_Unknown, 0, false, false, -1);
  ValRange.Computed = true;
  ValRange.Lower = ValRange.Upper = std::numeric_limits<double>::quiet_NaN();
  ValRange.Modulo = std::numeric_limits<double>::infinity();
}

CPassVariables::CPassVariables(std::shared_ptr<CReport> report) : m_Report(std::move(report)) {}

void CPassVariables::start(std::shared_ptr<CTranslationUnit> tu) {
  // The formats merged here are the propagation's results; a unit that has
  // not been through it has nothing to merge.
  if (!tu->SCCDone)
    return;

  // One walk finds the variables and reports cell arrays (no C form: a user
  // error at each). The steps below reuse its list while nothing adds
  // variables: every walk of a large unit is a pass over memory that does
  // not fit in the caches.
  CVisitor_VariablesScan scan(tu, true);

  if (scan.HasStruct) {
    startWithStructs(tu);
    return;
  }
  // Without structs the struct steps find nothing to do, and no step before
  // the casts adds a variable.
  for (int round = 0;; ++round) {
    if (round >= MaxRounds)
      qtv_assert_impl("CPassVariables: variable formats reach no fixed point", __FILE__, __LINE__,
                      tu.get());
    calcVariableReferences(scan.Vars, scan.Outer);
    if (!calcUnsettledVariables(scan.Vars))
      break;
  }
  calcStructTypeName(tu, scan.Vars);
  // The casts may add temporaries; without one the variables are those
  // found before, in the same order.
  if (!insertCast(tu)) {
    finish(tu, scan.Vars);
    return;
  }
  CVisitor_VariablesScan after(tu, false);
  finish(tu, after.Vars);
}

// Recomputes every variable whose type or size is still open, and every
// field (it also takes the values of the struct literals stored into its
// structure, which no propagation result of its own covers).
bool CPassVariables::calcUnsettledVariables(const var_list_t &vars) {
  bool changed = false;
  for (auto &v : vars) {
    const uint32_t k = v->getDT().getType();
    if (k == CDataType::DataType_Unknown || k == CDataType::DataType_Invalid ||
        v->getSize().Type == CSize::SizeType_Unknown || v->getNumParentVars() != 0)
      changed |= calcVariable(v);
  }
  return changed;
}

void CPassVariables::startWithStructs(const std::shared_ptr<CTranslationUnit> &tu) {
  collectStructInfo(tu);

  for (int round = 0;; ++round) {
    if (round >= MaxRounds)
      qtv_assert_impl("CPassVariables: variable formats reach no fixed point", __FILE__, __LINE__,
                      tu.get());
    calcVariableReferences(tu);
    auto vars = collectNodes<CVariable>(tu);
    bool changed = calcUnsettledVariables(vars);
    for (auto &v : vars)
      if (v->isStruct())
        changed |= calcVariableSubElements(v);
    if (!changed)
      break;
  }

  createStructVariableTypes(tu);
  updateStructExpressionIds(tu);
  {
    CVisitor_VariablesScan scan(tu, false);
    calcStructTypeName(tu, scan.Vars);
  }
  insertCast(tu);
  CVisitor_VariablesScan after(tu, false);
  finish(tu, after.Vars);
}

void CPassVariables::finish(const std::shared_ptr<CTranslationUnit> &tu, const var_list_t &vars) {
  calcVariableDimOrder(vars);
  calcVariableSplit(vars);

  if (m_Report)
    for (auto &v : vars)
      m_Report->AddMatrixVariable(v.get());

  if (tu->InstFunc)
    for (auto &f : tu->InstFunc->Function)
      f->changeMode(CFunction::Propagated, CFunction::VariablesDone);
}

bool CPassVariables::calcVariable(std::shared_ptr<CVariable> var) {
  const std::vector<CVariable *> alias = sortedAlias(var.get());
  SVarData data;

  for (CVariable *a : alias) {
    // Copy: merging may not change the set, but raising must not see it move.
    // The pointers in the set's order are all a walk needs.
    const std::vector<CVariableRef *> defs(a->Defs.begin(), a->Defs.end());
    for (CVariableRef *r : defs) {
      if (r->getPhiStatement() || r->getPiStatement())
        continue;
      std::shared_ptr<CParameterExpression> param = r->findParent<CParameterExpression>();
      if (param && param->isGlobalParameter())
        continue;
      mergeExp(data, r, a);
    }
  }

  // Fields: the struct values recorded for the enclosing variables and their
  // aliases (a parameter's struct is its caller's value, which may be a
  // literal without field variables), followed down the field path.
  for (CVariable *a : alias) {
    std::vector<std::string> path;
    CVariable *cur = a;
    while (auto parent = cur->getParent<CVariable>()) {
      path.insert(path.begin(), cur->Name);
      for (CVariable *holder : sortedAlias(parent.get())) {
        auto it = StructExps.find(holder);
        if (it == StructExps.end())
          continue;
        for (auto &value : it->second) {
          std::shared_ptr<CNode> node = value;
          bool missing = false;
          for (auto &name : path) {
            if (!node)
              break;
            if (auto ref = dyn_pointer_cast<CVariableRef>(node)) {
              auto v = ref->getVar();
              node = v ? v->getSubElement(name) : nullptr;
            } else if (auto v = dyn_pointer_cast<CVariable>(node)) {
              node = v->getSubElement(name);
            } else if (auto sd = dyn_pointer_cast<CStructData>(node)) {
              auto f = sd->Data.find(name);
              if (f == sd->Data.end()) {
                missing = true;
                break;
              }
              node = f->second.ptr();
            } else {
              qtv_assert_impl("known node on a struct field path", __FILE__, __LINE__,
                              node ? node.get() : value.get());
            }
          }
          // A field the value does not have yet: a later round creates it.
          if (missing || !node)
            continue;
          if (auto v = dyn_pointer_cast<CVariable>(node))
            mergeVar(data, v.get(), nullptr);
          else if (auto e = dyn_pointer_cast<CExpression>(node))
            mergeExp(data, e.get(), a);
          else
            qtv_assert_impl("known node at the end of a struct field path", __FILE__, __LINE__,
                            value.get());
        }
      }
      cur = parent.get();
    }
  }

  if (data.DataType.getType() == CDataType::DataType_Unknown)
    data.DataType.set(CDataType::DataType_Weak, 32, false, false, -1);

  bool changed = false;
  CSizeConstVec maxSize(data.MaxSize.begin(), data.MaxSize.end());
  for (CVariable *a : alias) {
    if (a->getSize().getConstDimension() != maxSize) {
      a->getSize().setConstDimension(maxSize);
      changed = true;
    }
    if (a->getDT() != data.DataType) {
      a->getDT() = data.DataType;
      changed = true;
    }
    if (!a->getVR().equal(data.ValRange)) {
      a->getVR() = data.ValRange;
      changed = true;
    }
    if (a->Fixed != data.Fixed) {
      a->Fixed = data.Fixed;
      changed = true;
    }
  }
  return changed;
}

void CPassVariables::mergeExp(SVarData &data, plain_ptr<CExpression> exp,
                              plain_ptr<CVariable> var) {
  CFormat *f = exp->Format.get();
  if (!f)
    return;
  if (f->Size.Type != CSize::SizeType_Undef && f->Size.Type != CSize::SizeType_UndefWeak)
    getConstMaxFormat(f, data.MaxSize, data.Fixed, exp.get());
  if (f->DataType.getType() != CDataType::DataType_Undef) {
    CDataType dt = f->DataType;
    mergeVarDataType(data.DataType, dt, var, exp);
  }
  if (f->ValRange.Computed)
    data.ValRange.merge(f->ValRange);
}

void CPassVariables::mergeVar(SVarData &data, plain_ptr<CVariable> src,
                              plain_ptr<CVariableRef> where) {
  if (src->getSize().Type != CSize::SizeType_Unknown) {
    CSizeConstVec dims = src->getSize().getConstDimension();
    get_constmaxformat(std::vector<long>(dims.begin(), dims.end()), data.MaxSize, data.Fixed,
                       where.get());
    if (!src->Fixed)
      data.Fixed = false;
  }
  if (src->getDT().getType() >= CDataType::DataType_Void) {
    CDataType dt = src->getDT();
    mergeVarDataType(data.DataType, dt, src, where.get());
  }
  if (src->getVR().Computed)
    data.ValRange.merge(src->getVR());
}

void CPassVariables::mergeVarDataType(CDataType &acc, CDataType &dt, plain_ptr<CVariable> var,
                                      plain_ptr<CExpression> where) {
  // Struct ids and handle targets are settled later; here only the kind counts.
  for (CDataType *t : {&acc, &dt})
    if (t->getType() == CDataType::DataType_Struct ||
        t->getType() == CDataType::DataType_FunctionHandle)
      t->set(t->getType(), -1, false, false, -1);

  QTV_ASSERT_NODE(dt.getType() != CDataType::DataType_Unknown &&
                      dt.getType() != CDataType::DataType_Invalid && "known definition type",
                  where.get());
  if (acc.getType() == CDataType::DataType_Unknown ||
      acc.getType() == CDataType::DataType_Invalid) {
    acc = dt;
    return;
  }
  if (acc == dt)
    return;

  if (where) {
    if (auto stmt = dyn_pointer_cast<CAssignStatement>(statementOf(where.get()))) {
      CVisitor_RhsUses rhs;
      if (stmt->Exp && stmt->Exp->Right)
        rhs.visit(stmt->Exp->Right.get(), "");
      for (CVariableRef *u : rhs.Uses) {
        auto v = u->getVar();
        QTVError::Error.Raise(u->Pos, ErrorInfo_DataTypeInfo,
                              QTVError::SAttr()
                                  .add("var", v ? v->getDisplayName() : std::string())
                                  .add("dt", u->getDT().formatShow(CDataType::ShowOpt_Debug)),
                              true);
      }
    }
  }
  QTVError::Error.Raise(where ? where->Pos : CPos(), ErrorInfo_DiffDataType,
                        QTVError::SAttr()
                            .add("var", var ? var->getDisplayName() : std::string())
                            .add("dt1", acc.formatShow(CDataType::ShowOpt_Debug))
                            .add("dt2", dt.formatShow(CDataType::ShowOpt_Debug)),
                        false);
}

void CPassVariables::getConstMaxFormat(CFormat *format, std::vector<long> &maxSize, bool &fixed,
                                       CExpression *where) {
  if (format->Size.Type == CSize::SizeType_Exp) {
    get_constmaxformat(format->Size.Exp.get(), maxSize, fixed, where);
    return;
  }
  CSizeIntervalVec iv = format->Size.getConstInterval(true);
  if (iv.empty()) {
    if (format->Size.Exp)
      std::cerr << CVisitor_PrintExpression::toString(format->Size.Exp.get()) << std::endl;
    qtv_assert_impl("constant size interval", __FILE__, __LINE__, where ? where : (CNode *)format);
  }
  std::vector<long> extents;
  extents.reserve(iv.size());
  for (auto &i : iv) {
    extents.push_back(long(i.Max));
    if (i.Min != i.Max)
      fixed = false;
  }
  get_constmaxformat(extents, maxSize, fixed, where);
}

namespace {

// The unit's assignments, and the parameters of its global list and of
// each function, in walking order: one walk of the unit for the two lists.
// The casts put on right sides wrap them, so the parameters keep the order
// a walk after them would find.
class CVisitor_CastSites : public CNodeVisitor {
public:
  std::vector<std::shared_ptr<CAssignExpression>> Assigns;
  std::vector<std::shared_ptr<CParameterExpression>> GlobalParams;
  // Per function of the unit's list, in that list's order.
  std::vector<std::vector<std::shared_ptr<CParameterExpression>>> FunctionParams;

  explicit CVisitor_CastSites(CTranslationUnit &tu) : Globals(tu.GlobalVars.get()) {
    SkipBareFormats = true;
    if (tu.InstFunc)
      for (auto &f : tu.InstFunc->Function)
        Index.emplace(f.get(), Index.size());
    FunctionParams.resize(Index.size());
    visit(&tu, "");
  }

  void visit(CNode *node, const char *) override {
    if (auto *a = dyn_cast<CAssignExpression>(node))
      Assigns.push_back(std::shared_ptr<CAssignExpression>(node->shared_from_this(), a));
    if (auto *p = dyn_cast<CParameterExpression>(node); p && Params)
      Params->push_back(std::shared_ptr<CParameterExpression>(node->shared_from_this(), p));
    auto *list = Params;
    if (node == Globals) {
      Params = &GlobalParams;
    } else if (auto *f = dyn_cast<CFunction>(node)) {
      // A function inside another one is part of it.
      if (auto it = Index.find(f); it != Index.end())
        Params = &FunctionParams[it->second];
    }
    node->accept(this);
    Params = list;
  }

private:
  const CNode *Globals;
  std::unordered_map<const CFunction *, size_t> Index;
  std::vector<std::shared_ptr<CParameterExpression>> *Params = nullptr;
};

} // namespace

bool CPassVariables::insertCast(std::shared_ptr<CTranslationUnit> tu) {
  CVisitor_CastSites sites(*tu);
  auto &assigns = sites.Assigns;
  for (auto &a : assigns) {
    auto left = a->getLeftVar();
    auto var = left ? left->getVar() : nullptr;
    if (!var || !a->Right || !a->Right->Format)
      continue;
    const CDataType &vdt = var->getDT();
    if (vdt == a->Right->getDT())
      continue;
    if (!vdt.isComplex() && a->Right->getDT().isComplex())
      QTVError::Error.Raise(a->Pos, ErrorInfo_FuncAssignComplexity);
    std::shared_ptr<CExpression> old = a->Right.ptr();
    auto cast =
        MatrixOperators::makeop_typecast(old->Pos, old, vdt, ScalarOperators::ECastRound(0));
    a->Right = cast;
    auto func = a->findParent<CFunction>();
    CalcFormat::CalcFormatInPlace(cast, func);
    // Until in-place completion knows every node: a cast keeps its
    // operand's shape and range.
    if (!cast->getSize().isValid()) {
      cast->getSize() = clone(old->getSize());
      cast->getVR() = old->getVR();
    }
    cast->getDT() = vdt;
    CalcFormat::SetLValueDataType(a.get(), vdt);
  }
  // A call's output stored into an element of a variable of another type is
  // an assignment too; only a whole variable shares its storage with the
  // output.
  // The unit's parameters in walking order, when the conversions leave them
  // where they are: the recalculation below then needs no walk of its own.
  std::vector<std::shared_ptr<CParameterExpression>> all = std::move(sites.GlobalParams);
  bool placed = false;
  size_t k = 0;
  if (tu->InstFunc)
    for (auto &f : tu->InstFunc->Function) {
      CVisitor_DataType_InsertCast outputs(f.ptr());
      // A function added on the way was not in the walk.
      std::vector<std::shared_ptr<CParameterExpression>> params =
          k < sites.FunctionParams.size() ? std::move(sites.FunctionParams[k])
                                          : collectNodes<CParameterExpression>(f.get());
      ++k;
      for (auto &p : params) {
        // As at an assignment, a complex output cannot go into a real place.
        auto ref = p->IO == InOut_Out && p->Exp && !p->isGlobalParameter()
                       ? getAccessInnerVref(p->Exp.get())
                       : nullptr;
        auto var = ref ? ref->getVar() : nullptr;
        if (var && p->InFuncCall() && p->getDT().isComplex() && !var->getDT().isComplex())
          QTVError::Error.Raise(p->Pos, ErrorInfo_FuncAssignComplexity);
        outputs.convertOutput(p);
      }
      placed |= outputs.hasPendingStatements();
      outputs.finish();
      all.insert(all.end(), params.begin(), params.end());
    }
  if (placed)
    recalcParameterDataType(tu);
  else
    recalcParameterDataType(all);
  return placed;
}

void CPassVariables::recalcParameterDataType(std::shared_ptr<CTranslationUnit> tu) {
  recalcParameterDataType(collectNodes<CParameterExpression>(tu));
}

namespace {
// A structure argument whose type is not the parameter's own (an element of
// a structure array, whose fields are known only at run time, passed where
// the callee's parameter got a structure type of its own) would be a copy
// into another layout, which the lowering cannot build.
void checkStructArgument(const CParameterExpression &p) {
  auto c = p.Connected.lock();
  auto *ref = dyn_cast<CVariableRef>(p.Exp.get());
  auto var = ref ? ref->getVar() : nullptr;
  if (!c || !var)
    return;
  const CDataType &argument = c->getDT();
  const CDataType &own = var->getDT();
  if (argument.isStruct() && own.isStruct() && !argument.equalNoCLang(own))
    QTVError::Error.Raise(c->Pos, ErrorInfo_StructCopy);
}
} // namespace

void CPassVariables::recalcParameterDataType(
    const std::vector<std::shared_ptr<CParameterExpression>> &params) {
  for (auto &p : params)
    if (isLValue(p.get()) && p->Exp)
      checkStructArgument(*p);
  for (auto &p : params) {
    if (isLValue(p.get()) || !p->Exp)
      continue;
    auto f = p->findParent<CFunction>();
    CalcFormat::CalcDataTypeInPlace(p->Exp.ptr(), f);
    CalcFormat::CalcDataTypeInPlace(p, f);
  }
  for (auto &p : params) {
    if (!isLValue(p.get()) || !p->Exp)
      continue;
    auto f = p->findParent<CFunction>();
    CalcFormat::CalcDataTypeInPlace(p, f);
    CalcFormat::CalcDataTypeInPlace(p->Exp.ptr(), f);
  }
}

// --- reference links, layouts ---

void CVisitor_Variables_References::visit(std::shared_ptr<CNode> &node, const char *) {
  auto *v = dyn_cast<CVariable>(node.get());
  if (!v) {
    node->accept(this);
    return;
  }
  std::shared_ptr<CVariable> first;
  for (auto *link : {&v->ParamInExp, &v->ParamOutExp}) {
    auto p = link->lock();
    if (!p || !p->InFunction())
      continue;
    auto c = p->Connected.lock();
    if (!c)
      continue;
    auto inner = c->getExpInnerVref();
    if (!inner)
      continue;
    auto target = inner->getVar();
    if (!target || target.get() == v)
      continue;
    // A structure read and written through one parameter is one storage:
    // taking it from one variable and giving it to another copies it.
    if (first && first->getMemVar() != target->getMemVar() && v->Format && v->isStruct())
      QTVError::Error.Raise(c->Pos, ErrorInfo_StructCopy);
    first = target;
    v->setReferenceTo(target);
  }
}

void CPassVariables::calcVariableReferences(std::shared_ptr<CTranslationUnit> tu) {
  CVisitor_VariablesScan scan(tu, false);
  calcVariableReferences(scan.Vars, scan.Outer);
}

void CPassVariables::calcVariableReferences(const var_list_t &vars,
                                            const std::vector<char> &outer) {
  for (auto &v : vars) {
    v->ReferencedBy.clear();
    v->Reference.reset();
  }
  // A variable inside another (a field) passes no parameter of its own.
  CVisitor_Variables_References refs;
  for (size_t i = 0; i < vars.size(); ++i) {
    if (!outer[i])
      continue;
    std::shared_ptr<CNode> node = vars[i];
    refs.visit(node, "");
  }
}

template <> std::vector<int> exp_to_constvector<int>(plain_ptr<CExpression> e) {
  CSizeConstVec v = MatrixAST::exp_to_constvector(e);
  return std::vector<int>(v.begin(), v.end());
}

void CPassVariables::calcVariableDimOrder(std::shared_ptr<CTranslationUnit> tu) {
  CVisitor_VariablesScan scan(tu, false);
  calcVariableDimOrder(scan.Vars);
}

void CPassVariables::calcVariableDimOrder(const var_list_t &vars) {
  for (auto &v : vars) {
    auto a = v->getAnnotation(SpecialFunc_VarDimOrder);
    if (!a)
      continue;
    std::shared_ptr<CExpression> e =
        a->ParamIn.size() > 1 && a->ParamIn[1]->Exp ? a->ParamIn[1]->Exp.ptr() : nullptr;
    const CPos pos = e ? e->Pos : a->Pos;
    if (!e || !is_constant(e.get()))
      MatrixFunc::RaiseError_ParamConst(pos, a->Name, 2);
    std::vector<int> order = exp_to_constvector<int>(e.get());
    bool valid = !order.empty() && long(order.size()) == long(v->getSize().getConstNDim());
    for (int i = 1; valid && i <= int(order.size()); ++i)
      valid = std::find(order.begin(), order.end(), i) != order.end();
    if (!valid)
      MatrixFunc::RaiseError_ParamInvalid(pos, a->Name, 2);
    std::vector<int32_t> layout;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      layout.push_back(*it - 1);
    for (CVariable *alias : sortedAlias(v.get()))
      alias->Layout.DimOrder = layout;
  }
}

void CPassVariables::calcVariableSplit(std::shared_ptr<CTranslationUnit> tu) {
  CVisitor_VariablesScan scan(tu, false);
  calcVariableSplit(scan.Vars);
}

void CPassVariables::calcVariableSplit(const var_list_t &vars) {
  for (auto &v : vars) {
    if (auto p = v->getAnnotation(SpecialFunc_VarSplit))
      applyVariableSplit(v, p);
    else if (auto q = v->getAnnotation(SpecialFunc_VarSplitDim))
      applyVariableSplit(v, q);
  }
}

void CPassVariables::applyVariableSplit(std::shared_ptr<CVariable> var,
                                        std::shared_ptr<CFuncCallSpecial> pragma) {
  auto intArg = [&](size_t i) { return pragma->GetParameterConst(i)->getInt64(); };
  // A refused value is the user's: the invalid-parameter error at its argument.
  auto refuse = [&](size_t i) {
    const auto &p = pragma->ParamIn[i];
    MatrixFunc::RaiseError_ParamInvalid(p && p->Exp ? p->Exp->Pos : pragma->Pos, pragma->Name,
                                        i + 1);
  };
  using L = CVariable::SLayout;
  const int64_t nDims = var->getSize().getConstNDim();
  if (pragma->Kind == SpecialFunc_VarSplit) {
    for (size_t i = 1; i < pragma->ParamIn.size(); ++i)
      if (var->Layout.addSplit(int64_t(i) - 1, intArg(i), 0, 0, nDims) != L::SplitFault_None)
        refuse(i);
  } else if (pragma->Kind == SpecialFunc_VarSplitDim) {
    const size_t n = pragma->ParamIn.size();
    if (n < 3)
      MatrixFunc::RaiseError_InvalidParamCount(pragma->Pos, pragma->Name, n);
    const int64_t dim = intArg(1) - 1;
    const int64_t parts = intArg(2);
    const size_t beforeArg = 3, afterArg = n >= 5 ? 4 : 3;
    const int64_t before = n >= 4 ? intArg(beforeArg) : 0;
    const int64_t after = n >= 4 ? intArg(afterArg) : 0;
    switch (var->Layout.addSplit(dim, parts, before, after, nDims)) {
    case L::SplitFault_None:
      break;
    case L::SplitFault_Dim:
      refuse(1);
      break;
    case L::SplitFault_Parts:
      refuse(2);
      break;
    case L::SplitFault_BorderBefore:
      refuse(beforeArg);
      break;
    case L::SplitFault_BorderAfter:
      refuse(afterArg);
      break;
    }
  } else {
    qtv_assert_impl("split pragma", __FILE__, __LINE__, pragma.get());
  }
  // The split reaches every variable that uses this storage.
  const auto by = var->ReferencedBy;
  for (auto &e : by) {
    auto r = e.second.lock();
    if (!r || r->getAnnotation(SpecialFunc_VarSplit) || r->getAnnotation(SpecialFunc_VarSplitDim))
      continue;
    applyVariableSplit(r, pragma);
  }
}

// --- struct types ---

namespace {

bool isStructExp(const CExpression &e) { return e.Format && e.getDT().isStruct(); }

// The name goes into C declarations as it stands: a plain identifier that
// neither C, C++ nor the run-time header already uses.
bool isUsableStructTypeName(const std::string &name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return false;
  static const std::set<std::string> reserved = {
      // types the run-time header declares or relies on
      "complex_double_t", "complex_float_t", "size_t",   "int8_t",   "int16_t",  "int32_t",
      "int64_t",          "uint8_t",         "uint16_t", "uint32_t", "uint64_t", "main"};
  if (isCOrCxxKeyword(name) || reserved.count(name))
    return false;
  for (const char *prefix : {"matrix_", "zqv_", "ZQV_"})
    if (name.compare(0, std::strlen(prefix), prefix) == 0)
      return false;
  return true;
}

// The struct value that the assignment around a defining reference stores,
// through conversions and element reads: a literal or a reference to a
// struct variable; else null.
std::shared_ptr<CExpression> assignedStructValue(CVariableRef *def) {
  auto a = def->findParent<CAssignExpression>();
  if (!a || !a->Right)
    return nullptr;
  std::shared_ptr<CExpression> right = a->Right.ptr();
  for (auto op = dyn_pointer_cast<COperator>(right); op && op->Child.size() == 1;
       op = dyn_pointer_cast<COperator>(right)) {
    if (!MatrixOperators::isop_typecast(op.get()))
      break;
    right = op->Child[0].ptr();
  }
  if (auto aa = dyn_pointer_cast<CArrayAccess>(right))
    right = aa->Exp.ptr();
  if (dyn_pointer_cast<CStructData>(right))
    return right;
  auto ref = dyn_pointer_cast<CVariableRef>(right);
  if (ref && ref->getVar() && ref->getVar().get() != def->getVar().get() && ref->Format &&
      ref->getDT().isStruct())
    return right;
  return nullptr;
}

template <class Map, class Key>
void keepEarlier(Map &map, const Key &key, const SCallStack &stack, bool *changed = nullptr) {
  auto it = map.find(key);
  if (it == map.end()) {
    map.emplace(key, stack);
  } else if (stack < it->second) {
    it->second = stack;
  } else {
    return;
  }
  if (changed)
    *changed = true;
}

} // namespace

void CPassVariables::collectStructInfo(std::shared_ptr<CTranslationUnit> tu) {
  std::map<int32_t, std::shared_ptr<CExpression>> values;
  auto refs = collectNodes<CVariableRef>(tu);
  for (auto &r : refs)
    if (r->getUseDef() == UseDef_Use && isStructExp(*r)) {
      QTV_ASSERT_NODE(r->getDT().getStructId() != -1 && "struct use has an id", r);
      values[r->getDT().getStructId()] = r;
    }
  auto literals = collectNodes<CStructData>(tu);
  for (auto &l : literals)
    if (isStructExp(*l)) {
      QTV_ASSERT_NODE(l->getDT().getStructId() != -1 && "struct literal has an id", l);
      values[l->getDT().getStructId()] = l;
    }
  for (auto &r : refs) {
    if (r->getUseDef() != UseDef_Def || !isStructExp(*r))
      continue;
    // A parameter whose every call was folded away has no value left.
    auto it = values.find(r->getDT().getStructId());
    if (it == values.end())
      continue;
    auto var = r->getVar();
    if (!var)
      continue;
    collectStructInfo2(var, it->second);
    // A struct stored into the variable gives its fields their values too,
    // also when a read of the result carries the id.
    if (auto value = assignedStructValue(r.get()))
      collectStructInfo2(var, value);
  }
  if (!tu->InstFunc)
    return;
  for (auto &f : tu->InstFunc->Function) {
    auto fr = collectNodes<CVariableRef>(f.get());
    for (auto &r : fr)
      if (auto var = r->getVar())
        keepEarlier(VarCallStack, var.get(), SCallStack(f.get(), r->Pos));
  }
}

void CPassVariables::collectStructInfo2(std::shared_ptr<CVariable> var,
                                        std::shared_ptr<CExpression> value) {
  StructExps[var.get()].insert(value);
  auto lit = dyn_pointer_cast<CStructData>(value);
  if (!lit)
    return;
  for (auto &field : lit->Data) {
    auto e = field.second.ptr();
    if (!e || !isStructExp(*e))
      continue;
    if (auto sub = var->getSubElement(field.first))
      collectStructInfo2(sub, e);
  }
}

bool CPassVariables::calcVariableSubElements(std::shared_ptr<CVariable> var) {
  const std::vector<CVariable *> alias = sortedAlias(var.get());
  std::map<std::vector<std::string>, SCallStack> firstUse;
  for (CVariable *a : alias) {
    calcVariableSubElements_Collect(a, firstUse, {});
    auto it = StructExps.find(a);
    if (it != StructExps.end())
      for (auto &e : it->second)
        calcVariableSubElements_Collect(e.get(), firstUse, {});
  }
  // Paths with equal first uses are all numbered, in path order.
  std::map<SCallStack, std::vector<std::vector<std::string>>> byStack;
  for (auto &u : firstUse)
    byStack[u.second].push_back(u.first);

  bool changed = false;
  std::map<CVariable *, int32_t> next;
  for (CVariable *a : alias)
    for (auto &entry : byStack) {
      const SCallStack &stack = entry.first;
      const CPos pos = stack.Stack.empty() ? a->Pos : stack.Stack.back();
      for (auto &path : entry.second) {
        std::shared_ptr<CVariable> cur = a->shared_from_this<CVariable>();
        CVariable *parent = nullptr;
        for (auto &name : path) {
          auto f = cur->getSubElement(name);
          if (!f) {
            f = cur->getSubElementCreate(name, pos);
            changed = true;
          }
          parent = cur.get();
          cur = f;
        }
        if (!parent)
          continue;
        cur->SubElementIndex = next[parent]++;
        keepEarlier(VarCallStack, cur.get(), stack, &changed);
      }
    }
  return changed;
}

void CPassVariables::calcVariableSubElements_Collect(
    plain_ptr<CNode> node, std::map<std::vector<std::string>, SCallStack> &firstUse,
    const std::vector<std::string> &prefix) {
  if (auto *v = dyn_cast<CVariable>(node.get())) {
    for (auto &sub : v->SubElements) {
      auto f = sub.second.ptr();
      if (!f)
        continue;
      auto it = VarCallStack.find(f.get());
      if (it == VarCallStack.end())
        continue;
      std::vector<std::string> path = prefix;
      path.push_back(sub.first);
      keepEarlier(firstUse, path, it->second);
      calcVariableSubElements_Collect(f.get(), firstUse, path);
    }
    return;
  }
  if (auto *r = dyn_cast<CVariableRef>(node.get())) {
    auto var = r->getVar();
    QTV_ASSERT_NODE(var && "reference of a variable", r);
    calcVariableSubElements_Collect(var.get(), firstUse, prefix);
    return;
  }
  auto *lit = dyn_cast<CStructData>(node.get());
  QTV_ASSERT_NODE(lit && "field paths come from variables, references and literals", node.get());
  const SCallStack stack(lit->findParent<CFunction>().get(), lit->Pos);
  for (auto &field : lit->Data) {
    std::vector<std::string> path = prefix;
    path.push_back(field.first);
    keepEarlier(firstUse, path, stack);
    if (auto *inner = dyn_cast<CStructData>(field.second.get()))
      calcVariableSubElements_Collect(inner, firstUse, path);
  }
}

namespace {
// The variable holding a structure's storage. A field of a structure that
// lives in another's storage (a parameter passed by pointer) lives in that
// storage's field of the same name: passing the field on hands the callee
// a pointer into the caller's structure, so both take one C type.
std::shared_ptr<CVariable> structStorage(const std::shared_ptr<CVariable> &v) {
  auto m = v->getMemVar();
  auto parent = m->getParent<CVariable>();
  if (!parent)
    return m;
  auto held = structStorage(parent);
  if (held == parent)
    return m;
  auto field = held->getSubElement(m->Name);
  if (!field || !field->Format || !field->isStruct())
    return m;
  return structStorage(field);
}
} // namespace

void CPassVariables::createStructVariableTypes(std::shared_ptr<CTranslationUnit> tu) {
  auto vars = collectNodes<CVariable>(tu);
  for (auto &v : vars) {
    if (!v->Format || !v->isStruct())
      continue;
    auto m = structStorage(v);
    QTV_ASSERT_NODE(m && m->isStruct() && "storage of a struct is a struct", v);
    if (m->getDT().getStructId() == -1) {
      const auto id = int32_t(tu->StructInfo.size());
      auto &info = tu->StructInfo[id];
      info.OutputFile = "<default>";
      if (auto f = v->findParent<CFunction>())
        info.OutputFile = f->OutputFile;
      m->getDT().set(CDataType::DataType_Struct, id, false, false, -1);
    }
    v->getDT() = m->getDT();
    if (v->Init && v->Init->Format)
      v->Init->getDT() = m->getDT();
  }
}

void CPassVariables::updateStructExpressionIds(std::shared_ptr<CTranslationUnit> tu) {
  std::map<int32_t, std::vector<CExpression *>> byId;
  auto exps = collectNodes<CExpression>(tu);
  for (auto &e : exps)
    if (isStructExp(*e) && e->getDT().getStructId() >= 0)
      byId[e->getDT().getStructId()].push_back(e.get());
  auto retype = [&](int32_t id, const CDataType &dt) {
    auto it = byId.find(id);
    if (it == byId.end())
      return;
    for (auto *e : it->second)
      e->getDT() = dt;
  };
  auto refs = collectNodes<CVariableRef>(tu);
  for (auto &r : refs) {
    if (r->getUseDef() != UseDef_Use || !isStructExp(*r) || r->getDT().getStructId() < 0)
      continue;
    if (auto var = r->getVar())
      retype(r->getDT().getStructId(), CDataType(var->getDT()));
  }
  for (auto &entry : StructExps)
    for (auto &e : entry.second) {
      QTV_ASSERT_NODE(isStructExp(*e) && "recorded struct value is a struct", e);
      if (e->getDT().getStructId() >= 0)
        retype(e->getDT().getStructId(), CDataType(entry.first->getDT()));
    }
  // A version of a structure that no read shares its id with (an update
  // joined by a phi) still holds its variable's storage: the C type is the
  // variable's.
  for (auto &r : refs) {
    auto var = r->getVar();
    if (!var || !var->Format || !var->isStruct() || !isStructExp(*r))
      continue;
    if (!tu->StructInfo.count(r->getDT().getStructId()))
      retype(r->getDT().getStructId(), CDataType(var->getDT()));
  }
}

void CPassVariables::calcStructTypeName(std::shared_ptr<CTranslationUnit> tu) {
  CVisitor_VariablesScan scan(tu, false);
  calcStructTypeName(tu, scan.Vars);
}

void CPassVariables::calcStructTypeName(const std::shared_ptr<CTranslationUnit> &tu,
                                        const var_list_t &vars) {
  for (auto &v : vars)
    for (auto &pragma : v->getAnnotations(SpecialFunc_VarStructName)) {
      const CPos at = pragma->ParamIn.empty() ? pragma->Pos : pragma->ParamIn[0]->Pos;
      if (!v->Format || !v->isStruct())
        MatrixFunc::RaiseError_ParamInvalid(at, pragma->Name, 1);
      const std::string name = pragma->GetParameterString(1);
      if (!isUsableStructTypeName(name))
        MatrixFunc::RaiseError_ParamInvalid(
            pragma->ParamIn.size() > 1 ? pragma->ParamIn[1]->Pos : pragma->Pos, pragma->Name, 2);
      const int32_t id = v->getDT().getStructId();
      QTV_ASSERT_NODE(id >= 0 && "named struct has an id", v);
      auto &info = tu->StructInfo[id];
      if (!info.TypeName.empty())
        QTVError::Error.Raise(at, ErrorInfo_VarStructNameAlreadySet,
                              QTVError::SAttr().add("var", v->getDisplayBase()), false);
      info.TypeName = name;
    }
  for (auto &entry : tu->StructInfo)
    if (entry.second.TypeName.empty())
      entry.second.TypeName = "struct_" + std::to_string(entry.first) + "_t";
  std::set<std::string> seen;
  for (auto &entry : tu->StructInfo) {
    if (seen.count(entry.second.TypeName))
      QTVError::Error.Raise(tu->Pos, ErrorInfo_VarStructNameMultipleUse,
                            QTVError::SAttr().add("var", entry.second.TypeName), false);
    seen.insert(entry.second.TypeName);
  }
}
