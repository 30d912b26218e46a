/*
 * Gives variables, references to them and parameter expressions their behaviour: naming, size and
 * memory figures, initialisers, def-use links and cloning. A reference registers itself in the use
 * and definition sets of its variable through setUseDef, and every change of kind or variable has
 * to pass that way, because the sets hold plain pointers which the destructor takes out again. SSA
 * links between references and storage links between variables are likewise kept in pairs, one
 * record at each end. Cloning takes two steps: post_clone clears or parks the copied links, and
 * post_clone_map points them at the cloned partners when a clone map is in use.
 */
#include "CodeGen/IR/MatrixASTVar.h"

#include "CodeGen/IR/MatrixAST_SSA.h"
#include <algorithm>
#include <cstdio>
#include <limits>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/ValRange.h"

namespace MatrixAST {

namespace {

void setUnknownRange(CValRange &vr) {
  vr.Computed = false;
  vr.Lower = -std::numeric_limits<double>::infinity();
  vr.Upper = std::numeric_limits<double>::infinity();
  vr.Modulo = std::numeric_limits<double>::quiet_NaN();
}

std::shared_ptr<CFuncCallSpecial> annotationOfKind(const node_weak_ptr<CExpression> &link,
                                                   ESpecialFuncType kind) {
  auto call = dyn_pointer_cast<CFuncCallSpecial>(link.lock());
  return call && call->Kind == kind ? call : nullptr;
}

} // namespace

//------------------------------------------------------------- SNoPropagation

void SNoPropagation::parseParam(int first, std::shared_ptr<CFuncCallSpecial> call) {
  int n = int(call->ParamIn.size());
  if (first == n) {
    // A pragma without words stops constants only.
    NoConstPropagation = true;
    return;
  }
  for (int i = first; i < n; ++i) {
    std::string word = call->GetParameterString(size_t(i));
    if (word == "none") {
      NoConstPropagation = false;
      NoRangePropagation = false;
    } else if (word == "const") {
      NoConstPropagation = true;
    } else if (word == "range") {
      NoRangePropagation = true;
    } else if (word == "all") {
      NoConstPropagation = true;
      NoRangePropagation = true;
    } else {
      call->RaiseError_ParamInvalid(size_t(i));
    }
  }
}

// Stopping ranges drops everything, constants included. Stopping constants alone drops just the
// intervals that have shrunk to one value: [3, 3] becomes unknown while [0, 3] passes through
// unchanged.
void SNoPropagation::filter(CValRange &vr) const {
  if (NoRangePropagation) {
    setUnknownRange(vr);
    return;
  }
  if (NoConstPropagation && vr.Lower <= vr.Upper && vr.Lower == vr.Upper)
    setUnknownRange(vr);
}

//------------------------------------------------------------------ CVariable

std::string CVariable::SLayout::SSplit::format() const {
  // The borders are written as a pair or not at all: four parts of dimension 1 give "dim1:4", and
  // a border of 2 before and 0 after gives "dim1:4:2:0".
  std::string s = "dim" + std::to_string(int(Dim)) + ":" + std::to_string(Parts);
  if (BorderBefore != 0 || BorderAfter != 0)
    s += ":" + std::to_string(BorderBefore) + ":" + std::to_string(BorderAfter);
  return s;
}

std::string CVariable::SLayout::formatDimOrder() const {
  std::string s;
  for (size_t i = 0; i < DimOrder.size(); ++i)
    s += (i ? " " : "") + std::to_string(DimOrder[i]);
  return s;
}

std::string CVariable::SLayout::formatSplit() const {
  std::string s;
  for (size_t i = 0; i < Split.size(); ++i)
    s += (i ? " " : "") + Split[i].format();
  return s;
}

CVariable::SLayout::ESplitFault CVariable::SLayout::addSplit(int64_t dim, int64_t parts,
                                                             int64_t before, int64_t after,
                                                             int64_t nDims) {
  const int64_t maxInt = std::numeric_limits<int32_t>::max();
  // The parts are checked before the dimension, so a request for one part succeeds without an
  // entry whatever its dimension or borders are. All limits are tested on the 64-bit values,
  // before the narrowing casts of the push_back could cut them down.
  if (parts < 1 || parts > maxInt)
    return SplitFault_Parts;
  if (parts == 1)
    return SplitFault_None;
  if (dim < 0 || dim > 127 || (nDims >= 0 && dim >= nDims))
    return SplitFault_Dim;
  if (before < 0 || before > maxInt)
    return SplitFault_BorderBefore;
  if (after < 0 || after > maxInt)
    return SplitFault_BorderAfter;
  Split.push_back({dim_t(dim), int32_t(parts), int32_t(before), int32_t(after)});
  return SplitFault_None;
}

bool CVariable::SLayout::isSizeVarDataTypeEqual(const SLayout &other) const {
  // Two missing types count as equal, one missing type as different. Present types are compared
  // field by field, since equal types may live in separate objects.
  if (!SizeVarDataType || !other.SizeVarDataType)
    return !SizeVarDataType && !other.SizeVarDataType;
  const CDataType &a = *SizeVarDataType, &b = *other.SizeVarDataType;
  return a.Type == b.Type && a.CLanguage == b.CLanguage && a.Complex == b.Complex &&
         a.Unsigned == b.Unsigned && a.Bits == b.Bits && a.FracBits == b.FracBits;
}

void CVariable::construct(const CPos &pos, std::string name) {
  CNode::construct();
  Pos = pos;
  Name = std::move(name);
  Format = make_node<CFormat>(0);
  Scalar = Const = Static = ConstPtr = Ptr = bGlobal = Fixed = Heap = false;
}

CVariable::~CVariable() {
  // Takes back the entry this variable made in setReferenceTo. The variables that refer to this
  // one need no update: their Reference is weak and simply expires.
  if (auto old = Reference.lock())
    old->ReferencedBy.erase(Id);
}

bool CVariable::isUnused(bool ignorePseudo) const {
  return Uses.empty() && Defs.empty() && (ignorePseudo || PseudoUses.empty());
}

int CVariable::getNumParentVars() const {
  // Up the links by plain pointers: one lock per level, no cast copies.
  int n = 0;
  // Counts the unbroken run of variables above this one and stops at the first parent of another
  // kind. A top-level variable gives 0, a field of a field gives 2.
  for (auto p = Parent.lock(); auto *v = dyn_cast<CVariable>(p.get()); p = v->Parent.lock())
    ++n;
  return n;
}

std::shared_ptr<CVariable> CVariable::getMemVar() {
  auto v = shared_from_this<CVariable>();
  // Chains are acyclic (checked by the tree checker).
  while (auto r = v->Reference.lock())
    v = r;
  return v;
}

std::shared_ptr<CFuncCallSpecial> CVariable::getAnnotation(ESpecialFuncType kind) const {
  for (auto &a : Annotations)
    if (auto c = annotationOfKind(a, kind))
      return c;
  return nullptr;
}

std::vector<std::shared_ptr<CFuncCallSpecial>>
CVariable::getAnnotations(ESpecialFuncType kind) const {
  std::vector<std::shared_ptr<CFuncCallSpecial>> out;
  for (auto &a : Annotations)
    if (auto c = annotationOfKind(a, kind))
      out.push_back(c);
  return out;
}

std::string CVariable::getDisplayName() const {
  std::string n = getDisplayBase();
  if (bGlobal)
    n += " (global)";
  return n;
}

std::string CVariable::getInfo() const { return getClassName() + "<" + getDisplayName() + ">"; }

CSize CVariable::getSizeInterval() const {
  // A variable that is not Fixed may hold less than its declared size, so each constant extent d
  // becomes the interval from 0 to d: 4x3 turns into [0,4] x [0,3]. If the size is not constant,
  // the interval list stays empty.
  if (Fixed)
    return getSize();
  CSizeIntervalVec iv;
  if (getSize().isConst())
    for (int64_t d : getSize().Dim) {
      QTV_ASSERT_NODE(d >= 0 && "lo >= 0 && lo <= up", this);
      CSizeInterval i;
      i.Min = 0;
      i.Max = d;
      iv.push_back(i);
    }
  CSize s;
  s.setConstRangeDimension(iv);
  return s;
}

int64_t CVariable::getMemConsumption() const {
  int64_t element = 0;
  // A struct element costs the sum of its fields, and each field has already multiplied in its own
  // extents during the recursion. A 2x3 struct array with fields of 8 and 4 bytes therefore takes
  // 12 * 6 = 72 bytes. One extent of 0 makes the result 0.
  if (isStruct()) {
    for (auto &e : SubElements)
      if (e.second)
        element += e.second->getMemConsumption();
  } else {
    element = getDT().getMemConsumption();
  }
  for (int64_t d : getSize().getConstDimension())
    element *= d;
  return element;
}

std::shared_ptr<CVariable> CVariable::getSubElement(const std::string &name) const {
  auto it = SubElements.find(name);
  return it == SubElements.end() ? nullptr : it->second.ptr();
}

std::shared_ptr<CVariable> CVariable::getSubElementCreate(const std::string &name,
                                                          const CPos &pos) {
  if (auto e = getSubElement(name))
    return e;
  auto e = make_node<CVariable>(pos, name);
  // The display base of the owner is used, so nested fields build up a dotted path: creating "b"
  // in a field displayed as "s.a" gives "s.a.b". Name keeps the bare field name, which is also the
  // key in SubElements.
  e->MatrixName = getDisplayBase() + "." + name;
  SubElements.set(name, e);
  return e;
}

std::vector<std::shared_ptr<CVariable>> CVariable::getSubElementsSorted() const {
  std::vector<std::shared_ptr<CVariable>> out;
  for (auto &e : SubElements)
    out.push_back(e.second.ptr());
  // Fields without an assigned index still have -1 and come first. The name breaks ties, which
  // keeps the order fixed for equal indices.
  std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
    if (a->SubElementIndex != b->SubElementIndex)
      return a->SubElementIndex < b->SubElementIndex;
    return a->Name < b->Name;
  });
  return out;
}

void CVariable::setReferenceTo(std::shared_ptr<CVariable> ref) {
  QTV_ASSERT_NODE(this != ref.get() && "this != Ref.get()", this);
  // Both ends change together: the entry at the old target goes before the new one is made, and a
  // null argument just detaches. ReferencedBy is keyed by the id of the referring variable, so a
  // variable has one entry at most in each target.
  auto old = Reference.lock();
  if (old && old == ref)
    return;
  if (old)
    old->ReferencedBy.erase(Id);
  Reference = ref;
  if (ref)
    ref->ReferencedBy[Id] = shared_from_this<CVariable>();
}

void CVariable::getAlias(std::set<CVariable *> &result) {
  // The result set also marks the visited variables, which ends the walk when the links lead back
  // to a variable already seen. References are followed in both directions, so the starting
  // variable does not matter within one group of variables sharing storage.
  if (!result.insert(this).second)
    return;
  // Copy: the walk below may not change the map, but keep the order fixed.
  auto by = ReferencedBy;
  for (auto &e : by)
    if (auto v = e.second.lock())
      v->getAlias(result);
  if (auto r = Reference.lock())
    r->getAlias(result);
  // Fields share storage when their structs do: if s refers to t, then s.a is an alias of t.a. The
  // aliases of the parent go into a set of their own, so the structs themselves do not enter the
  // result. The parent is erased from it because its field of this name is the one at hand.
  if (auto p = getParent<CVariable>()) {
    std::set<CVariable *> parents;
    p->getAlias(parents);
    parents.erase(p.get());
    for (CVariable *a : parents)
      if (auto f = a->getSubElement(Name))
        f->getAlias(result);
  }
}

void CVariable::setZeroInit() {
  std::shared_ptr<CExpression> value;
  // A struct starts from an inner list holding an integer zero, anything else from a bare zero of
  // the variable's own type. The loop below wraps that value once per dimension, and twice for a
  // scalar size, so a scalar double ends as {{0}} and a scalar struct as {{{0}}}.
  if (isStruct()) {
    CDataType i;
    i.set(CDataType::DataType_Int, 0, false, false, -1);
    value = make_node<CCVarInit>(
        Pos, std::vector<std::shared_ptr<CExpression>>{make_const(Pos, 0.0, i)}, getDT());
  } else {
    value = make_const(Pos, 0.0, getDT());
  }
  int n = getSize().isScalar() ? 2 : getSize().getConstNDim(true);
  for (int i = 0; i < n; ++i)
    value =
        make_node<CCVarInit>(Pos, std::vector<std::shared_ptr<CExpression>>{value}, CDataType());
  // The wrapping lists were made with an empty type; the outermost one now takes the type of the
  // variable. The value is stored in Init last, once it is complete.
  value->getDT() = getDT();
  Init = value;
}

bool CVariable::isZeroInit() const { return MatrixAST::isZeroInit(Init.ptr()); }

void CVariable::setInit(std::shared_ptr<CMatrixData> data) {
  // The recursion starts at level 0 with an index vector of zeros, one entry per dimension, since
  // the levels write into idx by position.
  auto dims = data->getSize().getConstDimension();
  Init = MatrixData2CVarInit(data, Pos, dims, 0, CSizeConstVec(dims.size(), 0));
}

void CVariable::post_clone(CNode *source, SCloneInfo &info) {
  CNode::post_clone(source, info);
  // The references of the copy register themselves as they are cloned; a
  // copy aliases nothing.
  Uses.clear();
  Defs.clear();
  PseudoUses.clear();
  Reference.reset();
  ReferencedBy.clear();
  // The parameter expressions may not have been cloned yet at this point, so their links are left
  // to the map pass.
  if (!ParamInExp.expired() || !ParamOutExp.expired())
    info.bPostCloneMap = true;
}

void CVariable::post_clone_map(SCloneInfo &info) {
  if (!info.Map)
    return;
  info.Map->updateWeakIfExistOrNull(ParamInExp);
  info.Map->updateWeakIfExistOrNull(ParamOutExp);
}

//--------------------------------------------------------- CVariableContainer

std::shared_ptr<CVariable> CVariableContainer::find(const std::string &name) const {
  // A null slot fails the assertion, so code that empties slots must call removeNull before the
  // next lookup. Both insert methods and insertRename depend on this lookup too.
  for (auto &v : Variable) {
    QTV_ASSERT_NODE(v && "node", this);
    if (v->Name == name)
      return v.ptr();
  }
  return nullptr;
}

void CVariableContainer::insert(std::shared_ptr<CVariable> var) {
  QTV_ASSERT_NODE(!find(var->Name) && "!find(var->Name)", var);
  Variable.push_back(var);
}

std::shared_ptr<CVariable> CVariableContainer::insert(const CPos &pos, std::string name) {
  if (auto v = find(name))
    return v;
  auto v = make_node<CVariable>(pos, name);
  Variable.push_back(v);
  return v;
}

void CVariableContainer::insertRename(std::shared_ptr<CVariable> var) {
  if (find(var->Name)) {
    const std::string &base = var->BaseName.empty() ? var->Name : var->BaseName;
    // The new name is built in a separate string because base may be a reference to var->Name
    // itself; writing there inside the loop would lengthen the base on each try. With "x" and "x2"
    // taken, a further "x" becomes "x3".
    std::string candidate;
    for (int k = 2;; ++k) {
      candidate = base + std::to_string(k);
      if (!find(candidate))
        break;
    }
    var->Name = candidate;
  }
  insert(var);
}

void CVariableContainer::remove(std::shared_ptr<CVariable> var) {
  // Compares by identity, not by name. A variable that is not in the container fails the assertion
  // below.
  for (auto it = Variable.begin(); it != Variable.end(); ++it)
    if (it->get() == var.get()) {
      Variable.erase(it);
      return;
    }
  QTV_ASSERT_NODE(false && "false", var);
}

size_t CVariableContainer::removeNull() {
  size_t before = Variable.size();
  Variable.erase(std::remove_if(Variable.begin(), Variable.end(), [](auto &v) { return !v; }),
                 Variable.end());
  return before - Variable.size();
}

size_t CVariableContainer::removeUnused(bool ignorePseudo) {
  // Slots are emptied first and closed up in one go at the end, so the indices stay valid during
  // the sweep. Going backwards matters when a dropped variable was the last owner of an
  // initialiser: its references unregister as they are destroyed, which can leave an earlier
  // variable unused in time for this same sweep.
  for (size_t i = Variable.size(); i-- > 0;)
    if (Variable[i] && Variable[i]->isUnused(ignorePseudo))
      Variable[i] = std::shared_ptr<CVariable>();
  return removeNull();
}

int64_t CVariableContainer::getMemConsumption(bool bHeap, bool bStatic) const {
  int64_t sum = 0;
  for (auto &v : Variable)
    if (v->ParamInExp.expired() && v->ParamOutExp.expired() && v->Heap == bHeap &&
        v->Static == bStatic)
      sum += v->getMemConsumption();
  return sum;
}

//------------------------------------------------------------------ CCVarInit

void CCVarInit::construct(const CPos &pos, const std::vector<std::shared_ptr<CExpression>> &init,
                          const CDataType &dt) {
  CExpression::construct(pos, SideEffects_Unknown);
  Initializers.clear();
  for (auto &e : init)
    Initializers.push_back(e);
  getSize().setType(CSize::SizeType_Scalar);
  getDT() = dt;
  // Must follow the copy of the type, which would overwrite the flag.
  getDT().CLanguage = true;
  getVR().Computed = true;
}

std::shared_ptr<CExpression> MatrixData2CVarInit(std::shared_ptr<CMatrixData> data, CPos pos,
                                                 const CSizeConstVec &dims, unsigned long level,
                                                 CSizeConstVec idx) {
  size_t n = dims.size();
  // With all indices chosen, the element is cloned, so the matrix data keeps its own constants and
  // the list gets a node for itself. Data without dimensions ends here at once and gives a bare
  // constant.
  if (level == n)
    return MatrixAST::clone(data->Data[size_t(data->getLinearIndex(idx))].ptr());
  auto list = make_node<CCVarInit>(pos);
  // Level 0 works on the last dimension and the deepest level on the first. For 2x3 data the outer
  // list has three entries of two elements each: {{d00,d10},{d01,d11},{d02,d12}}. An extent of 0
  // gives an empty list. Since idx is passed by value, deeper levels change just their own copy.
  size_t g = n - 1 - level;
  for (idx[g] = 0; idx[g] < dims[g]; ++idx[g])
    list->Initializers.push_back(MatrixData2CVarInit(data, pos, dims, level + 1, idx));
  return list;
}

bool isZeroInit(std::shared_ptr<CExpression> init) {
  if (!init)
    return false;
  if (auto z = dyn_pointer_cast<CComplexConstant>(init)) {
    auto v = z->getDoubleComplex();
    return v.real() == 0.0 && v.imag() == 0.0;
  }
  if (auto c = dyn_pointer_cast<CConstantReal>(init))
    return c->getDouble() == 0.0;
  // This accepts the nested form which setZeroInit builds, such as {{0}}. A list like {0, 0} is
  // not recognised although its elements are zero, and neither is an empty list.
  if (auto l = dyn_pointer_cast<CCVarInit>(init))
    return l->Initializers.size() == 1 && isZeroInit(l->Initializers[0].ptr());
  return false;
}

//--------------------------------------------------------------- CVariableRef

void CVariableRef::construct(const CPos &pos, std::shared_ptr<CVariable> var, EUseDef useDef,
                             EElement element, std::shared_ptr<CFormat> format) {
  CExpression::construct(pos, SideEffects_Unknown);
  SideEffects = SideEffects_No;
  Var = var;
  Element = element;
  SSADef = nullptr;
  Ptr = false;
  if (Element == Element_Auto) {
    // Element_Auto is settled here for good: a Scalar variable gives a scalar reference with
    // scalar size, any other variable, or none at all, a data reference.
    Element = (var && var->Scalar) ? Element_Scalar : Element_Data;
    if (Element == Element_Scalar)
      setScalarSize();
  }
  // A data reference to a Fixed variable takes over the whole format, with size and range; other
  // references copy at most the type. The format is cloned, so what is later learned about this
  // one reference does not change the variable.
  if (var) {
    // A variable of no type yet leaves a promised format promised.
    if (Element == Element_Data && var->Fixed)
      Format = MatrixAST::clone(var->Format);
    else if (!Format.promised() || !(std::as_const(*var).getDT() == CDataType()))
      getDT() = var->getDT();
  }
  if (format)
    Format = MatrixAST::clone(format);
  // Comes last because registration needs Var to be set. UseDef is still unknown from the
  // constructor, so this call enters the reference without trying to remove it first.
  setUseDef(useDef);
}

CVariableRef::~CVariableRef() {
  // The SSA links are plain pointers, so both directions are cut here; otherwise the definition or
  // its uses would keep pointing at a destroyed node. If the variable has already gone, its sets
  // went with it, and setUseDef must not be called because it asserts that a registered reference
  // still has its variable.
  if (SSADef)
    SSADef->SSAUse.erase(this);
  for (CVariableRef *u : SSAUse)
    u->SSADef = nullptr;
  SSAUse.clear();
  if (!Var.expired())
    setUseDef(UseDef_Unknown);
}

void CVariableRef::setUseDef(EUseDef useDef) {
  if (useDef == UseDef)
    return;
  auto v = Var.lock();
  // Tests the old kind, not the new one: a reference that is registered as use or definition must
  // still have its variable in order to leave the sets.
  bool needVar = UseDef != UseDef_Unknown && UseDef != UseDef_Pseudo;
  QTV_ASSERT_NODE((v || !needVar) && "Var", this);
  if (v) {
    // The old kind decides which sets are left and the new kind which are entered, so the
    // assignment has to stand between the two blocks. An Update belongs to Uses and Defs at once:
    // going from Use to Update leaves Uses, then enters both.
    if (isUse())
      v->Uses.erase(this);
    if (isDef())
      v->Defs.erase(this);
    if (UseDef == UseDef_Pseudo)
      v->PseudoUses.erase(this);
  }
  UseDef = useDef;
  if (v) {
    // Node ids grow: a new reference mostly goes to the end, where the hint
    // spares the search through the other references.
    if (isUse())
      v->Uses.insert(v->Uses.end(), this);
    if (isDef())
      v->Defs.insert(v->Defs.end(), this);
    if (UseDef == UseDef_Pseudo)
      v->PseudoUses.insert(v->PseudoUses.end(), this);
  }
}

void CVariableRef::setVar(std::shared_ptr<CVariable> var) {
  QTV_ASSERT_NODE(var && "Var", this);
  // Going through the unknown kind takes the reference out of the sets of the old variable while
  // Var still leads there. Assigning Var directly would leave a stale pointer behind in those
  // sets.
  EUseDef saved = UseDef;
  setUseDef(UseDef_Unknown);
  Var = var;
  setUseDef(saved);
}

void CVariableRef::setSSADef(plain_ptr<CVariableRef> def) {
  // Leaves the old definition's SSAUse before joining the new one, so that a reference is listed
  // as use of one definition at a time. A null argument just detaches.
  if (SSADef) {
    SSADef->SSAUse.erase(this);
    SSADef = nullptr;
  }
  if (def) {
    SSADef = def;
    def->SSAUse.insert(this);
  }
}

void CVariableRef::changeElement(EElement el) {
  // A change to scalar keeps type, size and range. The other kinds start again from an unknown
  // format, because what was known described the former element. Size then gets the size type with
  // its extent still unknown, and NDim the size type as a scalar.
  Element = el;
  if (el == Element_Scalar)
    return;
  getDT() = CDataType();
  getSize().setType(CSize::SizeType_Unknown);
  setUnknownRange(getVR());
  if (el == Element_Size || el == Element_NDim)
    getDT().setSizeType();
  if (el == Element_NDim)
    getSize().setType(CSize::SizeType_Scalar);
}

std::string CVariableRef::getElementStr() const {
  switch (Element) {
  case Element_Data:
    return "data";
  case Element_Size:
    return "size";
  case Element_NDim:
    return "ndim";
  default:
    QTV_ASSERT_NODE(false && "false", this);
  }
}

namespace {
// Each definition is followed once: a phi that is met again over another
// path adds nothing new, and following it again would make chains of
// phis cost exponential time.
void collectDefs(CVariableRef *ref, CVariableRef::ref_set_t &result,
                 CVariableRef::ref_set_t &seen) {
  // For a use whose definition is x3 = phi(x1, x2), the phi definition enters the result first,
  // its operands then add x1 and x2, and the phi definition is erased again, leaving {x1, x2}.
  // From a reference that is also a use, such as an Update, the walk goes on to the definitions
  // before it.
  if (CVariableRef *d = ref->SSADef.get()) {
    if (!seen.insert(d).second)
      return;
    result.insert(d);
    if (ref->isUse())
      collectDefs(d, result, seen);
  }
  // A phi definition met on the way gives way to its operands' definitions.
  auto phi = ref->getPhiStatement();
  // The test on the result keeps the walk from expanding a phi just because the reference stands
  // in one as an operand; expansion is for phi definitions that were reached as a result.
  if (!phi || !result.count(ref))
    return;
  if (phi->Exp)
    for (auto &u : phi->Exp->Use)
      if (u)
        collectDefs(u.get(), result, seen);
  result.erase(ref);
}
} // namespace

void CVariableRef::getAllDefs(ref_set_t &result) {
  // Seeded with what the caller passes in, so results can be gathered over several references
  // without following the known definitions again.
  ref_set_t seen(result);
  collectDefs(this, result, seen);
}

void CVariableRef::getAllUses(ref_set_t &result) {
  auto uses = SSAUse;
  for (CVariableRef *u : uses) {
    if (result.count(u))
      continue;
    result.insert(u);
    u->getAllUses(result);
  }
  if (getPhiStatement() && result.count(this))
    result.erase(this);
}

std::shared_ptr<CPhiStatement> CVariableRef::getPhiStatement() const {
  return dyn_pointer_cast<CPhiStatement>(Statement.lock());
}

std::shared_ptr<CPiStatement> CVariableRef::getPiStatement() const {
  return dyn_pointer_cast<CPiStatement>(Statement.lock());
}

std::vector<std::shared_ptr<CStructAccess>> CVariableRef::getVrefStructAccess() {
  // The parent locked once and looked at by plain pointer: this reference
  // and its parent outlive the call.
  const auto parent = Parent.lock();
  // When the reference is the base of an array access, as x in x(i).a, the climb starts at that
  // access. A reference used as an index is not the base, so it starts from itself and does not
  // pick up the struct accesses around the array.
  const CNode *start = this;
  if (auto *a = dyn_cast<CArrayAccess>(parent.get())) {
    if (a->Exp.get() == this)
      start = a;
  } else if (auto *l = dyn_cast<CArrayAccessLValue>(parent.get())) {
    if (l->VarUse.get() == this || l->VarDef.get() == this)
      start = l;
  }
  auto var = getVar();
  std::vector<std::shared_ptr<CStructAccess>> out;
  for (auto s = start->getParent<CStructAccess>(); s; s = s->getParent<CStructAccess>()) {
    auto inner = s->getStructInnerVref();
    if (!inner || inner->getVar() != var)
      out.push_back(s);
  }
  // The climb goes from the innermost access outwards; reversing puts the outermost first.
  std::reverse(out.begin(), out.end());
  return out;
}

std::string CVariableRef::formatNameId() const {
  auto v = Var.lock();
  QTV_ASSERT_NODE(v && "Var", this);
  char buf[32];
  std::snprintf(buf, sizeof buf, "<%d>", int(Id));
  return v->getDisplayBase() + buf;
}

std::string CVariableRef::getInfo() const {
  // Indexed by the value of UseDef, so the names must stay in the order of the enumerators.
  static const char *ud[] = {"Use", "Def", "Pseudo", "UseDef", "Update", "Unknown"};
  auto v = Var.lock();
  // The plain assertion: the node trace of the handler calls getInfo.
  QTV_ASSERT_NODE(v && "Var", this);
  return getClassName() + "<" + ud[UseDef] + "," + v->getDisplayBase() +
         (v->bGlobal ? " (global)" : "") + ">";
}

void CVariableRef::post_clone(CNode *source, SCloneInfo &info) {
  Statement.reset();
  CTermExpression::post_clone(source, info);
  auto *src = static_cast<CVariableRef *>(source);
  // The uses belong to the source and are not taken over. SSADef is cleared directly and then set
  // through setSSADef, which enters the copy as a further use of the same definition.
  SSAUse.clear();
  SSADef = nullptr;
  setSSADef(src->SSADef);
  EUseDef kind = src->UseDef;
  // The copied kind claims a registration that the copy does not have yet. Resetting it makes
  // setUseDef enter the copy, instead of returning early because old and new kind are equal.
  UseDef = UseDef_Unknown;
  if (info.Map) {
    // Registered in the map pass, once the variable's clone is known.
    info.bPostCloneMap = true;
    UseDef = kind;
    return;
  }
  setUseDef(kind);
}

void CVariableRef::post_clone_map(SCloneInfo &info) {
  auto v = Var.lock();
  if (!v)
    return;
  // The kind was stored without registration in post_clone.
  EUseDef kind = UseDef;
  UseDef = UseDef_Unknown;
  // A variable that was cloned along is replaced by its clone. One outside the cloned tree is not
  // in the map, and the copy then registers with the original variable.
  auto it = info.Map->find(v->Id);
  if (it != info.Map->end())
    v = info.Map->getClone(v);
  Var = v;
  setUseDef(kind);
}

//------------------------------------------------------- CParameterExpression

namespace {
std::shared_ptr<CVariableRef> getRValueVref(std::shared_ptr<CExpression> e) {
  if (!e)
    return nullptr;
  if (auto r = dyn_pointer_cast<CVariableRef>(e))
    return r;
  // Descends through nested struct accesses to the reference at their base. Any other expression
  // on the way, an array access for instance, gives null.
  if (auto s = dyn_pointer_cast<CStructAccess>(e))
    return getRValueVref(s->Exp.ptr());
  return nullptr;
}
} // namespace

void CParameterExpression::construct(const CPos &pos, std::shared_ptr<CExpression> exp, EInOut io) {
  CExpression::construct(pos, SideEffects_Unknown);
  Exp = exp;
  IO = io;
  if (exp && exp->Format)
    Format = MatrixAST::clone(exp->Format);
  GlobalParameter = false;
}

bool CParameterExpression::hasIO(EInOut io) const {
  // An InOut parameter answers yes to In and to Out, but a question for InOut is met by InOut
  // alone.
  switch (io) {
  case InOut_In:
    return IO == InOut_In || IO == InOut_InOut;
  case InOut_Out:
    return IO == InOut_Out || IO == InOut_InOut;
  case InOut_InOut:
    return IO == InOut_InOut;
  default:
    QTV_ASSERT_NODE(false && "false", this);
  }
}

bool CParameterExpression::InFunction() const {
  return isa<CParameterStatement>(Parent.lock().get());
}

bool CParameterExpression::InFuncCall() const { return isa<CFuncCall>(Parent.lock().get()); }

std::shared_ptr<CFunction> CParameterExpression::getFunction() const {
  auto s = getParent<CParameterStatement>();
  return s ? s->findParent<CFunction>() : nullptr;
}

std::shared_ptr<CFuncCall> CParameterExpression::getFuncCall() const {
  return getParent<CFuncCall>();
}

size_t CParameterExpression::getParamIdx() const {
  const node_vector_shared_ptr<CParameterExpression> *list = nullptr;
  // In a function the list is picked by IO; in a call, InOut parameters are looked up among the
  // outputs. The position is found by identity, and a parameter in neither list fails the
  // assertion.
  if (auto f = getFunction())
    list = &f->getParam(IO);
  else if (auto c = getFuncCall())
    list = IO != InOut_In ? &c->ParamOut : &c->ParamIn;
  if (list)
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i].get() == this)
        return i;
  QTV_ASSERT_NODE(false && "false", this);
}

bool CParameterExpression::isEmpty() const {
  return bool(dyn_pointer_cast<CEmptyLValue>(Exp.ptr()));
}

std::shared_ptr<CVariableRef> CParameterExpression::getExpOuterVref() const {
  // Differs from getExpInnerVref for struct accesses alone: this one asks the access for its
  // getStructInnerVref, the other descends through Exp. For a plain reference both return the same
  // node.
  if (auto s = dyn_pointer_cast<CStructAccess>(Exp.ptr()))
    return s->getStructInnerVref();
  return dyn_pointer_cast<CVariableRef>(Exp.ptr());
}

std::shared_ptr<CVariableRef> CParameterExpression::getExpInnerVref() const {
  return getRValueVref(Exp.ptr());
}

std::shared_ptr<CVariableRef> CParameterExpression::getConnectedVref() const {
  auto c = Connected.lock();
  return c ? dyn_pointer_cast<CVariableRef>(c->Exp.ptr()) : nullptr;
}

std::string CParameterExpression::getInfo() const {
  static const char *io[] = {"In", "Out", "InOut"};
  return getClassName() + "<" + (IO >= 0 && IO <= 2 ? io[IO] : "?") + ">";
}

void CParameterExpression::post_clone(CNode *source, SCloneInfo &info) {
  Statement.reset();
  CExpression::post_clone(source, info);
  info.bPostCloneMap = true;
}

void CParameterExpression::post_clone_map(SCloneInfo &info) {
  auto c = Connected.lock();
  if (!c || !info.Map)
    return;
  // If the connected parameter was cloned too, the copy is linked to that clone; otherwise it
  // stays linked to the original partner.
  if (info.Map->find(c->Id) != info.Map->end())
    Connected = info.Map->getClone(c);
}

} // namespace MatrixAST
